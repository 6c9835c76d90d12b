/*
 * Builds names for files derived from a user's file so they fit a byte limit. derivedPath appends
 * a suffix to a path, and fittedFileName fits a name into a room. Both shorten only the name's
 * base, through shortenUtf8 so no UTF-8 character is split, and answer empty when not even one
 * character fits.
 */
#include "derived_names.h"

#include "utf8_text.h"

namespace qv {

void shortenUtf8(std::string &text, std::size_t size) {
    text.resize(utf8PrefixLength(text, size));
}

std::string derivedPath(std::string_view path, std::string_view suffix, std::size_t maxLength) {
    std::string result(path);
    result += suffix;
    if (result.size() <= maxLength) return result;
    const std::size_t slash = path.rfind('/');
    const std::size_t folder = slash == std::string_view::npos ? 0 : slash + 1;
    // Example: "/a/bc" + ".tmp" with maxLength 8 gives folder 3 and a name cut to 1 byte, so
    // "/a/b.tmp"; with maxLength 7 even one byte does not fit and the answer is empty.
    if (folder + suffix.size() + 1 > maxLength) return {};
    std::string name(path.substr(folder));
    shortenUtf8(name, maxLength - folder - suffix.size());
    if (name.empty()) return {};
    return std::string(path.substr(0, folder)) + name + std::string(suffix);
}

std::string fittedFileName(std::string_view name, std::size_t room) {
    if (name.size() <= room) return std::string(name);
    const std::size_t dot = name.rfind('.');
    // A name whose only dot is its first byte, as ".profile", is all base with no extension.
    const std::string_view ext = dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
    if (ext.size() + 1 > room) return {};
    std::string base(name.substr(0, name.size() - ext.size()));
    shortenUtf8(base, room - ext.size());
    if (base.empty()) return {};
    return base + std::string(ext);
}

}  // namespace qv
