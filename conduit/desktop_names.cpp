/*
 * Picks extensions for new desktop files and tells whether a desktop path is taken, with paths
 * matched against entries of the desktop list that are not marked removed, case ignored.
 */
#include "desktop_names.h"

#include "QVDPCommon.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace conduit {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string desktopExtension(const QVDP_Format *format, const std::string &fallbackName) {
    if (format && format->extensions) {
        std::string ext(format->extensions);
        // Only the first of the ';'-separated extensions is used. Example: ".TXT;.DOC" gives
        // ".txt".
        ext = ext.substr(0, ext.find(';'));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return ext;
    }
    const std::size_t dot = fallbackName.rfind('.');
    // A name whose only dot is its first character, such as ".profile", gets no extension.
    return dot == std::string::npos || dot == 0 ? std::string() : fallbackName.substr(dot);
}

bool desktopPathTaken(const ConduitContext &context, const std::string &path) {
    if (QVPCFileExists(path.c_str())) return true;
    // The list is checked as well because an entry can keep a path whose file is missing for now.
    return std::any_of(context.desktop.entries.begin(), context.desktop.entries.end(), [&](const auto &entry) {
        return !entry->record.removed && equalNoCase(entry->record.desktopPath, path);
    });
}

}  // namespace conduit
