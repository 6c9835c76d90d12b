// Word files with one optional table damaged still convert: copies of corpus
// files are made with a single table of the document pointed past the end
// of its stream, cut to a length that fits no entry, or overwritten, and
// each must convert with its whole text, the damaged table left out. The
// text must equal the undamaged file's and what LibreOffice reads of the
// same damaged copy (where it reads it; one LibreOffice run for all).
#include "corpus_dir.h"
#include "libreoffice_text.h"
#include "word_fixture.h"

#include "byte_order.h"
#include "compound_file.h"
#include "word_format.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads the whole file as bytes; a path that cannot be opened yields an empty vector.
Bytes readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path &p, const Bytes &bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The streams of a Word file below its root, which a damage may change.
struct WordFile {
    // Each stream's name and bytes, kept in the order the storage listed them, so containerOf
    // writes them back in that order.
    std::vector<std::pair<std::u16string, Bytes>> streams;

    // Finds a stream by exact name with a linear search. A missing name records a non-fatal test
    // failure and returns one shared static empty vector, so the caller carries on against that
    // rather than a real stream.
    Bytes &stream(std::u16string_view name) {
        for (auto &[n, b] : streams)
            if (n == name) return b;
        static Bytes none;
        ADD_FAILURE() << "no such stream";
        return none;
    }
    Bytes &document() { return stream(conv::kWordDocumentStreamName); }
    // Bit 0x0200 of the 16-bit flag word at offset 0x0A of WordDocument picks the stream that
    // holds the tables: set means the table1 name, clear the table0 name.
    Bytes &table() {
        bool table1 = (qv::loadLE16(&document()[0x0A]) & 0x0200) != 0;
        return stream(table1 ? conv::kTable1StreamName : conv::kTable0StreamName);
    }
    // Where the FIB's fc/lcb pair index lies in "WordDocument".
    size_t pairAt(size_t index) {
        const Bytes &d = document();
        // csw 16-bit words start at 34, then come a 16-bit cslw, cslw 32-bit words and a 16-bit
        // pair count. For csw 14 and cslw 22 this gives 34 + 28 + 2 + 88 + 2 = 154, so pair i sits
        // at 154 + 8i.
        size_t csw = qv::loadLE16(&d[32]);
        size_t cslw = qv::loadLE16(&d[34 + 2 * csw]);
        return 34 + 2 * csw + 2 + 4 * cslw + 2 + 8 * index;
    }
    uint32_t fc(size_t index) { return qv::loadLE32(&document()[pairAt(index)]); }
    uint32_t lcb(size_t index) { return qv::loadLE32(&document()[pairAt(index) + 4]); }
};

// Copies every stream directly under the compound file's root into a WordFile and skips entries
// that are not streams. A file that does not open as a compound file gives no streams, which the
// test asserts against.
WordFile openWordFile(const fs::path &path) {
    WordFile w;
    conv::MemoryStream file(readFile(path));
    auto storage = conv::openStorage(file);
    if (!storage) return w;
    for (const auto &child : storage->children()) {
        if (child.type != conv::cfb::kStreamEntry) continue;
        conv::DocumentStream *s = storage->openStream(child.name);
        Bytes bytes(size_t(s->size()));
        s->seek(0, conv::ByteStream::kBegin);
        bytes.resize(s->read(bytes.data(), 1, bytes.size()));
        w.streams.push_back({child.name, std::move(bytes)});
    }
    return w;
}

// Writes the streams into a new in-memory compound file in their listed order and leaves out any
// stream that cannot be created. The storage is closed before its bytes are taken.
Bytes containerOf(const WordFile &w) {
    conv::MemoryStream file;
    auto storage = conv::createStorage(file);
    for (const auto &[name, bytes] : w.streams) {
        conv::DocumentStream *s = storage->createStream(name);
        if (s) s->write(bytes.data(), 1, bytes.size());
    }
    storage->close();
    return file.bytes();
}

