// The "Preferences" of a Palm user without the dialog: the checks made on
// what was typed, the three stores read and written, and the backup folder.
#include "preferences.h"

#include "desktop_fixture.h"
#include "keep_formatting.h"
#include "palm_users.h"

#include <limits>

namespace {

using desktop::PreferenceEdits;
using desktop::PreferenceField;
using desktop::Preferences;

TEST(PreferenceEdits, AreTakenOnlyWhenEveryCheckPasses) {
    struct Case {
        const char *name;
        PreferenceEdits edits;
        std::optional<PreferenceField> field;   // nullopt: taken
        std::string message;
        int32_t freeSpace = 0, days = 0;        // when taken
    };
    const std::string longFolder = "/" + std::string(259, 'a');
    const std::vector<Case> cases = {
        {"plain", {"/Documents/Palm", "300", 0, "14"}, {}, "", 300, 14},
        {"spaces and sign", {"/", " +42 ", 0, "0"}, {}, "", 42, 0},
        {"largest", {"/", "2147483647", 0, "7"}, {}, "", 2147483647, 7},
        {"card folder without slash", {"Documents", "1", 0, "1"}, PreferenceField::CardFolder, "Invalid card folder."},
        {"card folder over 259 bytes", {longFolder, "1", 0, "1"}, PreferenceField::CardFolder, "Invalid card folder."},
        {"negative free space", {"/", "-1", 0, "1"}, PreferenceField::FreeSpace,
         "Please enter positive number for free space."},
        {"free space past 32 bits", {"/", "2147483648", 0, "1"}, PreferenceField::FreeSpace,
         "Please enter positive number for free space."},
        {"free space past 64 bits", {"/", "99999999999999999999999", 0, "1"}, PreferenceField::FreeSpace,
         "Please enter positive number for free space."},
        {"free space not a number", {"/", "12a", 0, "1"}, PreferenceField::FreeSpace,
         "'12a' is not a valid integer value."},
        {"empty free space", {"/", "", 0, "1"}, PreferenceField::FreeSpace, "'' is not a valid integer value."},
        {"negative days", {"/", "1", 0, "-3"}, PreferenceField::BackupDays,
         "Please enter positive number for backup days."},
        {"days past 32 bits", {"/", "1", 0, "4294967296"}, PreferenceField::BackupDays,
         "Please enter positive number for backup days."},
        {"empty days when they count", {"/", "1", 0, ""}, PreferenceField::BackupDays,
         "'' is not a valid integer value."},
        // Modes that keep no days do not ask for them: the stored days stay.
        {"empty days, backup kept", {"/", "1", 1, ""}, {}, "", 1, 9},
        {"bad days, no backup", {"/", "1", 2, "x"}, {}, "", 1, 9},
        {"usable days, backup kept", {"/", "1", 1, "30"}, {}, "", 1, 30},
        // The card folder is looked at first, then the free space.
        {"everything wrong", {"x", "y", 0, "z"}, PreferenceField::CardFolder, "Invalid card folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences values;
        values.backupDays = 9;
        const Preferences untouched = values;
        const auto problem = desktop::takeEdits(c.edits, values);
        if (c.field) {
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->message, c.message);
            EXPECT_EQ(values.minFreeSpace, untouched.minFreeSpace);
            EXPECT_EQ(values.newEntries.defCardDir, untouched.newEntries.defCardDir);
        } else {
            ASSERT_FALSE(problem) << problem->message;
            EXPECT_EQ(values.minFreeSpace, c.freeSpace);
            EXPECT_EQ(values.backupDays, c.days);
            EXPECT_EQ(values.backupMode, c.edits.backupMode);
            EXPECT_EQ(values.newEntries.defCardDir, c.edits.cardFolder);
        }
    }
}

TEST(PreferenceEdits, ASyncFolderMustFitItsFieldWhole) {
    EXPECT_TRUE(desktop::fitsSyncFolder("/home/ann/Palm"));
    EXPECT_TRUE(desktop::fitsSyncFolder("/" + std::string(258, 'a')));
    EXPECT_FALSE(desktop::fitsSyncFolder("/" + std::string(259, 'a')));
    EXPECT_FALSE(desktop::fitsSyncFolder(""));
}

class PreferenceStoresTest : public desktoptest::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        registerPlugin();
        ann_ = addUser("Ann");
        data_ = std::make_unique<desktop::DesktopData>();
        creator_ = data_->plugins()->first()->creatorId();
    }
    desktop::PreferenceStores stores(const std::string &settingsFile = desktop::desktopSettingsPath()) {
        return desktop::PreferenceStores(*data_->plugins(), data_->palmUsers(), ann_, settingsFile);
    }
    std::pair<int32_t, int32_t> actions() {
        int32_t permanent = -1, temporary = -1;
        palm::users::getPermanentAction(ann_, creator_, permanent);
        palm::users::getTemporaryAction(ann_, creator_, temporary);
        return {permanent, temporary};
    }
    uint32_t ann_ = 0;
    uint32_t creator_ = 0;
    std::unique_ptr<desktop::DesktopData> data_;
};

