/*
 * Encodes and decodes the serve mode's tab-separated lines. encodeLine escapes backslash, tab and
 * newline in each field and ends the line with a newline. decodeLine reverses this on a line given
 * without its end.
 */
#include "office_protocol.h"

namespace qvoffice {

std::string encodeLine(const std::vector<std::string> &fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Fields are joined by a raw tab, which can appear in the output only as a separator,
        // since tabs inside a field become "\t". For example, {"a\tb","c"} becomes a, backslash,
        // t, b, tab, c, newline.
        if (i > 0) line += '\t';
        for (char c : fields[i]) {
            switch (c) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            default: line += c;
            }
        }
    }
    return line + '\n';
}

bool decodeLine(const std::string &line, std::vector<std::string> &fields) {
    // The result starts with one empty field, so an empty line decodes to a single empty field
    // rather than to none.
    fields.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            // A backslash ending the line has nothing to escape and makes the line malformed.
            if (++i == line.size()) return false;
            switch (line[i]) {
            case '\\': fields.back() += '\\'; break;
            case 't': fields.back() += '\t'; break;
            case 'n': fields.back() += '\n'; break;
            // Escapes other than the three that encodeLine writes are refused, and the fields
            // decoded so far are left in the vector.
            default: return false;
            }
        } else {
            fields.back() += c;
        }
    }
    return true;
}

}  // namespace qvoffice
