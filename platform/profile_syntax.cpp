/*
 * Classifies and splits profile text without copying: every result is a view into the caller's
 * text and stays valid only while that text lives. readProfileText loads a file whole,
 * profileLines cuts it into lines, and trimProfileText and readProfileLine classify each line.
 */
#include "profile_syntax.h"

#include <fstream>
#include <sstream>

namespace platform {

namespace fs = std::filesystem;

namespace {
// CR and LF count as blanks, so stray line ends are trimmed along with spaces and tabs.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string_view trimProfileText(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

ProfileLine readProfileLine(std::string_view line) {
    const std::string_view visible = trimProfileText(line);
    if (visible.empty()) return {ProfileLineKind::Blank, {}, {}};
    if (visible.front() == ';' || visible.front() == '#') return {ProfileLineKind::Comment, {}, {}};
    if (visible.front() == '[') {
        // A '[' line without a closing ']' is the default Other kind, not a section; "[]" gives a
        // section with an empty name.
        if (visible.size() < 2 || visible.back() != ']') return {};
        return {ProfileLineKind::Section, visible.substr(1, visible.size() - 2), {}};
    }
    // The '=' is searched for in the untrimmed line and only the key is trimmed: "  a = b " gives
    // key "a" and value " b ".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view key = trimProfileText(line.substr(0, equals));
    if (key.empty()) return {};
    return {ProfileLineKind::Entry, key, line.substr(equals + 1)};
}

std::vector<std::string_view> profileLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Text ending in a line break leaves nothing after it and the loop ends, so "a\nb\n" gives
        // two lines and "a\n\nb" gives three.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

bool readProfileText(const fs::path &file, std::uintmax_t maxSize, std::string &text, std::error_code &ec) {
    text.clear();
    ec.clear();
    // A missing file fails here with no_such_file_or_directory, which ProfileFile::load treats as
    // an empty profile.
    const auto size = fs::file_size(file, ec);
    if (ec) return false;
    if (size > maxSize) {
        ec = std::make_error_code(std::errc::file_too_large);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    // A file that failed to open skips the copy and is reported as io_error.
    if (in) buffer << in.rdbuf();
    if (!in || in.bad()) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    text = buffer.str();
    return true;
}

}  // namespace platform
