// The exports over a Palm user's plug-in files: the categories, the FTP
// accounts and the settings, and the copies from the handheld.
#include "QVDPCommon.h"
#include "QVDocsPlugin.h"
#include "categories.h"
#include "export_guard.h"
#include "ftp_accounts.h"
#include "handheld_database.h"
#include "plugin_files.h"
#include "plugin_names.h"
#include "plugin_settings.h"
#include "status_codes.h"
#include "dialog/action_dialog_api.h"
#include "dynamic_library.h"
#include "module_file.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

using namespace qvplugin;

namespace {

// The settings file of the Palm user the configuration names; false when
// there is no such user.
bool settingsFileOf(const HotSyncConfig &config, std::filesystem::path &file) {
    char userFolder[QVDP_MAX_PATH];
    if (!GetUserFullPath(config.userId, userFolder)) return false;
    file = pluginFolderOf(userFolder) / kSettingsFileName;
    return true;
}

// Saves into the user's settings file, making the plug-in folder first.
int32_t saveUserSettings(const HotSyncConfig &config, const QVDP_Settings &in, std::string *reason) {
    std::filesystem::path file;
    if (!settingsFileOf(config, file)) {
        if (reason) *reason = "the Palm user is unknown";
        return qv::kBadParameters;
    }
    std::error_code ec;
    std::filesystem::create_directory(file.parent_path(), ec);
    return saveSettingsFile(file, in, reason);
}

int32_t saveForDialog(const HotSyncConfig *config, const QVDP_Settings *settings, char *reason,
                      uint32_t reasonSize) {
    std::string why;
    int32_t answer = qv::kWriteFileError;
    try {
        answer = saveUserSettings(*config, *settings, &why);
    } catch (const std::exception &e) {
        why = e.what();  // nothing may cross into the dialog library
    } catch (...) {
        why = "unexpected failure";
    }
    if (answer != qv::kOk && reason && reasonSize > 0) std::snprintf(reason, reasonSize, "%s", why.c_str());
    return answer;
}

// The dialog library and its help page are installed beside this library.
std::filesystem::path ownFolder() {
    return platform::moduleFolderOf(reinterpret_cast<const void *>(&QVDP_SyncConfigureDetailed));
}

// The dialog library stays loaded once loaded (the toolkit cannot go away).
decltype(&QVDD_RunActionDialog) dialogEntry(const std::filesystem::path &folder) {
    platform::DynamicLibrary library;
    std::string error;
    if (!library.load((folder / QVDD_LIBRARY_NAME).string(), error, platform::DynamicLibrary::Keep::ForGood)) {
        std::fprintf(stderr, "cannot show the HotSync action dialog: %s\n", error.c_str());
        return nullptr;
    }
    decltype(&QVDD_RunActionDialog) run = nullptr;
    library.bind(run, QVDD_RUN_ENTRY);
    return run;
}

}  // namespace

// ---- Categories.

QV_EXPORT int32_t QVDP_GetPalmCategories(const char *userFolder, void *buffer) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!userFolder || !buffer) return qv::kBadParameters;
        return readCategoriesFile(pluginFolderOf(userFolder) / kCategoriesFileName, buffer);
    });
}

QV_EXPORT int32_t QVDP_SyncPalmCategoriesToPC(const char *userFolder) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!userFolder) return qv::kBadParameters;
        const auto file = pluginFolderOf(userFolder) / kCategoriesFileName;
        if (!ensureFileExists(file)) return qv::kCannotOpenCategories;
        int32_t error = 0;
        auto database = HandheldDatabase::openReadOnly(kHandheldCategoriesDatabase, error);
        if (!database) return qv::kCannotOpenCategories;
        return copyCategoriesFromHandheld(file, *database);
    });
}

// ---- FTP accounts.

QV_EXPORT int32_t QVDP_LoadFTPAccounts(const char *userFolder, QVDP_FtpAccounts *list) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!list) return qv::kBadParameters;
        if (!userFolder) {
            *list = QVDP_FtpAccounts{0, nullptr};
            return qv::kBadParameters;
        }
        return loadFtpAccounts(pluginFolderOf(userFolder) / kFtpAccountsFileName, *list);
    });
}

QV_EXPORT int32_t QVDP_FreeFTPAccounts(QVDP_FtpAccounts *list) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (list) freeFtpAccounts(*list);
        return qv::kOk;
    });
}

QV_EXPORT int32_t QVDP_FreeFTP1Accounts(void * /*unused*/) { return qv::kOk; }

QV_EXPORT int32_t QVDP_SyncFTPAccountsToPC(const char *userFolder) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!userFolder) return qv::kBadParameters;
        const auto file = pluginFolderOf(userFolder) / kFtpAccountsFileName;
        // The hosts know this failure by the categories' code.
        if (!ensureFileExists(file)) return qv::kCannotOpenCategories;
        int32_t error = 0;
        auto database = HandheldDatabase::openReadOnly(kHandheldFtpDatabase, error);
        if (!database) return qv::kCannotOpenFtpAccounts;
        return copyFtpAccountsFromHandheld(file, *database);
    });
}

// ---- Settings.

// `out` always ends up filled: with the defaults when the user is unknown or
// the file unreadable (the answer says which).
QV_EXPORT int32_t QVDP_LoadSettings(const HotSyncConfig *config, QVDP_Settings *out) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!out) return qv::kBadParameters;
        *out = defaultSettings();
        std::filesystem::path file;
        if (!config || !settingsFileOf(*config, file)) return qv::kBadParameters;
        return loadSettingsFile(file, *out);
    });
}

// Answers 0 once the settings are stored; 1 for an unknown user or settings
// that cannot be stored; 63 when the file cannot be written.
QV_EXPORT int32_t QVDP_SaveSettings(const HotSyncConfig *config, const QVDP_Settings *in) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!config || !in) return qv::kBadParameters;
        return saveUserSettings(*config, *in, nullptr);
    });
}

// The HotSync action dialog: 0 after OK with the settings saved, 1 after
// Cancel, and without a window for a missing record or an unknown user.
QV_EXPORT int32_t QVDP_SyncConfigureDetailed(QVDP_Window parent, HotSyncConfig *config) {
    constexpr int32_t kCancelled = 1;
    std::filesystem::path file;
    if (!config || !settingsFileOf(*config, file)) return kCancelled;
    return qv::guardExport<int32_t>(kCancelled, [&]() -> int32_t {
        const std::filesystem::path folder = ownFolder();
        const auto run = dialogEntry(folder);
        if (!run) return kCancelled;
        QVDD_ActionDialogRequest request{};
        request.parent = parent;
        request.config = config;
        loadSettingsFile(file, request.settings);  // the defaults stand in for what cannot be read
        const std::string settingsFile = file.string();
        const std::string helpPage = (folder / "hotsync-help.html").string();
        request.settingsFile = settingsFile.c_str();
        request.helpPage = helpPage.c_str();
        request.save = &saveForDialog;
        return run(&request);
    });
}