// The damages, each to one table.
using Damage = std::function<void(WordFile &)>;

// Moves the table's offset 0x100 bytes past the end of the table stream and keeps its length, so
// none of the table can be read.
Damage pointPastTheStream(size_t index) {
    return [index](WordFile &w) {
        qv::storeLE32(&w.document()[w.pairAt(index)], uint32_t(w.table().size() + 0x100));
    };
}
// Lowers the length by one byte, so 12 becomes 11. A zero length wraps to 0xFFFFFFFF in the
// unsigned subtraction.
Damage cutToOddLength(size_t index) {
    return [index](WordFile &w) { qv::storeLE32(&w.document()[w.pairAt(index) + 4], w.lcb(index) - 1); };
}
// The end is summed in 64 bits, so fc + lcb cannot wrap, and it is clamped to the table stream's
// size. An fc already past the end fills nothing.
Damage overwrite(size_t index, uint8_t fill) {
    return [index, fill](WordFile &w) {
        Bytes &t = w.table();
        uint64_t end = std::min<uint64_t>(uint64_t(w.fc(index)) + w.lcb(index), t.size());
        for (uint64_t i = w.fc(index); i < end; ++i) t[i] = fill;
    };
}
// Every page the bin table lists is moved far past the end of the file.
Damage pagesPastTheFile(size_t index) {
    // A bin table of lcb bytes holds count + 1 four-byte positions and then count four-byte page
    // numbers, so lcb = 8 * count + 4. For lcb 12, count is 1 and the one page number lies at fc +
    // 8.
    return [index](WordFile &w) {
        uint32_t fc = w.fc(index), lcb = w.lcb(index);
        size_t count = (lcb - 4) / 8;
        for (size_t i = 0; i < count; ++i) qv::storeLE32(&w.table()[fc + 4 * (count + 1) + 4 * i], 0x3FFF00);
    };
}
// The style sheet keeps "Normal" only: paragraphs name styles it lacks.
Damage onlyTheFirstStyle() {
    // The 16-bit word two bytes into the style sheet is its style count.
    return [](WordFile &w) { qv::storeLE16(&w.table()[w.fc(conv::kFibStyleSheet) + 2], 1); };
}

struct DamageCase {
    const char *name;
    const char *file;
    Damage damage;
    // When set, the original must convert with at least one picture and the damaged copy with
    // none.
    bool losesPictures = false;
    // Why LibreOffice reads the damaged copy otherwise, when it does.
    const char *libreOfficeDiffers = nullptr;
};

const std::vector<DamageCase> &damageCases() {
    static const std::vector<DamageCase> cases = {
        {"fields", "hyperlink.doc", pointPastTheStream(conv::kFibMainFields), false,
         "without the field table LibreOffice shows field codes as text; the reader still takes the fields "
         "from their marks in the text and shows their results"},
        {"bookmark names", "59322.doc", pointPastTheStream(conv::kFibBookmarkNames)},
        {"bookmark starts", "59322.doc", cutToOddLength(conv::kFibBookmarkStarts)},
        {"associated strings", "simple-list.doc", overwrite(conv::kFibAssocStrings, 0xFF)},
        {"shape anchors", "PngPicture.doc", cutToOddLength(conv::kFibMainShapes)},
        {"drawing data", "PngPicture.doc", overwrite(conv::kFibDrawingData, 0x00), true},
        {"list definitions", "lists-margins.doc", pointPastTheStream(conv::kFibListDefinitions)},
        {"list overrides", "simple-list.doc", overwrite(conv::kFibListOverrides, 0xFF)},
        {"font table", "hyperlink.doc", pointPastTheStream(conv::kFibFontTable)},
        {"character run pages", "lists-margins.doc", pagesPastTheFile(conv::kFibCharBinTable)},
        {"paragraph run pages", "pageref.doc", pagesPastTheFile(conv::kFibParaBinTable)},
        {"styles the text names", "lists-margins.doc", onlyTheFirstStyle()},
        {"section table", "page-break.doc", cutToOddLength(conv::kFibSectionTable)},
    };
    return cases;
}

