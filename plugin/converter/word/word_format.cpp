/*
 * Reads pieces of a Word binary file: little-endian reads from a WordSource, the FIB base and its
 * three counted arrays, PLCF position tables searched by binary search, STTB string tables, and
 * sprm property lists walked by an iterator that sizes each operand. Damage is reported by a false
 * return, a -1 size or an index equal to the entry count.
 */
#include "word_format.h"

#include "byte_order.h"
#include "text_encoding.h"

#include <algorithm>
#include <cstring>

namespace conv {

bool WordSource::readRange(uint64_t offset, uint64_t count, std::vector<uint8_t> &bytes) {
    uint64_t total = size();
    // Comparing count with total - offset, rather than offset + count with total, cannot overflow.
    // For example, offset 10 with total 8 fails.
    if (offset > total || count > total - offset) return false;
    bytes.resize(size_t(count));
    // A zero count succeeds without calling readAt, even at the very end of the stream.
    return count == 0 || readAt(offset, bytes.data(), size_t(count));
}

bool WordSource::readU16(uint64_t offset, uint16_t &v) {
    uint8_t b[2];
    if (!readAt(offset, b, 2)) return false;
    v = qv::loadLE16(b);
    return true;
}

bool WordSource::readU32(uint64_t offset, uint32_t &v) {
    uint8_t b[4];
    if (!readAt(offset, b, 4)) return false;
    v = qv::loadLE32(b);
    return true;
}

bool MemoryWordSource::readAt(uint64_t offset, void *buffer, size_t count) {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count) std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
}

// Reads past the end give 0 rather than failing, so a caller that must tell the two apart checks
// has first.
uint16_t ByteView::u16(size_t offset) const { return has(offset, 2) ? qv::loadLE16(data + offset) : 0; }
uint32_t ByteView::u32(size_t offset) const { return has(offset, 4) ? qv::loadLE32(data + offset) : 0; }

ByteView ByteView::sub(size_t offset, size_t count) const {
    // An offset past the end gives an empty view at the end, and the count is clamped to what
    // remains.
    if (offset > size) return ByteView(data + size, 0);
    return ByteView(data + offset, std::min(count, size - offset));
}

bool readFibBase(WordSource &stream, WordFib &fib) {
    uint8_t base[WordFib::kBaseSize];
    if (!stream.readAt(0, base, sizeof base)) return false;
    fib.ident = qv::loadLE16(base);
    fib.nFib = qv::loadLE16(base + 2);
    fib.flags = qv::loadLE16(base + 10);
    return true;
}

bool readFibArrays(WordSource &stream, WordFib &fib) {
    // Each array follows the previous one as a u16 count and that many 2-, 4- or 8-byte items, so
    // pos must advance past each array in this order.
    uint64_t pos = WordFib::kBaseSize;
    uint16_t csw = 0, cslw = 0, cbRgFcLcb = 0;
    std::vector<uint8_t> bytes;

    // The count is widened before multiplying.
    if (!stream.readU16(pos, csw) || !stream.readRange(pos + 2, uint64_t(csw) * 2, bytes)) return false;
    fib.shorts.resize(csw);
    for (size_t i = 0; i < csw; ++i) fib.shorts[i] = qv::loadLE16(bytes.data() + 2 * i);
    pos += 2 + uint64_t(csw) * 2;

    if (!stream.readU16(pos, cslw) || !stream.readRange(pos + 2, uint64_t(cslw) * 4, bytes)) return false;
    fib.longs.resize(cslw);
    for (size_t i = 0; i < cslw; ++i) fib.longs[i] = qv::loadLE32(bytes.data() + 4 * i);
    pos += 2 + uint64_t(cslw) * 4;

    if (!stream.readU16(pos, cbRgFcLcb) || !stream.readRange(pos + 2, uint64_t(cbRgFcLcb) * 8, bytes))
        return false;
    fib.pairs.resize(cbRgFcLcb);
    for (size_t i = 0; i < cbRgFcLcb; ++i) {
        fib.pairs[i].fc = qv::loadLE32(bytes.data() + 8 * i);
        fib.pairs[i].lcb = qv::loadLE32(bytes.data() + 8 * i + 4);
    }
    return true;
}

// n entries take n+1 u32 positions and then n elements. With 2-byte elements, 22 bytes give
// (22-4)/(4+2) = 3 entries. Empty bytes mean zero entries, and a size that does not fit leaves the
// table empty.
bool Plcf::parse(std::vector<uint8_t> bytes, size_t elementSize) {
    bytes_.clear();
    count_ = 0;
    elementSize_ = elementSize;
    if (bytes.empty()) return true;
    if (bytes.size() < 4 || (bytes.size() - 4) % (4 + elementSize) != 0) return false;
    count_ = (bytes.size() - 4) / (4 + elementSize);
    bytes_ = std::move(bytes);
    return true;
}

