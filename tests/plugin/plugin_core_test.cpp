// The parts behind the exports that a host cannot reach without a handheld
// or a Palm user: the profile file, the settings file, scrambling, and the
// copies from a handheld database (here a table of records).
#include "categories.h"
#include "ftp_accounts.h"
#include "plugin_fixture.h"
#include "plugin_settings.h"
#include "profile_file.h"

#include <cstring>

using namespace plugintest;
using namespace qvplugin;

namespace {

// A handheld database given as its records; reads past `readable` fail.
class RecordTable : public HandheldRecords {
public:
    // Each element is one handheld record, handed back by readRecord at its position in the
    // vector.
    std::vector<std::vector<uint8_t>> records;
    // Reads at this index or later fail; SIZE_MAX lets every record be read, and setting it to 1
    // makes the second read fail.
    size_t readable = SIZE_MAX;
    uint32_t recordCount() const override { return uint32_t(records.size()); }
    // Fails past the end or past `readable` and leaves `record` untouched then; otherwise copies
    // the whole stored record, whatever its length.
    bool readRecord(uint32_t index, std::vector<uint8_t> &record) override {
        if (index >= records.size() || index >= readable) return false;
        record = records[index];
        return true;
    }
};

// Builds a 20-byte category slot as the handheld holds it: a big-endian in-use flag in bytes 0-1,
// a big-endian index in bytes 2-3, and up to 16 name bytes from byte 4, zero-padded. Index 255
// gives bytes 2-3 as 0x00 0xFF, and a 16-character name fills the name field with no terminator
// left.
std::vector<uint8_t> handheldSlot(uint16_t inUse, uint16_t index, const std::string &name) {
    std::vector<uint8_t> slot(20, 0);
    slot[0] = uint8_t(inUse >> 8), slot[1] = uint8_t(inUse);
    slot[2] = uint8_t(index >> 8), slot[3] = uint8_t(index);
    std::memcpy(slot.data() + 4, name.data(), std::min<size_t>(name.size(), 16));
    return slot;
}

// Gives each test an empty temporary home with the per-user folder already made, where the
// settings and copied files go.
class PluginCore : public ::testing::Test {
protected:
    TempHome home;
    std::filesystem::path folder = home.root() / "Palm" / "Alice" / "QVPapyrine";
    void SetUp() override { std::filesystem::create_directories(folder); }
};

}  // namespace

