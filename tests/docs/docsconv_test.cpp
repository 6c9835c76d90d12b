/*
 * Runs the docsconv tool on files built with DocsStream and checks its exit code, standard output
 * and error output. "text" prints the document's words, and "dump" lists each record with its
 * offset and type. A damaged file, a missing file or a bad command line gives exit code 1 and a
 * message. The fixture records the offsets of some records during the build, so the dump's offsets
 * can be checked against them.
 */
#include "docs_test_support.h"

#include <gtest/gtest.h>
#include "tool_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace conv;
namespace fs = std::filesystem;

namespace {

using qvtest::ToolRun;

// The ToolTest base takes the tool's name; writeFile and run come from it.
class Docsconv : public qvtest::ToolTest {
protected:
    Docsconv() : ToolTest("docsconv") {}
    ToolRun docsconv(const std::string &args) { return run(args); }
};

// Byte offsets taken while building, for dump lines whose position depends on the layout.
struct Fixture {
    std::vector<uint8_t> bytes;
    int64_t helloOffset = 0, tableOffset = 0;
};

// A small document: a paragraph with a line break, a table of two cells,
// and a paragraph with letters beyond ASCII.
Fixture smallDocument() {
    Fixture f;
    f.bytes = docstest::build([&](DocsStream &s) {
        s.writeHeader();
        DocsDocInfo info;
        info.setString(DocsDocInfo::kTitle, u"T \"q\"");
        s.writeDocInfo(info);
        DocsSection section;
        section.breakCode = 2;
        s.writeSection(section);
        s.writeParagraph(DocsParagraph());
        // The offset of the first text record, which the dump prints at the start of its line.
        f.helloOffset = s.tell();
        s.writeText(u"Hello");
        s.writeLineBreak();
        s.writeText(u"World");
        s.writeParagraphEnd();
        // The table record starts right after the first paragraph's end.
        f.tableOffset = s.tell();
        s.writeTable(DocsTable{1, 1, 0});
        s.writeRow(DocsRow{0, 2, 0});
        for (uint8_t cell = 1; cell <= 2; ++cell) {
            s.writeCell(DocsCell{cell, 100, 0});
            s.writeParagraph(DocsParagraph());
            s.writeText(cell == 1 ? u"A" : u"B");
            s.writeParagraphEnd();
        }
        s.writeTableEnd();
        s.writeParagraph(DocsParagraph());
        // "café" and an emoji outside the BMP, so the output has to carry 2- and 4-byte UTF-8
        // sequences.
        s.writeText(u"caf\u00e9 \U0001F600");
        s.writeParagraphEnd();
        s.writeSectionEnd();
        s.writeEndOfDocument();
    });
    return f;
}

}  // namespace

