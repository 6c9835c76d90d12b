/*
 * Turns entries and category slot tables into the sizes and category names the lists show, and
 * filters entries by category. A RAM entry's size comes from its record's handheldSize once it has
 * synchronized. Entries in any other location are sized from their desktop file. The front slot of
 * a table serves as the fallback name and as choice 0.
 */
#include "list_texts.h"

#include "desktop_text.h"
#include "sync_records.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace desktop {

namespace {

// Gives -1 when the path is missing, not a regular file, or cannot be sized.
int64_t desktopFileSize(const std::string &path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(size);
}

std::string slotName(const QVDP_CategorySlot &slot) {
    // strnlen stops at the array's end when a name fills it with no NUL.
    return std::string(slot.name, strnlen(slot.name, sizeof slot.name));
}

}  // namespace

std::string fileSizeText(int64_t bytes) {
    // Rounds to the nearest KB with a floor of 1: 1536 bytes gives 2 KB, and 100 bytes or 0 bytes
    // give 1 KB.
    return std::to_string(std::max<int64_t>(1, (bytes + 512) / 1024)) + " KB";
}

std::string memorySizeText(uint64_t bytes) {
    // From 1048576 bytes up the size is shown in rounded MB, so 1572864 bytes gives
    // (1572864+524288)/1048576 = 2 MB.
    if (bytes > 1048575) return std::to_string(std::max<uint64_t>(1, (bytes + 524288) / 1048576)) + " MB";
    return std::to_string(std::max<uint64_t>(1, (bytes + 512) / 1024)) + " KB";
}

std::string entrySizeText(const TQVDBRecord &entry) {
    const int64_t size = entrySizeValue(entry);
    // A RAM entry is Unknown until synchronized, since its value is 0 until then. Any other entry
    // is Unknown when its file cannot be sized.
    if (entry.record.locationKind == qv::kLocationRam ? !entry.synchronized() : size < 0) return "Unknown";
    return fileSizeText(size);
}

int64_t entrySizeValue(const TQVDBRecord &entry) {
    if (entry.record.locationKind != qv::kLocationRam) return desktopFileSize(entry.record.desktopPath);
    return entry.synchronized() ? int64_t(entry.record.handheldSize) : 0;
}

std::string desktopFileSizeText(const std::string &path) {
    const int64_t size = desktopFileSize(path);
    if (size < 0) return "Unknown";
    // For example, 2048 bytes gives "2 KB (2048 bytes)".
    return memorySizeText(uint64_t(size)) + " (" + std::to_string(size) + " bytes)";
}

std::string categoryName(const std::vector<QVDP_CategorySlot> &slots, uint32_t id) {
    // Only slots in use match. An unmatched id takes the front slot's name, and an empty table
    // gives an empty name.
    for (const QVDP_CategorySlot &s : slots)
        if (s.inUse && s.index == id) return slotName(s);
    return slots.empty() ? std::string() : slotName(slots.front());
}

bool categoryInUse(const std::vector<QVDP_CategorySlot> &slots, uint32_t id) {
    for (const QVDP_CategorySlot &s : slots)
        if (s.index == id) return s.inUse != 0;
    return false;
}

std::vector<CategoryChoice> categoryChoices(const std::vector<QVDP_CategorySlot> &slots) {
    std::vector<CategoryChoice> choices;
    // Takes in-use slots 1 to 255 and sorts them by lower-cased name; the stable sort keeps equal
    // names in table order. The front slot is appended last as id 0, whatever its own index.
    for (size_t i = 1; i < slots.size() && i < 256; ++i)
        if (slots[i].inUse) choices.push_back({slots[i].index, slotName(slots[i])});
    std::stable_sort(choices.begin(), choices.end(), [](const CategoryChoice &a, const CategoryChoice &b) {
        return lowerAscii(a.name) < lowerAscii(b.name);
    });
    if (!slots.empty()) choices.push_back({0, slotName(slots.front())});
    return choices;
}

bool passesCategoryFilter(const std::vector<QVDP_CategorySlot> &slots, uint32_t filter, uint32_t palmCategory) {
    // Filter 0 also passes entries whose category is not an in-use slot, for example an id no slot
    // carries.
    return filter == kAllCategories || palmCategory == filter || (filter == 0 && !categoryInUse(slots, palmCategory));
}

}  // namespace desktop
