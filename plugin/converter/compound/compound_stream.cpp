/*
 * Implements DocumentStream over CompoundStorage, with every read and write passing through the
 * single 512-byte page buffer. loadPage brings a page in with storage_.readChain and first sends a
 * changed page back through flush, which uses storage_.writeChain. Position and size are kept
 * here, and size_ may run ahead of what the chain's sectors hold until close() hands the final
 * size to storage_.commit, which happens only when something was written. Read-side errors keep
 * the first one recorded, while a write failure always overwrites error_.
 */
#include "compound_stream.h"

#include "byte_order.h"
#include "compound_file.h"

#include <algorithm>
#include <cstring>

namespace conv {

// size_ starts as the byte count the chain stands for. pageNumber_ starts at -1, so the first
// loadPage always reads.
DocumentStream::DocumentStream(CompoundStorage &storage, StreamChain chain, std::u16string name)
    : storage_(storage), chain_(std::move(chain)), name_(std::move(name)), size_(int64_t(chain_.size)) {
    std::memset(page_, 0, sizeof page_);
}

DocumentStream::~DocumentStream() = default;

// Chains in the mini stream are never writable here, and neither is a closed stream or one in a
// read-only storage.
bool DocumentStream::writable() const { return open_ && storage_.writable() && !chain_.mini; }

// Brings page `page` into the buffer, writing a changed one back first.
bool DocumentStream::loadPage(int64_t page) {
    // Asking again for the loaded page keeps the buffer, including changes not yet flushed.
    if (page == pageNumber_) return true;
    // When the write-back fails, the old page stays loaded and the call fails.
    if (!flush()) return false;
    int64_t start = page * int64_t(kPageSize);
    // Only bytes below size_ are read: with size_ 1300, page 2 starts at 1024 and wants min(512,
    // 276) = 276 bytes; page 3 starts at 1536 and wants none.
    size_t wanted = start < size_ ? size_t(std::min<int64_t>(kPageSize, size_ - start)) : 0;
    size_t got = wanted ? storage_.readChain(chain_, uint64_t(start), page_, wanted) : 0;
    // The rest of the page is zeroed, so a write that leaves a gap in a page fills it with zeros.
    std::memset(page_ + got, 0, kPageSize - got);
    if (got < wanted) {
        // A stream being written may have grown past what its sectors hold
        // yet (extendTo): those bytes are zero. Anywhere else the container is short.
        if (storage_.writable())
            got = wanted;
        else if (error_ == kNoError)
            error_ = kDamaged;
    }
    // pageValid_ counts the bytes of this page that belong to the stream; read never copies past
    // it.
    pageNumber_ = page;
    pageValid_ = got;
    dirty_ = false;
    return true;
}

bool DocumentStream::flush() {
    if (!dirty_) return true;
    // dirty_ is cleared before the write, so a failed write-back is not retried by later calls.
    dirty_ = false;
    // Only pageValid_ bytes go out, so the last page of a stream writes nothing past its size.
    if (storage_.writeChain(chain_, uint64_t(pageNumber_) * kPageSize, page_, pageValid_)) return true;
    error_ = kWriteFailed;
    return false;
}

int64_t DocumentStream::seek(int64_t offset, ByteStream::Origin origin) {
    // Unlike ByteStream::seek, this returns the new position and clamps it to [0, size_]. The
    // comparisons against -base and size_ - base avoid computing an overflowing sum. With size_
    // 1000 and position 900, seek(500, kCurrent) gives 1000, and seek(-2000, kEnd) gives 0.
    int64_t base = origin == ByteStream::kBegin ? 0 : origin == ByteStream::kCurrent ? position_ : size_;
    int64_t target;
    if (offset < 0)
        target = offset < -base ? 0 : base + offset;
    else
        target = offset > size_ - base ? size_ : base + offset;
    position_ = target;
    return position_;
}

size_t DocumentStream::read(void *buffer, size_t size, size_t count) {
    if (!open_) return 0;
    // Stops size * count from overflowing.
    if (size != 0 && count > SIZE_MAX / size) {
        error_ = kReadPastEnd;
        return 0;
    }
    size_t total = size * count;
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < total && position_ < size_) {
        if (!loadPage(position_ / int64_t(kPageSize))) break;
        size_t within = size_t(position_ % int64_t(kPageSize));
        if (within >= pageValid_) break;   // the container ended before the stream
        // With size_ 1300, position 1000 and 400 bytes asked, the loop copies 24 bytes from page 1
        // and then 276 from page 2, stops at 1300, and returns 300 with kReadPastEnd set.
        size_t n = std::min(total - done, pageValid_ - within);
        std::memcpy(out + done, page_ + within, n);
        done += n;
        position_ += int64_t(n);
    }
    // A kDamaged already recorded is kept.
    if (done < total && error_ == kNoError) error_ = kReadPastEnd;
    return done;
}

