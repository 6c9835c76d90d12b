// What queue_ttf checks of a font file before it packs it for the handheld:
// the sfnt header and table directory of a TrueType font, read field by
// field (big-endian). A file fontconfig still lists may be damaged since it
// was scanned; the handheld would install its bytes as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace setuphelpers {

// Empty when the file is a TrueType font whose directory holds together:
// version 0x00010000 or 'true', at least one table, every table inside the
// file, the tables a TrueType face is drawn from (cmap, glyf, head, hhea,
// hmtx, loca, maxp) present and the head table carrying its magic number.
// Otherwise what is wrong.
std::string trueTypeProblem(std::span<const uint8_t> file);

}  // namespace setuphelpers
