/*
 * Converts text between UTF-8 and Windows-1252 bytes, with conv::cp1252ToUnicode as the only
 * byte-to-character mapping. Decoding sends each byte through it and writes the result as UTF-8.
 * Encoding reads UTF-8 one code point at a time and looks each up in a reverse table built from
 * the same function.
 */
#include "windows1252.h"

#include "word_format.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace qvimage {

namespace {

// Built once, on first use. Bytes are entered from 255 down to 0, so when two bytes give the same
// character the lower byte is the one kept.
const std::unordered_map<char32_t, uint8_t> &byteOfCharacter() {
    static const auto table = [] {
        std::unordered_map<char32_t, uint8_t> t;
        for (int b = 255; b >= 0; --b) t[conv::cp1252ToUnicode(uint8_t(b))] = uint8_t(b);
        return t;
    }();
    return table;
}

// The next code point of UTF-8 text; malformed bytes count as one U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t &i) {
    auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t b = byte(i++);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    // A stray continuation byte (0x80 to 0xBF) gives -1. A sequence that would run past the end
    // gives U+FFFD after using only its lead byte.
    if (extra < 0 || i + size_t(extra) > s.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        uint8_t n = byte(i);
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
        ++i;
    }
    return c;
}

void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string utf8ToWindows1252(std::string_view utf8) {
    const auto &table = byteOfCharacter();
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = nextCodePoint(utf8, i);
        auto it = table.find(c);
        out.push_back(it != table.end() ? char(it->second) : '?');
    }
    return out;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) appendUtf8(out, conv::cp1252ToUnicode(uint8_t(b)));
    return out;
}

}  // namespace qvimage
