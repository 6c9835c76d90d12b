// The conduit log: how an error record becomes log lines, where the lines
// go, and the string resources they come from.
#include "conduit_test_support.h"

#include "conduit_log.h"
#include "conduit_strings.h"
#include "status_codes.h"

#include <cstring>

using namespace conduittest;
using namespace conduit;

namespace {

class ConduitLogTest : public ConduitTest {
protected:
    // A handheld is selected first because the log also writes to that handheld's synclog.txt,
    // which syncLog reads.
    void SetUp() override {
        ConduitTest::SetUp();
        std::string error;
        ASSERT_TRUE(palm::selectHandheld("hh", error)) << error;
    }

    // Keeps only the activity and text of each entry so that whole expected lists can be compared
    // in one EXPECT_EQ.
    std::vector<std::pair<int32_t, std::string>> entries() const {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto &e : logEntries()) out.emplace_back(e.activity, e.text);
        return out;
    }

    std::string syncLog() const {
        std::ifstream in(palm::Handheld::folderOf("hh") / "synclog.txt");
        // Reads the whole file; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Builds a zeroed error record. strncpy copies at most size-1 bytes into the zeroed text field, so
// the last byte stays a terminator and a longer text is cut.
QVDP_Error errorRecord(int32_t kind, int32_t code, const char *text = "", uint32_t win32 = 0, int32_t sync = 0) {
    QVDP_Error e{};
    e.kind = kind;
    e.code = code;
    std::strncpy(e.text, text, sizeof e.text - 1);
    e.win32Error = win32;
    e.syncError = sync;
    return e;
}

}  // namespace

TEST_F(ConduitLogTest, EachErrorKindHasItsLine) {
    struct Case {
        QVDP_Error error;
        const char *line;   // as the HotSync log shows it ("\r\n" ends a line)
    };
    // The kind chooses the form of the line. Kind 1 looks up the code's text and falls back to
    // "Error code N". Kind 2 adds the Win32 code and puts the file on a second line. Kind 4 uses
    // the sync code. Kind 5 uses the record's own text.
    const Case cases[] = {
        {errorRecord(1, 48), "Conduit Error: Desktop file is missing"},
        {errorRecord(1, 99), "Conduit Error: Error code 99"},   // a code without a text
        {errorRecord(2, 61, "/home/ann/Report.doc", 2), "File Error. WIN32 Error Code: 2\nFile : /home/ann/Report.doc"},
        {errorRecord(3, 16, "", 13), "WIN32 Error. WIN32 Error Code: 13"},
        {errorRecord(4, 91, "", 0, 10503), "Sync Error: Card IO error, Sync Error Code : 10503"},
        {errorRecord(5, 17, "The document is damaged."), "Conversion Error : The document is damaged."},
    };
    ConduitLog log;
    // reportPairError writes only to the log made current by a scope; the last test shows nothing
    // is written without one.
    CurrentLogScope scope(log);
    for (const Case &c : cases) reportPairError(c.error, {});
    const auto written = entries();
    // One entry per case: kind 2's two-line text is still a single entry.
    ASSERT_EQ(written.size(), std::size(cases));
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].second, cases[i].line);
        // Every error line carries activity 22.
        EXPECT_EQ(written[i].first, 22);
    }
}

TEST_F(ConduitLogTest, APairErrorNamesTheFilesOfThePair) {
    ConduitLog log;
    CurrentLogScope scope(log);
    // After the error line come "Palm File:" and "PC File:" lines for the pair. A null side gives
    // no line, as the next two calls show.
    reportPairError(errorRecord(5, 17, "Unknown format"), {"Report", "/home/ann/Report.doc"});
    reportPairError(errorRecord(1, 95), {"Notes.txt", nullptr});
    reportPairError(errorRecord(1, 48), {nullptr, "/home/ann/Gone.doc"});
    const decltype(entries()) expected = {
        {22, "Conversion Error : Unknown format"}, {22, "Palm File: Report"},
        {22, "PC File: /home/ann/Report.doc"},     {22, "Conduit Error: Card not present"},
        {22, "Palm File: Notes.txt"},              {22, "Conduit Error: Desktop file is missing"},
        {22, "PC File: /home/ann/Gone.doc"},
    };
    EXPECT_EQ(entries(), expected);
    // The handheld's own log gets each line followed by a line break.
    EXPECT_EQ(syncLog().substr(0, 57), "Conversion Error : Unknown format\nPalm File: Report\nPC Fi");
}

