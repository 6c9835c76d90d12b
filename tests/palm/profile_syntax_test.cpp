// The one profile reader: how each line shape reads, and the two files built
// on it (settings edited in place, the Palm layer's strict stores) reading
// the same text.
#include "ini_store.h"
#include "profile_file.h"
#include "profile_syntax.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using platform::ProfileLineKind;

namespace {

// One table row: the raw line, and the kind, name and value readProfileLine must give for it. Name
// and value are empty except for sections and entries.
struct LineCase {
    const char *line;
    ProfileLineKind kind;
    const char *name;
    const char *value;
};

// Edge rows: a section name keeps inner blanks and everything up to the last ']' ("[a]b]" names
// "a]b"). An entry splits at the first '=' ("k=a=b" has value "a=b"). Its name is trimmed, but its
// value keeps its blanks (" two words "). An empty name makes the line Other.
const LineCase kLines[] = {
    {"", ProfileLineKind::Blank, "", ""},
    {" \t", ProfileLineKind::Blank, "", ""},
    {"; note=1", ProfileLineKind::Comment, "", ""},
    {"  # note", ProfileLineKind::Comment, "", ""},
    {"[Section]", ProfileLineKind::Section, "Section", ""},
    {" [ spaced ] ", ProfileLineKind::Section, " spaced ", ""},
    {"[a]b]", ProfileLineKind::Section, "a]b", ""},
    {"[open", ProfileLineKind::Other, "", ""},
    {"[", ProfileLineKind::Other, "", ""},
    {"key=value", ProfileLineKind::Entry, "key", "value"},
    {"  key = two words ", ProfileLineKind::Entry, "key", " two words "},
    {"k=a=b", ProfileLineKind::Entry, "k", "a=b"},
    {"k=", ProfileLineKind::Entry, "k", ""},
    {"=value", ProfileLineKind::Other, "", ""},
    {"no equals", ProfileLineKind::Other, "", ""},
};

TEST(ProfileSyntax, EachLineShapeReadsAsItsKind) {
    for (const LineCase &c : kLines) {
        // SCOPED_TRACE puts the line under test into any failure message from this pass.
        SCOPED_TRACE(c.line);
        const platform::ProfileLine read = platform::readProfileLine(c.line);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.value, c.value);
    }
    // Both "\r\n" and "\n" end a line. An empty line in the middle counts, but a final newline
    // adds none: "a\r\nb\n\nc" gives a, b, an empty line and c, four in all.
    EXPECT_EQ(platform::profileLines("a\r\nb\n\nc").size(), 4u);
    EXPECT_EQ(platform::profileLines("a\nb\n").size(), 2u);
    // Names compare without ASCII case, which is why the lookups below can ask for "user" and
    // "name" to reach [User] and Name.
    EXPECT_TRUE(qv::equalsIgnoringAsciiCase("SyncDir", "SYNCDIR"));
    EXPECT_FALSE(qv::equalsIgnoringAsciiCase("SyncDir", "SyncDi"));
}

TEST(ProfileSyntax, SettingsAndStoresReadTheSameTextEachInItsWay) {
    // CRLF endings, a value with surrounding blanks, and a quoted value, so the two readers'
    // different treatments show on one text.
    const std::string text = "; comment\r\n[User]\r\nName=  Bob \r\nPath=\"/data\"\r\n";
    // The process id in the file name keeps concurrent test processes from sharing a file.
    const auto file = std::filesystem::temp_directory_path() / ("profile-" + std::to_string(::getpid()) + ".ini");
    { std::ofstream(file, std::ios::binary) << text; }

    // The settings reader trims and unquotes values, as the following checks show.
    platform::ProfileFile settings;
    std::error_code ec;
    ASSERT_TRUE(settings.load(file, ec));
    EXPECT_EQ(settings.value("user", "name"), "Bob");  // blanks and quotes are not part of a setting
    EXPECT_EQ(settings.value("user", "path"), "/data");

    palm::IniDocument store;
    std::string error;
    // The same file read as a strict store. Its values come back as they were written.
    ASSERT_TRUE(palm::loadIni(file, store, error)) << error;
    EXPECT_EQ(store.get("user", "name"), "  Bob ");  // a store keeps a value as it was saved
    EXPECT_EQ(store.get("user", "path"), "\"/data\"");
    std::filesystem::remove(file);
}

TEST(ProfileSyntax, AStoreRefusesLinesOfNoKnownShapeNamingTheLine) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"[a]\nk=v\n[open\n", "line 3: unterminated section name"},
        {"k=v\n[a]\n", "line 1: expected key=value inside a section"},
        {"[a]\r\n\r\nnothing\r\n", "line 3: expected key=value inside a section"},
    };
    for (const auto &c : cases) {
        palm::IniDocument store;
        std::string error;
        // parse takes text directly, without a file. "k=v" before any section is refused, though
        // the same line inside a section is accepted.
        EXPECT_FALSE(store.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
