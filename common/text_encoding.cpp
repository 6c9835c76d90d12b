/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 by way of code points. nextCodePoint
 * decodes UTF-8 one code point at a time, the two appendUtf8 overloads encode, and
 * windows1252ToUnicode maps single bytes. The reverse Windows-1252 mapping is a hash table built
 * once from windows1252ToUnicode, so both directions follow the same mapping.
 */
#include "text_encoding.h"

#include <unordered_map>

namespace qv {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The table is built once in a function-local static. Because the loop runs from 255 down to 0,
// when two bytes map to the same code point the lower byte is the one kept.
const std::unordered_map<char32_t, uint8_t> &windows1252ByteOf() {
    static const auto table = [] {
        std::unordered_map<char32_t, uint8_t> t;
        for (int b = 255; b >= 0; --b) t[windows1252ToUnicode(uint8_t(b))] = uint8_t(b);
        return t;
    }();
    return table;
}

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t &i) {
    auto byte = [&](std::size_t k) { return uint8_t(s[k]); };
    const uint8_t b = byte(i++);
    if (b < 0x80) return b;
    // The lead byte gives the number of continuation bytes: 0xC0 and up one, 0xE0 and up two, 0xF0
    // to 0xF7 three. A byte below 0xC0 gets -1.
    const int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    // When too few bytes are left, only the lead byte has been consumed, so the caller resumes at
    // the byte after it.
    if (extra < 0 || i + std::size_t(extra) > s.size()) return 0xFFFD;
    // The mask keeps the lead byte's payload bits. For é (C3 A9), C3 & 0x1F = 3, then (3 << 6) |
    // (A9 & 0x3F) = 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const uint8_t n = byte(i);
        // A byte that is not a continuation byte is not consumed, so the next call reads it as a
        // new lead byte.
        if ((n & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
        ++i;
    }
    return c;
}

void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf8(std::string &out, std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // A surrogate pair combines into one code point: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, which is written as four bytes.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, char32_t(0xFFFD));
        } else {
            appendUtf8(out, char32_t(c));
        }
    }
}

char16_t windows1252ToUnicode(uint8_t byte) {
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Only 0x80 to 0x9F go through the table; every other byte maps to the code point of the same
    // value.
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return char16_t(byte);
}

std::string utf8ToWindows1252(std::string_view utf8) {
    const auto &table = windows1252ByteOf();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // Each code point yields exactly one output byte. Code points missing from the table,
        // including any above U+FFFF, become '?'.
        const auto it = table.find(nextCodePoint(utf8, i));
        out.push_back(it != table.end() ? char(it->second) : '?');
    }
    return out;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes) appendUtf8(out, char32_t(windows1252ToUnicode(uint8_t(b))));
    return out;
}

}  // namespace qv
