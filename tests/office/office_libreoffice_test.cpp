// The office conversions with the real LibreOffice: files built here in
// each source format convert and keep their text, files of another format
// are refused, corpus Word documents go to HTML and back with their text,
// a LibreOffice that stops answering is killed at the time-out, what
// LibreOffice prints stays out of the programs' output, and the driver
// reports all of it through its export.
#include "office_test_support.h"

#include "byte_stream.h"
#include "content_sink.h"
#include "corpus_dir.h"
#include "docs_reader.h"
#include "office_fixtures.h"
#include "office_runner.h"
#include "process_group.h"
#include "tool_run.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <thread>

using namespace officetest;

namespace {

class WordsSink : public conv::ContentSink {
public:
    int32_t text(const char16_t *chars, size_t count) override {
        for (size_t i = 0; i < count; ++i) add(chars[i]);
        return 0;
    }
    int32_t paragraphEnd() override {
        add(u' ');
        return 0;
    }
    std::map<std::string, int> words() {
        add(u' ');
        return words_;
    }

private:
    void add(char16_t c) {
        if (c < 128 && std::isalnum(int(c))) {
            current_ += char(c);
        } else if (!current_.empty()) {
            ++words_[current_];
            current_.clear();
        }
    }
    std::string current_;
    std::map<std::string, int> words_;
};

// The words of a Word document (letters and digits), read by the
// project's own Word reader.
std::map<std::string, int> wordsOf(const fs::path &document, const fs::path &scratch) {
    const fs::path docs = scratch / (document.filename().string() + ".mwd");
    if (conv::convertWordToDocs(document.string(), docs.string()) != 0) return {};
    conv::FileStream in(docs.string(), conv::FileStream::kRead);
    WordsSink sink;
    conv::DocsReader reader;
    if (!in.isOpen() || reader.run(in, sink) != 0) return {};
    return sink.words();
}

// The share of the first text's words that the second keeps.
double keptShare(const std::map<std::string, int> &before, const std::map<std::string, int> &after) {
    int total = 0, kept = 0;
    for (const auto &[word, count] : before) {
        total += count;
        const auto found = after.find(word);
        kept += std::min(count, found == after.end() ? 0 : found->second);
    }
    return total == 0 ? 0.0 : double(kept) / total;
}

class LibreOfficeTest : public LibreOfficeFixture {
protected:
    fs::path write(const std::string &name, const std::vector<uint8_t> &bytes) {
        plugintest::writeBytes(desk / name, bytes);
        return desk / name;
    }
    // The office program's outcome. On a crowded machine LibreOffice may
    // not even answer within its 30 seconds: such a run is tried once more.
    qvplugin::OfficeOutcome run(const fs::path &source, const fs::path &destination, int32_t from, int32_t to) {
        const std::vector<std::string> arguments = {"office", source.string(), destination.string(),
                                                    std::to_string(from), std::to_string(to)};
        const qvplugin::OfficeOutcome outcome = runInOwnSession(arguments);
        return outcome == qvplugin::OfficeOutcome::Unavailable ? runInOwnSession(arguments) : outcome;
    }
    bool convert(const fs::path &source, const fs::path &destination, int32_t from, int32_t to) {
        return run(source, destination, from, to) == qvplugin::OfficeOutcome::Written && fs::exists(destination);
    }
};

}  // namespace

TEST_F(LibreOfficeTest, FilesOfEachSourceFormatConvertWithTheirText) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int32_t from, to;
    } cases[] = {
        {"sheet.wks", qvtest::wksFile(), 33, 21},   {"sheet.wk1", qvtest::wk1File(), 34, 21},
        {"sheet.wk3", qvtest::wk3File(), 35, 21},   {"sheet.wk4", qvtest::wk4File(), 36, 21},
        {"sheet.wq1", qvtest::wq1File(), 37, 21},   {"letter.wpd", qvtest::wordPerfectFile(), 38, 1},
        {"page.html", qvtest::htmlFile(), 39, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = desk / (std::string(c.name) + ".out");
        ASSERT_TRUE(convert(write(c.name, c.bytes), destination, c.from, c.to));
        const std::vector<uint8_t> converted = plugintest::readBytes(destination);
        // Excel workbooks and Word documents are both compound files.
        ASSERT_GE(converted.size(), 8u);
        EXPECT_EQ(converted[0], 0xD0);
        EXPECT_EQ(converted[1], 0xCF);
        for (const std::string &word : qvtest::kFixtureWords) EXPECT_TRUE(holdsWord(converted, word)) << word;
        expectNothingLeft();
    }
}

