/*
 * Finds how much UTF-8 text fits a byte limit by stepping back from the limit over continuation
 * bytes.
 */
#include "utf8_text.h"

namespace qv {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8PrefixLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    while (end > 0 && isContinuationByte(text[end])) --end;
    return end;
}

}  // namespace qv
