// Today's documents through real HotSyncs with the document plug-in and the
// real LibreOffice: .docx, .odt and .rtf files, made here by LibreOffice
// from a Word document the project's own writer wrote (a list, a table, a
// picture, text beyond ASCII), go to the emulated handheld as Docs files
// with their text, an edit on the handheld comes back in the file's own
// format, damaged and protected files fail with their reason and leave
// everything as it was, one LibreOffice serves a whole HotSync, and what a
// HotSync killed while LibreOffice converts leaves goes at the next one.
#include "office_test_support.h"
#include "sync_test_support.h"

#include "byte_stream.h"
#include "compound_file.h"
#include "compound_stream.h"
#include "docs_stream.h"
#include "corpus_dir.h"
#include "office_fixtures.h"
#include "office_runner.h"
#include "process_group.h"
#include "sample_word.h"
#include "slide_picture.h"
#include "slides_file.h"
#include "writer_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <set>
#include <algorithm>
#include <thread>

using namespace synctest;

namespace {

const std::vector<std::string> kSourceLines = {"Grüße aus Köln, naïve café", "Apples", "Quinces", "Left cell",
                                               "Right cell", "The end"};

// A Word document with a title beyond ASCII, a bulleted list of two items,
// a table of one row and two cells, a picture and a closing paragraph.
std::vector<uint8_t> richWordDocument() {
    using namespace conv;
    DocsListDefinition bullets;
    bullets.listId = 0;
    bullets.formats = {23, 24, 25, 22, 7, 1, 255, 0, 0};
    const std::vector<uint8_t> bitmap = {10, 0, 0, 8, 0, 1, 1, 0, 0, 0, 0xF0};  // 8 x 1, one bit
    const std::vector<uint8_t> docs = wwtest::docs([&](DocsStream &s) {
        s.writeListDefinition(bullets);
        s.writeSection(DocsSection());
        wwtest::paragraph(s, u"Grüße aus Köln, naïve café");
        for (const char16_t *item : {u"Apples", u"Quinces"}) {
            s.writeParagraph(DocsParagraph());
            s.writeListReference(DocsListReference{0, 0});
            s.writeText(item);
            s.writeParagraphEnd();
        }
        s.writeTable(DocsTable{1, 1, 0});
        s.writeRow(DocsRow{0, 2, 0});
        s.writeCell(DocsCell{1, 100, 0});
        wwtest::paragraph(s, u"Left cell");
        s.writeCell(DocsCell{2, 100, 0});
        wwtest::paragraph(s, u"Right cell");
        s.writeTableEnd();
        s.writeParagraph(DocsParagraph());
        DocsPicture picture;
        picture.format = DocsPicture::kHandheldBitmap;
        picture.dataSize = uint32_t(bitmap.size());
        s.writePicture(picture);
        s.writeBytes(bitmap.data(), bitmap.size());
        s.writeParagraphEnd();
        wwtest::paragraph(s, u"The end");
        s.writeSectionEnd();
    });
    return wwtest::writeWord(docs).file;
}

// An encrypted Office package: what Word saves with a password, a compound
// file of the encryption description and the encrypted zip.
void writeEncryptedPackage(const fs::path &file) {
    conv::FileStream out(file.string(), conv::FileStream::kWrite);
    auto storage = conv::createStorage(out);
    ASSERT_TRUE(storage);
    std::vector<uint8_t> info = {4, 0, 4, 0, 0x40, 0, 0, 0};
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<encryption "
        "xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\"><keyData saltSize=\"16\" "
        "blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
        "hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\"/><keyEncryptors><keyEncryptor "
        "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\"><p:encryptedKey spinCount=\"100000\" "
        "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
        "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\" "
        "encryptedVerifierHashInput=\"AAAAAAAAAAAAAAAAAAAAAA==\" "
        "encryptedVerifierHashValue=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\" "
        "encryptedKeyValue=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"/></keyEncryptor></keyEncryptors></encryption>";
    info.insert(info.end(), xml.begin(), xml.end());
    std::vector<uint8_t> package(8 + 4096, 0x5A);
    package[0] = 0x00;
    package[1] = 0x10;  // 4096 bytes once decrypted
    for (const auto &[name, bytes] :
         {std::pair<std::u16string, std::vector<uint8_t>>{u"EncryptionInfo", info}, {u"EncryptedPackage", package}}) {
        conv::DocumentStream *stream = storage->createStream(name);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->write(bytes.data(), 1, bytes.size()), bytes.size());
    }
    ASSERT_TRUE(storage->close());
}

