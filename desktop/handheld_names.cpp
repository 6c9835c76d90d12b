/*
 * Checks handheld names, memory-card file names and card folders byte by byte against fixed rules,
 * and finds a free RAM name by letting qv::findNumberedName try variants of a proposal against the
 * caller's taken test. The name checks share the forbidden-character sets above. makeNameUnique
 * keeps no state between calls.
 */
#include "handheld_names.h"

#include "desktop_text.h"
#include "numbered_names.h"

#include <algorithm>

namespace desktop {

namespace {

constexpr std::string_view kForbiddenInName = "\\/:*?\"<>|";
constexpr std::string_view kForbiddenInFolder = "\\:*?\"<>|";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool validHandheldName(std::string_view name, size_t maximum) {
    if (name.empty() || name.size() > maximum) return false;
    if (name.front() == ' ' || name.front() == '.') return false;
    // Only names of exactly three characters are tested here, so "con1" passes this test and the
    // next one.
    if (name.size() == 3 && (sameText(name, "prn") || sameText(name, "con") || sameText(name, "nul"))) return false;
    // Rejects, for example, "lpt7" and "prn0". "lpt" alone is not rejected, because the
    // three-character test covers only prn, con and nul.
    if (name.size() == 4 && isDigit(name[3]) && (sameText(name.substr(0, 3), "prn") || sameText(name.substr(0, 3), "lpt")))
        return false;
    // Handheld names forbid '/', while kForbiddenInFolder leaves it out, because folders use it as
    // their separator.
    return name.find_first_of(kForbiddenInName) == std::string_view::npos;
}

bool validCardFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxCardNameLength) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast keeps UTF-8 bytes of 0x80 and above from turning negative, so they are not
        // taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

bool validCardFolder(std::string_view folder) {
    if (folder.empty() || folder.front() != '/') return false;
    std::string_view rest = folder.substr(1);
    while (!rest.empty()) {
        // Walks one segment at a time. For "/a/b/" the segments are "a", then "b", then the rest
        // is empty, so the folder is valid. For "/a//b" the second segment is empty, so it is
        // invalid.
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment.front() == ' ' ||
            segment.find_first_of(kForbiddenInFolder) != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return true;
}

std::optional<std::string> makeNameUnique(std::string_view proposal,
                                          const std::function<bool(const std::string &)> &taken) {
    std::string found;
    // The limits passed are 31 characters and numbers up to 9999. The caller's yes or no is mapped
    // onto NameProbe.
    const auto result = qv::findNumberedName(
        proposal, {kMaxRamNameLength, kLastUniqueNumber, true},
        [&](const std::string &candidate) { return taken(candidate) ? qv::NameProbe::Taken : qv::NameProbe::Free; },
        found);
    // Any result other than Found gives nullopt, and found is then not used.
    if (result != qv::NumberingResult::Found) return std::nullopt;
    return found;
}

}  // namespace desktop