TEST_F(PreferenceStoresTest, ReadFromTheThreeStoresWithTheTemporaryActionWinning) {
    QVDP_Settings settings{};
    std::snprintf(settings.syncDir, sizeof settings.syncDir, "%s", (home_ / "incoming").c_str());
    settings.minFreeSpaceOnDevice = 512;
    settings.backupType = 1;
    settings.backupDays = 21;
    ASSERT_TRUE(data_->plugins()->saveSettings(ann_, settings));
    desktop::DesktopSettings ini;
    ini.palmSyncType = 0;
    ini.cardSyncType = 1;
    ini.defCardDir = "/Palm/Docs";
    std::string error;
    ASSERT_TRUE(desktop::saveDesktopSettings(desktop::desktopSettingsPath(), ini, error)) << error;
    ASSERT_EQ(palm::users::setPermanentAction(ann_, creator_, desktop::kActionDesktopOverwrites), 0);

    Preferences p = stores().load();
    EXPECT_EQ(p.syncFolder, (home_ / "incoming").string());
    EXPECT_EQ(p.minFreeSpace, 512);
    EXPECT_EQ(p.backupMode, 1);
    EXPECT_EQ(p.backupDays, 21);
    EXPECT_EQ(p.newEntries.palmSyncType, 0);
    EXPECT_EQ(p.newEntries.defCardDir, "/Palm/Docs");
    EXPECT_EQ(p.nextAction, desktop::kActionDesktopOverwrites);
    ASSERT_EQ(palm::users::setTemporaryAction(ann_, creator_, desktop::kActionDoNothing), 0);
    EXPECT_EQ(stores().load().nextAction, desktop::kActionDoNothing);
}

TEST_F(PreferenceStoresTest, SavingWritesAllThreeAndTheActionStaysForTheNextHotSyncUnlessMadeTheDefault) {
    ASSERT_EQ(palm::users::setPermanentAction(ann_, creator_, desktop::kActionSynchronize), 0);
    Preferences p = stores().load();
    p.syncFolder = (home_ / "elsewhere").string();
    p.minFreeSpace = 64;
    p.backupMode = desktop::kNoBackup;
    p.backupDays = 3;
    p.newEntries.cardSyncType = 0;
    p.newEntries.defCardDir = "/Cards";
    p.nextAction = desktop::kActionHandheldOverwrites;
    ASSERT_FALSE(stores().save(p));
    const Preferences back = stores().load();
    EXPECT_EQ(back.syncFolder, p.syncFolder);
    EXPECT_EQ(back.minFreeSpace, 64);
    EXPECT_EQ(back.backupMode, desktop::kNoBackup);
    EXPECT_EQ(back.backupDays, 3);
    EXPECT_EQ(back.newEntries.cardSyncType, 0);
    EXPECT_EQ(back.newEntries.defCardDir, "/Cards");
    EXPECT_EQ(actions(), std::make_pair(int32_t(desktop::kActionSynchronize),
                                        int32_t(desktop::kActionHandheldOverwrites)));
    p.nextAction = desktop::kActionDoNothing;
    p.setAsDefault = true;
    ASSERT_FALSE(stores().save(p));
    // The default changes and no temporary action is left.
    EXPECT_EQ(actions(), std::make_pair(int32_t(desktop::kActionDoNothing), int32_t(-1)));
}

TEST_F(PreferenceStoresTest, KeepingTheDesktopFormattingIsOnUntilTurnedOffAndTheConduitReadsIt) {
    EXPECT_TRUE(stores().load().keepDesktopFormatting);
    const std::string folder = *data_->palmUsers().userDirectory(ann_);
    Preferences p = stores().load();
    p.keepDesktopFormatting = false;
    p.minFreeSpace = 42;
    ASSERT_FALSE(stores().save(p));
    EXPECT_FALSE(stores().load().keepDesktopFormatting);
    // Where the conduit reads it, beside the plug-in's other settings.
    EXPECT_FALSE(qvplugin::keepsDesktopFormatting(folder));
    EXPECT_EQ(stores().load().minFreeSpace, 42);
    p.keepDesktopFormatting = true;
    ASSERT_FALSE(stores().save(p));
    EXPECT_TRUE(qvplugin::keepsDesktopFormatting(folder));
    EXPECT_EQ(stores().load().minFreeSpace, 42);
}

TEST_F(PreferenceStoresTest, AStoreThatFailsIsNamedAndTheStoresAfterItAreNotWritten) {
    const auto blocked = home_ / "blocked.ini";
    std::filesystem::create_directories(blocked);   // a folder where the file should be
    Preferences p = stores().load();
    p.minFreeSpace = 77;
    p.nextAction = desktop::kActionDoNothing;
    const auto failed = stores(blocked.string()).save(p);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("QVDPSettings.ini"), std::string::npos) << *failed;
    EXPECT_EQ(stores().load().minFreeSpace, 77);     // written before, kept
    EXPECT_EQ(actions().second, -1);                 // after it, not written
    // A folder too long for the plug-in's field is refused, not cut.
    p.syncFolder = "/" + std::string(300, 'f');
    const auto tooLong = stores().save(p);
    ASSERT_TRUE(tooLong);
    EXPECT_NE(stores().load().syncFolder, p.syncFolder.substr(0, 259));
}

TEST_F(PreferenceStoresTest, TheBackupFolderIsMadeWhenMissingAndAFolderThatCannotBeMadeIsNamed) {
    const std::string user = userFolder(ann_).string();
    std::string error;
    const auto folder = desktop::makeBackupFolder(user, "QVPapyrine", error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(*folder, user + "/QVPapyrine/BACKUP/");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_EQ(desktop::makeBackupFolder(user, "QVPapyrine", error), folder);
    std::ofstream(userFolder(ann_) / "Blocked") << "a file";
    EXPECT_FALSE(desktop::makeBackupFolder(user, "Blocked", error));
    EXPECT_NE(error.find("Blocked/BACKUP"), std::string::npos) << error;
}

}  // namespace
