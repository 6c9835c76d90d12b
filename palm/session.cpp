/*
 * Keeps one process-wide Session: the selected handheld, its open databases and files, its card
 * list, the active faults and a call count per operation. A handheld comes from selectHandheld, or
 * lazily from the PAPYRINE_HANDHELD environment variable the first time connected() runs. Faults
 * are either injected in-process (empty deviceKey) or read from the handheld's device file
 * [Faults] section (keyed by entry name), and checkFault counts every call of an operation and
 * returns the error of the first rule that fires. Switching or dropping the handheld flushes dirty
 * databases and closes files first. The detail helpers take no lock; every public function shown
 * takes the session mutex before calling them.
 */
#include "session.h"

#include "connection.h"
#include "ini_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace palm {

namespace detail {

// Never deleted, so no static destructor ever runs for it and the reference stays valid until the
// process ends.
Session &session() {
    static Session *s = new Session();   // lives until exit; conduits may call during teardown
    return *s;
}

// Overwrites, so only the most recent problem is kept.
void setProblem(Session &s, std::string text) { s.lastProblem = std::move(text); }

// Drops every fault that came from a device file (non-empty deviceKey), keeps the in-process ones,
// then reloads from the current handheld's [Faults] section. With no handheld or an unreadable
// file the device faults simply stay cleared, and entries that fail to parse are skipped without a
// message. Each loaded fault keeps its INI key so a spent Once rule can later be removed from the
// file.
static void loadDeviceFaults(Session &s) {
    s.faults.erase(std::remove_if(s.faults.begin(), s.faults.end(),
                                  [](const ActiveFault &f) { return !f.deviceKey.empty(); }),
                   s.faults.end());
    IniDocument doc;
    std::string error;
    if (!s.handheld || !loadIni(s.handheld->deviceFile(), doc, error)) return;
    if (const IniSection *faults = doc.section("Faults")) {
        for (const auto &[key, value] : faults->entries) {
            std::string ruleError;
            if (auto rule = parseFaultRule(value, ruleError)) s.faults.push_back({*rule, key, false});
        }
    }
}

// Rebuilds the card map from scratch; a slot whose lookup fails with an error message records it
// as the last problem, and one that fails with an empty message is just left out.
void reloadCards(Session &s) {
    s.cards.clear();
    if (!s.handheld) return;
    for (const SlotInfo &slot : s.handheld->slots()) {
        std::string error;
        if (auto card = s.handheld->card(slot.slotRef, error)) s.cards[slot.slotRef] = {*card, std::nullopt};
        else if (!error.empty()) setProblem(s, error);
    }
}

// Returns true with nothing written when the database is clean or no handheld is selected. On a
// failed write the state stays dirty and the error becomes the last problem; only a successful
// write updates storedSize and clears dirty.
bool flushDatabase(Session &s, DbState &state) {
    if (!state.dirty || !s.handheld) return true;
    std::string error;
    const std::vector<uint8_t> bytes = serializePdb(state.db);
    if (!writeWholeFileAtomically(s.handheld->databaseFile(state.db.name), bytes, error)) {
        setProblem(s, error);
        return false;
    }
    state.storedSize = bytes.size();
    state.dirty = false;
    return true;
}

// The maps are cleared whatever each flush returned; a failed flush leaves its message in
// lastProblem. Only files with a non-negative descriptor are closed.
void closeEverything(Session &s) {
    for (auto &[name, state] : s.databases) flushDatabase(s, *state);
    s.databases.clear();
    s.dbHandles.clear();
    for (auto &[ref, file] : s.files)
        if (file.fd >= 0) ::close(file.fd);
    s.files.clear();
}

// The environment is tried at most once per session, even when the variable is unset or the open
// fails, because environmentTried is set before trying. Call counts restart on a successful
// connection.
Handheld *connected(Session &s) {
    if (!s.handheld && !s.environmentTried) {
        s.environmentTried = true;
        if (const char *name = std::getenv("PAPYRINE_HANDHELD"); name && *name) {
            std::string error;
            if (auto h = Handheld::open(name, error)) {
                s.handheld = std::move(h);
                s.callCounts.clear();
                loadDeviceFaults(s);
                reloadCards(s);
            } else {
                setProblem(s, error);
            }
        }
    }
    // Points into the optional, so it stays valid only until the handheld is reset or replaced.
    return s.handheld ? &*s.handheld : nullptr;
}

}  // namespace detail