TEST_F(LibreOfficeTest, FilesOfAnotherFormatAndMissingExportsAreRefused) {
    const fs::path text = write("notes.txt", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    const fs::path worksheet = write("sheet.wk1", qvtest::wk1File());
    const fs::path workbook = desk / "book.xls";
    ASSERT_TRUE(convert(worksheet, workbook, 34, 21));
    struct Case {
        fs::path source;
        int32_t from, to;
    } cases[] = {
        {text, 33, 21},      // text is not a worksheet, though LibreOffice would open it as one
        {worksheet, 38, 1},  // a worksheet is not a Word Perfect document
        {text, 1, 39},       // nor a Word document
        {workbook, 21, 34},  // LibreOffice writes no Lotus or Quattro Pro files,
        {workbook, 21, 37},
        {text, 1, 38},       // nor Word Perfect documents
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        const fs::path destination = desk / "out";
        // Refused by LibreOffice, not taken for a LibreOffice that is missing.
        EXPECT_EQ(run(c.source, destination, c.from, c.to), qvplugin::OfficeOutcome::Failed);
        EXPECT_FALSE(fs::exists(destination));
        expectNothingLeft();
    }
}

// LibreOffice's libpng warns of this picture's colour profile on its
// standard error; neither qvoffice nor slidesconv (nor a HotSync, which
// runs qvoffice the way slidesconv does) passes that on.
TEST_F(LibreOfficeTest, LibreOfficesOwnWarningsStayOutOfWhatTheProgramsPrint) {
    const fs::path picture = fs::path(QV_SOURCE_DIR) / "tests/office/fixtures/known_incorrect_srgb.png";
    const std::string page =
        "<html><body><p>Apples and Quinces</p><img src=\"file://" + picture.string() + "\"></body></html>\n";
    const fs::path html = write("page.html", std::vector<uint8_t>(page.begin(), page.end()));
    const fs::path scratch = home.root() / "scratch";
    fs::create_directories(scratch);
    for (const char *program : {"qvoffice", "slidesconv"}) {
        SCOPED_TRACE(program);
        const fs::path document = desk / (std::string(program) + ".doc");
        const qvtest::ToolRun run =
            qvtest::runTool(program, "office " + html.string() + " " + document.string() + " 39 1", scratch);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_TRUE(fs::exists(document));
        expectNothingLeft();
    }
}

TEST_F(LibreOfficeTest, EncryptedWordDocumentFailsWithoutWaiting) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(corpus / "password_password_cryptoapi.doc", desk / "out.html", 1, 39),
              qvplugin::OfficeOutcome::Failed);
    // No prompt waits for a password: the run ends long before the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
    EXPECT_FALSE(fs::exists(desk / "out.html"));
    expectNothingLeft();
}

TEST_F(LibreOfficeTest, CorpusWordDocumentsGoToHtmlAndBackWithTheirText) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    for (const char *name : {"lists-margins.doc", "PngPicture.doc"}) {
        SCOPED_TRACE(name);
        const fs::path html = desk / (std::string(name) + ".html"), back = desk / (std::string(name) + ".back.doc");
        ASSERT_TRUE(convert(corpus / name, html, 1, 39));
        const std::string page = readText(html);
        EXPECT_NE(page.find("<html"), std::string::npos);
        // Pictures are inside the page, none beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(desk), fs::directory_iterator()), 1);
        ASSERT_TRUE(convert(html, back, 39, 1));
        const auto before = wordsOf(corpus / name, desk), after = wordsOf(back, desk);
        ASSERT_FALSE(before.empty());
        EXPECT_GE(keptShare(before, after), 0.95);
        EXPECT_GE(keptShare(after, before), 0.95);
        for (const auto &entry : fs::directory_iterator(desk)) fs::remove(entry.path());
    }
    expectNothingLeft();
}

TEST_F(LibreOfficeTest, AStoppedLibreOfficeIsKilledAtTheTimeOut) {
    ScopedEnv timeout("QV_OFFICE_TIMEOUT", "40");
    // Stops LibreOffice as soon as it listens on its pipe.
    std::atomic<bool> done{false};
    std::vector<fs::path> sockets;
    std::thread stopper([&] {
        const std::string marker = "UserInstallation=file://" + (platform::tempFolder() / "qvoffice-").string();
        while (!done) {
            for (const std::string &process : processesMentioning(marker)) {
                if (process.find("soffice.bin") == std::string::npos) continue;
                const pid_t pid = pid_t(std::stol(process));
                sockets = qvoffice::pipeSocketsOf({pid});
                if (sockets.size() >= 2) {
                    ::kill(pid, SIGSTOP);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto outcome = runInOwnSession(
        {"office", write("page.html", qvtest::htmlFile()).string(), (desk / "page.doc").string(), "39", "1"});
    done = true;
    stopper.join();
    EXPECT_FALSE(fs::exists(desk / "page.doc"));
    expectNothingLeft();
    if (sockets.size() < 2) GTEST_SKIP() << "LibreOffice was not listening within its 30 seconds on this machine";
    EXPECT_EQ(outcome, qvplugin::OfficeOutcome::TimedOut);
    for (const fs::path &socket : sockets) EXPECT_FALSE(fs::exists(socket)) << socket;
}
