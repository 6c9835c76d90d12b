// A font file packed into a Palm record database for the handheld: its bytes
// cut into records of at most 64000 bytes, in order, and a name made of the
// family and the style that fits the handheld's 31 characters.
#pragma once

#include "pdb_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace setuphelpers {

constexpr size_t kMaxFontRecordSize = 64000;

// "DejaVu Sans Bold": the family cut so that the style still fits.
std::string fontDatabaseName(const std::string &family, const std::string &style);

palm::PalmDatabase packFont(const std::string &name, const std::vector<uint8_t> &file);

}  // namespace setuphelpers
