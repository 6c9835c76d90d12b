/*
 * Writes 512-byte pages of the Word document stream and serialises the tables that locate them.
 * Each writer holds one page in memory, writes it through WordPageStore when it is full or
 * flushed, then takes the next page number. A new text page adds a piece, and the first run in a
 * disk page adds a bin-table entry.
 */
#include "word_writer_pages.h"

#include "byte_order.h"

#include <algorithm>

namespace conv {

namespace {

constexpr size_t kPage = WordPageStore::kPageSize;
// Most runs a CHPX page and a PAPX page may hold.
constexpr size_t kMaxCharacterRuns = 0x65;
constexpr size_t kMaxParagraphRuns = 0x1D;
constexpr size_t kParagraphEntrySize = 13;  // offset byte and height cache

}  // namespace

// Page 3 lies at position 1536; the stream grows only when it ends before that position, so a page
// right at the end is appended.
bool WordPageStore::write(uint32_t page, const uint8_t *bytes) {
    int64_t offset = int64_t(page) * int64_t(kPageSize);
    if (stream_.size() < offset && !stream_.extendTo(offset)) return false;
    if (stream_.seek(offset, ByteStream::kBegin) != offset) return false;
    return stream_.write(bytes, 1, kPageSize) == kPageSize;
}

// The piece starts and the end position come first, then an 8-byte descriptor per piece with the
// file position between two 16-bit words. The whole is prefixed by 0x02 and its length: two pieces
// give 3*4 + 2*8 = 28 bytes.
std::vector<uint8_t> PieceTable::serialise() const {
    ByteWriter plc;
    for (const Piece &p : pieces_) plc.u32(p.cp);
    plc.u32(end_);
    for (const Piece &p : pieces_) {
        plc.u16(0x0040);
        plc.u32(p.fc);  // UTF-16 text: the compressed bit stays clear
        plc.u16(0);
    }
    ByteWriter clx;
    clx.u8(0x02);
    clx.u32(uint32_t(plc.size()));
    clx.append(plc.bytes());
    return clx.take();
}

std::vector<uint8_t> BinTable::serialise() const {
    ByteWriter w;
    for (const Entry &e : entries_) w.u32(e.fc);
    w.u32(end_);
    for (const Entry &e : entries_) w.u32(e.page);
    return w.take();
}

TextPageWriter::TextPageWriter(WordPageStore &store, PieceTable &pieces)
    : store_(store), pieces_(pieces), page_(store.takePage()) {
    pieces_.add(0, uint32_t(page_ * kPage));
}

bool TextPageWriter::put(char16_t c, uint32_t cp) {
    // A full page (256 characters) is written only when the next character comes, so the last
    // character stays in the buffer for replaceLast.
    if (used_ == kPage) {
        if (!flush()) return false;
        page_ = store_.takePage();
        used_ = 0;
        bytes_.fill(0);
        pieces_.add(cp, uint32_t(page_ * kPage));
    }
    qv::storeLE16(&bytes_[used_], uint16_t(c));
    used_ += 2;
    return true;
}

void TextPageWriter::replaceLast(char16_t c) {
    if (used_ >= 2) qv::storeLE16(&bytes_[used_ - 2], uint16_t(c));
}

bool TextPageWriter::flush() { return store_.write(page_, bytes_.data()); }

FkpWriter::FkpWriter(WordPageStore &store, BinTable &bins, Kind kind)
    : store_(store), bins_(bins), kind_(kind), page_(store.takePage()) {}

// Front space is 4 bytes per run limit plus an entry per run; groups grow down on even bytes, and
// their offsets count words. A first CHPX run needs 4*2 + 1 = 9 bytes, and a 5-byte group goes at
// (511 - 5) & ~1 = 506, offset 253.
bool FkpWriter::fits(const std::vector<uint8_t> &property, int &offset, bool &isNew) const {
    size_t runs = runsInPage() + 1;
    size_t maxRuns = kind_ == kCharacterRuns ? kMaxCharacterRuns : kMaxParagraphRuns;
    if (runs > maxRuns) return false;
    size_t entrySize = kind_ == kCharacterRuns ? 1 : kParagraphEntrySize;
    size_t front = 4 * (runs + 1) + entrySize * runs;
    isNew = false;
    if (property.empty()) {
        offset = 0;
        return front <= groupStart_;
    }
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i] == property) {
            offset = groupOffsets_[i];
            return front <= groupStart_;
        }
    }
    if (property.size() > groupStart_) return false;
    size_t start = (groupStart_ - property.size()) & ~size_t(1);
    if (start < front) return false;
    offset = int(start / 2);
    isNew = true;
    return true;
}

