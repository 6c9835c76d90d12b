// Making a name unique by numbering it, shared by desktop files, handheld
// databases and card files: the name as given first, then "(1)", "(2)" ...
// inserted before the extension (the text from the last "." on), the base
// shortened at a character boundary so that the whole name stays within the
// length limit. The callers differ only in the limits they pass.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

enum class NameProbe { Free, Taken, Failed };

enum class NumberingResult {
    Found,      // out holds a free name
    Unusable,   // the name cannot be kept within the limit, even numbered
    Failed,     // the probe failed; out holds the candidate it tested
    AllTaken,   // every number is taken; out holds the last candidate
};

struct NumberingLimits {
    std::size_t maxLength;   // the longest name, in bytes
    int lastNumber;          // the highest number tried
    // Cut what does not fit (a name too long is cut before its extension, an
    // extension that leaves no room for the number is cut too) instead of
    // finding the name unusable.
    bool cutToFit;
};

NumberingResult findNumberedName(std::string_view name, const NumberingLimits &limits,
                                 const std::function<NameProbe(const std::string &)> &probe, std::string &out);

}  // namespace qv