using namespace detail;

// Everything is closed before the old handheld is dropped because flushing needs that handheld's
// databaseFile path. Setting environmentTried stops connected() from later replacing the choice
// with the environment's handheld. When the open fails the function returns false with no handheld
// selected.
bool selectHandheld(const std::string &name, std::string &error) {
    Session &s = session();
    Lock lock(s.mutex);
    closeEverything(s);
    s.handheld.reset();
    s.environmentTried = true;
    auto h = Handheld::open(name, error);
    if (!h) return false;
    s.handheld = std::move(h);
    s.callCounts.clear();
    loadDeviceFaults(s);
    reloadCards(s);
    return true;
}

// loadDeviceFaults with no handheld only removes the device faults. environmentTried is left as it
// was, so if it was never tried the next connected() may still open the environment's handheld.
void deselectHandheld() {
    Session &s = session();
    Lock lock(s.mutex);
    closeEverything(s);
    s.handheld.reset();
    s.cards.clear();
    loadDeviceFaults(s);
}

std::optional<std::string> currentHandheldName() {
    Session &s = session();
    Lock lock(s.mutex);
    // May trigger the lazy connection from the environment.
    if (Handheld *h = connected(s)) return h->name();
    return std::nullopt;
}

std::string lastProblem() {
    Session &s = session();
    Lock lock(s.mutex);
    return s.lastProblem;
}

// ---- Faults -----------------------------------------------------------------

const std::vector<std::string> &faultOperations() {
    // The operation names a rule may use; parseFaultRule matches them case-insensitively and
    // stores the spelling from this list.
    static const std::vector<std::string> names = {
        "sync.registerConduit", "sync.unregisterConduit", "sync.openDatabase", "sync.createDatabase",
        "sync.closeDatabase", "sync.deleteDatabase", "sync.findDatabase", "sync.readOpenDatabaseInfo",
        "sync.getRecordCount", "sync.readRecordByIndex", "sync.readRecordById", "sync.writeRecord",
        "sync.removeAllRecords", "sync.readAppInfoBlock", "sync.writeAppInfoBlock", "sync.readSortInfoBlock",
        "sync.writeSortInfoBlock", "sync.readSingleCardInfo", "sync.yieldCycles", "sync.addLogLine",
        "vfs.volumeEnumerate", "vfs.volumeInfo", "vfs.volumeGetLabel", "vfs.volumeSetLabel", "vfs.volumeSize",
        "vfs.fileOpen", "vfs.fileCreate", "vfs.fileClose", "vfs.fileRead", "vfs.fileWrite", "vfs.fileSeek",
        "vfs.fileTell", "vfs.fileSize", "vfs.fileDelete", "vfs.fileRename", "vfs.fileSetAttributes",
        "vfs.fileGetAttributes", "vfs.dirCreate",
        "log.addEntry",
        "um.getUserId", "um.getUserName", "um.getIdFromName", "um.getRootDirectory", "um.getUserDirectory",
        "um.addUser", "um.deleteUser", "um.renameUser", "um.getPermanentAction", "um.setPermanentAction",
        "um.deletePermanentAction", "um.getTemporaryAction", "um.setTemporaryAction", "um.removeTemporaryAction",
        "um.slotCount", "um.slotInfo", "um.slotDisplayName",
        "install.queueFile",
        "cm.install", "cm.setLibrary", "cm.setDirectory", "cm.setTitle", "cm.remove",
        "launcher.createManager", "launcher.find", "launcher.createEntry", "launcher.save", "launcher.remove",
    };
    return names;
}