// Scrambling an all-zero record shows the key stream itself: six bytes take the four key bytes and
// then start over with the first two. Scrambling twice gives the text back, so the same call both
// scrambles and unscrambles.
TEST(Scrambling, SixByteRecordUsesTheWholeKeyThenItsFirstTwoBytes) {
    uint8_t record[6] = {0, 0, 0, 0, 0, 0};
    scrambleRecord(record, sizeof record);
    const uint8_t expected[6] = {0xDC, 0x91, 0x2E, 0x6B, 0xDC, 0x91};
    EXPECT_EQ(std::memcmp(record, expected, 6), 0);
    uint8_t text[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    scrambleRecord(text, 6);
    scrambleRecord(text, 6);
    EXPECT_EQ(std::memcmp(text, "abcdef", 6), 0);
}

TEST_F(PluginCore, ProfileKeepsOtherLinesAndIgnoresCase) {
    const auto file = folder / "usersettings.ini";
    writeBytes(file, {});
    {
        std::ofstream out(file);
        // The section name differs in case from the lookups, the lines end in CRLF, and the key
        // has spaces around it and a quoted value with a trailing space. The expected "/data/docs"
        // means the spaces and quotes are dropped and section and key are matched without regard
        // to case.
        out << "; kept\r\n[Other]\r\nSyncDir=elsewhere\r\n\r\n[tarvoc papyrine 7.0]\r\n  syncdir = \"/data/docs\" \r\n"
               "BackupDays=12abc\r\n";
    }
    platform::ProfileFile profile;
    std::error_code ec;
    ASSERT_TRUE(profile.load(file, ec));
    EXPECT_EQ(profile.value("Tarvoc Papyrine 7.0", "SyncDir"), "/data/docs");
    EXPECT_EQ(profile.value("OTHER", "syncdir"), "elsewhere");
    EXPECT_EQ(profile.value("Tarvoc Papyrine 7.0", "Missing"), std::nullopt);
    // profileInteger takes the leading number: "12abc" gives 12, no digits give 0, a leading space
    // and a sign are allowed, and a value too large for int32 is clamped to INT32_MAX.
    EXPECT_EQ(platform::profileInteger(*profile.value("Tarvoc Papyrine 7.0", "BackupDays")), 12);
    EXPECT_EQ(platform::profileInteger("abc"), 0);
    EXPECT_EQ(platform::profileInteger(" -5"), -5);
    EXPECT_EQ(platform::profileInteger("99999999999"), INT32_MAX);

    // Setting a key spelled in another case replaces its line in place with the new spelling, a
    // new key goes after the last line of its section, and a new section is added after a blank
    // line. The saved file keeps the comment and the other section but ends its lines with LF
    // only.
    profile.setValue("Tarvoc Papyrine 7.0", "MinFreeSpaceOnDevice", "0");
    profile.setValue("Tarvoc Papyrine 7.0", "SYNCDIR", "/new");
    profile.setValue("Fresh", "Key", "1");
    ASSERT_TRUE(profile.save(file, ec));
    EXPECT_EQ(readText(file),
              "; kept\n[Other]\nSyncDir=elsewhere\n\n[tarvoc papyrine 7.0]\nSYNCDIR=/new\nBackupDays=12abc\n"
              "MinFreeSpaceOnDevice=0\n\n[Fresh]\nKey=1\n");
}

// Without a file, loading answers 0 with the defaults (syncDir is the home's Documents folder,
// 300, 0, 7) and does not create the file.
TEST_F(PluginCore, SettingsDefaultsAndRoundTrip) {
    const auto file = folder / "usersettings.ini";
    QVDP_Settings settings;
    EXPECT_EQ(loadSettingsFile(file, settings), 0);
    EXPECT_EQ(std::string(settings.syncDir), (home.root() / "Documents").string());
    EXPECT_EQ(settings.minFreeSpaceOnDevice, 300);
    EXPECT_EQ(settings.backupType, 0);
    EXPECT_EQ(settings.backupDays, 7);
    EXPECT_FALSE(std::filesystem::exists(file));

    std::strcpy(settings.syncDir, "/home/alice/Synced");
    settings.minFreeSpaceOnDevice = 0;
    settings.backupType = 2;
    settings.backupDays = 30;
    // Saving writes just the four keys in this order under one section. Loading that back must
    // match the saved struct byte for byte, including the rest of the syncDir buffer.
    ASSERT_EQ(saveSettingsFile(file, settings), 0);
    EXPECT_EQ(readText(file),
              "[Tarvoc Papyrine 7.0]\nSyncDir=/home/alice/Synced\nMinFreeSpaceOnDevice=0\nBackupType=2\n"
              "BackupDays=30\n");
    QVDP_Settings loaded;
    EXPECT_EQ(loadSettingsFile(file, loaded), 0);
    EXPECT_EQ(std::memcmp(&loaded, &settings, sizeof settings), 0);
}

// Saving answers 1 and writes nothing when syncDir has no terminator or holds a line break that
// would add a key of its own. It answers 63 when the folder does not exist.
TEST_F(PluginCore, SettingsRefuseWhatCannotBeStored) {
    const auto file = folder / "usersettings.ini";
    QVDP_Settings settings = defaultSettings();
    std::memset(settings.syncDir, 'a', sizeof settings.syncDir);  // no terminator
    EXPECT_EQ(saveSettingsFile(file, settings), 1);
    std::strcpy(settings.syncDir, "/a\nBackupType=2");
    EXPECT_EQ(saveSettingsFile(file, settings), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(saveSettingsFile(home.root() / "no" / "such" / "folder" / "usersettings.ini", defaultSettings()), 63);

    // A stored folder too long for its 260 bytes is not cut: the default stays.
    writeBytes(file, {});
    // A SyncDir longer than the buffer makes loading answer 2; the default folder is kept, and the
    // keys after it are still read.
    std::ofstream(file) << "[Tarvoc Papyrine 7.0]\nSyncDir=/" << std::string(300, 'd') << "\nBackupDays=3\n";
    QVDP_Settings loaded;
    EXPECT_EQ(loadSettingsFile(file, loaded), 2);
    EXPECT_EQ(std::string(loaded.syncDir), (home.root() / "Documents").string());
    EXPECT_EQ(loaded.backupDays, 3);
}

// 256 slots of 20 bytes make the 5120-byte file. Each slot is stored little-endian, so slot 1's
// in-use flag is bytes 20-21 as 1,0 and its index low byte is byte 22. Slot 255 has 255 at byte
// 5102, and the 16-character name is cut to 15 characters plus a terminator.
TEST_F(PluginCore, CategoriesCopyAllSlots) {
    RecordTable handheld;
    for (uint16_t i = 0; i < 256; ++i) handheld.records.push_back(handheldSlot(i < 3, i, i == 1 ? "Business" : ""));
    handheld.records[5] = handheldSlot(1, 5, "SixteenCharsLong");  // no room for a terminator
    const auto file = folder / "PapyrineCategories.dat";
    ASSERT_EQ(copyCategoriesFromHandheld(file, handheld), 0);
    const auto bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), 5120u);
    EXPECT_EQ(bytes[20], 1);  // in use, little-endian
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(bytes[22], 1);  // index 1
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[24])), "Business");
    EXPECT_EQ(bytes[20 * 255 + 2], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[20 * 5 + 4])), "SixteenCharsLon");
}

