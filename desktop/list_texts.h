// What the file lists show for an entry, shared by every front end: sizes
// ("%d KB", "%d MB"), the size column of an entry, Palm category names and
// the category filter of the lists.
#pragma once

#include "QVDocsPlugin.h"
#include "file_database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// The category selector's "All": every entry passes.
constexpr uint32_t kAllCategories = 257;

// A file size: "%d KB", rounded, at least 1.
std::string fileSizeText(int64_t bytes);
// A memory size: "%d MB" above 1048575 bytes, else "%d KB"; at least 1.
std::string memorySizeText(uint64_t bytes);

// The size column: the desktop file's size for a card entry, the handheld
// size of a synchronized RAM entry, "Unknown" for a RAM entry never
// synchronized and for a card entry whose desktop file is missing.
std::string entrySizeText(const TQVDBRecord &entry);
// The size the size column sorts by: the same numbers, 0 for a RAM entry
// never synchronized, -1 for a card entry whose desktop file is missing.
int64_t entrySizeValue(const TQVDBRecord &entry);

// The details' "File Size on PC:": memory size and "(n bytes)"; "Unknown"
// when the file cannot be found.
std::string desktopFileSizeText(const std::string &path);

struct CategoryChoice {
    uint32_t id = 0;
    std::string name;
};

// The name of the first slot in use with the id, else the name of slot 0.
std::string categoryName(const std::vector<QVDP_CategorySlot> &slots, uint32_t id);
// The first slot carrying the id is marked in use.
bool categoryInUse(const std::vector<QVDP_CategorySlot> &slots, uint32_t id);
// The categories to choose from: the slots 1 to 255 in use sorted by name
// without regard to case, then slot 0 ("Unfiled").
std::vector<CategoryChoice> categoryChoices(const std::vector<QVDP_CategorySlot> &slots);
// The lists' category filter: "All", the entry's own category, or for
// "Unfiled" (0) also every category that is not in use.
bool passesCategoryFilter(const std::vector<QVDP_CategorySlot> &slots, uint32_t filter, uint32_t palmCategory);

}  // namespace desktop
