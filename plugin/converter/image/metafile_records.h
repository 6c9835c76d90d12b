// Inside the metafile player: bounds-checked little-endian reading of one
// record, and the two record players.
#pragma once

#include "byte_order.h"
#include "gdi_canvas.h"
#include "image.h"

#include <cstdint>
#include <span>

namespace qvimage {

// Reads fields of one record; a read past its end clears ok() and gives 0.
class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> data, size_t start = 0) : data_(data), pos_(start) {}
    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    void seek(size_t pos) {
        if (pos > data_.size()) ok_ = false;
        else pos_ = pos;
    }
    void skip(size_t n) { seek(n <= remaining() ? pos_ + n : data_.size() + 1); }
    bool has(size_t n) const { return ok_ && n <= remaining(); }
    uint8_t u8() { return has(1) ? data_[pos_++] : fail(); }
    uint16_t u16() {
        if (!has(2)) return fail();
        uint16_t v = qv::loadLE16(data_.data() + pos_);
        pos_ += 2;
        return v;
    }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32() {
        if (!has(4)) return fail();
        uint32_t v = qv::loadLE32(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) {
            fail();
            return {};
        }
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const uint8_t> all() const { return data_; }

private:
    uint8_t fail() {
        ok_ = false;
        return 0;
    }
    std::span<const uint8_t> data_;
    size_t pos_;
    bool ok_ = true;
};

// A COLORREF: red, green, blue in the low three bytes.
QColor colorRef(uint32_t value);

// A device-independent bitmap from a record as a Qt image (RGB32, or
// premultiplied ARGB32 with `alpha`); a null image when it cannot be
// decoded within the memory limit.
QImage dibImage(std::span<const uint8_t> dib, size_t bitsOffset, uint64_t memoryLimit, bool alpha = false);

// Play the records into the canvas; false on a damaged record ("corrupted
// WMF" is the caller's text).
bool playWmf(std::span<const uint8_t> records, uint16_t objectCount, GdiCanvas &canvas, uint64_t memoryLimit);
bool playEmf(std::span<const uint8_t> file, GdiCanvas &canvas, uint64_t memoryLimit);

}  // namespace qvimage
