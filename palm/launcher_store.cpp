/*
 * Keeps launcher entries as "Entry <name>" sections of one store file under the HotSync root, and
 * starts their programs. Every call loads the file afresh. saveEntry and deleteEntry hold a
 * StoreLock across load and save. A missing store reads as empty, so createManager succeeds before
 * any entry exists. createEntry only fills an Entry in memory, and nothing reaches the file until
 * saveEntry. commandLine turns an entry's argument text into an argument vector with the user's
 * name put in, and startEntry spawns it.
 */
#include "launcher_store.h"

#include "faults.h"
#include "home.h"
#include "ini_store.h"

#include <spawn.h>

extern char **environ;

namespace palm::launcher {

namespace fs = std::filesystem;

namespace {

fs::path storeFile() { return platform::hotSyncRoot() / "launcher.ini"; }

std::string sectionOf(const std::string &name) { return "Entry " + name; }

Entry entryOf(const IniSection &s) {
    Entry e;
    // Skips the six characters of the "Entry " prefix that sectionOf adds.
    e.name = s.name.substr(6);
    auto get = [&](const char *key) { return s.find(key) ? *s.find(key) : std::string(); };
    // A missing or non-numeric Id reads as 0.
    e.id = uint32_t(parseInteger(get("Id")).value_or(0));
    e.program = get("Program");
    e.shortName = get("ShortName");
    e.longName = get("LongName");
    e.largeColorPicture = get("LargeColorPicture");
    e.largeGrayPicture = get("LargeGrayPicture");
    e.smallColorPicture = get("SmallColorPicture");
    e.smallGrayPicture = get("SmallGrayPicture");
    e.arguments = get("Arguments");
    return e;
}

bool load(IniDocument &doc) {
    std::string error;
    return loadIni(storeFile(), doc, error);
}

}  // namespace

int32_t createManager() {
    if (int32_t f = checkFault("launcher.createManager")) return f;
    IniDocument doc;
    return load(doc) ? kLauncherOk : kLauncherStoreFailed;
}

int32_t findEntry(const std::string &name, Entry &entry) {
    if (int32_t f = checkFault("launcher.find")) return f;
    IniDocument doc;
    if (!load(doc)) return kLauncherStoreFailed;
    const IniSection *s = doc.section(sectionOf(name));
    if (!s) return kLauncherNotFound;
    entry = entryOf(*s);
    return kLauncherOk;
}

int32_t createEntry(const std::string &name, uint32_t id, const std::string &program, Entry &entry) {
    if (int32_t f = checkFault("launcher.createEntry")) return f;
    if (name.empty() || !storableText(name) || !storableText(program)) return kLauncherBadArgument;
    entry = Entry();
    entry.name = name;
    entry.id = id;
    entry.program = program;
    entry.shortName = entry.longName = name;
    return kLauncherOk;
}

int32_t saveEntry(const Entry &e) {
    if (int32_t f = checkFault("launcher.save")) return f;
    // Every text is checked before the store is touched, since a control character such as a line
    // break would split the value across lines of the file.
    for (const std::string *text : {&e.name, &e.program, &e.shortName, &e.longName, &e.largeColorPicture,
                                    &e.largeGrayPicture, &e.smallColorPicture, &e.smallGrayPicture, &e.arguments})
        if (!storableText(*text)) return kLauncherBadArgument;
    if (e.name.empty()) return kLauncherBadArgument;
    StoreLock lock(storeFile());
    IniDocument doc;
    if (!load(doc)) return kLauncherStoreFailed;
    // Removing the old section first drops any keys the new entry no longer has; the rewritten
    // section is appended, so a saved entry moves to the end of the file.
    doc.removeSection(sectionOf(e.name));
    IniSection &s = doc.sectionOrNew(sectionOf(e.name));
    s.set("Id", std::to_string(e.id));
    s.set("Program", e.program);
    s.set("ShortName", e.shortName);
    s.set("LongName", e.longName);
    s.set("LargeColorPicture", e.largeColorPicture);
    s.set("LargeGrayPicture", e.largeGrayPicture);
    s.set("SmallColorPicture", e.smallColorPicture);
    s.set("SmallGrayPicture", e.smallGrayPicture);
    s.set("Arguments", e.arguments);
    std::string error;
    return saveIni(storeFile(), doc, error) ? kLauncherOk : kLauncherStoreFailed;
}

int32_t deleteEntry(const std::string &name) {
    if (int32_t f = checkFault("launcher.remove")) return f;
    StoreLock lock(storeFile());
    IniDocument doc;
    if (!load(doc)) return kLauncherStoreFailed;
    if (!doc.removeSection(sectionOf(name))) return kLauncherNotFound;
    std::string error;
    return saveIni(storeFile(), doc, error) ? kLauncherOk : kLauncherStoreFailed;
}

std::vector<Entry> listEntries() {
    std::vector<Entry> out;
    IniDocument doc;
    if (!load(doc)) return out;
    for (const IniSection &s : doc.sections())
        if (s.name.rfind("Entry ", 0) == 0) out.push_back(entryOf(s));
    return out;
}

namespace {

std::vector<std::string> splitCommandLine(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        // A double quote toggles quoting and is dropped but still marks a word, so a "b c" ""
        // splits into a, b c and an empty argument.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

void replaceAll(std::string &text, const std::string &what, const std::string &with) {
    // The search resumes after the inserted text, so text that was put in is never searched again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::vector<std::string> commandLine(const Entry &entry, const std::string &userName) {
    std::vector<std::string> line{entry.program};
    for (std::string marked : splitCommandLine(entry.arguments)) {
        // The user's name is put in last, so nothing in it is taken for a marker.
        replaceAll(marked, "%USERNAME%", std::string(1, '\0'));
        replaceAll(marked, "USERNAME%", std::string(1, '\0'));
        replaceAll(marked, std::string(1, '\0'), userName);
        line.push_back(marked);
    }
    return line;
}

int32_t startEntry(const Entry &entry, const std::string &userName, int &processId) {
    const std::vector<std::string> line = commandLine(entry, userName);
    std::vector<char *> argv;
    for (const std::string &word : line) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes the program path as given, with no PATH search, and the child inherits
    // this process's environment; argv points into line, which outlives the call.
    if (entry.program.empty() || posix_spawn(&pid, entry.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return kLauncherBadArgument;
    processId = int(pid);
    return kLauncherOk;
}

}  // namespace palm::launcher
