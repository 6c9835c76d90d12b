// "Preferences" and "Backup Folder" in the window: what the dialog shows of
// the three stores, what OK and Cancel store, its checks keeping it open,
// the folder picker, and a next HotSync action that a real HotSync follows.
#include "hotsync_fixture.h"

#include "keep_formatting.h"
#include "palm_users.h"
#include "preferences_dialog.h"
#include "user_manager.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>

namespace {

using namespace guitest;

class PreferencesWindowTest : public HotSyncWindowTest {
protected:
    void SetUp() override {
        HotSyncWindowTest::SetUp();
        desktop::DesktopData data;
        creator_ = data.plugins()->first()->creatorId();
    }
    static desk::TFormPreferences *dialog() {
        return qobject_cast<desk::TFormPreferences *>(QApplication::activeModalWidget());
    }
    static bool dialogUp() { return dialog() != nullptr; }
    void openPreferences() {
        for (QAction *a : window_->findChildren<QAction *>())
            if (a->text() == "&Preferences...") return a->trigger();
        ADD_FAILURE() << "no Preferences command";
    }
    static QLineEdit *edit(const char *name) { return dialog()->findChild<QLineEdit *>(name); }
    static QButtonGroup *choice(const char *name) { return dialog()->findChild<QButtonGroup *>(name); }
    static void press(const char *button) { dialog()->findChild<QPushButton *>(button)->click(); }

    std::vector<uint8_t> userSettingsFile() {
        return palmtest::readFile(userFolder(ann_) / "QVPapyrine" / "usersettings.ini");
    }
    std::vector<uint8_t> settingsFile() { return palmtest::readFile(desktop::desktopSettingsPath()); }
    std::pair<int32_t, int32_t> actions() {
        int32_t permanent = -1, temporary = -1;
        palm::users::getPermanentAction(ann_, creator_, permanent);
        palm::users::getTemporaryAction(ann_, creator_, temporary);
        return {permanent, temporary};
    }

