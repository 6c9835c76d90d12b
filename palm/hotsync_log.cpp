/*
 * Writes and reads the per-user HotSync log and relays conduit progress. addEntry picks the file
 * through currentLogFile, which follows the selected handheld's user to that user's folder. It
 * then formats one tab-separated line, with continuation lines for multi-line text, and appends it
 * under a StoreLock. readLog undoes that format, and progress reports go to one process-wide
 * listener that setProgressListener replaces.
 */
#include "hotsync_log.h"

#include "connection.h"
#include "faults.h"
#include "handheld.h"
#include "home.h"
#include "ini_store.h"
#include "user_manager.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace palm::hslog {

namespace fs = std::filesystem;

fs::path logFileOfFolder(const fs::path &userFolder) { return userFolder / "HotSync.log"; }

fs::path currentLogFile() {
    // Any failure on the way falls through to the HotSync root's own log: no handheld selected,
    // one that cannot be opened, no user name, or an id or folder lookup that fails.
    if (auto name = currentHandheldName()) {
        std::string error;
        if (auto h = Handheld::open(*name, error); h && !h->userName().empty()) {
            uint32_t id = 0;
            fs::path folder;
            if (users::idFromName(h->userName(), id) == 0 && users::userFolder(id, folder) == 0)
                return logFileOfFolder(folder);
        }
    }
    return logFileOfFolder(platform::hotSyncRoot());
}

int32_t addEntry(const std::string &text, int32_t activity, int32_t) {
    if (int32_t f = checkFault("log.addEntry")) return f;
    const fs::path file = currentLogFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + "\t" + std::to_string(activity) + "\t";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Carriage returns are dropped and each line feed starts a tab-led continuation line, the
        // shape readLog folds back: "a\r\nb" is written as "a", a newline, a tab, then "b".
        if (c == '\r') continue;
        if (c == '\n') line += "\n\t";
        else line += c;
    }
    line += '\n';
    // The lock is taken before the file is opened, so that appends from several processes do not
    // interleave.
    StoreLock lock(file);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line;
    return out ? 0 : -1;
}

std::vector<Entry> readLog(const fs::path &file, uint64_t from) {
    std::vector<Entry> entries;
    std::ifstream in(file, std::ios::binary);
    if (!in) return entries;
    in.seekg(std::streamoff(from));
    std::string line;
    while (std::getline(in, line)) {
        // A tab-led line continues the previous entry, joined with a newline; one with no entry
        // before it is dropped.
        if (!line.empty() && line.front() == '\t') {
            if (!entries.empty()) entries.back().text += "\n" + line.substr(1);
            continue;
        }
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;   // not an entry line
        Entry e;
        e.time = line.substr(0, a);
        // An activity field that is not a number reads as 0.
        e.activity = int32_t(parseInteger(line.substr(a + 1, b - a - 1)).value_or(0));
        e.text = line.substr(b + 1);
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

ProgressListener &progressListener() {
    static ProgressListener listener;
    return listener;
}

}  // namespace

void setProgressListener(ProgressListener listener) { progressListener() = std::move(listener); }

void reportFileDone(const FileProgress &progress) {
    if (const ProgressListener &listener = progressListener()) listener(progress);
}

}  // namespace palm::hslog