class OfficeSyncTest : public SyncTest {
protected:
    void SetUp() override {
        QV_LIBREOFFICE_OR_SKIP();
        SyncTest::SetUp();
        // The plug-in's own qvoffice, beside it.
        ::unsetenv("QV_OFFICE_PROGRAM");
        writeDocsPluginSettings();
    }

    std::string pluginPath() const override { return DOCS_PLUGIN_PATH; }

    // qvoffice runs one command in a session of its own (tried once more when
    // it did not answer on a crowded machine).
    void runQvoffice(const std::vector<std::string> &arguments) {
        officetest::ScopedEnv program("QV_OFFICE_PROGRAM", officetest::builtQvoffice().string());
        qvplugin::OfficeReport report;
        auto outcome = officetest::runInOwnSession(arguments, &report);
        if (outcome == qvplugin::OfficeOutcome::Unavailable) outcome = officetest::runInOwnSession(arguments, &report);
        ASSERT_EQ(outcome, qvplugin::OfficeOutcome::Written) << arguments[1] << " -> " << arguments[2] << ": "
                                                             << report.why;
    }
    // LibreOffice converts a file between two formats.
    void convertWithLibreOffice(const fs::path &source, const fs::path &destination, int32_t from, int32_t to) {
        runQvoffice({"office", source.string(), destination.string(), std::to_string(from), std::to_string(to)});
    }

