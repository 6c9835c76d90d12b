/*
 * Finds the formatting run that holds a file position and reads the characters of pieces.
 * WordRunTable::find maps fc through the bin table to a 512-byte page number, loads that page into
 * its single buffer (kept until another page is asked for), binary-searches the page's run
 * boundaries and copies out the run's style index and sprms. WordTextReader::charAt keeps one
 * decoded slice of one piece and refills it whenever cp falls outside it.
 */
#include "word_text.h"

#include "byte_order.h"
#include "text_encoding.h"

#include <algorithm>

namespace conv {

int WordRunTable::loadPage(uint32_t pageNumber) {
    if (pageNumber_ == int64_t(pageNumber)) return kWordOk;
    // Cleared before the read, so a failed read that has partly overwritten the buffer is never
    // taken for a loaded page.
    pageNumber_ = -1;
    if (!document_.readAt(uint64_t(pageNumber) * kPageSize, page_.data(), kPageSize)) return kWordShortRead;
    pageNumber_ = pageNumber;
    return kWordOk;
}

int WordRunTable::find(uint32_t fc, WordRun &run) {
    size_t bin = bins_.find(fc);
    if (bin >= bins_.count()) return kWordEndOfText;
    // The page number is the low 22 bits of the bin's element; the page lies at that number times
    // 512 in the document.
    uint32_t pageNumber = bins_.element(bin).u32(0) & 0x3FFFFF;
    // A page that cannot be read lists nothing: its text keeps the defaults.
    if (loadPage(pageNumber) != kWordOk) return kWordEndOfText;

    ByteView page(page_.data(), page_.size());
    // The last byte is the run count. The page opens with count+1 boundaries of 4 bytes, then
    // count entries. For count 3, entries start at 16 and character entries end at 19, which must
    // stay below byte 511.
    size_t count = page.u8(kPageSize - 1);
    size_t entrySize = kind_ == kCharacter ? 1 : 13;
    size_t entriesAt = (count + 1) * 4;
    if (count == 0 || entriesAt + count * entrySize > kPageSize - 1) return kWordEndOfText;

    // Last run whose start is <= fc.
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        // lo ends as the number of boundaries at or before fc, so lo - 1 is the run that starts
        // last but not after fc.
        if (page.u32(mid * 4) <= fc) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return kWordEndOfText;
    size_t i = lo - 1;
    run.fcStart = page.u32(i * 4);
    run.fcEnd = page.u32((i + 1) * 4);
    // fc lies at or past the end boundary of that run, so no run holds it.
    if (fc >= run.fcEnd) return kWordEndOfText;
    run.styleIndex = 0;
    run.sprms.clear();

    // The entry's first byte is an offset in 2-byte words within the page; 0 marks a run with
    // default properties.
    size_t offset = size_t(page.u8(entriesAt + i * entrySize)) * 2;
    if (offset == 0) return kWordOk;  // the default properties
    if (kind_ == kCharacter) {
        size_t cb = page.u8(offset);
        ByteView grpprl = page.sub(offset + 1, cb);
        run.sprms.assign(grpprl.data, grpprl.data + grpprl.size);
        return kWordOk;
    }
    size_t cb = page.u8(offset);
    size_t start = offset + 1, size = 0;
    // A nonzero count byte gives cb*2-1 bytes after it (cb 3 gives 5). A zero count byte means the
    // next byte holds the word count (4 gives 8 bytes, starting two bytes in).
    if (cb != 0) {
        size = cb * 2 - 1;
    } else {
        size = size_t(page.u8(offset + 1)) * 2;
        start = offset + 2;
    }
    // The size is cut so the range stops before the count byte at 511; start is clamped first so
    // the subtraction cannot wrap.
    ByteView papx = page.sub(start, std::min(size, kPageSize - 1 - std::min(start, kPageSize - 1)));
    if (papx.size < 2) return kWordOk;
    run.styleIndex = papx.u16(0);
    run.sprms.assign(papx.data + 2, papx.data + papx.size);
    return kWordOk;
}

int WordTextReader::charAt(const WordPiece &piece, uint32_t cp, char16_t &c) {
    // Refilled for another piece or for a cp before or beyond the slice; the cp < sliceCp_ test
    // comes first so the unsigned difference cannot wrap.
    if (piece_ != &piece || cp < sliceCp_ || cp - sliceCp_ >= slice_.size()) {
        piece_ = nullptr;
        // A slice never passes the piece's end: cpEnd 100 and cp 90 read 10 characters.
        uint32_t count = std::min<uint32_t>(uint32_t(kSlice), piece.cpEnd - cp);
        uint64_t fc = uint64_t(piece.fcStart) + uint64_t(cp - piece.cpStart) * piece.charSize();
        std::vector<uint8_t> bytes;
        if (!document_.readRange(fc, uint64_t(count) * piece.charSize(), bytes)) return kWordShortRead;
        slice_.resize(count);
        // Compressed bytes go through Windows-1252; other pieces give 2-byte little-endian units.
        for (uint32_t i = 0; i < count; ++i)
            slice_[i] = piece.compressed ? qv::windows1252ToUnicode(bytes[i]) : char16_t(qv::loadLE16(&bytes[2 * i]));
        piece_ = &piece;
        sliceCp_ = cp;
    }
    c = slice_[cp - sliceCp_];
    return kWordOk;
}

}  // namespace conv
