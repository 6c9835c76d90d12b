// What LibreOffice reads of Word files, for tests that use it as an oracle:
// one LibreOffice run converts a batch of files (with a profile of its own),
// and texts are compared after losing white space, table bars and control
// characters and without case, a list paragraph's number or bullet in
// LibreOffice's text being allowed in front of a line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lotest {

// Runs a shell command; output is its standard output. False when it fails.
bool run(const std::string &command, std::string &output);
// A path quoted for the shell.
std::string quoted(const std::filesystem::path &path);
bool libreOfficePresent();
// Converts every file into outDir with one LibreOffice run ("txt:Text",
// "pdf"); the profile lives in profileDir. False with log when it fails.
bool convertWithLibreOffice(const std::vector<std::filesystem::path> &files, const std::string &format,
                            const std::filesystem::path &outDir, const std::filesystem::path &profileDir,
                            std::string &log);

std::u32string decode(const std::string &utf8);
std::string encode(const std::u32string &text);
// Without white space, bars, control characters, byte-order mark and soft
// hyphens; hyphens of one kind; capitals as small letters.
std::u32string normalise(const std::u32string &text);
// The normalised text of a Docs file: text, field results and the special
// characters that show.
std::u32string docsText(const std::vector<uint8_t> &docs);
// How far ours from `from` on equals theirs, where a symbol-font character
// of ours (U+F000 to U+F0FF) stands for whatever single character the other
// program made of it.
size_t sameUpTo(const std::u32string &ours, size_t from, const std::u32string &theirs);
// True when LibreOffice's text (as it writes it, one paragraph a line)
// equals ours; at is where they part.
bool libreOfficeMatches(const std::u32string &ours, const std::string &theirs, size_t &at);
// Some characters around at, for a failure message.
std::string excerpt(const std::u32string &text, size_t at);

}  // namespace lotest
