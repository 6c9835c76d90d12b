// Building blocks the Word writer puts together: groups of sprms (property modifiers) for CHPX, PAPX and SEPX, and
// fixed values the writer uses (the sprm codes are in word_vocabulary.h). Everything is serialised
// field by field; nothing here touches a stream.
#pragma once

#include "byte_stream.h"
#include "conversion_results.h"
#include "word_vocabulary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conv {

// The Word writer answers with failure codes (0 = success); these are the
// names its parts use for them.
inline constexpr FailureCode kWriterOk = kNoFailure;
inline constexpr FailureCode kWriterBadInput = kFailDamagedDocs;
inline constexpr FailureCode kWriterWriteFailed = kFailWriteFailed;
inline constexpr FailureCode kWriterNoMemory = kFailNoMemory;
inline constexpr FailureCode kWriterProtected = kFailProtected;
inline constexpr FailureCode kWriterCancelled = kFailCancelled;
inline constexpr FailureCode kWriterTooComplex = kFailTooComplex;



// A group of sprms, each a u16 code followed by its operand.
class SprmList {
public:
    // A sprm whose operand size follows from its code (1, 2, 3 or 4 bytes);
    // the value is cut to that size.
    void add(uint16_t code, uint32_t operand);
    // A sprm with a variable operand, given whole (with its own length
    // prefix, as the sprm defines it).
    void addVariable(uint16_t code, const std::vector<uint8_t> &operand);
    void append(const SprmList &other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }
    void clear() { bytes_.clear(); }

    bool empty() const { return bytes_.empty(); }
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }
    bool operator==(const SprmList &) const = default;

private:
    std::vector<uint8_t> bytes_;
};

// Clamps a length in twips to what a signed or unsigned 16-bit operand holds.
int16_t clampToI16(int64_t value);
uint16_t clampToU16(int64_t value);

// The index (1 to 16) of Word's 16 colours nearest to a colour: the smallest
// sum of the absolute differences of red, green and blue; the first wins a tie.
uint8_t nearestWordColor(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace conv
