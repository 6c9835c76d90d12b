// hotsync: the HotSync Manager of this machine. Runs a HotSync of an
// emulated handheld through the registered conduits, manages the Palm users,
// configures a conduit, queues files with the Install Aide and installs a
// library the way an installer does. Its first start from an installed tree
// registers the installed plug-in and conduit (first_start.h).
#include "sync_run.h"

#include "conduit_manager.h"
#include "dynamic_library.h"
#include "first_start.h"
#include "hotsync_log.h"
#include "install_aide.h"
#include "launcher_store.h"
#include "ini_store.h"
#include "palm_errors.h"
#include "pdb_file.h"
#include "registry.h"
#include "user_manager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage:\n"
    "  hotsync sync <handheld> [--type N]       run one HotSync\n"
    "  hotsync user list\n"
    "  hotsync user add <name>\n"
    "  hotsync user rename <name> <new name>\n"
    "  hotsync user delete <name>\n"
    "  hotsync action <user> <creator> [perm|next] <0-3>   set a HotSync action\n"
    "  hotsync configure <user> <creator>        call the conduit's CfgConduit\n"
    "  hotsync conduits                          list the registered conduits\n"
    "  hotsync register <library>                call its DllRegisterServer\n"
    "  hotsync unregister <library>              call its DllUnregisterServer\n"
    "  hotsync install <user> <slot> <file>      queue a file (slot 0 = handheld RAM)\n"
    "  hotsync queue <user>                      list the queued files\n"
    "  hotsync log <user>                        print the user's HotSync log\n"
    "  hotsync launcher                          list the Palm Desktop launcher's entries\n"
    "  hotsync launcher start <entry> [<user>]   start an entry's program for a Palm user\n"
    "                                            (default: the user of the last HotSync)\n"
    "creators are four characters (QVpy) or 0x... numbers\n";

// Every malformed command line ends here: the text goes to stderr and the exit status is 1.
int usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

// Reports a failed Palm call with palm::errorText's wording and the raw code, and returns exit
// status 1 so callers can return it directly.
int fail(const std::string &what, int32_t code) {
    std::fprintf(stderr, "hotsync: %s: %s (%d)\n", what.c_str(), palm::errorText(code), code);
    return 1;
}

// Looks up a user by name for the commands that take one. It returns false, after a message, when
// idFromName answers nonzero.
bool userId(const std::string &name, uint32_t &id) {
    if (palm::users::idFromName(name, id) == 0) return true;
    std::fprintf(stderr, "hotsync: no user named \"%s\"\n", name.c_str());
    return false;
}

// Accepts a creator as four characters or a 0x number through palm::parseFourCC; for anything else
// it prints a message and returns an empty optional.
std::optional<uint32_t> creatorArg(const std::string &text) {
    auto creator = palm::parseFourCC(text);
    if (!creator) std::fprintf(stderr, "hotsync: \"%s\" is not a creator (four characters or 0x...)\n", text.c_str());
    return creator;
}

// a[0] is "user" and a[1] the verb. Each verb needs its exact argument count, so "user add"
// without a name, or with extra words, prints the usage.
int userCommand(const std::vector<std::string> &a) {
    if (a.size() < 2) return usage();
    const std::string &verb = a[1];
    if (verb == "list" && a.size() == 2) {
        const uint16_t count = palm::users::userCount();
        for (uint16_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            std::string name, directory;
            // A user whose id or name cannot be read is left out instead of failing the whole
            // list; the answer of the directory lookup is not checked.
            if (palm::users::userIdAt(i, id) || palm::users::userName(id, name)) continue;
            palm::users::userDirectory(id, directory);
            std::printf("%u\t%s\t%s\n", id, name.c_str(), directory.c_str());
        }
        return 0;
    }
    if (verb == "add" && a.size() == 3) {
        uint32_t id = 0;
        if (int32_t e = palm::users::addUser(a[2], id)) return fail("cannot add \"" + a[2] + "\"", e);
        std::printf("Added \"%s\" (id %u).\n", a[2].c_str(), id);
        return 0;
    }
    if (verb == "rename" && a.size() == 4) {
        uint32_t id = 0;
        if (!userId(a[2], id)) return 1;
        if (int32_t e = palm::users::renameUser(id, a[3])) return fail("cannot rename \"" + a[2] + "\"", e);
        std::printf("Renamed \"%s\" to \"%s\".\n", a[2].c_str(), a[3].c_str());
        return 0;
    }
    if (verb == "delete" && a.size() == 3) {
        uint32_t id = 0;
        if (!userId(a[2], id)) return 1;
        if (int32_t e = palm::users::deleteUser(id)) return fail("cannot delete \"" + a[2] + "\"", e);
        std::printf("Deleted \"%s\".\n", a[2].c_str());
        return 0;
    }
    return usage();
}

