// convertDocsToWord and "docsconv docs2word": files in and out, the result
// codes and their texts, and what stays on disk after a failure.
#include "writer_support.h"

#include "byte_order.h"

#include "compound_file.h"
#include "conversion_results.h"
#include "docs_to_word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test a folder of its own under the temporary directory, with
// PAPYRINE_HOME pointed inside it; TearDown removes the whole folder, outputs included.
class DocsToWord : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("qv_docs2word_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("PAPYRINE_HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the bytes to a file of that name in the folder, replacing any earlier one, and
    // returns its path; an empty vector gives an empty file.
    fs::path write(const std::string &name, const std::vector<uint8_t> &bytes) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return p;
    }

    // Runs docsconv; returns the exit code, the error output in err.
    int docsconv(const std::string &args, std::string &err) {
        fs::path errFile = dir_ / "stderr.txt";
        // The arguments reach the shell as they are, so each path must be a single shell word;
        // error output goes to a file that is read back into err.
        std::string command = std::string(QV_BIN_DIR) + "/docsconv " + args + " 2>" + errFile.string();
        int status = std::system(command.c_str());
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A docsconv ended by a signal gives -1 rather than an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Header bytes, then padding with 0x11 up to 34 bytes: a Docs file the converter refuses as
    // protected, in both the function and the command below.
    static std::vector<uint8_t> protectedDocs() {
        std::vector<uint8_t> b = {0x4D, 0x57, 0x51, 0x56, 0, 34, 0, 3, 0, 0, 0, 0, 0, 0, 12, 0, 0, 16};
        b.resize(34, 0x11);
        return b;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(DocsToWord, WritesAWordDocument) {
    fs::path in = write("in.mwd", wwtest::docsSection([](conv::DocsStream &s) { wwtest::paragraph(s, u"Hello"); }));
    fs::path out = dir_ / "out.doc";
    // A result of 0 is success; the output is checked only for being a compound file, not for its
    // text.
    ASSERT_EQ(conv::convertDocsToWord(in.string(), out.string()), 0u);
    conv::FileStream file(out.string(), conv::FileStream::kRead);
    EXPECT_TRUE(conv::isCompoundFile(file));
}

TEST_F(DocsToWord, FailuresGiveTheirResultCodes) {
    fs::path out = dir_ / "out.doc";
    // A source that does not exist: the destination is already there, empty.
    EXPECT_EQ(conv::convertDocsToWord((dir_ / "missing.mwd").string(), out.string()), 0xA00206u);
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
    // A protected document: refused before anything is written.
    uint32_t result = conv::convertDocsToWord(write("p.mwd", protectedDocs()).string(), out.string());
    // The same destination is reused, so its size of zero shows the refusal did not write to it.
    EXPECT_EQ(result, 0x07A00202u);
    EXPECT_STREQ(conv::resultText(result), "The file is protected");
    EXPECT_EQ(fs::file_size(out), 0u);
    // A damaged one.
    std::vector<uint8_t> cut = wwtest::docsSection([](conv::DocsStream &s) { wwtest::paragraph(s, u"abc"); });
    // Dropping the last six bytes leaves the section short, which gives the bad-format text rather
    // than success.
    cut.resize(cut.size() - 6);
    EXPECT_STREQ(conv::resultText(conv::convertDocsToWord(write("cut.mwd", cut).string(), out.string())),
                 "Bad or not supported file format");
    // A destination that cannot be created.
    EXPECT_EQ(conv::convertDocsToWord(write("ok.mwd", {}).string(), (dir_ / "no" / "out.doc").string()),
              0xA00207u);
    // resultText is checked here for a code that no conversion above returns.
    EXPECT_STREQ(conv::resultText(0x07A00204), "Too complex file format");
}

TEST_F(DocsToWord, SourceDateEpochMakesTheOutputReproducible) {
    // A JPEG picture: its shape's unique id comes from the seed.
    std::vector<uint8_t> picture(8, 0);
    // The eight-byte prefix: image offset 0 in the first word, then the length 40, big-endian, of
    // the bytes that follow.
    qv::storeBE32(&picture[4], 40);
    // The bytes 0, 7, 14 and so on are i * 7 kept to eight bits.
    for (uint8_t i = 0; i < 40; ++i) picture.push_back(uint8_t(i * 7));
    fs::path in = write("in.mwd", wwtest::docsSection([&](conv::DocsStream &s) {
        s.writeParagraph(conv::DocsParagraph());
        conv::DocsPicture record;
        record.depth = 16;
        record.format = conv::DocsPicture::kJpeg;
        record.pixelWidth = record.pixelHeight = 30;
        record.dataSize = uint32_t(picture.size());
        s.writePicture(record);
        s.writeBytes(picture.data(), picture.size());
        s.writeParagraphEnd();
    }));
    // SOURCE_DATE_EPOCH is set only around one conversion and unset after it, so no later
    // conversion in the process sees it.
    auto convertAt = [&](const char *epoch, const std::string &name) {
        ::setenv("SOURCE_DATE_EPOCH", epoch, 1);
        fs::path out = dir_ / name;
        EXPECT_EQ(conv::convertDocsToWord(in.string(), out.string()), 0u);
        ::unsetenv("SOURCE_DATE_EPOCH");
        std::ifstream file(out, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    std::vector<uint8_t> first = convertAt("1700000000", "a.doc");
    // Two runs at the same epoch into differently named files give equal bytes, so the output name
    // does not reach the file.
    EXPECT_EQ(first, convertAt("1700000000", "b.doc"));
    std::ifstream source(in, std::ios::binary);
    std::vector<uint8_t> docs((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // The in-process writer seeded with the same number gives the same file as the converter at
    // that epoch.
    EXPECT_EQ(first, wwtest::writeWord(docs, 1700000000u).file);
    // One second later gives different bytes, since the picture's unique id comes from the seed.
    EXPECT_NE(first, convertAt("1700000001", "c.doc"));
}

TEST_F(DocsToWord, TheDocs2wordCommand) {
    std::string err;
    fs::path in = write("in.mwd", wwtest::docsSection([](conv::DocsStream &s) { wwtest::paragraph(s, u"Hi"); }));
    // On failure the tool's error output is printed alongside.
    EXPECT_EQ(docsconv("docs2word " + in.string() + " " + (dir_ / "out.doc").string(), err), 0) << err;
    EXPECT_TRUE(fs::file_size(dir_ / "out.doc") > 0);
    fs::path locked = write("p.mwd", protectedDocs());
    EXPECT_EQ(docsconv("docs2word " + locked.string() + " " + (dir_ / "p.doc").string(), err), 1);
    // The message is the result text, then a colon and a detail, then a newline.
    EXPECT_EQ(err, "The file is protected: the document is protected\n");
    // With only one file named the command exits with 1 and prints its usage.
    EXPECT_EQ(docsconv("docs2word " + in.string(), err), 1);
    EXPECT_NE(err.find("usage"), std::string::npos);
}
