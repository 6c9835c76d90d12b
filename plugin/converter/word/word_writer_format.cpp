/*
 * Turns property values into sprm bytes in a growing buffer, clamps twip lengths to 16-bit
 * operands, and maps an RGB colour to the nearest of Word's 16 colours by summed channel distance.
 */
#include "word_writer_format.h"

#include "byte_order.h"

#include <algorithm>
#include <cstdlib>

namespace conv {

void SprmList::add(uint16_t code, uint32_t operand) {
    size_t size = fixedSprmOperandSize(code);
    bytes_.push_back(uint8_t(code));
    bytes_.push_back(uint8_t(code >> 8));
    // Operand bytes go low byte first: with an operand size of 2, 0x1234 appends 0x34 then 0x12,
    // and any higher bytes are dropped.
    for (size_t i = 0; i < size; ++i) bytes_.push_back(uint8_t(operand >> (8 * i)));
}

void SprmList::addVariable(uint16_t code, const std::vector<uint8_t> &operand) {
    bytes_.push_back(uint8_t(code));
    bytes_.push_back(uint8_t(code >> 8));
    bytes_.insert(bytes_.end(), operand.begin(), operand.end());
}

int16_t clampToI16(int64_t value) { return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }
uint16_t clampToU16(int64_t value) { return uint16_t(std::clamp<int64_t>(value, 0, UINT16_MAX)); }

uint8_t nearestWordColor(uint8_t red, uint8_t green, uint8_t blue) {
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        const auto &c = kWordColours[size_t(i)];
        int d = std::abs(red - c[0]) + std::abs(green - c[1]) + std::abs(blue - c[2]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // Indices are 1-based, so the first table entry yields 1.
    return uint8_t(best + 1);
}

}  // namespace conv