// Returns i when position(i) <= value < position(i+1), else count_. With positions 0, 10, 20:
// value 15 gives 1, and value 20 gives count_.
size_t Plcf::find(uint32_t value) const {
    // 0 equals count_ here, so the result still means not found.
    if (count_ == 0) return 0;
    // Last entry whose start is <= value.
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (position(mid) <= value) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return count_;
    size_t i = lo - 1;
    return value < position(i + 1) ? i : count_;
}

// Returns the first index below count_ whose position is >= value, or count_. The closing position
// is never compared.
size_t Plcf::lowerBound(uint32_t value) const {
    size_t lo = 0, hi = count_;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (position(mid) < value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool parseSttb(ByteView bytes, Sttb &table) {
    // On a false return, table keeps the strings read before the damage.
    table = Sttb{};
    if (bytes.size == 0) return true;
    size_t pos = 0;
    // A leading 0xFFFF selects 16-bit characters with u16 lengths. Otherwise lengths are single
    // bytes and characters are mapped from Windows-1252.
    bool extended = bytes.u16(0) == 0xFFFF;
    if (extended) pos = 2;
    if (!bytes.has(pos, 4)) return false;
    size_t count = bytes.u16(pos);
    size_t cbExtra = bytes.u16(pos + 2);
    pos += 4;
    for (size_t i = 0; i < count; ++i) {
        size_t chars = 0;
        if (extended) {
            if (!bytes.has(pos, 2)) return false;
            chars = bytes.u16(pos);
            pos += 2;
        } else {
            if (!bytes.has(pos, 1)) return false;
            chars = bytes.u8(pos);
            pos += 1;
        }
        // For example, 3 extended characters take 6 bytes.
        size_t charBytes = extended ? chars * 2 : chars;
        if (!bytes.has(pos, charBytes + cbExtra)) return false;
        std::u16string s(chars, u'\0');
        for (size_t c = 0; c < chars; ++c)
            s[c] = extended ? char16_t(bytes.u16(pos + 2 * c)) : qv::windows1252ToUnicode(bytes.u8(pos + c));
        pos += charBytes;
        table.strings.push_back(std::move(s));
        table.extras.emplace_back(bytes.data + pos, bytes.data + pos + cbExtra);
        pos += cbExtra;
    }
    return true;
}

// Returns the operand's byte count or -1 when it runs past operand. A fixed size of 0 marks a
// variable operand.
int sprmOperandSize(uint16_t sprm, ByteView operand) {
    int size = int(fixedSprmOperandSize(sprm));
    if (size == 0) {  // a variable operand
        if (sprm == sprm::kTDefTable || sprm == sprm::kTDefTable10) {
            // Table definition: a u16 count of the bytes that follow, plus one.
            if (!operand.has(0, 2)) return -1;
            uint16_t cb = operand.u16(0);
            // For example, cb 10 gives 11 bytes, and cb 0 gives 2.
            size = 2 + (cb > 0 ? cb - 1 : 0);
        } else if (sprm == sprm::kPChgTabsPapx) {
            // Tab changes: a count of 255 means the two lists size it.
            if (!operand.has(0, 1)) return -1;
            uint8_t cb = operand.u8(0);
            if (cb == 255) {
                if (!operand.has(1, 1)) return -1;
                size_t deletions = operand.u8(1);
                // For example, 2 deletions put the addition count at byte 10, and 3 additions then
                // give 10+1+9 = 20 bytes.
                size_t addAt = 2 + deletions * 4;
                if (!operand.has(addAt, 1)) return -1;
                size = int(addAt + 1 + size_t(operand.u8(addAt)) * 3);
            } else {
                size = 1 + cb;
            }
        } else {
            if (!operand.has(0, 1)) return -1;
            // One length byte, then that many bytes.
            size = 1 + operand.u8(0);
        }
    }
    // This check also covers fixed-size operands.
    return operand.has(0, size_t(size)) ? size : -1;
}

bool SprmIterator::next(Sprm &sprm) {
    if (!bytes_.has(pos_, 2)) return false;
    uint16_t code = bytes_.u16(pos_);
    ByteView rest = bytes_.sub(pos_ + 2, bytes_.size);
    int size = sprmOperandSize(code, rest);
    if (size < 0) {
        // An unsizable sprm ends the walk for good, since later bytes cannot be located.
        pos_ = bytes_.size;
        return false;
    }
    sprm.code = code;
    // Variable operands keep their count byte(s); readers skip it themselves.
    sprm.operand = rest.sub(0, size_t(size));
    pos_ += 2 + size_t(size);
    return true;
}

}  // namespace conv
