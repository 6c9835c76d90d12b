// What the lists show for an entry: sizes, the size column of RAM and card
// entries, category names and the category filter.
#include "desktop_fixture.h"
#include "list_texts.h"
#include "times.h"

#include <cstring>

namespace {

using namespace desktop;

TEST(ListTexts, SizesAreRoundedAndNeverZero) {
    const std::pair<int64_t, const char *> files[] = {{0, "1 KB"}, {511, "1 KB"}, {1535, "1 KB"}, {1536, "2 KB"},
                                                      {-1, "1 KB"}};
    for (const auto &[bytes, text] : files) EXPECT_EQ(fileSizeText(bytes), text) << bytes;
    const std::pair<uint64_t, const char *> memory[] = {
        {1048575, "1024 KB"}, {1048576, "1 MB"}, {1572864, "2 MB"}, {3 * 1048576 + 100, "3 MB"}};
    for (const auto &[bytes, text] : memory) EXPECT_EQ(memorySizeText(bytes), text) << bytes;
}

class EntrySizeTest : public desktoptest::DesktopTest {};

TEST_F(EntrySizeTest, TheSizeColumnFollowsWhereTheEntryLives) {
    TQVDBRecord ram;
    ram.record.desktopPath = makeFile("a.txt", std::string(5000, 'a'));
    EXPECT_EQ(entrySizeText(ram), "Unknown");   // never synchronized
    ram.record.syncedFileTime = platform::fileTimeNow();
    ram.record.handheldSize = 2048;
    EXPECT_EQ(entrySizeText(ram), "2 KB");
    TQVDBRecord card = ram;
    card.record.locationKind = qv::kLocationCard;
    EXPECT_EQ(entrySizeText(card), "5 KB");      // the desktop file as it is now
    card.record.desktopPath += ".gone";
    EXPECT_EQ(entrySizeText(card), "Unknown");
    EXPECT_EQ(entrySizeValue(card), -1);
    EXPECT_EQ(desktopFileSizeText(ram.record.desktopPath), "5 KB (5000 bytes)");
}

QVDP_CategorySlot slot(uint16_t inUse, uint16_t id, const char *name) {
    QVDP_CategorySlot s{};
    s.inUse = inUse;
    s.index = id;
    std::strncpy(s.name, name, sizeof s.name - 1);
    return s;
}

TEST(ListTexts, CategoriesAreNamedSortedAndFiltered) {
    const std::vector<QVDP_CategorySlot> slots = {slot(1, 0, "Unfiled"), slot(1, 3, "personal"),
                                                  slot(0, 4, "Old"), slot(1, 2, "Business")};
    EXPECT_EQ(categoryName(slots, 3), "personal");
    EXPECT_EQ(categoryName(slots, 4), "Unfiled");   // not in use
    EXPECT_EQ(categoryName(slots, 9), "Unfiled");
    const auto choices = categoryChoices(slots);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].name, "Business");
    EXPECT_EQ(choices[1].name, "personal");
    EXPECT_EQ(choices[2].id, 0u);
    EXPECT_TRUE(passesCategoryFilter(slots, kAllCategories, 3));
    EXPECT_TRUE(passesCategoryFilter(slots, 3, 3));
    EXPECT_FALSE(passesCategoryFilter(slots, 2, 3));
    EXPECT_TRUE(passesCategoryFilter(slots, 0, 4));    // Unfiled takes categories not in use
    EXPECT_TRUE(passesCategoryFilter(slots, 0, 9));
    EXPECT_FALSE(passesCategoryFilter(slots, 0, 3));
}

}  // namespace