// Only a page's first run records its start and adds the bin-table entry; later runs add just
// their end, so runs must adjoin.
void FkpWriter::place(uint32_t fcStart, uint32_t fcEnd, const std::vector<uint8_t> &property, int offset,
                      bool isNew) {
    if (fcs_.empty()) {
        fcs_.push_back(fcStart);
        bins_.add(fcStart, page_);
    }
    fcs_.push_back(fcEnd);
    offsets_.push_back(uint8_t(offset));
    if (isNew) {
        std::copy(property.begin(), property.end(), bytes_.begin() + offset * 2);
        groupStart_ = size_t(offset) * 2;
        groups_.push_back(property);
        groupOffsets_.push_back(uint8_t(offset));
    }
}

int FkpWriter::add(uint32_t fcStart, uint32_t fcEnd, const std::vector<uint8_t> &property) {
    int offset = 0;
    bool isNew = false;
    if (fits(property, offset, isNew)) {
        place(fcStart, fcEnd, property, offset, isNew);
        return kWriterOk;
    }
    // If an empty page cannot take the group, no page can; otherwise the full page is written and
    // the run is retried on a new one.
    if (runsInPage() == 0) return kWriterTooComplex;
    if (!startNewPage()) return kWriterWriteFailed;
    if (!fits(property, offset, isNew)) return kWriterTooComplex;
    place(fcStart, fcEnd, property, offset, isNew);
    return kWriterOk;
}

bool FkpWriter::flush() {
    size_t runs = runsInPage();
    for (size_t i = 0; i < fcs_.size(); ++i) qv::storeLE32(&bytes_[4 * i], fcs_[i]);
    size_t entries = 4 * fcs_.size();
    size_t entrySize = kind_ == kCharacterRuns ? 1 : kParagraphEntrySize;
    for (size_t i = 0; i < runs; ++i) {
        uint8_t *entry = &bytes_[entries + i * entrySize];
        entry[0] = offsets_[i];
        std::fill(entry + 1, entry + entrySize, uint8_t(0));
    }
    bytes_[kPage - 1] = uint8_t(runs);
    return store_.write(page_, bytes_.data());
}

bool FkpWriter::startNewPage() {
    if (!flush()) return false;
    page_ = store_.takePage();
    fcs_.clear();
    offsets_.clear();
    groups_.clear();
    groupOffsets_.clear();
    groupStart_ = kPage - 1;
    bytes_.fill(0);
    return true;
}

bool encodeChpx(const SprmList &sprms, std::vector<uint8_t> &out) {
    out.clear();
    if (sprms.empty()) return true;
    // The size byte counts sprm bytes: no sprms encode to nothing, and more than 255 bytes cannot
    // be stored.
    if (sprms.size() > 255) return false;
    out.push_back(uint8_t(sprms.size()));
    out.insert(out.end(), sprms.bytes().begin(), sprms.bytes().end());
    return true;
}

bool encodePapx(uint16_t istd, const SprmList &sprms, std::vector<uint8_t> &out) {
    // The size byte counts words: an odd group of n bytes is stored with
    // (n + 1) / 2; an even one with 0 and a second byte n / 2.
    out.clear();
    size_t n = 2 + sprms.size();
    // With istd and 3 sprm bytes, n is 5 and the prefix is the byte 3; with 4 sprm bytes, n is 6
    // and the prefix is 0 then 3.
    if (n > 2 * 255) return false;
    if (n % 2 == 1) {
        out.push_back(uint8_t((n + 1) / 2));
    } else {
        out.push_back(0);
        out.push_back(uint8_t(n / 2));
    }
    out.push_back(uint8_t(istd));
    out.push_back(uint8_t(istd >> 8));
    out.insert(out.end(), sprms.bytes().begin(), sprms.bytes().end());
    return true;
}

SepxPageWriter::SepxPageWriter(WordPageStore &store) : store_(store), page_(store.takePage()) {}

int SepxPageWriter::add(const SprmList &sprms, uint32_t &fc) {
    // A group is a u16 size plus the sprms, rounded up to even, so 5 sprm bytes take 8. A group
    // that overflows the page goes to a new page after the current one is written.
    size_t size = (2 + sprms.size() + 1) & ~size_t(1);
    if (size > kPage) return kWriterTooComplex;
    if (used_ + size > kPage) {
        if (!flush()) return kWriterWriteFailed;
        page_ = store_.takePage();
        used_ = 0;
        bytes_.fill(0);
    }
    fc = uint32_t(page_ * kPage + used_);
    qv::storeLE16(&bytes_[used_], uint16_t(sprms.size()));
    std::copy(sprms.bytes().begin(), sprms.bytes().end(), bytes_.begin() + used_ + 2);
    used_ += size;
    return kWriterOk;
}

bool SepxPageWriter::flush() { return store_.write(page_, bytes_.data()); }

bool LvcPageWriter::write(uint32_t fcStart, uint32_t fcEnd) {
    // The page is built whole at each call, so writing again replaces the single run; the last
    // byte is the run count of 1.
    std::array<uint8_t, kPage> bytes{};
    qv::storeLE32(&bytes[0], fcStart);
    qv::storeLE32(&bytes[4], fcEnd);
    bytes[8] = 0xFD;
    bytes[kPage - 1] = 1;
    return store_.write(page_, bytes.data());
}

}  // namespace conv
