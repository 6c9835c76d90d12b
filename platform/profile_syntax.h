// The one reader of profile (INI) text, behind both kinds of such files: the
// settings files edited in place line by line (ProfileFile) and the Palm
// layer's state files read whole into sections (palm::IniDocument).
//
// A line is blank, a comment (first visible character ';' or '#'), a
// "[section]" header, a "key=value" entry, or anything else. Names are
// compared with qv::equalsIgnoringAsciiCase.
#pragma once

#include "ascii_case.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// Without surrounding blanks (spaces, tabs, CR, LF).
std::string_view trimProfileText(std::string_view text);

enum class ProfileLineKind { Blank, Comment, Section, Entry, Other };

struct ProfileLine {
    ProfileLineKind kind = ProfileLineKind::Other;
    // A section's name as written between the brackets, or an entry's key
    // without surrounding blanks.
    std::string_view name;
    // An entry's value as written after the first '='.
    std::string_view value;
};

ProfileLine readProfileLine(std::string_view line);

// The lines of a text, a CR before each line break dropped; a last line
// break does not start another line.
std::vector<std::string_view> profileLines(std::string_view text);

// Reads a profile file whole. False with ec set when it is missing
// (no_such_file_or_directory), larger than maxSize (file_too_large) or
// cannot be read.
bool readProfileText(const std::filesystem::path &file, std::uintmax_t maxSize, std::string &text,
                     std::error_code &ec);

}  // namespace platform