// Takes "action <user> <creator> <0-3>" for the permanent action, or "action <user> <creator>
// perm|next <0-3>". For example, "action Ann QVpy next 2" sets temporary action 2 for creator
// QVpy.
int actionCommand(const std::vector<std::string> &a) {
    if (a.size() != 4 && a.size() != 5) return usage();
    uint32_t id = 0;
    if (!userId(a[1], id)) return 1;
    const auto creator = creatorArg(a[2]);
    if (!creator) return 1;
    const bool next = a.size() == 5 && a[3] == "next";
    if (a.size() == 5 && !next && a[3] != "perm") return usage();
    // The value is always the last word, whichever form was used.
    const auto action = palm::parseInteger(a.back());
    if (!action || *action < 0 || *action > 3) return usage();
    const int32_t e = next ? palm::users::setTemporaryAction(id, *creator, int32_t(*action))
                           : palm::users::setPermanentAction(id, *creator, int32_t(*action));
    return e ? fail("cannot set the action", e) : 0;
}

// Loads the library, calls its exported DllRegisterServer or DllUnregisterServer with no
// arguments, and prints the answer. The exit status is 0 whatever the entry answers, and 1 only
// when loading or binding fails.
int registerCommand(const std::string &library, bool unregister) {
    platform::DynamicLibrary module;
    std::string why;
    if (!module.load(library, why)) {
        std::fprintf(stderr, "hotsync: %s cannot be loaded: %s\n", library.c_str(), why.c_str());
        return 1;
    }
    const char *entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    int32_t (*fn)() = nullptr;
    if (!module.bind(fn, entry)) {
        std::fprintf(stderr, "hotsync: %s has no %s\n", library.c_str(), entry);
        return 1;
    }
    const int32_t result = fn();
    // The library is released right after the single call; fn is not used past this point.
    module.release();
    std::printf("%s answered %d.\n", entry, result);
    return 0;
}

int conduitsCommand() {
    for (const auto &c : palm::conduits::list())
        std::printf("%s\ttype %d\t%s\t%s\t%s\n", palm::fourCCText(c.creator).c_str(), c.type, c.library.c_str(),
                    c.directory.c_str(), c.title.c_str());
    return 0;
}

int installCommand(const std::vector<std::string> &a) {
    if (a.size() != 4) return usage();
    uint32_t id = 0;
    if (!userId(a[1], id)) return 1;
    const auto slot = palm::parseInteger(a[2]);
    if (!slot || *slot < 0 || *slot > 0xFFFF) return usage();
    if (int32_t e = palm::installaide::queueFile(uint32_t(*slot), id, a[3])) return fail("cannot queue " + a[3], e);
    std::printf("Queued %s.\n", a[3].c_str());
    return 0;
}

int queueCommand(const std::vector<std::string> &a) {
    if (a.size() != 2) return usage();
    uint32_t id = 0;
    if (!userId(a[1], id)) return 1;
    // A slot reference of 0 prints as RAM and any other as "slot N"; only the file's name part is
    // shown, not its folder.
    for (const auto &q : palm::installaide::queuedFiles(id))
        std::printf("%s\t%s\n", q.slotRef ? ("slot " + std::to_string(q.slotRef)).c_str() : "RAM",
                    q.file.filename().c_str());
    return 0;
}

int logCommand(const std::vector<std::string> &a) {
    if (a.size() != 2) return usage();
    uint32_t id = 0;
    if (!userId(a[1], id)) return 1;
    // The log file is found from the user's folder; each entry prints as time, activity number and
    // text.
    std::filesystem::path folder;
    palm::users::userFolder(id, folder);
    for (const auto &e : palm::hslog::readLog(palm::hslog::logFileOfFolder(folder)))
        std::printf("%s\t%d\t%s\n", e.time.c_str(), e.activity, e.text.c_str());
    return 0;
}

// One line per entry: name, id, program, arguments; then its two names and
// its four pictures, indented.
// The user an entry starts for when none is named: the last HotSync's.
std::string lastHotSyncUser() {
    // Reads LastUserName, which runSync writes under this key at the end of a HotSync; the result
    // is an empty string when nothing is stored.
    return platform::Registry::readString(platform::Hive::CurrentUser,
                                          "Software\\U.S. Robotics\\Pilot Desktop\\Preferences", "LastUserName")
        .value_or("");
}