TEST_F(Docsconv, TextPrintsEveryParagraphAndCellOnItsOwnLine) {
    fs::path file = writeFile("small.mwd", smallDocument().bytes);
    ToolRun r = docsconv("text " + file.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each paragraph and each cell ends in a newline, and so does the line break inside the first
    // paragraph, splitting "Hello" from "World".
    EXPECT_EQ(r.out, "Hello\nWorld\nA\nB\ncaf\xC3\xA9 \xF0\x9F\x98\x80\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Docsconv, DumpPrintsOneLinePerRecordWithItsOffset) {
    Fixture f = smallDocument();
    fs::path file = writeFile("small.mwd", f.bytes);
    ToolRun r = docsconv("dump " + file.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each line holds an offset, the record type number and a name. The header line has no type,
    // and docInfo runs from 16 to the section at 26. Lines whose offsets are not fixed here start
    // with the space before their type and are searched as substrings.
    const std::string lines[] = {
        "0 header magic=\"MWQV\" headerLength=16 version=3\n",
        "16 20 docInfo title=\"T \\\"q\\\"\"\n",
        "26 13 section breakCode=2\n",
        std::to_string(f.helloOffset) + " 0 text \"Hello\"\n",
        std::to_string(f.tableOffset) + " 23 table serial=1 rowCount=1\n",
        " 31 cell cellNumber=2 width=100\n",
        " 0 text \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n",
        " 27 endOfDocument\n",
    };
    for (const std::string &line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // 24 lines, one for each record written, counting the header and each text record.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 24);
}

TEST_F(Docsconv, DamagedOrMissingFilesAndBadCommandsExitWith1) {
    std::vector<uint8_t> cut = smallDocument().bytes;
    // The file is cut three bytes into the "Hello" text. Standard output stays empty, and the
    // message is on the error stream.
    cut.resize(size_t(smallDocument().helloOffset) + 3);  // ends inside the first paragraph
    fs::path file = writeFile("cut.mwd", cut);
    ToolRun text = docsconv("text " + file.string());
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_NE(text.err.find("damaged"), std::string::npos) << text.err;

    std::vector<uint8_t> broken = smallDocument().bytes;
    broken.resize(broken.size() - 1);  // the last record loses a byte
    // The last byte is dropped and the new last byte set to 0, which damages the final record.
    broken.back() = 0;
    ToolRun dump = docsconv("dump " + writeFile("broken.mwd", broken).string());
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_NE(dump.err.find("damaged record"), std::string::npos) << dump.err;

    // A missing file, an unknown command, a missing argument and an extra argument each give exit
    // code 1 and something on the error stream.
    for (const char *args : {"text /nonexistent/x.mwd", "frobnicate x", "text", "dump a b"}) {
        ToolRun r = docsconv(args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_NE(r.err, "") << args;
    }
}

// The dump lists a file as it lies even where the reader's structure does
// not hold: a record out of its place is read by the dump itself, an item
// that cannot be read is shown as such and the listing goes on behind it.
TEST_F(Docsconv, DumpShowsRecordsOutOfPlaceAndGoesOnBehindAnUnreadableOne) {
    int64_t listOffset = 0, badTextOffset = 0, afterOffset = 0;
    std::vector<uint8_t> bytes = docstest::build([&](DocsStream &s) {
        s.writeHeader();
        s.writeSection(DocsSection());
        s.writeParagraph(DocsParagraph());
        listOffset = s.tell();
        // Offsets taken here place the out-of-place list definition, the invalid bytes and the
        // text behind them in the expected listing.
        s.writeListDefinition(DocsListDefinition());  // belongs before the sections
        s.writeText(u"ab");
        badTextOffset = s.tell();
        const uint8_t invalid[] = {0xFF, 0xFE};  // no UTF-8
        s.writeBytes(invalid, sizeof invalid);
        afterOffset = s.tell();
        s.writeText(u"cd");
        s.writeParagraphEnd();
        s.writeSectionEnd();
        s.writeEndOfDocument();
    });
    ToolRun r = docsconv("dump " + writeFile("odd.mwd", bytes).string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The list definition is 35 bytes long, so "ab" starts at listOffset + 35. After "cd", each
    // end record takes 2 bytes, and the dump still exits with 0.
    const std::string expected = "0 header magic=\"MWQV\" headerLength=16 version=3\n"
                                 "16 13 section\n"
                                 "19 14 paragraph alignment=0\n" +
                                 std::to_string(listOffset) +
                                 " 37 listDefinition listId=0 multilevel=0 formats=0,0,0,0,0,0,0,0,0 "
                                 "starts=1,1,1,1,1,1,1,1,1\n" +
                                 std::to_string(listOffset + 35) + " 0 text \"ab\"\n" +
                                 std::to_string(badTextOffset) + " 0 text unreadable\n" +
                                 std::to_string(afterOffset) + " 0 text \"cd\"\n" +
                                 std::to_string(afterOffset + 2) + " 9 paragraphEnd\n" +
                                 std::to_string(afterOffset + 4) + " 8 sectionEnd\n" +
                                 std::to_string(afterOffset + 6) + " 27 endOfDocument\n";
    EXPECT_EQ(r.out, expected);
}