    void add(const fs::path &file, const std::string &handheldFormat = "Tarvoc Docs") {
        const RunResult r = runTool("papyrine", {"add", "--user", "Ann", "--handheld-format", handheldFormat,
                                                 file.string()});
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // The Slides file of a presentation, as it goes to the handheld.
    qvimage::SlidesFile slidesOf(const fs::path &presentation) {
        const fs::path slides = home_ / "read-back.qvs";
        fs::remove(slides);
        qvimage::SlidesFile file;
        runQvoffice({"presentation-to-slides", presentation.string(), slides.string()});
        std::string why;
        EXPECT_TRUE(qvimage::readSlidesFile(slides.string(), file, why)) << why;
        return file;
    }

    // The paragraphs of a Docs file that hold text, one a line.
    std::string docsText(const fs::path &docs) {
        const RunResult r = runTool("docsconv", {"text", docs.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        std::string lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos) lines += line + "\n";
        return lines;
    }
    std::string handheldDocsText(const std::string &name) {
        const auto bytes = handheldText(kRam, name, "docs");
        if (!bytes) return "(not on the handheld)";
        const fs::path copy = home_ / "handheld.mwd";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << *bytes;
        return docsText(copy);
    }
    // The text LibreOffice reads from a file of format `format`, through
    // a Word document it writes and the project's Word reader.
    std::string textLibreOfficeReads(const fs::path &file, int32_t format) {
        const fs::path word = home_ / "read-back.doc", docs = home_ / "read-back.mwd";
        fs::remove(word);
        convertWithLibreOffice(file, word, format, kWord);
        const RunResult r = runTool("docsconv", {"word2docs", word.string(), docs.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        return docsText(docs);
    }
    // Whether a backup of the run holds these bytes.
    bool backedUp(const std::string &bytes) const {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(pluginFolder(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().string().find("BACKUP") != std::string::npos &&
                readText(it->path()) == bytes)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(OfficeSyncTest, TodaysDocumentsTravelAsDocsFilesAndComeBackInTheirOwnFormat) {
    const fs::path word = home_ / "source.doc";
    {
        const std::vector<uint8_t> bytes = richWordDocument();
        ASSERT_FALSE(bytes.empty());
        std::ofstream(word, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }
    struct Case {
        const char *file;
        int32_t format;
        std::string magic;  // how the file begins
    } cases[] = {
        {"Letter.docx", 53, "PK\x03\x04"},
        {"Letter.odt", 54, "PK\x03\x04"},
        {"Letter.rtf", 3, "{\\rtf"},
    };
    for (const Case &c : cases) {
        convertWithLibreOffice(word, docs_ / c.file, 1, c.format);
        add(docs_ / c.file);
    }
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << lastRun_.output;
    std::map<std::string, std::string> originals;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto entry = entryAt(docs_ / c.file);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, qv::kSynchronized);
        EXPECT_EQ(entry->desktopFormat, uint32_t(c.format));
        EXPECT_EQ(entry->handheldFormat, uint32_t(kDocs));
        EXPECT_EQ(handheldDocsText(entry->handheldName), joinedLines(kSourceLines));
        originals[c.file] = readText(docs_ / c.file);
    }

    // Nothing changed: nothing is written back.
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    for (const Case &c : cases) EXPECT_EQ(readText(docs_ / c.file), originals[c.file]) << c.file;

    // The handheld application saves each document with a changed text,
    // converted whole as the user asked (keeping the desktop document's
    // formatting has its own tests).
    const RunResult whole = runTool("papyrine", {"keep-formatting", "--user", "Ann", "off"});
    ASSERT_EQ(whole.status, 0) << whole.output;
    const fs::path edited = handheldDocs("edited", "Grüße aus Köln\nPears, edited on the handheld\n");
    for (const Case &c : cases)
        device({"doc-edit", "hh", kRam, entryAt(docs_ / c.file)->handheldName, edited.string(), "--container",
                "docs"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << lastRun_.output;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string now = readText(docs_ / c.file);
        EXPECT_EQ(now.substr(0, c.magic.size()), c.magic) << "stored in its own format";
        EXPECT_EQ(textLibreOfficeReads(docs_ / c.file, c.format), "Grüße aus Köln\nPears, edited on the handheld\n");
        EXPECT_EQ(entryAt(docs_ / c.file)->status, qv::kSynchronized);
        EXPECT_TRUE(backedUp(originals[c.file])) << "the sync's backup keeps the desktop original";
    }
    officetest::expectNothingLeft();
}

TEST_F(OfficeSyncTest, DamagedAndProtectedDocumentsFailWithTheirReasonAndChangeNothing) {
    // A document that travels well, beside them: the rest of the HotSync
    // goes on.
    const fs::path word = home_ / "plain.doc";
    ASSERT_EQ(qvtest::writeSampleWord(word, {"Plain", "A plain letter."}), "");
    convertWithLibreOffice(word, docs_ / "Plain.docx", 1, 53);
    add(docs_ / "Plain.docx");
    writeText(docs_ / "NotAZip.docx", "This is no zip, only text saved as .docx\n");
    add(docs_ / "NotAZip.docx");
    writeEncryptedPackage(docs_ / "Locked.docx");
    add(docs_ / "Locked.docx");
    const std::string notAZip = readText(docs_ / "NotAZip.docx"), locked = readText(docs_ / "Locked.docx");

    EXPECT_NE(sync(), 0);
    EXPECT_EQ(entryAt(docs_ / "Plain.docx")->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_EQ(handheldDocsText(entryAt(docs_ / "Plain.docx")->handheldName), "Plain\nA plain letter.\n");
    const std::vector<std::string> lines = conduitLines();
    for (const auto &[name, why] : {std::pair<const char *, const char *>{"NotAZip.docx", "the file is not of format 53"},
                                    {"Locked.docx", "protected by a password"}}) {
        SCOPED_TRACE(name);
        const auto entry = entryAt(docs_ / name);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, qv::kConversionErrorStatus);
        EXPECT_FALSE(itemNamed(kRam, entry->handheldName)) << "nothing written on the handheld";
        // The error names the file and why.
        const std::string line = "Conversion Error : " + (docs_ / name).string() + " (";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
            return l.rfind(line, 0) == 0 && l.find(why) != std::string::npos;
        })) << joinedLines(lines);
    }
    EXPECT_EQ(readText(docs_ / "NotAZip.docx"), notAZip);
    EXPECT_EQ(readText(docs_ / "Locked.docx"), locked);
    officetest::expectNothingLeft();
}

TEST_F(OfficeSyncTest, AHotSyncOfTwentyDocumentsStartsLibreOfficeOnce) {
    const fs::path word = home_ / "note.doc";
    ASSERT_EQ(qvtest::writeSampleWord(word, {"Note", "One of twenty."}), "");
    const fs::path first = docs_ / "Note01.docx";
    convertWithLibreOffice(word, first, 1, 53);
    add(first);
    for (int i = 2; i <= 20; ++i) {
        const fs::path copy = docs_ / ((i < 10 ? "Note0" : "Note") + std::to_string(i) + ".docx");
        fs::copy_file(first, copy);
        add(copy);
    }
    // Every qvoffice and LibreOffice started for this machine folder, seen
    // while the HotSync runs: each qvoffice has a run folder of its own,
    // and LibreOffice names its profile in that folder on its command line
    // (a new profile's first start ends at once and is started again on
    // the same profile).
    std::atomic<bool> done{false};
    std::set<std::string> programs, profiles;
    std::thread watcher([&] {
        const std::string runFolders = (platform::tempFolder() / "qvoffice-").string();
        const auto field = [](const std::string &line, const std::string &before) {
            const size_t at = line.find(before);
            if (at == std::string::npos) return std::string();
            const size_t start = at + before.size();
            return line.substr(start, line.find(' ', start) - start);
        };
        while (!done) {
            for (const std::string &process : officetest::processesMentioning(runFolders)) {
                if (const std::string folder = field(process, " --folder "); !folder.empty()) programs.insert(folder);
                if (const std::string profile = field(process, "UserInstallation="); !profile.empty())
                    profiles.insert(profile);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int answer = sync();
    done = true;
    watcher.join();
    ASSERT_EQ(answer, 0) << lastRun_.output;
    for (const auto &entry : readList()) EXPECT_EQ(entry.status, qv::kSynchronized) << entry.desktopPath;
    EXPECT_EQ(programs.size(), 1u);
    EXPECT_EQ(profiles.size(), 1u);
    officetest::expectNothingLeft();
}

namespace {

// The texts of a slide's text shapes, sorted: a presentation written and
// read again may list a slide's shapes in another order.
std::multiset<std::string> shapeTexts(const qvimage::SlidesSlide &slide) {
    std::multiset<std::string> texts;
    for (const qvimage::SlidesTextShape &shape : slide.shapes) {
        if (shape.substitute) continue;
        std::string text;
        for (const qvimage::SlidesTextPiece &piece : shape.pieces)
            for (const qvimage::SlidesStretch &stretch : piece.stretches) text += stretch.text;
        texts.insert(text);
    }
    return texts;
}

// The text of each slide, a line a slide ("|" between its shapes).
std::vector<std::string> slideTexts(const qvimage::SlidesFile &file) {
    std::vector<std::string> lines;
    for (const qvimage::SlidesSlide &slide : file.slides) {
        std::string line;
        for (const std::string &text : shapeTexts(slide)) line += (line.empty() ? "" : "|") + text;
        lines.push_back(line);
    }
    return lines;
}

// How far apart two slide pictures are: the pixel bytes that differ (the
// whole size when their sizes differ). A picture drawn again from a
// presentation LibreOffice wrote and read back differs a little from the
// first drawing; another slide's graphics differ much more.
size_t pictureDistance(const qvimage::SlidesPicture &a, const qvimage::SlidesPicture &b) {
    const auto pixels = [](const qvimage::SlidesPicture &p) {
        const size_t size = qvimage::pictureDataSize(p.width, p.height, p.bitsPerPixel);
        std::vector<uint8_t> raw = p.data;
        if (p.data.size() != size && !qvimage::decompressPixels(p.data, p.bitsPerPixel, size, raw)) raw.clear();
        return raw;
    };
    const std::vector<uint8_t> pa = pixels(a), pb = pixels(b);
    if (pa.size() != pb.size() || pa.empty()) return std::max(pa.size(), pb.size()) + 1;
    size_t differ = 0;
    for (size_t i = 0; i < pa.size(); ++i) differ += pa[i] != pb[i];
    return differ;
}

// A presentation of three slides, each with one text box, as the handheld
// would make it.
qvimage::SlidesFile threeSlides() {
    qvimage::SlidesFile file;
    for (const char *text : {"Opening slide", "Middle slide", "Closing slide"}) {
        qvimage::SlidesSlide slide;
        slide.number = uint16_t(file.slides.size() + 1);
        slide.layout = 12;
        qvimage::SlidesTextShape box;
        box.left = 36, box.top = 36, box.right = 684, box.bottom = 144;
        qvimage::SlidesTextPiece piece;
        piece.indentLevel = 1;
        piece.alignment = 1;
        piece.stretches = {{text, 28, {}, 0, 0, 0, "Arial"}};
        box.pieces = {piece};
        slide.shapes = {box};
        file.slides.push_back(slide);
    }
    return file;
}

// A Lotus 1-2-3 worksheet (WK1) of one label.
std::vector<uint8_t> worksheetOf(const std::string &text) {
    using namespace qvtest::office_detail;
    std::vector<uint8_t> out;
    putRecord(out, 0x0000, {0x06, 0x04});
    putRecord(out, 0x0006, {0, 0, 0, 0, 0, 0, 0, 0});
    putRecord(out, 0x000F, label(0, 0, "'", text));
    putRecord(out, 0x0001, {});
    return out;
}

// The bytes hold the text, in 8-bit or in UTF-16LE characters.
bool holdsText(const std::string &bytes, const std::string &text) {
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

}  // namespace

// Presentations and workbooks of today's formats travel through the 97
// file of their family, whose temporary name LibreOffice must not take for
// a template's: the handheld's edit comes back in the file's own format.
TEST_F(OfficeSyncTest, TodaysPresentationsAndWorkbooksComeBackWithTheHandheldsEdits) {
    const fs::path slides = home_ / "made.qvs", ppt = home_ / "made.ppt";
    std::string why;
    ASSERT_TRUE(qvimage::writeSlidesFile(slides.string(), threeSlides(), why)) << why;
    runQvoffice({"slides-to-presentation", slides.string(), ppt.string()});
    const fs::path wk1 = home_ / "book.wk1", xls = home_ / "book.xls";
    {
        const std::vector<uint8_t> bytes = worksheetOf("Harvest 2026");
        std::ofstream(wk1, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }
    convertWithLibreOffice(wk1, xls, 34, 21);

    struct Case {
        const char *file;
        int32_t format;
        const fs::path &made;
        int32_t madeFormat;
        const char *handheldFormat;
    } cases[] = {
        {"Talk.pptx", 55, ppt, 31, "Tarvoc Slides"},
        {"Talk.odp", 56, ppt, 31, "Tarvoc Slides"},
        {"Book.xlsx", 57, xls, 21, "Microsoft Excel"},
        {"Book.ods", 58, xls, 21, "Microsoft Excel"},
    };
    for (const Case &c : cases) {
        convertWithLibreOffice(c.made, docs_ / c.file, c.madeFormat, c.format);
        add(docs_ / c.file, c.handheldFormat);
    }
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    std::map<std::string, std::string> originals;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto entry = entryAt(docs_ / c.file);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, qv::kSynchronized);
        originals[c.file] = readText(docs_ / c.file);
    }

    // The handheld retypes a slide of each presentation and replaces each
    // workbook with one whose cell was changed.
    const fs::path changedWk1 = home_ / "changed.wk1", changedXls = home_ / "changed.xls";
    {
        const std::vector<uint8_t> bytes = worksheetOf("Harvest 2027 edited");
        std::ofstream(changedWk1, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }
    convertWithLibreOffice(changedWk1, changedXls, 34, 21);
    for (const Case &c : cases) {
        const std::string name = entryAt(docs_ / c.file)->handheldName;
        if (c.madeFormat == 31)
            device({"slide-text", "hh", kRam, name, "2", "Edited on the handheld"});
        else
            device({"doc-edit", "hh", kRam, name, changedXls.string()});
    }
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string now = readText(docs_ / c.file);
        EXPECT_EQ(now.substr(0, 4), "PK\x03\x04") << "stored in its own format";
        EXPECT_EQ(entryAt(docs_ / c.file)->status, qv::kSynchronized);
        EXPECT_TRUE(backedUp(originals[c.file]));
        if (c.madeFormat == 31) {
            const fs::path back = home_ / "back.ppt";
            fs::remove(back);
            convertWithLibreOffice(docs_ / c.file, back, c.format, 31);
            EXPECT_EQ(slideTexts(slidesOf(back)),
                      (std::vector<std::string>{"Opening slide", "Edited on the handheld", "Closing slide"}));
        } else {
            const fs::path back = home_ / "back.xls";
            fs::remove(back);
            convertWithLibreOffice(docs_ / c.file, back, c.format, 21);
            EXPECT_TRUE(holdsText(readText(back), "Harvest 2027 edited"));
        }
    }
    officetest::expectNothingLeft();
}

// Slides deleted, moved, retyped and added on the handheld in one HotSync:
// each desktop slide keeps its own graphics under its own text.
TEST_F(OfficeSyncTest, SlideEditsKeepEachSlidesGraphicsWithItsText) {
    QV_CORPUS_OR_SKIP(corpus, "slides");
    const fs::path show = docs_ / "Show.ppt";
    fs::copy_file(corpus / "41246-2.ppt", show);
    fs::permissions(show, fs::perms::owner_write, fs::perm_options::add);
    add(show, "Tarvoc Slides");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    ASSERT_EQ(entryAt(show)->status, qv::kSynchronized) << joinedLines(conduitLines());
    const qvimage::SlidesFile before = slidesOf(show);
    ASSERT_GE(before.slides.size(), 4u) << "the test needs four slides";
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            ASSERT_NE(before.slides[i].picture, before.slides[j].picture) << "the test needs slides that differ";

    // Shown as 1 2 3 4 ...: delete 1 (2 3 4 ...), move 3 to the front
    // (4 2 3 ...), retype 2 (slide 2 of the desktop), add one after 3.
    const std::string name = entryAt(show)->handheldName;
    device({"slide-delete", "hh", kRam, name, "1"});
    device({"slide-move", "hh", kRam, name, "3", "1"});
    device({"slide-text", "hh", kRam, name, "2", "Retyped on the handheld"});
    device({"slide-add", "hh", kRam, name, "3", "Added on the handheld"});
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << joinedLines(conduitLines());

    const qvimage::SlidesFile after = slidesOf(show);
    ASSERT_EQ(after.slides.size(), before.slides.size());
    // Each place: the desktop slide it holds (from 0), or none for the new one.
    std::vector<std::optional<size_t>> expected = {3, 1, 2, std::nullopt};
    for (size_t d = 4; d < before.slides.size(); ++d) expected.push_back(d);
    for (size_t place = 0; place < expected.size(); ++place) {
        SCOPED_TRACE("place " + std::to_string(place + 1));
        const qvimage::SlidesSlide &slide = after.slides[place];
        if (!expected[place]) {
            EXPECT_EQ(shapeTexts(slide), std::multiset<std::string>{"Added on the handheld"});
            continue;
        }
        const size_t d = *expected[place];
        // Its graphics are nearer its own desktop slide's than any other's
        // of the first four.
        const size_t own = pictureDistance(slide.picture, before.slides[d].picture);
        for (size_t other = 0; other < 4; ++other)
            if (other != d)
                EXPECT_LT(own, pictureDistance(slide.picture, before.slides[other].picture))
                    << "desktop slide " << d + 1 << " against " << other + 1;
        std::multiset<std::string> texts = shapeTexts(before.slides[d]);
        if (d == 1) {
            // The first text box was retyped; the others are as they were.
            std::string first;
            for (const auto &piece : before.slides[d].shapes.front().pieces)
                for (const auto &stretch : piece.stretches) first += stretch.text;
            texts.erase(texts.find(first));
            texts.insert("Retyped on the handheld");
        }
        EXPECT_EQ(shapeTexts(slide), texts);
    }
    officetest::expectNothingLeft();
}

TEST_F(OfficeSyncTest, WhatAKilledHotSyncLeftGoesAtTheNextHotSync) {
    const fs::path word = home_ / "note.doc";
    ASSERT_EQ(qvtest::writeSampleWord(word, {"Note", "Killed halfway."}), "");
    convertWithLibreOffice(word, docs_ / "Note.docx", 1, 53);
    add(docs_ / "Note.docx");

    // The HotSync in a process of its own, killed once its LibreOffice is
    // up: both its pipes bound (LibreOffice's own and the one it accepts
    // on), found from the process that carries the run folder.
    const std::string runFolders = (platform::tempFolder() / "qvoffice-").string();
    const std::string program = std::string(QV_BIN_DIR) + "/hotsync";
    const pid_t hotsync = ::fork();
    if (hotsync == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(program.c_str(), program.c_str(), "sync", "hh", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    std::vector<fs::path> sockets;
    for (int i = 0; i < 6000 && sockets.size() < 2; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        for (const std::string &process : officetest::processesMentioning(runFolders))
            if (process.find("soffice.bin") != std::string::npos)
                sockets = qvoffice::pipeSocketsOf({pid_t(std::stol(process))});
    ::kill(hotsync, SIGKILL);
    ::waitpid(hotsync, nullptr, 0);
    ASSERT_EQ(sockets.size(), 2u);
    // qvoffice and LibreOffice end with it; their folder and sockets stay.
    for (int i = 0; i < 1500 && !officetest::processesMentioning(runFolders).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(officetest::runFolders().size(), 1u);
    for (const fs::path &socket : sockets) EXPECT_TRUE(fs::exists(socket)) << socket;

    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(entryAt(docs_ / "Note.docx")->status, qv::kSynchronized);
    for (const fs::path &socket : sockets) EXPECT_FALSE(fs::exists(socket)) << socket;
    officetest::expectNothingLeft();
}

// Another presentation's Slides file beamed over the handheld's copy: the
// desktop deck stays as it was, never grafted, and the beamed deck comes
// back as a new presentation beside it, which the entry follows.
TEST_F(OfficeSyncTest, ASlidesFileOfAnotherPresentationComesBackBesideTheDeck) {
    const fs::path slides = home_ / "made.qvs", deck = docs_ / "Talk.ppt";
    std::string why;
    ASSERT_TRUE(qvimage::writeSlidesFile(slides.string(), threeSlides(), why)) << why;
    runQvoffice({"slides-to-presentation", slides.string(), deck.string()});
    add(deck, "Tarvoc Slides");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    const auto listed = entryAt(deck);
    ASSERT_TRUE(listed);
    const std::string original = readText(deck);

    qvimage::SlidesFile other = threeSlides();
    const char *otherTexts[] = {"Holiday photographs", "The beach at noon", "Goodbye from the coast"};
    for (size_t i = 0; i < other.slides.size(); ++i)
        other.slides[i].shapes.front().pieces.front().stretches.front().text = otherTexts[i];
    const fs::path beamed = home_ / "beamed.qvs";
    ASSERT_TRUE(qvimage::writeSlidesFile(beamed.string(), other, why)) << why;
    device({"doc-edit", "hh", kRam, listed->handheldName, beamed.string()});
    sync();

    EXPECT_EQ(readText(deck), original) << "the desktop deck is left as it was";
    const fs::path kept = docs_ / "Talk(1).ppt";
    ASSERT_TRUE(fs::exists(kept)) << joinedLines(conduitLines());
    EXPECT_EQ(slideTexts(slidesOf(kept)), (std::vector<std::string>{otherTexts[0], otherTexts[1], otherTexts[2]}));
    const auto entry = entryOf(listed->recordId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->desktopPath, kept.string());
    const std::vector<std::string> lines = conduitLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.rfind("Kept the handheld's file for Talk.ppt as the new file " + kept.string(), 0) == 0 &&
               line.find("it is not a version of Talk.ppt") != std::string::npos;
    })) << joinedLines(lines);
    officetest::expectNothingLeft();
}
