/*
 * Runs LibreOffice and compares its text output with the text of a Docs file, as a test oracle.
 * `run` and `quoted` build and run shell commands, and `convertWithLibreOffice` converts a whole
 * batch in one LibreOffice call. `docsText` gathers a Docs file's characters through `TextSink`
 * and passes them to `normalise`. `libreOfficeMatches` then walks LibreOffice's text line by line
 * against that normalised string, using `sameUpTo` and `isListLabel`. Both sides must go through
 * `normalise` before they are compared.
 */
#include "libreoffice_text.h"

#include "byte_stream.h"
#include "content_sink.h"
#include "docs_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace fs = std::filesystem;

namespace lotest {

// Success means the command exited with status zero; the output is still collected when it fails.
bool run(const std::string &command, std::string &output) {
    output.clear();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
    return pclose(pipe) == 0;
}

std::string quoted(const fs::path &p) {
    std::string s = "'";
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

bool libreOfficePresent() {
    std::string version;
    return run("soffice --version 2>/dev/null", version);
}

bool convertWithLibreOffice(const std::vector<fs::path> &files, const std::string &format, const fs::path &outDir,
                            const fs::path &profileDir, std::string &log) {
    std::string batch;
    for (const fs::path &f : files) batch += " " + quoted(f);
    fs::create_directories(outDir);
    // Standard error is merged into the log, so LibreOffice's messages appear there on failure.
    return run("soffice -env:UserInstallation=file://" + profileDir.string() + " --headless --convert-to " + format +
                   " --outdir " + quoted(outDir) + batch + " 2>&1",
               log);
}

std::u32string decode(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte sets the count of continuation bytes, and the mask keeps its payload bits.
        // For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // A sequence cut off by the end of the string keeps only the bits read so far.
        for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

std::string encode(const std::u32string &text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000) out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

std::u32string normalise(const std::u32string &text) {
    std::u32string out;
    for (char32_t c : text) {
        // Paragraph ends ('\n') also fall under the 0x20 test, so line structure never takes part
        // in comparisons.
        if (c <= 0x20 || c == 0x7C || c == 0xA0 || c == 0x2002 || c == 0x2003 || c == 0x2005 || c == 0xFEFF ||
            c == 0xAD)
            continue;
        if (c == 0x2011) c = u'-';
        if (c < 0x80 && c >= 'A' && c <= 'Z') c += 32;
        else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) c += 32;
        else if (c >= 0x400 && c <= 0x40F) c += 80;
        out.push_back(c);
    }
    return out;
}

namespace {

class TextSink : public conv::ContentSink {
public:
    std::u32string chars;
    int32_t text(const char16_t *chars, size_t count) override {
        for (size_t i = 0; i < count; ++i) this->chars.push_back(chars[i]);
        return 0;
    }
    int32_t paragraphEnd() override {
        chars.push_back(U'\n');
        return 0;
    }
    int32_t specialChar(const conv::DocsSpecialChar &c, int64_t) override {
        // Footnote references, optional hyphens and control characters add nothing, matching what
        // normalise would drop on the other side.
        if (c.charClass == conv::DocsSpecialChar::kNonBreakingHyphen) chars.push_back(U'-');
        else if (c.charClass != conv::DocsSpecialChar::kFootnoteReference &&
                 c.charClass != conv::DocsSpecialChar::kOptionalHyphen && c.character >= 0x20)
            chars.push_back(c.character);
        return 0;
    }

private:
};

// A list paragraph's number or bullet as LibreOffice writes it: "3.",
// "iv)", "1.2.", "." or a single symbol.
bool isListLabel(const std::u32string &word) {
    // Any single character is taken as a bullet.
    if (word.size() == 1) return true;
    if (word.size() > 12 || (word.back() != U'.' && word.back() != U')')) return false;
    return std::all_of(word.begin(), word.end(), [](char32_t c) {
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'.' ||
               c == U')' || c == U'(';
    });
}

}  // namespace

size_t sameUpTo(const std::u32string &ours, size_t from, const std::u32string &theirs) {
    size_t i = 0;
    while (from + i < ours.size() && i < theirs.size() &&
           (ours[from + i] == theirs[i] || (ours[from + i] >= 0xF000 && ours[from + i] <= 0xF0FF)))
        ++i;
    return i;
}

std::u32string docsText(const std::vector<uint8_t> &docs) {
    conv::MemoryStream stream(docs);
    TextSink sink;
    // The reader's result is not checked; whatever text arrived before a failure is returned.
    conv::DocsReader().run(stream, sink);
    return normalise(sink.chars);
}

bool libreOfficeMatches(const std::u32string &ours, const std::string &theirs, size_t &at) {
    at = 0;
    std::u32string all = decode(theirs);
    // A leading byte-order mark is skipped.
    size_t begin = !all.empty() && all[0] == 0xFEFF ? 1 : 0;
    // Using <= also visits the empty piece after a trailing newline; it normalises to nothing and
    // always matches.
    while (begin <= all.size()) {
        size_t end = all.find(U'\n', begin);
        if (end == std::u32string::npos) end = all.size();
        std::u32string line = all.substr(begin, end - begin);
        std::u32string plain = normalise(line);
        // The whole line is tried first, so a number that ours also holds as text is matched as
        // text, not skipped as a label.
        if (sameUpTo(ours, at, plain) == plain.size()) {
            at += plain.size();
        } else {
            size_t word = line.find_first_not_of(U" \t");
            size_t gap = word == std::u32string::npos ? std::u32string::npos : line.find_first_of(U" \t", word);
            // Otherwise the first word must be a list label followed by white space, and only the
            // rest of the line is compared.
            if (gap == std::u32string::npos || !isListLabel(line.substr(word, gap - word))) return false;
            std::u32string rest = normalise(line.substr(gap));
            if (sameUpTo(ours, at, rest) != rest.size()) return false;
            at += rest.size();
        }
        begin = end + 1;
    }
    // All of ours must be consumed; text of ours left over after LibreOffice's last line is a
    // mismatch.
    return at == ours.size();
}

std::string excerpt(const std::u32string &s, size_t at) {
    size_t from = at > 20 ? at - 20 : 0;
    // The start is at most 20 characters before at, and clamping it to the size keeps substr from
    // throwing when at lies past the end.
    return encode(s.substr(std::min(from, s.size()), 60));
}

}  // namespace lotest