// Splits on spaces only, so a tab stays inside a word; "sync.writeRecord -5 once 3" gives four
// words.
std::optional<FaultRule> parseFaultRule(const std::string &text, std::string &error) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    if (words.size() < 2 || words.size() > 4) {
        error = "a fault is \"operation error [once|from] [N]\": \"" + text + "\"";
        return std::nullopt;
    }
    FaultRule rule;
    const auto &ops = faultOperations();
    const auto op = std::find_if(ops.begin(), ops.end(), [&](const std::string &o) { return iequals(o, words[0]); });
    if (op == ops.end()) {
        error = "unknown operation \"" + words[0] + "\"";
        return std::nullopt;
    }
    rule.operation = *op;
    const auto code = parseInteger(words[1]);
    // Zero is refused because checkFault's 0 means no fault; the value must also fit in int32_t.
    if (!code || *code == 0 || *code < INT32_MIN || *code > INT32_MAX) {
        error = "\"" + words[1] + "\" is not a non-zero error code";
        return std::nullopt;
    }
    rule.error = int32_t(*code);
    // Missing mode or call number leaves FaultRule's own defaults in place.
    if (words.size() >= 3) {
        if (iequals(words[2], "once")) rule.mode = FaultMode::Once;
        else if (iequals(words[2], "from")) rule.mode = FaultMode::From;
        else {
            error = "\"" + words[2] + "\" is neither once nor from";
            return std::nullopt;
        }
    }
    if (words.size() == 4) {
        const auto n = parseInteger(words[3]);
        // A call number from 1 to 0xFFFFFFFF.
        if (!n || *n < 1 || *n > 0xFFFFFFFFLL) {
            error = "\"" + words[3] + "\" is not a call number (1 or more)";
            return std::nullopt;
        }
        rule.nthCall = uint32_t(*n);
    }
    return rule;
}

// Always writes all four words, so the text parses back to the same rule.
std::string faultRuleText(const FaultRule &rule) {
    return rule.operation + " " + std::to_string(rule.error) + (rule.mode == FaultMode::Once ? " once " : " from ") +
           std::to_string(rule.nthCall);
}

// An in-process fault (empty deviceKey); resetting the operation's count makes nthCall count from
// the next call, so "once 2" fires on the second call after injection.
void injectFault(const FaultRule &rule) {
    Session &s = session();
    Lock lock(s.mutex);
    s.faults.push_back({rule, {}, false});
    s.callCounts.erase(rule.operation);
}

// Removes only in-process faults, device faults stay, but every call count restarts.
void clearFaults() {
    Session &s = session();
    Lock lock(s.mutex);
    s.faults.erase(std::remove_if(s.faults.begin(), s.faults.end(),
                                  [](const ActiveFault &f) { return f.deviceKey.empty(); }),
                   s.faults.end());
    s.callCounts.clear();
}

// Opens the handheld by name apart from the session and holds the store lock over the
// read-modify-write. The first free FaultN key is taken: with Fault1 and Fault3 present it writes
// Fault2. The session reads the file again only when a handheld is selected or connected.
bool addDeviceFault(const std::string &handheld, const FaultRule &rule, std::string &error) {
    auto h = Handheld::open(handheld, error);
    if (!h) return false;
    StoreLock lock(h->deviceFile());
    IniDocument doc;
    if (!loadIni(h->deviceFile(), doc, error, false)) return false;
    IniSection &faults = doc.sectionOrNew("Faults");
    int n = 1;
    while (faults.find("Fault" + std::to_string(n))) ++n;
    faults.set("Fault" + std::to_string(n), faultRuleText(rule));
    return saveIni(h->deviceFile(), doc, error);
}

bool clearDeviceFaults(const std::string &handheld, std::string &error) {
    auto h = Handheld::open(handheld, error);
    if (!h) return false;
    StoreLock lock(h->deviceFile());
    IniDocument doc;
    if (!loadIni(h->deviceFile(), doc, error, false)) return false;
    doc.removeSection("Faults");
    return saveIni(h->deviceFile(), doc, error);
}

