/*
 * Implements the key=value stores. IniSection and IniDocument keep sections and entries in file
 * order and look names up through iequals; parse builds a document from the platform's profile
 * lines, and text() writes it back. loadIni and saveIni connect a document to a file, and
 * StoreLock holds an advisory lock on a sibling file. A read-modify-write cycle is meant to hold a
 * StoreLock across loadIni and saveIni, so that no other process saves in between.
 */
#include "ini_store.h"

#include "profile_syntax.h"
#include "temp_files.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace palm {

namespace fs = std::filesystem;

bool iequals(std::string_view a, std::string_view b) { return qv::equalsIgnoringAsciiCase(a, b); }

// Leading and trailing spaces (not tabs) are trimmed, one '-' and a "0x"/"0X" prefix are accepted,
// and every remaining character must be a digit: " -0x1F " gives -31, while "12a" and "0x" give
// nothing.
std::optional<long long> parseInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    if (digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

bool storableText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// Only the first matching key counts; parse keeps duplicate keys, so a later duplicate stays
// hidden while the first exists.
const std::string *IniSection::find(std::string_view key) const {
    for (const auto &[k, v] : entries)
        if (iequals(k, key)) return &v;
    return nullptr;
}

// Replaces the first matching key in place, keeping its position and its original spelling, or
// appends the key at the end.
void IniSection::set(std::string_view key, std::string value) {
    for (auto &[k, v] : entries)
        if (iequals(k, key)) {
            v = std::move(value);
            return;
        }
    entries.emplace_back(std::string(key), std::move(value));
}

bool IniSection::remove(std::string_view key) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (iequals(it->first, key)) {
            entries.erase(it);
            return true;
        }
    return false;
}

bool IniDocument::parse(std::string_view text, std::string &error) {
    using platform::ProfileLineKind;
    // Parsing starts from an empty document, so a failed parse leaves only the sections read
    // before the bad line.
    sections_.clear();
    size_t lineNo = 0;
    for (std::string_view line : platform::profileLines(text)) {
        ++lineNo;
        const platform::ProfileLine read = platform::readProfileLine(line);
        switch (read.kind) {
        case ProfileLineKind::Blank:
        case ProfileLineKind::Comment: continue;
        // A repeated section name opens a second section, and section() finds only the first.
        case ProfileLineKind::Section: sections_.push_back({std::string(read.name), {}}); continue;
        case ProfileLineKind::Entry:
            // An entry before any section header falls through to the error below.
            if (sections_.empty()) break;
            sections_.back().entries.emplace_back(std::string(read.name), std::string(read.value));
            continue;
        case ProfileLineKind::Other:
            // A line of another shape that starts with '[' is taken for a section header missing
            // its ']'.
            if (platform::trimProfileText(line).front() == '[') {
                error = "line " + std::to_string(lineNo) + ": unterminated section name";
                return false;
            }
            break;
        }
        error = "line " + std::to_string(lineNo) + ": expected key=value inside a section";
        return false;
    }
    return true;
}

std::string IniDocument::text() const {
    std::string out;
    for (const IniSection &s : sections_) {
        // Sections are separated by one blank line; a section with no entries is still written as
        // its header.
        if (!out.empty()) out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto &[k, v] : s.entries) out += k + '=' + v + '\n';
    }
    return out;
}

IniSection *IniDocument::section(std::string_view name) {
    for (IniSection &s : sections_)
        if (iequals(s.name, name)) return &s;
    return nullptr;
}

const IniSection *IniDocument::section(std::string_view name) const {
    for (const IniSection &s : sections_)
        if (iequals(s.name, name)) return &s;
    return nullptr;
}

IniSection &IniDocument::sectionOrNew(std::string_view name) {
    if (IniSection *s = section(name)) return *s;
    sections_.push_back({std::string(name), {}});
    return sections_.back();
}

bool IniDocument::removeSection(std::string_view name) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (iequals(it->name, name)) {
            sections_.erase(it);
            return true;
        }
    return false;
}

std::string IniDocument::get(std::string_view sectionName, std::string_view key, std::string fallback) const {
    const IniSection *s = section(sectionName);
    const std::string *v = s ? s->find(key) : nullptr;
    return v ? *v : fallback;
}

void IniDocument::set(std::string_view sectionName, std::string_view key, std::string value) {
    sectionOrNew(sectionName).set(key, std::move(value));
}

bool loadIni(const fs::path &path, IniDocument &doc, std::string &error, bool missingIsEmpty) {
    // The stores are small; anything far larger is not one of them.
    constexpr std::uintmax_t kMaxStoreSize = std::uintmax_t(64) << 20;
    doc = IniDocument();
    std::string text;
    std::error_code ec;
    if (!platform::readProfileText(path, kMaxStoreSize, text, ec)) {
        // Only a missing file is forgiven; any other read error is reported even when
        // missingIsEmpty is set.
        if (ec == std::errc::no_such_file_or_directory && missingIsEmpty) return true;
        error = path.string() + (ec == std::errc::no_such_file_or_directory ? ": file not found" : ": cannot be read");
        return false;
    }
    std::string parseError;
    if (!doc.parse(text, parseError)) {
        error = path.string() + ": " + parseError;
        return false;
    }
    return true;
}

bool saveIni(const fs::path &path, const IniDocument &doc, std::string &error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!platform::writeFileAtomically(path, doc.text(), ec)) {
        error = path.string() + ": cannot be written (" + ec.message() + ")";
        return false;
    }
    return true;
}

StoreLock::StoreLock(const fs::path &path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The lock is on a separate "<path>.lock" file, because saveIni replaces the store by rename,
    // and a lock on the old file would not cover the new one.
    const std::string lockPath = path.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
        // flock is retried when a signal interrupts the wait; the lock ends when the destructor
        // closes the descriptor.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace palm