size_t DocumentStream::write(const void *buffer, size_t size, size_t count) {
    if (!writable() || (size != 0 && count > SIZE_MAX / size)) {
        error_ = kWriteFailed;
        return 0;
    }
    size_t total = size * count;
    // A write that would carry the position past kMaxWrittenSize is cut to end there. The shorter
    // part is still written, and the call reports kWriteFailed.
    if (uint64_t(total) > uint64_t(kMaxWrittenSize - position_)) {
        total = size_t(kMaxWrittenSize - position_);
        error_ = kWriteFailed;
    }
    auto *in = static_cast<const uint8_t *>(buffer);
    size_t done = 0;
    while (done < total) {
        // Loading the page first keeps the stream's bytes around a partial-page write.
        if (!loadPage(position_ / int64_t(kPageSize))) break;
        size_t within = size_t(position_ % int64_t(kPageSize));
        size_t n = std::min(total - done, kPageSize - within);
        std::memcpy(page_ + within, in + done, n);
        dirty_ = true;
        written_ = true;
        // Growing pageValid_ makes flush write the new bytes and lets reads of this page see them.
        pageValid_ = std::max(pageValid_, within + n);
        done += n;
        position_ += int64_t(n);
        size_ = std::max(size_, position_);
    }
    // Compared with the full request, so a cut write or a failed page load counts as a failure.
    if (done < size * count) error_ = kWriteFailed;
    return done;
}

bool DocumentStream::extendTo(int64_t newSize) {
    // Never shrinks; asking for a size not above the current one succeeds even on a read-only
    // stream.
    if (newSize <= size_) return true;
    if (!writable() || newSize > kMaxWrittenSize) {
        error_ = kWriteFailed;
        return false;
    }
    // No sectors are written here; loadPage treats a short read in a writable storage as zeros,
    // which covers the grown part.
    size_ = newSize;
    written_ = true;
    // The page in the buffer may now reach further; its tail is zero already.
    if (pageNumber_ >= 0) {
        int64_t start = pageNumber_ * int64_t(kPageSize);
        // Page 2 (start 1024) holding 276 bytes, after extendTo(2000), reaches 976, clamped to
        // 512; after extendTo(1400) it reaches 376. The lower bound never lets pageValid_ shrink.
        pageValid_ = size_t(std::clamp<int64_t>(size_ - start, int64_t(pageValid_), int64_t(kPageSize)));
    }
    return true;
}

// The integer readers give 0 on a short read; only error() tells that apart from a stored zero.
uint8_t DocumentStream::readU8() {
    uint8_t b = 0;
    return read(&b, 1, 1) == 1 ? b : 0;
}

uint16_t DocumentStream::readU16() {
    uint8_t b[2];
    return read(b, 1, 2) == 2 ? qv::loadLE16(b) : 0;
}

uint32_t DocumentStream::readU32() {
    uint8_t b[4];
    return read(b, 1, 4) == 4 ? qv::loadLE32(b) : 0;
}

// Reinterprets the two bytes as a two's-complement value.
int16_t DocumentStream::readI16() { return int16_t(readU16()); }

bool DocumentStream::writeU8(uint8_t value) { return write(&value, 1, 1) == 1; }

// The integer writers store little-endian bytes and report whether all of them were taken.
bool DocumentStream::writeU16(uint16_t value) {
    uint8_t b[2];
    qv::storeLE16(b, value);
    return write(b, 1, 2) == 2;
}

bool DocumentStream::writeU32(uint32_t value) {
    uint8_t b[4];
    qv::storeLE32(b, value);
    return write(b, 1, 4) == 4;
}

std::u16string DocumentStream::readCountedString() {
    // A short read here gives a count of 0 and an empty result.
    uint16_t count = readU16();
    // Never more units than the stream still holds.
    size_t available = size_t((size_ - position_) / 2);
    std::u16string text;
    // Caps the buffer at what the stream still holds, so a large count in a damaged stream
    // allocates no more than that.
    std::vector<uint8_t> bytes(2 * std::min<size_t>(count, available));
    size_t got = read(bytes.data(), 1, bytes.size());
    for (size_t i = 0; i + 1 < got; i += 2) text.push_back(char16_t(qv::loadLE16(&bytes[i])));
    // The text returned then holds only the units that were present.
    if (count > available && error_ == kNoError) error_ = kReadPastEnd;
    return text;
}

bool DocumentStream::close() {
    // Closing again reports success unless a write failed.
    if (!open_) return error_ != kWriteFailed;
    bool ok = flush();
    // The commit runs even after a failed flush, and the result is false when either step fails.
    if (written_) ok = storage_.commit(chain_, uint64_t(size_)) && ok;
    if (!ok) error_ = kWriteFailed;
    written_ = false;
    open_ = false;
    // Forgets the buffered page, so no later loadPage takes it as current.
    pageNumber_ = -1;
    return ok;
}

}  // namespace conv
