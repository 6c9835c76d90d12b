/*
 * Builds a HandheldPage preview for one synced entry. handheldPage chooses by the entry's handheld
 * format: it first tries sentCopy, which finds the handheld whose user name matches and reads
 * either the RAM database or the card file, and otherwise converts the desktop file. Docs and Word
 * text flow through a FirstScreen sink that collects styled paragraphs and stops the reader once
 * kScreenCharacters bytes of text are collected or a page break follows some text. Plain text is
 * decoded and split into lines, and Slides files give the first slide's picture as RGB. Failures
 * answer a Nothing page whose reason says why.
 */
#include "handheld_page.h"

#include "byte_stream.h"
#include "byte_order.h"
#include "compound_file.h"
#include "content_sink.h"
#include "docs_reader.h"
#include "format_ids.h"
#include "handheld.h"
#include "image.h"
#include "slide_picture.h"
#include "slides_file.h"
#include "text_encoding.h"
#include "utf8_text.h"
#include "word_to_docs.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>

namespace preview {

namespace fs = std::filesystem;

namespace {

// Compared with db->creator so that a RAM database is joined only when it is the kind the entry's
// format expects.
constexpr uint32_t kDocsCreator = 0x51564D57;    // 'QVMW'
constexpr uint32_t kSlidesCreator = 0x51565353;  // 'QVSS'
// A sink's answer that ends the reading once a screen is full.
constexpr int32_t kScreenFull = 1;
// Docs sizes from this one up are drawn in the handheld's large font.
constexpr uint8_t kLargeFontSize = 16;
// The most of a file read to show one screen of text, and of a sent copy.
constexpr uint64_t kTextReadLimit = 64 * 1024;
// Sent copies and desktop Docs or Slides files are read up to 64 MB; plain text up to 64 KB.
constexpr uint64_t kCopyReadLimit = 64u * 1024 * 1024;

// Nothing is the default kind, so only the reason needs setting.
HandheldPage nothing(std::string reason) {
    HandheldPage page;
    page.reason = std::move(reason);
    return page;
}

// Collects the paragraphs of a document's start until a screen is full or
// the first page ends.
class FirstScreen : public conv::ContentSink {
public:
    std::vector<PageParagraph> paragraphs;

    // Resets bold and large for each paragraph and opens its entry at once, so even an empty
    // paragraph is recorded with its alignment.
    int32_t paragraphProps(const conv::DocsParagraph &paragraph, int64_t) override {
        // A paragraph starts in the plain format; its runs say otherwise.
        bold_ = large_ = false;
        open().alignment = paragraph.alignment;
        return 0;
    }
    int32_t paragraphEnd() override {
        inParagraph_ = false;
        // Size is checked only at a paragraph end or after a text chunk, so the collected text can
        // pass kScreenCharacters by up to one chunk.
        return full() ? kScreenFull : 0;
    }
    int32_t charFormat(const conv::DocsCharFormat &format, int64_t) override {
        bold_ = (format.formatFlags & conv::DocsCharFormat::kBold) != 0;
        large_ = format.fontSize >= kLargeFontSize;
        return 0;
    }
    int32_t text(const char16_t *chars, size_t count) override {
        std::string utf8;
        // characters_ counts UTF-8 bytes, not characters, so non-ASCII text reaches the limit
        // sooner.
        qv::appendUtf8(utf8, std::u16string_view(chars, count));
        add(utf8);
        return full() ? kScreenFull : 0;
    }
    int32_t lineBreak() override {
        add("\n");
        return 0;
    }
    int32_t cellEnd() override {
        add(" ");
        return 0;
    }
    // A page break ends reading only once some text has been collected, so leading page breaks are
    // passed over.
    int32_t pageBreak() override { return characters_ > 0 ? kScreenFull : 0; }

private:
    PageParagraph &open() {
        // Opens a paragraph lazily, so text that arrives after paragraphEnd without paragraphProps
        // still gets a paragraph, with the default alignment.
        if (!inParagraph_) paragraphs.emplace_back();
        inParagraph_ = true;
        return paragraphs.back();
    }
    void add(const std::string &text) {
        PageParagraph &p = open();
        // A new run starts only when bold or large changes; consecutive chunks in the same format
        // are merged into one run.
        if (p.runs.empty() || p.runs.back().bold != bold_ || p.runs.back().large != large_)
            p.runs.push_back({std::string(), bold_, large_});
        p.runs.back().text += text;
        characters_ += text.size();
    }
    bool full() const { return characters_ >= kScreenCharacters; }

