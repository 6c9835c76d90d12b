// Today's documents through real HotSyncs with the document plug-in and the
// real LibreOffice: .docx, .odt and .rtf files, made here by LibreOffice
// from a Word document the project's own writer wrote (a list, a table, a
// picture, text beyond ASCII), go to the emulated handheld as Docs files
// with their text, an edit on the handheld comes back in the file's own
// format, damaged and protected files fail with their reason and leave
// everything as it was, and one LibreOffice serves a whole HotSync.
#include "office_test_support.h"
#include "sync_test_support.h"

#include "byte_stream.h"
#include "compound_file.h"
#include "compound_stream.h"
#include "docs_stream.h"
#include "office_runner.h"
#include "sample_word.h"
#include "writer_support.h"

#include <atomic>
#include <set>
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

    // LibreOffice converts a file between two formats through the runner
    // (tried once more when it did not answer on a crowded machine).
    void convertWithLibreOffice(const fs::path &source, const fs::path &destination, int32_t from, int32_t to) {
        const std::vector<std::string> arguments = {"office", source.string(), destination.string(),
                                                    std::to_string(from), std::to_string(to)};
        officetest::ScopedEnv program("QV_OFFICE_PROGRAM", officetest::builtQvoffice().string());
        auto outcome = qvplugin::runOfficeProgram(arguments);
        if (outcome == qvplugin::OfficeOutcome::Unavailable) outcome = qvplugin::runOfficeProgram(arguments);
        ASSERT_EQ(outcome, qvplugin::OfficeOutcome::Written) << source << " -> " << destination;
    }

    void add(const fs::path &file) {
        const RunResult r = runTool("papyrine", {"add", "--user", "Ann", "--handheld-format", "Tarvoc Docs",
                                                 file.string()});
        ASSERT_EQ(r.status, 0) << r.output;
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

    // The handheld application saves each document with a changed text.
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