// Counts picture events, which RecordingSink writes with a "22:" prefix.
size_t pictureCount(const Bytes &docs) {
    std::vector<std::string> events = wordtest::docsEvents(docs);
    return size_t(std::count_if(events.begin(), events.end(), [](const std::string &e) { return e.rfind("22:", 0) == 0; }));
}

}  // namespace

TEST(WordDamageOracle, ADamagedOptionalTableIsLeftOutAndTheTextConverts) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // The process id in the directory name keeps concurrent runs from sharing files.
    fs::path dir = fs::temp_directory_path() / ("qv_word_damage_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Made {
        const DamageCase *c;
        fs::path damaged;
        Bytes docs, originalDocs;
    };
    std::vector<Made> made;
    std::vector<fs::path> batch;
    for (const DamageCase &c : damageCases()) {
        SCOPED_TRACE(c.name);
        WordFile w = openWordFile(corpus / c.file);
        ASSERT_FALSE(w.streams.empty());
        c.damage(w);
        // Each damaged copy gets its own numbered name because all copies go to LibreOffice
        // together after the loop. The two conversion outputs are reused, and each is read back
        // straight away.
        Made m{&c, dir / ("damaged" + std::to_string(made.size()) + ".doc"), {}, {}};
        writeFile(m.damaged, containerOf(w));
        fs::path docs = dir / "out.mwd", original = dir / "original.mwd";
        ASSERT_EQ(conv::convertWordToDocs(m.damaged.string(), docs.string()), 0u);
        ASSERT_EQ(conv::convertWordToDocs((corpus / c.file).string(), original.string()), 0u);
        m.docs = readFile(docs);
        m.originalDocs = readFile(original);
        batch.push_back(m.damaged);
        made.push_back(std::move(m));
    }

    std::string log;
    bool libreOffice = lotest::libreOfficePresent();
    // One LibreOffice run converts the whole batch to plain text under dir/lo. A failed run is
    // reported with its log, and the comparisons below still go on.
    if (libreOffice) EXPECT_TRUE(lotest::convertWithLibreOffice(batch, "txt:Text", dir / "lo", dir / "profile", log)) << log;
    else std::printf("LibreOffice (soffice) not found: the texts are compared with the undamaged file's only\n");

    for (const Made &m : made) {
        SCOPED_TRACE(m.c->name);
        std::u32string ours = lotest::docsText(m.docs);
        EXPECT_EQ(ours, lotest::docsText(m.originalDocs)) << m.c->file << ": the undamaged text changed";
        if (m.c->losesPictures) {
            EXPECT_GT(pictureCount(m.originalDocs), 0u);
            EXPECT_EQ(pictureCount(m.docs), 0u);
        }
        if (!libreOffice) continue;
        if (m.c->libreOfficeDiffers) {
            std::printf("%s (%s): not compared with LibreOffice: %s\n", m.c->name, m.c->file, m.c->libreOfficeDiffers);
            continue;
        }
        // LibreOffice names its output after the input's stem, so damaged3.doc gives damaged3.txt.
        // A missing file means it did not read that copy.
        std::ifstream in(dir / "lo" / (m.damaged.stem().string() + ".txt"), std::ios::binary);
        if (!in) {
            std::printf("%s (%s): LibreOffice does not read the damaged copy\n", m.c->name, m.c->file);
            continue;
        }
        std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        // at receives the position of the first mismatch, and an excerpt of our text is shown from
        // there.
        EXPECT_TRUE(lotest::libreOfficeMatches(ours, theirs, at))
            << m.c->file << ": LibreOffice differs at " << at << "\n  ours: " << lotest::excerpt(ours, at)
            << "\n  LibreOffice: " << theirs.substr(0, 200);
    }
    fs::remove_all(dir);
}