    bool inParagraph_ = false;
    bool bold_ = false, large_ = false;
    size_t characters_ = 0;
};

HandheldPage textPage(FirstScreen &screen, int32_t result) {
    // Any other nonzero result is a reader failure, but whatever was already collected is still
    // shown; only a failure with no paragraphs gives Nothing.
    if ((result != 0 && result != kScreenFull) && screen.paragraphs.empty())
        return nothing("The document cannot be read.");
    HandheldPage page;
    page.kind = HandheldPage::Kind::Text;
    page.paragraphs = std::move(screen.paragraphs);
    return page;
}

std::optional<std::vector<uint8_t>> readFile(const fs::path &path, uint64_t limit) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The error text is dropped; callers only need to know whether the read worked.
    if (!palm::readWholeFile(path, bytes, error, limit)) return std::nullopt;
    return bytes;
}

// The start of a file, at most limit bytes of it.
std::optional<std::vector<uint8_t>> readStart(const std::string &path, uint64_t limit) {
    conv::FileStream file(path, conv::FileStream::kRead);
    if (!file.isOpen()) return std::nullopt;
    // Sizes the buffer to the smaller of limit and the file size, treating a negative size as 0,
    // then shrinks it to what read actually returned.
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(limit, uint64_t(std::max<int64_t>(file.size(), 0)))));
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return bytes;
}

// A Docs database's records in file order (the sort info block's order of
// unique ids when it lists each record once), joined.
std::optional<std::vector<uint8_t>> joinDocsRecords(const palm::PalmDatabase &db) {
    std::vector<const palm::PdbRecord *> order;
    // The sort info is used only when it holds exactly one 4-byte big-endian unique id per record;
    // otherwise the records keep file order.
    if (db.sortInfo && db.sortInfo->size() == db.records.size() * 4) {
        std::map<uint32_t, const palm::PdbRecord *> byId;
        for (const palm::PdbRecord &r : db.records) byId[r.uniqueId] = &r;
        for (size_t i = 0; i < db.records.size(); ++i) {
            auto it = byId.find(qv::loadBE32(db.sortInfo->data() + 4 * i));
            // An id missing from the database, or one listed twice (its entry is cleared to null
            // when first used), makes the order unusable and refuses the whole copy.
            if (it == byId.end() || !it->second) return std::nullopt;
            order.push_back(it->second);
            it->second = nullptr;
        }
    } else {
        for (const palm::PdbRecord &r : db.records) order.push_back(&r);
    }
    std::vector<uint8_t> file;
    for (const palm::PdbRecord *r : order) file.insert(file.end(), r->data.begin(), r->data.end());
    return file;
}

// The start of a UTF-8 character that the end of the text cut off.
bool cutCharacter(std::string_view tail) {
    // Works out the sequence length from the lead byte. For example, 0xE2 needs 3 bytes, so the
    // two-byte tail E2 82, whose second byte is a continuation byte, counts as cut.
    const auto lead = uint8_t(tail.front());
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // A lead byte that starts no multi-byte sequence gives length 0 and so false, and a tail at
    // least as long as its sequence was a real decoding error, not a cut.
    if (lead > 0xF4 || tail.size() >= length) return false;
    for (size_t i = 1; i < tail.size(); ++i)
        if ((uint8_t(tail[i]) & 0xC0) != 0x80) return false;
    return true;
}

