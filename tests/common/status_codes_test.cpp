/*
 * Tests the status-text tables and the error-record helpers. Known status codes map to fixed
 * strings, while gaps in the table and negative codes give null. File statuses outside the table
 * fall back to shared texts. Long texts are cut to the record's field and terminated. A conversion
 * error that names a temporary file is rewritten to name the user's file.
 */
#include "error_record.h"
#include "status_codes.h"

#include <gtest/gtest.h>

#include <string>

TEST(StatusCodes, TextsOfKnownAndUnknownCodes) {
    EXPECT_STREQ(qv::statusText(0), "No Error");
    EXPECT_STREQ(qv::statusText(62), "Read file error");
    EXPECT_STREQ(qv::statusText(96), "Cannot make backup. Please free some space.");
    // A code inside the numeric range can still have no text; both 9 and -1 yield a null pointer,
    // not an empty string.
    EXPECT_EQ(qv::statusText(9), nullptr);
    EXPECT_EQ(qv::statusText(-1), nullptr);
}

TEST(FileStatus, EighteenOrMoreReadsUnknownWithTheLongTextOfZero) {
    EXPECT_STREQ(qv::fileStatusShortText(13), "Sync error");
    EXPECT_STREQ(qv::fileStatusShortText(16), "Unknown error");
    EXPECT_STREQ(qv::fileStatusShortText(qv::kKeptAsNewFile), "Kept as a new file");
    // Statuses of 18 and above, and negative ones, take the same short text as 16 and the long
    // text of status 0.
    for (int32_t s : {18, 1000, -1}) {
        EXPECT_STREQ(qv::fileStatusShortText(s), "Unknown error");
        EXPECT_STREQ(qv::fileStatusLongText(s), qv::fileStatusLongText(0));
    }
}

TEST(ErrorRecord, TextIsCutToTheFieldAndTerminated) {
    QVDP_Error e;
    qv::clearError(&e);
    std::string longPath(400, 'x');
    // The 400-character path cannot fit, so the stored text stops after 259 bytes and its
    // terminator sits at index 259.
    qv::setFileError(&e, 61, longPath, 2);
    EXPECT_EQ(e.kind, QVDP_KIND_FILE);
    EXPECT_EQ(e.code, 61);
    EXPECT_EQ(e.win32Error, 2u);
    EXPECT_EQ(std::string(e.text).size(), 259u);
}

// A conversion error that names a temporary file is made to name the
// user's file instead; its reason stays and can be read back.
TEST(ErrorRecord, AConversionErrorNamingATemporaryFileNamesTheUsersFile) {
    // The temporary name is the user's name plus a suffix. The "a longer name" case shows that a
    // match must end at the end of the text or just before " (", so temp + "2" is left alone.
    const std::string temp = "/d/Letter.docx.TMP", user = "/d/Letter.docx";
    struct Case {
        const char *what;
        int32_t kind;
        std::string text, renamed, reason;
    } cases[] = {
        {"the file alone", QVDP_KIND_CONVERSION, temp, user, ""},
        {"the file and why", QVDP_KIND_CONVERSION, temp + " (damaged (badly))", user + " (damaged (badly))",
         "damaged (badly)"},
        {"a reason cut at the end of the field", QVDP_KIND_CONVERSION, temp + " (a long re", user + " (a long re",
         "a long re"},
        {"another file", QVDP_KIND_CONVERSION, "/d/Other.docx (damaged)", "/d/Other.docx (damaged)", ""},
        {"a longer name", QVDP_KIND_CONVERSION, temp + "2 (damaged)", temp + "2 (damaged)", ""},
        {"a converter's message", QVDP_KIND_CONVERSION, "Bad or not supported file format",
         "Bad or not supported file format", ""},
        {"a file error", QVDP_KIND_FILE, temp, temp, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVDP_Error e{};
        e.kind = c.kind;
        e.code = 17;
        qv::setErrorText(&e, c.text);
        // Only conversion records are renamed, so the file-error case keeps the temporary name.
        // The reason runs from " (" to the final ")", so "damaged (badly)" keeps its inner
        // parentheses, and a text cut before its ")" still yields "a long re".
        qv::renameConversionFile(&e, temp, user);
        EXPECT_EQ(std::string(e.text), c.renamed);
        // A reason is read only when the text begins with the given file, so "/d/Other.docx
        // (damaged)" gives an empty reason.
        EXPECT_EQ(qv::reasonFor(e, user), c.reason);
    }
    EXPECT_EQ(qv::fileWithReason(user, ""), user);
    EXPECT_EQ(qv::fileWithReason(user, "why"), user + " (why)");
}