// Returns every rule that parses; error then holds only the message for the last entry that did
// not, so a non-empty error can come with a non-empty list.
std::vector<FaultRule> deviceFaults(const std::string &handheld, std::string &error) {
    std::vector<FaultRule> rules;
    auto h = Handheld::open(handheld, error);
    if (!h) return rules;
    IniDocument doc;
    if (!loadIni(h->deviceFile(), doc, error, false)) return rules;
    if (const IniSection *faults = doc.section("Faults"))
        for (const auto &[key, value] : faults->entries) {
            std::string ruleError;
            if (auto rule = parseFaultRule(value, ruleError)) rules.push_back(*rule);
            else error = h->deviceFile().string() + ": " + key + ": " + ruleError;
        }
    return rules;
}

// Removes a spent Once rule's entry from the device file so a later reload does not bring it back;
// any failure here is ignored.
static void forgetDeviceFault(Session &s, const std::string &key) {
    if (!s.handheld) return;
    StoreLock lock(s.handheld->deviceFile());
    IniDocument doc;
    std::string error;
    if (!loadIni(s.handheld->deviceFile(), doc, error, false)) return;
    if (IniSection *faults = doc.section("Faults"); faults && faults->remove(key))
        saveIni(s.handheld->deviceFile(), doc, error);
}

// While suspended, checkFault returns 0 and counts nothing.
void suspendFaults(bool suspended) {
    Session &s = session();
    Lock lock(s.mutex);
    s.faultsSuspended = suspended;
}

// The outside view of a counted call on a selected handheld (see faults.h).
static void followCall(std::string_view operation, uint32_t call) {
    // One count over all operations, only of calls made while a handheld is selected; the kill and
    // hold variables compare against it, while the trace line prints the per-operation count.
    static uint64_t totalCalls = 0;
    ++totalCalls;
    if (const char *trace = std::getenv("PAPYRINE_CALL_TRACE"); trace && *trace) {
        if (FILE *f = std::fopen(trace, "a")) {
            std::fprintf(f, "%.*s %u\n", int(operation.size()), operation.data(), call);
            std::fclose(f);
        }
    }
    if (const char *killAt = std::getenv("PAPYRINE_KILL_AT_CALL"); killAt && *killAt) {
        // SIGKILL ends the process with no cleanup and no flush of dirty databases.
        if (std::strtoull(killAt, nullptr, 10) == totalCalls) ::kill(::getpid(), SIGKILL);
    }
    const char *holdAt = std::getenv("PAPYRINE_HOLD_AT_CALL");
    const char *holdUntil = std::getenv("PAPYRINE_HOLD_UNTIL");
    // Both variables must be set; it polls every 10 ms for the file named by PAPYRINE_HOLD_UNTIL,
    // an error from exists counting as absent. The session mutex stays held, so other threads
    // calling into the session wait too.
    if (holdAt && *holdAt && holdUntil && *holdUntil && std::strtoull(holdAt, nullptr, 10) == totalCalls) {
        // Bounded, so that a test that never lets go cannot hang its run.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code ec;
        while (!std::filesystem::exists(holdUntil, ec) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns the error code to inject for this call of the operation, or 0 for none.
int32_t checkFault(std::string_view operation) {
    Session &s = session();
    Lock lock(s.mutex);
    if (s.faultsSuspended) return 0;
    const bool selected = connected(s) != nullptr;
    auto it = s.callCounts.find(operation);
    // A count is created at 0 on an operation's first call, then incremented to 1.
    if (it == s.callCounts.end()) it = s.callCounts.emplace(std::string(operation), 0).first;
    const uint32_t call = ++it->second;
    // Calls before a handheld is selected are counted afresh after it.
    if (selected) followCall(operation, call);
    // The first unspent matching rule in vector order wins; later matches are not looked at.
    for (ActiveFault &f : s.faults) {
        if (f.spent || f.rule.operation != operation) continue;
        // With nthCall 3, Once fires only on call 3, while From fires on calls 3, 4, 5 and on.
        const bool fires = f.rule.mode == FaultMode::Once ? call == f.rule.nthCall : call >= f.rule.nthCall;
        if (!fires) continue;
        // From rules are never spent.
        if (f.rule.mode == FaultMode::Once) {
            f.spent = true;
            if (!f.deviceKey.empty()) forgetDeviceFault(s, f.deviceKey);
        }
        return f.rule.error;
    }
    return 0;
}

}  // namespace palm
