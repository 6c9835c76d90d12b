/*
 * Runs a HotSync and a conduit configuration for the hotsync tool. runSync opens the emulated
 * handheld, takes named-mutex marks for its device and its user, and finds or adds the Palm user.
 * It then calls each registered conduit's OpenConduit in turn with a block of sync type, user name
 * and creator, and ends by delivering the Install Aide queue and printing this run's part of the
 * log. runConfigure hands CfgConduit a configuration record and stores the action it picks. Both
 * map between stored actions and conduit sync types, and both read actions through userAction's
 * temporary-before-permanent lookup.
 */
#include "sync_run.h"

#include "byte_order.h"
#include "conduit_manager.h"
#include "connection.h"
#include "display.h"
#include "dynamic_library.h"
#include "handheld.h"
#include "hotsync_log.h"
#include "install_layout.h"
#include "install_aide.h"
#include "module_file.h"
#include "named_objects.h"
#include "palm_errors.h"
#include "pdb_file.h"
#include "registry.h"
#include "user_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace hotsync {

namespace fs = std::filesystem;

namespace {

// Both keys are under the current user: writeHotSyncPath writes HotSyncPath under Core, and
// runSync writes LastUserName, which the launcher commands read back, under Preferences.
constexpr char kCoreKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Core";
constexpr char kPreferencesKey[] = "Software\\U.S. Robotics\\Pilot Desktop\\Preferences";

using OpenConduitFn = int32_t (*)(void *progress, void *properties);
using CfgConduitFn = int32_t (*)(int32_t kind, void *config, uint32_t *size);

// The progress callback HotSync hands to OpenConduit; conduits only test it.
extern "C" int32_t progressCallback(const char *) { return 0; }

// Falls back to a bare "hotsync" when the executable's path is unknown; resolveLibrary searches
// relative to this path's folder.
fs::path programPath() {
    const std::string self = platform::executableFile();
    return self.empty() ? fs::path("hotsync") : fs::path(self);
}

// Case-insensitive, so "Memo.DLL" and "memo.dll" both count.
bool endsWithDll(const std::string &name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".dll";
}

// Loads a library and finds one entry; prints why when it cannot, and
// keeps the reason in `why`.
void *loadEntry(const std::string &library, const char *entry, platform::DynamicLibrary &module, std::string &why) {
    // On success the module stays loaded, and the caller releases it after its call. A missing
    // entry releases it here and returns nullptr.
    const auto path = resolveLibrary(library);
    if (!path) {
        why = "the conduit library \"" + library + "\" was not found";
        std::fprintf(stderr, "hotsync: %s\n", why.c_str());
        return nullptr;
    }
    if (!module.load(*path, why)) {
        std::fprintf(stderr, "hotsync: %s cannot be loaded: %s\n", path->c_str(), why.c_str());
        return nullptr;
    }
    void *fn = module.entry(entry);
    if (!fn) {
        why = *path + " has no " + entry;
        std::fprintf(stderr, "hotsync: %s\n", why.c_str());
        module.release();
    }
    return fn;
}

// Looks for a temporary action first, then a permanent one, and otherwise gives synchronize.
// consumeTemporary removes a temporary action as it is read, so runSync applies a "next" action to
// one HotSync only; runConfigure passes false to show it without using it up.
int32_t userAction(uint32_t userId, uint32_t creator, bool consumeTemporary) {
    int32_t action = palm::users::kActionSynchronize;
    if (palm::users::getTemporaryAction(userId, creator, action) == 0) {
        if (consumeTemporary) palm::users::removeTemporaryAction(userId, creator);
        return action;
    }
    if (palm::users::getPermanentAction(userId, creator, action) == 0) return action;
    return palm::users::kActionSynchronize;
}

// Prints only the entries from byte offset `from` on, so a run shows just what it logged;
// continuation lines are indented, so "a\nb" prints as "a\n  b".
void printLog(const fs::path &file, uint64_t from) {
    std::printf("HotSync log:\n");
    for (const auto &e : palm::hslog::readLog(file, from)) {
        std::string text = e.text;
        // Stepping pos by 2 puts the next search past the newline, among the two inserted spaces,
        // so no newline is found twice.
        for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; pos += 2) text.insert(pos + 1, "  ");
        std::printf("  [%d] %s\n", e.activity, text.c_str());
    }
}

// The name of a mutex that marks a running HotSync: the kind of thing it
// guards and a hash (FNV-1a) of what names it, to keep the name short.
std::string runMutexName(const std::string &kind, const std::string &key) {
    // These are the 64-bit FNV offset basis and prime. The hash is printed as 16 hex digits, so
    // the name is "HotSync", the kind, and those digits, whatever the key's length.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "HotSync %s %016llx", kind.c_str(), static_cast<unsigned long long>(hash));
    return name;
}

