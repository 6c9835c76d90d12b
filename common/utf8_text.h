// Cutting UTF-8 text to a byte budget without splitting a character: the
// one rule every length-limited name, log line and label uses.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// The length of the longest prefix of text that has at most limit bytes
// and ends on a character boundary (text.size() when it all fits).
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);

}  // namespace qv
