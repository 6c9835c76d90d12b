/*
 * Tries the name, then numbered variants, asking the caller's probe about each until one is free,
 * the probe fails or lastNumber is passed. Every candidate is cut to maxLength bytes at character
 * boundaries. A negative lastNumber tries nothing and answers AllTaken with out empty.
 */
#include "numbered_names.h"
#include "utf8_text.h"

#include <string>

namespace qv {

namespace {

// The longest prefix of text of at most n bytes that does not split a
// multi-byte character.
std::string_view prefixAtCharacterBoundary(std::string_view text, std::size_t n) {
    return text.substr(0, utf8PrefixLength(text, n));
}

}  // namespace

NumberingResult findNumberedName(std::string_view name, const NumberingLimits &limits,
                                 const std::function<NameProbe(const std::string &)> &probe, std::string &out) {
    const std::size_t limit = limits.maxLength;
    out.clear();
    // With cutToFit, an empty or overlong name goes on to be cut; without it either is refused at
    // once.
    if (!limits.cutToFit && (name.empty() || name.size() > limit)) return NumberingResult::Unusable;
    const std::size_t dot = name.rfind('.');
    std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    if (name.size() > limit)   // only when cutting to fit
        base = prefixAtCharacterBoundary(base, extension.size() < limit ? limit - extension.size() : 0);

    std::string candidate = std::string(base) + std::string(extension);
    for (int n = 0; n <= limits.lastNumber; ++n) {
        if (n > 0) {
            const std::string number = "(" + std::to_string(n) + ")";
            // Example: limit 8, extension ".docx" and n 10: "(10)" plus ".docx" is 9 bytes, so
            // with cutToFit the extension becomes ".doc" and stays that short for every later
            // number.
            if (number.size() + extension.size() > limit) {
                if (!limits.cutToFit || number.size() > limit) return NumberingResult::Unusable;
                extension = prefixAtCharacterBoundary(extension, limit - number.size());
            }
            // Example: "report.txt" with limit 10 and n 1 leaves 10-3-4 = 3 base bytes, giving
            // "rep(1).txt".
            candidate = std::string(prefixAtCharacterBoundary(base, limit - number.size() - extension.size())) +
                        number + std::string(extension);
        }
        // Set before probing, so Failed and AllTaken leave the last tested candidate in out.
        out = candidate;
        switch (probe(candidate)) {
        case NameProbe::Free: return NumberingResult::Found;
        case NameProbe::Failed: return NumberingResult::Failed;
        case NameProbe::Taken: break;
        }
    }
    return NumberingResult::AllTaken;
}

}  // namespace qv