std::optional<palm::Handheld> handheldOf(const std::string &userName) {
    // Opens each listed handheld in turn and takes the first whose user name matches; handhelds
    // that fail to open are skipped.
    for (const std::string &name : palm::Handheld::list()) {
        std::string error;
        auto handheld = palm::Handheld::open(name, error);
        if (handheld && handheld->userName() == userName) return handheld;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> sentCopy(const qv::SyncFileRecord &entry, const std::string &userName) {
    // A zero syncedFileTime marks an entry that was never sent, so no handheld copy is looked for.
    if (entry.syncedFileTime == 0 || userName.empty()) return std::nullopt;
    const auto handheld = handheldOf(userName);
    if (!handheld) return std::nullopt;
    if (entry.locationKind == qv::kLocationRam) {
        std::string error;
        const auto db = handheld->loadDatabase(entry.handheldName, error);
        // Only record databases are joined; a resource database gives nullopt.
        if (!db || db->isResourceDatabase()) return std::nullopt;
        // Both the database creator and the entry's format must agree. A mismatch gives nullopt,
        // and handheldPage then falls back to the desktop file.
        if (db->creator == kDocsCreator && entry.handheldFormat == qv::kFormatDocs) return joinDocsRecords(*db);
        if (db->creator == kSlidesCreator && entry.handheldFormat == qv::kFormatSlides) {
            std::vector<uint8_t> file;
            // Slides records are joined in file order, without the sort-info ordering used for
            // Docs.
            for (const palm::PdbRecord &r : db->records) file.insert(file.end(), r.data.begin(), r.data.end());
            return file;
        }
        return std::nullopt;
    }
    // A card file: on whichever of the handheld's cards holds it now.
    std::string relative = entry.cardFolder;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    // Leading slashes were stripped so the card folder joins under the card volume instead of
    // replacing it. Each mounted card is tried in turn, and the first regular file that reads is
    // taken.
    for (const palm::SlotInfo &slot : handheld->slots()) {
        std::string error;
        const auto card = handheld->card(slot.slotRef, error);
        if (!card || !card->mounted) continue;
        const fs::path file = handheld->cardVolume(slot.slotRef) / relative / entry.handheldName;
        std::error_code ec;
        // A failed read moves on to the next card.
        if (fs::is_regular_file(file, ec))
            if (auto bytes = readFile(file, kCopyReadLimit)) return bytes;
    }
    return std::nullopt;
}

HandheldPage pageOfDocs(std::span<const uint8_t> docsFile) {
    conv::MemoryStream stream(docsFile.data(), docsFile.size());
    FirstScreen screen;
    conv::DocsReader reader;
    // The reader's result only decides between Nothing and Text in textPage; kScreenFull is an
    // expected early stop.
    return textPage(screen, reader.run(stream, screen));
}

HandheldPage pageOfWord(const std::string &path) {
    try {
        conv::FileStream file(path, conv::FileStream::kRead);
        if (!file.isOpen()) return nothing("The desktop file cannot be opened.");
        // Only compound-file documents are read; anything else is reported unreadable before
        // storage is opened.
        if (!conv::isCompoundFile(file)) return nothing("The document cannot be read.");
        std::unique_ptr<conv::CompoundStorage> storage = conv::openStorage(file);
        if (!storage) return nothing("The document cannot be read.");
        conv::WordStorageStreams streams(*storage);
        FirstScreen screen;
        conv::DocsIdSource ids;
        return textPage(screen, conv::parseWordStreams(streams.streams(), screen, ids));
    } catch (const std::exception &) {
        return nothing("The document cannot be read.");
    }
}

HandheldPage pageOfText(std::span<const uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // A text file is UTF-8 when it reads as such (a cut last character
    // aside), else Windows-1252 as the handheld keeps it.
    bool utf8 = true;
    // The scan stops at the first position where nextCodePoint answers 0xFFFD, unless the bytes
    // from there on are only a character cut off by the read limit.
    for (size_t i = 0; i < raw.size() && utf8;) {
        const size_t at = i;
        utf8 = qv::nextCodePoint(raw, i) != 0xFFFD || cutCharacter(raw.substr(at));
    }
    // Windows-1252 text is converted so that every PageRun holds UTF-8.
    std::string text = utf8 ? std::string(raw) : qv::windows1252ToUtf8(raw);
    // Keeps only the prefix that utf8PrefixLength gives for kScreenCharacters before the text is
    // split.
    text.resize(qv::utf8PrefixLength(text, kScreenCharacters));
    HandheldPage page;
    page.kind = HandheldPage::Kind::Text;
    size_t start = 0;
    // The <= turns whatever follows the last '\n', even nothing, into its own paragraph. For
    // example, "a\nb\n" gives three paragraphs, "a", "b" and "", and empty text gives one empty
    // paragraph.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Drops a trailing CR, so CRLF files give the same lines as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        PageParagraph p;
        p.runs.push_back({line, false, false});
        page.paragraphs.push_back(std::move(p));
        start = end + 1;
    }
    return page;
}

HandheldPage pageOfSlides(std::span<const uint8_t> slidesFile) {
    qvimage::SlidesFile file;
    std::string error;
    std::vector<size_t> places;
    if (!qvimage::decodeSlidesFile(slidesFile, file, error) || !qvimage::slidePlaces(file, places, error))
        return nothing("The presentation cannot be read.");
    // Takes the slide whose place is 0, which need not be the first one stored.
    const auto first = std::find(places.begin(), places.end(), size_t(0));
    if (first == places.end()) return nothing("The presentation has no slides.");
    const qvimage::SlidesPicture &picture = file.slides[size_t(first - places.begin())].picture;
    if (picture.width == 0 || picture.height == 0) return nothing("The first slide has no picture.");
    qvimage::Image image;
    if (!qvimage::pictureToImage(picture, image, error)) return nothing("The slide's picture cannot be read.");
    HandheldPage page;
    page.kind = HandheldPage::Kind::Picture;
    page.width = uint32_t(image.width());
    page.height = uint32_t(image.height());
    // Reserves width * height * 3 bytes. Each source pixel is read as blue, green, red and stored
    // as red, green, blue.
    page.rgb.reserve(size_t(page.width) * page.height * 3);
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t *row = image.row(y);
        for (int32_t x = 0; x < image.width(); ++x)
            page.rgb.insert(page.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return page;
}

HandheldPage handheldPage(const qv::SyncFileRecord &entry, const std::string &userName) {
    // Reads the desktop file only when a branch calls it, up to the limit that branch passes.
    const auto desktopFile = [&](uint64_t limit) { return readStart(entry.desktopPath, limit); };
    switch (entry.handheldFormat) {
    case qv::kFormatDocs: {
        // A sent copy wins over the desktop file, and fromHandheld is set even when pageOfDocs
        // itself answers Nothing.
        if (auto sent = sentCopy(entry, userName)) {
            HandheldPage page = pageOfDocs(*sent);
            page.fromHandheld = true;
            return page;
        }
        if (entry.desktopFormat == qv::kFormatWord) return pageOfWord(entry.desktopPath);
        if (entry.desktopFormat == qv::kFormatDocs) {
            const auto bytes = desktopFile(kCopyReadLimit);
            return bytes ? pageOfDocs(*bytes) : nothing("The desktop file cannot be opened.");
        }
        // Other desktop formats have no converter here.
        return nothing("The document is converted by the office program at the next HotSync.");
    }
    case qv::kFormatSlides: {
        if (auto sent = sentCopy(entry, userName)) {
            HandheldPage page = pageOfSlides(*sent);
            page.fromHandheld = true;
            return page;
        }
        if (entry.desktopFormat == qv::kFormatSlides) {
            const auto bytes = desktopFile(kCopyReadLimit);
            return bytes ? pageOfSlides(*bytes) : nothing("The desktop file cannot be opened.");
        }
        return nothing("The slides are drawn once the presentation has been sent to the handheld.");
    }
    case qv::kFormatWord:
        // The Word document itself travels; the handheld reads its text.
        if (entry.desktopFormat == qv::kFormatWord) return pageOfWord(entry.desktopPath);
        return nothing("The document is converted by the office program at the next HotSync.");
    case qv::kFormatText: {
        // Text is read only up to kTextReadLimit, which may cut a last character; pageOfText's
        // cutCharacter check allows for that.
        const auto bytes = desktopFile(kTextReadLimit);
        return bytes ? pageOfText(*bytes) : nothing("The desktop file cannot be opened.");
    }
    default: return nothing("No preview for this handheld format.");
    }
}

}  // namespace preview
