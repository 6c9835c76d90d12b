/*
 * Checks that a TrueType file looks sound: its version, a non-zero table count, a directory and
 * tables that lie inside the file, all seven required tables, and a head table long enough to
 * carry the right magic number. Returns a short message for the first problem found, or an empty
 * string when none is found.
 */
#include "truetype_tables.h"

#include "byte_order.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace setuphelpers {

namespace {

// Needs at least four characters; the first goes into the top byte.
constexpr uint32_t tagOf(std::string_view text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kVersionApple = tagOf("true");
constexpr uint32_t kHeadMagic = 0x5F0F3CF5;

// Offset table: version (4), table count (2), search range, entry selector
// and range shift (2 each); then one 16-byte entry per table: tag, checksum,
// offset, length (4 each).
constexpr size_t kOffsetTableSize = 12;
// Each directory entry's offset and length fields lie at these byte positions within the entry.
constexpr size_t kEntrySize = 16;
constexpr size_t kEntryOffsetField = 8;
constexpr size_t kEntryLengthField = 12;
// head: version, revision, checksum adjustment, then the magic number.
constexpr size_t kHeadMagicOffset = 12;
// The head table's minimum accepted length in bytes.
constexpr size_t kHeadSize = 54;

constexpr std::array<std::string_view, 7> kRequiredTables = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};

// Bytes outside printable ASCII show as '?', whether char is signed or not.
std::string tagText(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char(tag >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

}  // namespace

std::string trueTypeProblem(std::span<const uint8_t> file) {
    if (file.size() < kOffsetTableSize) return "too short for a font header";
    const uint32_t version = qv::loadBE32(file.data());
    if (version != kVersionTrueType && version != kVersionApple) return "not a TrueType font (no sfnt version)";
    const uint16_t tableCount = qv::loadBE16(file.data() + 4);
    if (tableCount == 0) return "no tables";
    // At most 65535 entries of 16 bytes, so the product cannot overflow size_t.
    if (file.size() < kOffsetTableSize + size_t(tableCount) * kEntrySize) return "table directory past the end";

    std::array<bool, kRequiredTables.size()> found{};
    for (size_t i = 0; i < tableCount; ++i) {
        const uint8_t *entry = file.data() + kOffsetTableSize + i * kEntrySize;
        const uint32_t tag = qv::loadBE32(entry);
        // 64-bit so the sum of two 32-bit values cannot wrap: 0xFFFFFFFF plus 2 stays above any
        // file size.
        const uint64_t offset = qv::loadBE32(entry + kEntryOffsetField);
        const uint64_t length = qv::loadBE32(entry + kEntryLengthField);
        if (offset + length > file.size()) return "table " + tagText(tag) + " past the end";
        const auto required = std::find_if(kRequiredTables.begin(), kRequiredTables.end(),
                                           [&](std::string_view name) { return tagOf(name) == tag; });
        if (required == kRequiredTables.end()) continue;
        // A repeated required tag sets the same flag, and each copy is still checked.
        found[size_t(required - kRequiredTables.begin())] = true;
        // The magic at offset plus 12 is in bounds because the length is at least 54 and the table
        // ends inside the file.
        if (tag == tagOf("head") &&
            (length < kHeadSize || qv::loadBE32(file.data() + offset + kHeadMagicOffset) != kHeadMagic))
            return "damaged head table";
    }
    // Reports the first missing table in the list's order.
    for (size_t i = 0; i < kRequiredTables.size(); ++i)
        if (!found[i]) return "no " + std::string(kRequiredTables[i]) + " table";
    return {};
}

}  // namespace setuphelpers
