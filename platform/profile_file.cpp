/*
 * Holds a profile file as its raw lines, so an edit changes only the lines it touches. load splits
 * the file text with profileLines, every query re-parses lines through readProfileLine, and save
 * joins the lines and writes them with writeFileAtomically. Sections and keys are found by index:
 * findSection gives a header, and findKey and sectionEnd scan from it up to the next header.
 * profileInteger parses values on its own.
 */
#include "profile_file.h"

#include "profile_syntax.h"
#include "temp_files.h"

#include <cctype>
#include <cstdint>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t npos = std::string::npos;

// The name of a "[section]" line, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const ProfileLine read = readProfileLine(line);
    if (read.kind != ProfileLineKind::Section) return std::nullopt;
    // readProfileLine strips the brackets, then the blanks inside them go too: "[ Main ]" gives
    // "Main".
    return trimProfileText(read.name);
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> keyName(std::string_view line) {
    const ProfileLine read = readProfileLine(line);
    if (read.kind != ProfileLineKind::Entry) return std::nullopt;
    return read.name;
}

}  // namespace

bool ProfileFile::load(const fs::path &file, std::error_code &ec) {
    // Cleared first, so a failed load leaves an empty profile rather than the previous lines.
    lines_.clear();
    std::string text;
    if (!readProfileText(file, kMaxSize, text, ec)) {
        // A missing file counts as an empty profile, not an error, and ec is cleared so the caller
        // sees success.
        if (ec == std::errc::no_such_file_or_directory) {
            ec.clear();
            return true;
        }
        return false;
    }
    for (std::string_view line : profileLines(text)) lines_.emplace_back(line);
    return true;
}

bool ProfileFile::save(const fs::path &file, std::error_code &ec) const {
    std::string content;
    // Every line, the last included, gets "\n". CRs dropped by profileLines are not restored, so a
    // CRLF file is saved with LF endings.
    for (const std::string &line : lines_) content += line + "\n";
    return platform::writeFileAtomically(file, content, ec);
}

size_t ProfileFile::findSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (auto name = sectionName(lines_[i]); name && qv::equalsIgnoringAsciiCase(*name, section)) return i;
    return npos;
}

size_t ProfileFile::findKey(size_t header, std::string_view key) const {
    // Starts after the header and stops at the next header, so a key of another section is never
    // matched.
    for (size_t i = header + 1; i < lines_.size() && !sectionName(lines_[i]); ++i)
        if (auto name = keyName(lines_[i]); name && qv::equalsIgnoringAsciiCase(*name, key)) return i;
    return npos;
}

size_t ProfileFile::sectionEnd(size_t header) const {
    size_t end = header + 1;
    // Trailing blank lines are left out, so an added key goes before the blank separator. With the
    // header at 2, an entry at 3 and a blank at 4, the result is 4.
    for (size_t i = header + 1; i < lines_.size() && !sectionName(lines_[i]); ++i)
        if (!trimProfileText(lines_[i]).empty()) end = i + 1;
    return end;
}

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const {
    const size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    const size_t line = findKey(header, key);
    if (line == npos) return std::nullopt;
    std::string_view text = trimProfileText(readProfileLine(lines_[line]).value);
    // Quotes go only when the first and last characters are the same quote: "a" in double quotes
    // gives a, while 'a" stays as written.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

void ProfileFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    // Key and value are joined as given, with no blanks around '='.
    std::string line = std::string(key) + "=" + std::string(value);
    size_t header = findSection(section);
    if (header == npos) {
        // A blank line separates the new section from a non-blank last line; an empty profile gets
        // no separator.
        if (!lines_.empty() && !trimProfileText(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    if (const size_t existing = findKey(header, key); existing != npos) {
        // The whole line is rewritten, so the key takes the caller's spelling and case.
        lines_[existing] = std::move(line);
        return;
    }
    lines_.insert(lines_.begin() + std::ptrdiff_t(sectionEnd(header)), std::move(line));
}

int32_t profileInteger(std::string_view text) {
    text = trimProfileText(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        // Stops once past INT32_MAX+1, so long digit strings cannot overflow int64. INT32_MAX+1
        // itself is kept so that "-2147483648" negates exactly to INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    // "99999999999" gives INT32_MAX and "-99999999999" gives INT32_MIN.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace platform
