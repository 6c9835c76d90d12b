/*
 * Converts UTF-16 text to UTF-8 through qv::appendUtf8, and quotes it for display: quoted wraps
 * the UTF-8 in double quotes, backslash-escapes quotes and backslashes, and writes control bytes
 * as hex escapes.
 */
#include "text_output.h"

#include "text_encoding.h"

#include <cstdio>

namespace docsconv {

void appendUtf8(std::string &out, const char16_t *chars, size_t count) {
    qv::appendUtf8(out, std::u16string_view(chars, count));
}

std::string toUtf8(const std::u16string &s) {
    std::string out;
    appendUtf8(out, s.data(), s.size());
    return out;
}

std::string quoted(const std::u16string &s) {
    std::string out = "\"";
    for (char c : toUtf8(s)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace docsconv