// Takes the mark of a running HotSync for what `key` names; nullopt (and a
// message) when another run holds it or it cannot be made.
std::optional<platform::NamedMutex> markRunning(const std::string &kind, const std::string &key,
                                                const std::string &shownAs) {
    // The caller must keep the returned mutex for the whole run. alreadyExisted means the name was
    // created before this call.
    auto mark = platform::NamedMutex::create(runMutexName(kind, key));
    if (!mark) {
        std::fprintf(stderr, "hotsync: cannot mark the HotSync for %s as running\n", shownAs.c_str());
        return std::nullopt;
    }
    if (mark->alreadyExisted()) {
        std::fprintf(stderr, "hotsync: a HotSync is already running for %s\n", shownAs.c_str());
        return std::nullopt;
    }
    return mark;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Prints a line for each file a conduit is done with, at once; on a
// terminal each line carries the count so far.
class ProgressPrinter {
public:
    // The count appears only when stdout is a terminal. The listener captures this, so copying is
    // deleted, and the destructor clears the listener before the object goes away.
    ProgressPrinter() : counted_(::isatty(STDOUT_FILENO) == 1) {
        palm::hslog::setProgressListener([this](const palm::hslog::FileProgress &p) { print(p); });
    }
    ~ProgressPrinter() { palm::hslog::setProgressListener(nullptr); }
    ProgressPrinter(const ProgressPrinter &) = delete;
    ProgressPrinter &operator=(const ProgressPrinter &) = delete;

private:
    void print(const palm::hslog::FileProgress &p) {
        ++files_;
        // On a terminal the third file prints as "[3] File ..."; piped output carries no count.
        if (counted_) std::printf("[%u] ", files_);
        std::printf("File \"%s\": %s: %s\n", p.name.c_str(), p.direction.c_str(), p.result.c_str());
        std::fflush(stdout);
    }

    bool counted_;
    unsigned files_ = 0;
};

// A missing or unreadable file counts as size 0, so the log printed after the run starts at its
// beginning.
uint64_t fileSize(const fs::path &file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

// main calls this before every command, so the registry always names the program that ran last.
void writeHotSyncPath() {
    platform::Registry::writeString(platform::Hive::CurrentUser, kCoreKey, "HotSyncPath", programPath().string());
}

// Maps a stored action to the sync type handed to a conduit: 1 gives 3, 2 gives 2, 3 gives 6, and
// any other action, 0 included, gives 0.
int32_t syncTypeOfAction(int32_t action) {
    switch (action) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 6;
    default: return 0;
    }
}

// Maps a sync type back to an action: 0 and 1 give 0, 3 gives 1, 2 gives 2, and anything else, 6
// included, gives 3. Actions 0 to 3 survive a round trip, for example 3 to 6 to 3.
int32_t actionOfSyncType(int32_t type) {
    switch (type) {
    case 0:
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return 3;
    }
}

// An absolute path must name a regular file as given. A relative name is looked up in the
// libraries folder of the install layout around this program, and "Memo.dll" there also tries
// libMemo.so and then Memo.so. The first existing file wins, and the result is nullopt for an
// empty name or when no file exists.
std::optional<std::string> resolveLibrary(const std::string &library) {
    if (library.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path given(library);
    if (given.is_absolute()) return fs::is_regular_file(given, ec) ? std::optional(library) : std::nullopt;
    const fs::path folder = platform::layoutOfProgramFolder(programPath().parent_path().string()).libraries;
    std::vector<fs::path> candidates = {folder / library};
    if (endsWithDll(library)) {
        const std::string stem = library.substr(0, library.size() - 4);
        candidates.push_back(folder / ("lib" + stem + ".so"));
        candidates.push_back(folder / (stem + ".so"));
    }
    for (const fs::path &c : candidates)
        if (fs::is_regular_file(c, ec)) return c.string();
    return std::nullopt;
}

int runSync(const SyncOptions &options) {
    std::string error;
    auto handheld = palm::Handheld::open(options.handheld, error);
    if (!handheld) {
        std::fprintf(stderr, "hotsync: %s\n", error.c_str());
        return 2;
    }
    // One HotSync of a handheld at a time; the mark lasts as long as this run.
    std::error_code ec;
    // Canonicalizing lets two spellings of one device file share a mark; if it fails, the raw
    // device path names the mark.
    const fs::path device = fs::weakly_canonical(handheld->deviceFile(), ec);
    const auto handheldRunning =
        markRunning("handheld", ec ? handheld->deviceFile().string() : device.string(), "\"" + options.handheld + "\"");
    if (!handheldRunning) return 1;
    std::vector<std::string> problems;
    // Problems found while reading the databases are only warnings; the run goes on.
    handheld->databases(problems);
    for (const std::string &p : problems) std::fprintf(stderr, "hotsync: warning: %s\n", p.c_str());
    const std::string userName = handheld->userName();
    if (userName.empty()) {
        std::fprintf(stderr, "hotsync: %s: the handheld has no user name\n", handheld->deviceFile().c_str());
        return 2;
    }
    // The name must be at least one byte shorter than kUserNameWidth, which leaves room for the
    // terminating NUL copied into the properties block.
    if (userName.size() >= kUserNameWidth) {
        std::fprintf(stderr, "hotsync: the user name is too long\n");
        return 2;
    }
    // Two handhelds of one user would share the user's lists and log.
    const auto userRunning = markRunning("user", lowerCase(userName), "the user \"" + userName + "\"");
    if (!userRunning) return 1;
    // A user name the store does not know is added as a new Palm user, so a handheld's first
    // HotSync creates its user.
    uint32_t userId = 0;
    if (palm::users::idFromName(userName, userId) != 0) {
        if (int32_t e = palm::users::addUser(userName, userId)) {
            std::fprintf(stderr, "hotsync: cannot add the user \"%s\": %s\n", userName.c_str(), palm::errorText(e));
            return 1;
        }
        std::printf("New user \"%s\" (id %u).\n", userName.c_str(), userId);
    }
    std::vector<palm::users::Slot> slots;
    for (const palm::SlotInfo &s : handheld->slots()) slots.push_back({s.slotRef, s.displayName});
    // Records each slot's reference and display name under the user.
    palm::users::setSlots(userId, slots);

    // The handheld stays selected through the conduits and the Install Aide delivery, and is
    // deselected after them.
    if (!palm::selectHandheld(options.handheld, error)) {
        std::fprintf(stderr, "hotsync: %s\n", error.c_str());
        return 2;
    }
    const fs::path logFile = palm::hslog::currentLogFile();
    // Measured before this run adds entries, so printLog shows only this run's part.
    const uint64_t logStart = fileSize(logFile);
    std::printf("HotSync of \"%s\" for user \"%s\".\n", options.handheld.c_str(), userName.c_str());
    // The log lives in the user's folder; when that cannot be written the
    // run still goes on, but the person must hear why the log stays empty.
    if (palm::hslog::addEntry("HotSync started for " + userName + ".", palm::hslog::kActivityHostMessage) != 0)
        std::fprintf(stderr, "hotsync: the HotSync log cannot be written: %s\n", logFile.c_str());

    std::fflush(stdout);
    int status = 0;
    // The listener stays set until runSync returns.
    ProgressPrinter progress;
    for (const palm::conduits::Conduit &c : palm::conduits::list()) {
        // Reads and removes any temporary action, even when --type overrides the sync type.
        const int32_t action = userAction(userId, c.creator, true);
        const int32_t type = options.typeOverride.value_or(syncTypeOfAction(action));
        const std::string creatorText = palm::fourCCText(c.creator);
        platform::DynamicLibrary module;
        std::string why;
        // A conduit that cannot be loaded is logged with its reason and sets the exit status to 1;
        // the other conduits still run.
        auto open = reinterpret_cast<OpenConduitFn>(loadEntry(c.library, "OpenConduit", module, why));
        if (!open) {
            palm::hslog::addEntry("The conduit for " + creatorText + " could not be loaded.",
                                  palm::hslog::kActivityHostMessage);
            palm::hslog::addEntry(why, palm::hslog::kActivityHostMessage);
            status = 1;
            continue;
        }
        // Zeroed, so unused bytes read as 0. The sync type and creator are stored little-endian,
        // and the name is copied with its NUL.
        uint8_t properties[kSyncPropertiesSize] = {};
        qv::storeLE32(properties + kSyncTypeOffset, uint32_t(type));
        std::memcpy(properties + kUserNameOffset, userName.c_str(), userName.size() + 1);
        qv::storeLE32(properties + kCreatorOffset, c.creator);
        int32_t result = 0;
        // The conduit runs on the HotSync thread, as under the HotSync Manager.
        std::thread run([&] { result = open(reinterpret_cast<void *>(&progressCallback), properties); });
        // Joined at once, so conduits run one after another, and result and properties outlive the
        // thread.
        run.join();
        std::printf("Conduit %s (%s), sync type %d: OpenConduit answered %d.\n", creatorText.c_str(),
                    c.title.empty() ? c.library.c_str() : c.title.c_str(), type, result);
        if (result != 0) {
            std::fprintf(stderr, "hotsync: the conduit for %s reported an error\n", creatorText.c_str());
            status = 1;
        }
        module.release();
    }

    std::vector<std::string> report;
    // Queued files are delivered after all the conduits, and each report line goes into the log.
    palm::installaide::deliverQueuedFiles(userId, report);
    for (const std::string &line : report) palm::hslog::addEntry(line, palm::hslog::kActivityHostMessage);
    palm::hslog::addEntry("HotSync finished.", palm::hslog::kActivityHostMessage);
    palm::deselectHandheld();
    // Written only by a run that got this far, whatever the conduits answered.
    platform::Registry::writeString(platform::Hive::CurrentUser, kPreferencesKey, "LastUserName", userName);
    printLog(logFile, logStart);
    return status;
}

int runConfigure(const std::string &userName, uint32_t creator) {
    uint32_t userId = 0;
    if (palm::users::idFromName(userName, userId) != 0) {
        std::fprintf(stderr, "hotsync: no user named \"%s\"\n", userName.c_str());
        return 1;
    }
    palm::conduits::Conduit conduit;
    if (palm::conduits::find(creator, conduit) != 0) {
        std::fprintf(stderr, "hotsync: no conduit is registered for %s\n", palm::fourCCText(creator).c_str());
        return 1;
    }
    fs::path folder;
    palm::users::userFolder(userId, folder);
    // The record holds the name in 64 bytes from offset 16 and the folder in 256 bytes from offset
    // 80, each with its NUL. Because 16+64=80 and 80+256=336, the action fields start at 336.
    if (userName.size() >= 64 || folder.string().size() >= 256) {
        std::fprintf(stderr, "hotsync: the user name or folder does not fit the configuration record\n");
        return 1;
    }
    // A conduit answers configuration with a dialog: without a display the
    // toolkit would end this process.
    if (!platform::canOpenDisplay()) {
        std::fprintf(stderr, "hotsync: cannot show the HotSync action dialog: no display\n");
        return 1;
    }
    platform::DynamicLibrary module;
    std::string why;
    auto cfg = reinterpret_cast<CfgConduitFn>(loadEntry(conduit.library, "CfgConduit", module, why));
    if (!cfg) return 1;

    // Stays synchronize when no permanent action is stored, since the lookup's answer is not
    // checked.
    int32_t permanent = palm::users::kActionSynchronize;
    palm::users::getPermanentAction(userId, creator, permanent);
    const int32_t next = userAction(userId, creator, false);
    uint8_t config[kHotSyncConfigSize] = {};
    // Record layout: offset 0 holds 1, 4 the record size, 8 the creator and 12 the user id; 336
    // holds the permanent sync type, and 340 and 344 both hold the next one.
    qv::storeLE32(config + 0, 1);
    qv::storeLE32(config + 4, uint32_t(kHotSyncConfigSize));
    qv::storeLE32(config + 8, creator);
    qv::storeLE32(config + 12, userId);
    std::memcpy(config + 16, userName.c_str(), userName.size() + 1);
    std::memcpy(config + 80, folder.c_str(), folder.string().size() + 1);
    qv::storeLE32(config + 336, uint32_t(syncTypeOfAction(permanent)));
    qv::storeLE32(config + 340, uint32_t(syncTypeOfAction(next)));
    qv::storeLE32(config + 344, uint32_t(syncTypeOfAction(next)));
    uint32_t size = kHotSyncConfigSize;
    // The size goes by pointer, so the conduit can see and answer the record's size.
    const int32_t result = cfg(0, config, &size);
    module.release();
    std::printf("CfgConduit answered %d.\n", result);
    // A nonzero answer stores nothing and gives exit status 1.
    if (result != 0) return 1;

    // The sync type the conduit leaves at 344 is mapped back to an action. Offset 348 says where
    // it goes: 1 makes it the default and drops any temporary action, 2 makes it the next
    // HotSync's only, and any other value changes nothing.
    const int32_t chosen = actionOfSyncType(int32_t(qv::loadLE32(config + 344)));
    const uint32_t preference = qv::loadLE32(config + 348);
    if (preference == 1) {
        palm::users::removeTemporaryAction(userId, creator);
        palm::users::setPermanentAction(userId, creator, chosen);
        std::printf("Default HotSync action: %d.\n", chosen);
    } else if (preference == 2) {
        palm::users::setTemporaryAction(userId, creator, chosen);
        std::printf("Next HotSync action: %d.\n", chosen);
    }
    return 0;
}

}  // namespace hotsync