TEST_F(ConduitLogTest, WithoutACurrentLogNothingIsWritten) {
    reportPairError(errorRecord(1, 48), {"a", "b"});
    EXPECT_TRUE(logEntries().empty());
}

TEST_F(ConduitLogTest, LevelsActivityCodesAndResources) {
    // With a minimum level of 2, the level-1 text is dropped and levels 2 and 3 come out with
    // activity 22. An unknown resource id still logs a line.
    ConduitLog log(2);
    log.logText(1, "below the minimum");
    log.logText(2, "level two");
    log.logResource(3, kStrUnknownError);
    log.logResource(3, 4711);
    ConduitLog everything(1);
    // The log with minimum 1 keeps this entry, and a level-1 entry gets activity -1.
    everything.logText(1, "low level");
    // The run end is written with activity 20.
    writeRunEnd();
    const decltype(entries()) expected = {
        {22, "level two"}, {22, "Unknown error in conduit"}, {22, "Unknown resource ID"},
        {-1, "low level"}, {20, "Tarvoc Papyrine."},
    };
    EXPECT_EQ(entries(), expected);
    // The closing entry goes to the HotSync log only.
    EXPECT_EQ(syncLog().find("Tarvoc Papyrine."), std::string::npos);
}

TEST_F(ConduitLogTest, ALongTextIsWrittenAsSeveralLinesWithoutLosingAnything) {
    // 250 ASCII characters, then two-byte characters: a cut at 255 bytes
    // would fall inside one.
    std::string text(250, 'a');
    // 250 + 200 × 2 = 650 bytes, more than fit in one line.
    for (int i = 0; i < 200; ++i) text += "\xC3\xA9";
    ConduitLog log;
    log.logText(3, text);
    const auto written = entries();
    ASSERT_GE(written.size(), 2u);
    std::string joined;
    for (const auto &[activity, line] : written) {
        EXPECT_LE(line.size(), kMaxLogLine);
        // A first byte of the form 10xxxxxx is a UTF-8 continuation byte, which would mean a split
        // inside a character.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "a line begins inside a character";
        joined += line;
    }
    // Joined with no separators, the lines give back the original text, so no byte is dropped or
    // added at a split.
    EXPECT_EQ(joined, text);
}

TEST(ConduitStrings, ResourcesAndStatusTexts) {
    EXPECT_EQ(loadString(1), "Tarvoc Palm Conduit");
    EXPECT_EQ(loadString(9001), "Cannot load conduit plugin");
    EXPECT_EQ(loadString(9006), "Not enough memory");
    EXPECT_EQ(loadString(10000), "No Error");
    EXPECT_EQ(loadString(10096), "Cannot make backup. Please free some space.");
    // Status texts sit at 10000 plus the status code.
    EXPECT_EQ(loadString(10000 + qv::kNotFromThisDocument), "The handheld's file does not come from this desktop file");
    // An id with no string gives nullopt rather than an empty text.
    EXPECT_EQ(loadString(10099), std::nullopt);
    EXPECT_EQ(loadString(2), std::nullopt);
    char small[8];
    // An 8-byte buffer cannot hold the 20 bytes of the name with its terminator. The call fails
    // and leaves an empty string rather than a cut text.
    EXPECT_FALSE(loadStringInto(1, small, sizeof small));
    EXPECT_STREQ(small, "");
}