// A handheld with only 16 records makes the copy answer 7, yet its 16 slots (320 bytes) are
// written. Reading that short file back answers 62.
TEST_F(PluginCore, CategoriesCopyFromAHandheldWithFewerRecords) {
    RecordTable handheld;
    for (uint16_t i = 0; i < 16; ++i) handheld.records.push_back(handheldSlot(1, i, "New"));
    const auto file = folder / "PapyrineCategories.dat";
    writeBytes(file, {});
    EXPECT_EQ(copyCategoriesFromHandheld(file, handheld), 7);
    EXPECT_EQ(readBytes(file).size(), 16u * 20);
    std::vector<uint8_t> slots(5120);
    EXPECT_EQ(readCategoriesFile(file, slots.data()), 62);

    // After a complete copy, a short one replaces only the slots it read.
    RecordTable full;
    // After a full copy of "Old" slots, the short copy replaces slots 0-15 and keeps slot 16 and
    // the 5120-byte size.
    for (uint16_t i = 0; i < 256; ++i) full.records.push_back(handheldSlot(0, i, "Old"));
    ASSERT_EQ(copyCategoriesFromHandheld(file, full), 0);
    EXPECT_EQ(copyCategoriesFromHandheld(file, handheld), 7);
    const auto bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), 5120u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[20 * 15 + 4])), "New");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[20 * 16 + 4])), "Old");

    // A record that is not a 20-byte slot ends the copy as an unreadable one does.
    RecordTable odd = full;
    // A 12-byte record at index 3 stops the copy with the same answer, 7, as a handheld with fewer
    // records.
    odd.records[3].resize(12);
    EXPECT_EQ(copyCategoriesFromHandheld(file, odd), 7);
}

// The accounts file is a 4-byte little-endian count, then for each record a 4-byte length and its
// scrambled bytes: 4 + (4 + 15) + (4 + 6) = 33 bytes. Each record is scrambled from its own first
// byte, so the six-byte record shows the same pattern as the all-zero record above.
TEST_F(PluginCore, AccountsCopyScramblesEveryRecord) {
    RecordTable handheld;
    handheld.records = {{'W', 0, 'h', 0, 'u', 0, 'p', 0, 0, 0, 21, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}};
    const auto file = folder / "AARDVARK";
    ASSERT_EQ(copyFtpAccountsFromHandheld(file, handheld), 0);
    const auto bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), 4u + 4 + 15 + 4 + 6);
    EXPECT_EQ(bytes[0], 2);  // count, little-endian
    EXPECT_EQ(bytes[4], 15);
    EXPECT_EQ(bytes[8], 'W' ^ 0xDC);
    const std::vector<uint8_t> six(bytes.end() - 6, bytes.end());
    EXPECT_EQ(six, (std::vector<uint8_t>{1 ^ 0xDC, 2 ^ 0x91, 3 ^ 0x2E, 4 ^ 0x6B, 5 ^ 0xDC, 6 ^ 0x91}));

    // A record that cannot be read leaves the earlier copy as it was.
    RecordTable failing = handheld;
    // Failing the second read makes the copy answer 8 with the old file unchanged and no other
    // file in the folder, so the new copy only replaces the old one once every record was read.
    failing.readable = 1;
    EXPECT_EQ(copyFtpAccountsFromHandheld(file, failing), 8);
    EXPECT_EQ(readBytes(file), bytes);
    std::vector<std::filesystem::path> leftovers;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) leftovers.push_back(entry.path());
    EXPECT_EQ(leftovers.size(), 1u);  // no temporary file left behind
}