    uint32_t creator_ = 0;
};

TEST_F(PreferencesWindowTest, ShowTheThreeStoresOkWritesThemAndCancelWritesNothing) {
    {
        desktop::DesktopData data;
        QVDP_Settings s{};
        std::snprintf(s.syncDir, sizeof s.syncDir, "%s", (home_ / "incoming").c_str());
        s.minFreeSpaceOnDevice = 512;
        s.backupType = desktop::kBackupModified;
        s.backupDays = 21;
        ASSERT_TRUE(data.plugins()->saveSettings(ann_, s));
        std::string error;
        ASSERT_TRUE(desktop::saveDesktopSettings(desktop::desktopSettingsPath(), {0, 1, "/Palm/Docs"}, error));
    }
    ASSERT_EQ(palm::users::setPermanentAction(ann_, creator_, desktop::kActionDesktopOverwrites), 0);
    ASSERT_EQ(palm::users::setTemporaryAction(ann_, creator_, desktop::kActionDoNothing), 0);
    auto &w = openWithHandshake();
    const auto userSettingsBefore = userSettingsFile();
    const auto settingsBefore = settingsFile();

    std::map<std::string, QString> shown;
    Steps cancelled;
    cancelled.then([] { return true; }, [&] { openPreferences(); })
        .then(dialogUp, [&] {
            shown["title"] = dialog()->windowTitle();
            shown["folder"] = edit("SyncFolderEdit")->text();
            shown["free"] = edit("FreeSpaceEdit")->text();
            shown["next"] = QString::number(choice("NextActionChoice")->checkedId());
            shown["next text"] = choice("NextActionChoice")->checkedButton()->text();
            shown["default"] = dialog()->findChild<QCheckBox *>("SetAsDefaultCheck")->isChecked() ? "yes" : "no";
            shown["keep formatting"] = dialog()->findChild<QCheckBox *>("KeepFormattingCheck")->text() +
                                       (dialog()->findChild<QCheckBox *>("KeepFormattingCheck")->isChecked() ? " yes" : " no");
            shown["backup"] = QString::number(choice("BackupChoice")->checkedId());
            shown["days"] = edit("BackupDaysEdit")->text();
            shown["days enabled"] = edit("BackupDaysEdit")->isEnabled() ? "yes" : "no";
            shown["ram"] = QString::number(choice("RamSyncChoice")->checkedId());
            shown["card"] = QString::number(choice("CardSyncChoice")->checkedId());
            shown["card folder"] = edit("CardFolderEdit")->text();
            shown["group"] = dialog()->findChild<QGroupBox *>("SynchronizationGroup")->title();
            shown["backup group"] = dialog()->findChild<QGroupBox *>("BackupGroup")->title();
            QStringList pages;
            for (int i = 0; i < dialog()->pages()->count(); ++i) pages << dialog()->pages()->tabText(i);
            shown["pages"] = pages.join("|");
            edit("FreeSpaceEdit")->setText("999");
            press("CancelButton");
        });
    ASSERT_TRUE(waitFor([&] { return cancelled.done() && !dialogUp(); }));
    const std::map<std::string, QString> expected = {
        {"title", "Preferences"},
        {"folder", QString::fromStdString((home_ / "incoming").string())},
        {"free", "512"},
        {"next", "3"},
        {"next text", "Do &nothing"},
        {"default", "no"},
        {"keep formatting", "Keep the desktop document's formatting yes"},
        {"backup", "1"},
        {"days", "21"},
        {"days enabled", "no"},
        {"ram", "0"},
        {"card", "1"},
        {"card folder", "/Palm/Docs"},
        {"group", "Synchronization settings for Ann"},
        {"backup group", "Desktop files backup settings (Ann)"},
        {"pages", "Synchronization|Backup|General"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(userSettingsFile(), userSettingsBefore);
    EXPECT_EQ(settingsFile(), settingsBefore);
    EXPECT_EQ(actions(), std::make_pair(int32_t(desktop::kActionDesktopOverwrites), int32_t(desktop::kActionDoNothing)));

    Steps confirmed;
    confirmed.then([] { return true; }, [&] { openPreferences(); })
        .then(dialogUp, [&] {
            edit("FreeSpaceEdit")->setText("1024");
            choice("NextActionChoice")->button(desktop::kActionHandheldOverwrites)->click();
            choice("RamSyncChoice")->button(1)->click();
            choice("BackupChoice")->button(desktop::kBackupAndAutodelete)->click();
            edit("BackupDaysEdit")->setText("5");
            edit("CardFolderEdit")->setText("/Palm/Other");
            dialog()->findChild<QCheckBox *>("KeepFormattingCheck")->setChecked(false);
            press("OkButton");
        });
    ASSERT_TRUE(waitFor([&] { return confirmed.done() && !dialogUp(); }));
    EXPECT_FALSE(qvplugin::keepsDesktopFormatting(userFolder(ann_)));
    desktop::DesktopData data;
    const auto stored = data.plugins()->loadSettings(ann_);
    EXPECT_EQ(stored->minFreeSpaceOnDevice, 1024);
    EXPECT_EQ(stored->backupType, desktop::kBackupAndAutodelete);
    EXPECT_EQ(stored->backupDays, 5);
    EXPECT_EQ(std::string(stored->syncDir), (home_ / "incoming").string());
    EXPECT_EQ(data.settings().palmSyncType, 1);
    EXPECT_EQ(data.settings().defCardDir, "/Palm/Other");
    EXPECT_EQ(actions(),
              std::make_pair(int32_t(desktop::kActionDesktopOverwrites), int32_t(desktop::kActionHandheldOverwrites)));
    // Entries added from now on take the new modes.
    EXPECT_EQ(data_->settings().palmSyncType, 1);
    EXPECT_EQ(data_->settings().defCardDir, "/Palm/Other");
    (void)w;
}

TEST_F(PreferencesWindowTest, WhatCannotBeTakenKeepsTheDialogOpenOnTheValueAndNothingIsStored) {
    openWithHandshake();
    ModalWatcher watch;
    const auto userSettingsBefore = userSettingsFile();
    const auto settingsBefore = settingsFile();
    std::vector<std::pair<std::string, std::string>> focus;   // page, focused edit after each refusal
    auto remember = [&] {
        QWidget *focused = dialog()->focusWidget();
        focus.push_back({dialog()->pages()->tabText(dialog()->pages()->currentIndex()).toStdString(),
                         focused ? focused->objectName().toStdString() : std::string()});
    };
    Steps steps;
    steps.then([] { return true; }, [&] { openPreferences(); })
        .then(dialogUp, [&] {
            edit("CardFolderEdit")->setText("Documents");
            press("OkButton");
        })
        .then([&] { return watch.boxes.size() == 1 && dialogUp(); }, [&] {
            remember();
            edit("CardFolderEdit")->setText("/Documents");
            edit("FreeSpaceEdit")->setText("12a");
            press("OkButton");
        })
        .then([&] { return watch.boxes.size() == 2 && dialogUp(); }, [&] {
            remember();
            edit("FreeSpaceEdit")->setText("4294967296");
            press("OkButton");
        })
        .then([&] { return watch.boxes.size() == 3 && dialogUp(); }, [&] {
            remember();
            edit("FreeSpaceEdit")->setText("10");
            edit("BackupDaysEdit")->setText("");
            press("OkButton");
        })
        .then([&] { return watch.boxes.size() == 4 && dialogUp(); }, [&] {
            remember();
            // Days are not asked for when no backup is deleted.
            choice("BackupChoice")->button(desktop::kBackupModified)->click();
            press("OkButton");
        });
    ASSERT_TRUE(waitFor([&] { return steps.done() && !dialogUp(); }));
    EXPECT_EQ(watch.boxes, (QStringList{"Invalid card folder.", "'12a' is not a valid integer value.",
                                        "Please enter positive number for free space.",
                                        "'' is not a valid integer value."}));
    const std::vector<std::pair<std::string, std::string>> expectedFocus = {{"General", "CardFolderEdit"},
                                                                    {"Synchronization", "FreeSpaceEdit"},
                                                                    {"Synchronization", "FreeSpaceEdit"},
                                                                    {"Backup", "BackupDaysEdit"}};
    EXPECT_EQ(focus, expectedFocus);
    // Only the last OK stored anything.
    EXPECT_NE(userSettingsFile(), userSettingsBefore);
    desktop::DesktopData data;
    EXPECT_EQ(data.plugins()->loadSettings(ann_)->minFreeSpaceOnDevice, 10);
    EXPECT_EQ(data.plugins()->loadSettings(ann_)->backupDays, 7);   // the default, kept
    EXPECT_EQ(data.plugins()->loadSettings(ann_)->backupType, desktop::kBackupModified);
    (void)settingsBefore;
}

TEST_F(PreferencesWindowTest, TheFolderPickerReplacesTheSyncFolderButRefusesOneTooLongToKeep) {
    openWithHandshake();
    ModalWatcher watch;
    const auto chosen = home_ / "Chosen";
    const auto tooLong = home_ / std::string(200, 'a') / std::string(100, 'b');
    std::filesystem::create_directories(chosen);
    std::filesystem::create_directories(tooLong);
    QString title, afterChoice, afterTooLong;
    auto pick = [](const std::filesystem::path &folder) {
        return [folder] {
            auto *picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Opened in the folder and accepted with nothing typed: the
            // folder itself is the choice.
            picker->setDirectory(QString::fromStdString(folder.string()));
            static_cast<QDialog *>(picker)->done(QDialog::Accepted);
        };
    };
    auto pickerUp = [] {
        return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr;
    };
    Steps steps;
    steps.then([] { return true; }, [&] { openPreferences(); })
        .then(dialogUp, [&] { dialog()->findChild<QPushButton *>("BrowseButton")->click(); })
        .then(pickerUp, [&] {
            title = QApplication::activeModalWidget()->windowTitle();
            pick(chosen)();
        })
        .then(dialogUp, [&] {
            afterChoice = edit("SyncFolderEdit")->text();
            dialog()->findChild<QPushButton *>("BrowseButton")->click();
        })
        .then(pickerUp, pick(tooLong))
        .then([&] { return watch.boxes.size() == 1 && dialogUp(); }, [&] {
            afterTooLong = edit("SyncFolderEdit")->text();
            press("CancelButton");
        });
    ASSERT_TRUE(waitFor([&] { return steps.done() && !dialogUp(); }));
    EXPECT_EQ(title, "Select Default Folder for Synchronization");
    EXPECT_EQ(afterChoice.toStdString(), chosen.string());
    EXPECT_EQ(watch.boxes, QStringList{"Invalid selection."});
    EXPECT_EQ(afterTooLong, afterChoice);
}

TEST_F(PreferencesWindowTest, BackupFolderOpensTheFolderInTheFileManagerOrSaysWhyItCannot) {
    auto &w = openWithHandshake();
    QAction *backup = nullptr;
    for (QAction *a : w.findChildren<QAction *>())
        if (a->text() == "Backup Folder") backup = a;
    ASSERT_TRUE(backup);
    backup->trigger();
    const auto folder = userFolder(ann_) / "QVPapyrine" / "BACKUP";
    ASSERT_TRUE(waitFor([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), QStringList{QString::fromStdString(folder.string() + "/")});
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    std::filesystem::remove(folder);
    std::ofstream(folder) << "in the way";
    ModalWatcher watch;
    Steps steps;
    steps.then([] { return true; }, [&] { backup->trigger(); });
    ASSERT_TRUE(waitFor([&] { return steps.done() && watch.boxes.size() == 1; }));
    EXPECT_TRUE(watch.boxes[0].startsWith("The backup folder " + QString::fromStdString(folder.string())))
        << watch.boxes[0].toStdString();
    EXPECT_EQ(opened().size(), 1);
}

TEST_F(PreferencesWindowTest, DesktopOverwritesHandheldIsWhatTheNextHotSyncDoes) {
    openWithHandshake();
    ModalWatcher watch;
    auto first = startHotSync();
    ASSERT_TRUE(waitFor([&] { return ended(*first) && watch.hotSyncShown == 1 && !watch.hotSyncUp(); }));
    ASSERT_EQ(first->exitCode(), 0) << output(*first);
    const auto edited = home_ / "edited.txt";
    std::ofstream(edited) << "changed on the handheld";
    auto r = palmtest::runTool("palmdevice", {"doc-edit", "hh", "ram", "One.txt", edited.string()});
    ASSERT_EQ(r.status, 0) << r.output;

    Steps steps;
    steps.then([] { return true; }, [&] { openPreferences(); })
        .then(dialogUp, [&] {
            choice("NextActionChoice")->button(desktop::kActionDesktopOverwrites)->click();
            press("OkButton");
        });
    ASSERT_TRUE(waitFor([&] { return steps.done() && !dialogUp(); }));
    EXPECT_EQ(actions().second, desktop::kActionDesktopOverwrites);

    auto second = startHotSync();
    ASSERT_TRUE(waitFor([&] { return ended(*second) && watch.hotSyncShown == 2 && !watch.hotSyncUp(); }));
    const std::string out = output(*second);
    EXPECT_EQ(second->exitCode(), 0) << out;
    EXPECT_NE(out.find("sync type 3"), std::string::npos) << out;
    const auto back = home_ / "back.txt";
    r = palmtest::runTool("palmdevice", {"doc-get", "hh", "ram", "One.txt", back.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(palmtest::readFile(back), palmtest::readFile(docs_[0]));
    // The action was for that HotSync only.
    EXPECT_EQ(actions().second, -1);
}

}  // namespace