// a is "launcher start <entry> [<user>]". The entry is found first, then the user, who must exist
// as a Palm user. The id only proves that; startEntry gets the name.
int launcherStart(const std::vector<std::string> &a) {
    palm::launcher::Entry entry;
    if (const int32_t code = palm::launcher::findEntry(a[2], entry)) return fail("launcher entry \"" + a[2] + "\"", code);
    const std::string user = a.size() > 3 ? a[3] : lastHotSyncUser();
    uint32_t id = 0;
    // An empty name here means none was given and no HotSync has stored one.
    if (user.empty()) {
        std::fprintf(stderr, "hotsync: no user named and no HotSync yet to take one from\n");
        return 1;
    }
    if (!userId(user, id)) return 1;
    int pid = 0;
    if (const int32_t code = palm::launcher::startEntry(entry, user, pid)) return fail("starting " + entry.program, code);
    std::printf("started %s for %s (process %d)\n", entry.name.c_str(), user.c_str(), pid);
    return 0;
}

// "launcher" alone lists the entries, and "launcher start" followed by one or two more words
// starts one; every other form prints the usage.
int launcherCommand(const std::vector<std::string> &a) {
    if (a.size() >= 3 && a.size() <= 4 && a[1] == "start") return launcherStart(a);
    if (a.size() != 1) return usage();
    const std::string user = lastHotSyncUser();
    for (const auto &e : palm::launcher::listEntries()) {
        std::printf("%s\t%s\t%s\t%s\n", e.name.c_str(), palm::fourCCText(e.id).c_str(), e.program.c_str(),
                    e.arguments.c_str());
        std::printf("  names\t%s\t%s\n", e.shortName.c_str(), e.longName.c_str());
        std::printf("  pictures\t%s\t%s\t%s\t%s\n", e.largeColorPicture.c_str(), e.largeGrayPicture.c_str(),
                    e.smallColorPicture.c_str(), e.smallGrayPicture.c_str());
        // The command line each entry would run is shown only when a last HotSync user is known.
        if (!user.empty()) {
            std::string line;
            for (const std::string &word : palm::launcher::commandLine(e, user))
                line += (line.empty() ? "" : " ") + (word.find(' ') == std::string::npos ? word : "\"" + word + "\"");
            std::printf("  starts for %s\t%s\n", user.c_str(), line.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    const std::string &command = a[0];
    // Stores this program's path in the registry before any command runs, even one that then fails
    // on its arguments.
    hotsync::writeHotSyncPath();
    // A problem with the user store or the conduit store stops every command with status 2, before
    // any of them reads those stores; only the first problem is printed.
    for (const std::string &problem : {palm::users::storeProblem(), palm::conduits::storeProblem()}) {
        if (problem.empty()) continue;
        std::fprintf(stderr, "hotsync: %s\n", problem.c_str());
        return 2;
    }
    // Runs before dispatch, so it happens whatever command was given once the stores are readable.
    qvplugin::registerInstalledPluginAtStart("hotsync");
    if (command == "sync") {
        if (a.size() < 2) return usage();
        hotsync::SyncOptions options;
        options.handheld = a[1];
        // After the handheld only "--type N" pairs are accepted; a repeated --type takes the last
        // value, and any other word prints the usage.
        for (size_t i = 2; i < a.size(); ++i) {
            if (a[i] == "--type" && i + 1 < a.size()) {
                const auto type = palm::parseInteger(a[++i]);
                if (!type || *type < 0 || *type > 0xFFFF) return usage();
                options.typeOverride = int32_t(*type);
            } else {
                return usage();
            }
        }
        return hotsync::runSync(options);
    }
    if (command == "user") return userCommand(a);
    if (command == "action") return actionCommand(a);
    if (command == "configure") {
        if (a.size() != 3) return usage();
        const auto creator = creatorArg(a[2]);
        // The user name is not checked here; runConfigure looks it up and reports an unknown one.
        return creator ? hotsync::runConfigure(a[1], *creator) : 1;
    }
    if (command == "conduits" && a.size() == 1) return conduitsCommand();
    if ((command == "register" || command == "unregister") && a.size() == 2)
        return registerCommand(a[1], command == "unregister");
    if (command == "install") return installCommand(a);
    if (command == "queue") return queueCommand(a);
    if (command == "log") return logCommand(a);
    if (command == "launcher") return launcherCommand(a);
    return usage();
}
