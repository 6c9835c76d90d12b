// The character sets the suite meets, in one place: UTF-8 read and written
// a code point at a time and from UTF-16, and Windows-1252, the handheld's
// and the old Word files' 8-bit set, to and from Unicode and UTF-8.
// Malformed UTF-8 and lone surrogates become U+FFFD; characters
// Windows-1252 does not have become "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The next code point of UTF-8 text from byte i (moved past it).
char32_t nextCodePoint(std::string_view utf8, std::size_t &i);
void appendUtf8(std::string &out, char32_t codePoint);
// UTF-16 units: a surrogate pair becomes one four-byte character.
void appendUtf8(std::string &out, std::u16string_view utf16);

char16_t windows1252ToUnicode(uint8_t byte);
std::string utf8ToWindows1252(std::string_view utf8);
std::string windows1252ToUtf8(std::string_view bytes);

}  // namespace qv
