/*
 * Sends conduit messages both to the HotSync log and to the handheld's own log, splitting long
 * text into lines of at most kMaxLogLine bytes without breaking a UTF-8 sequence. logText counts
 * each message it writes, logNotice writes without counting, and logResource looks up a string
 * resource and then goes through logText. A module-wide pointer, set and restored by
 * CurrentLogScope, lets reportPairError reach the run's log without it being passed along.
 * errorLine builds an error record's main line by its kind, turning status codes into string
 * resources where one exists.
 */
#include "conduit_log.h"

#include "conduit_strings.h"
#include "hotsync_log.h"
#include "sync_manager.h"
#include "utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace conduit {

namespace {

// Only CurrentLogScope changes this; a nested scope puts the outer log back when it ends.
ConduitLog *g_currentLog = nullptr;

// A cut at `limit` bytes that does not split a UTF-8 sequence.
std::size_t cutPoint(std::string_view text, std::size_t limit) {
    const std::size_t cut = qv::utf8PrefixLength(text, limit);
    // When not even one whole sequence fits, utf8PrefixLength gives 0, and the cut falls back to
    // the byte limit so that the write loop still moves forward on non-empty text.
    return cut == 0 ? std::min(limit, text.size()) : cut;
}

void writeLine(int level, std::string_view line) {
    // Levels 2 and 3 go to the HotSync log as conduit messages and every other level as low-level
    // activity; the handheld log gets the line and then a separate newline.
    const int32_t activity = (level == 2 || level == 3) ? kActivityConduitMessage : kActivityLowLevel;
    const std::string text(line);
    palm::hslog::addEntry(text, activity, 0);
    palm::sync::addLogLine(text);
    palm::sync::addLogLine("\n");
}

std::string format(const char *pattern, int value) {
    char buffer[64];
    // snprintf cuts the result at 63 characters, which is room enough for the short fixed patterns
    // used in this file.
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string codeText(int32_t code) {
    // The range check keeps kStrStatusTextBase + code from wrapping; negative codes, and codes
    // with no resource, get the numeric "Error code" text instead.
    if (code >= 0 && uint32_t(code) <= UINT32_MAX - kStrStatusTextBase)
        if (const auto text = loadString(kStrStatusTextBase + uint32_t(code))) return std::string(*text);
    return format("Error code %d", code);
}

}  // namespace

// A line never holds more than 255 characters. A longer text (a file error
// with a long path) is written as several lines rather than cut, so that no
// part of a path is lost.
void ConduitLog::logText(int level, std::string_view text) const noexcept {
    // Only messages that pass the level filter are counted.
    if (level < minimumLevel_) return;
    ++messages_;
    write(level, text);
}

void ConduitLog::logNotice(int level, std::string_view text) const noexcept {
    // Notices pass the same level filter but are not counted, so they never mark a run as failed.
    if (level >= minimumLevel_) write(level, text);
}

void ConduitLog::write(int level, std::string_view text) const noexcept {
    try {
        // The do-while writes one empty line even for empty text. Example: 600 ASCII bytes become
        // lines of 255, 255 and 90 bytes.
        do {
            const std::size_t cut = cutPoint(text, kMaxLogLine);
            writeLine(level, text.substr(0, cut));
            text.remove_prefix(cut);
        } while (!text.empty());
    } catch (...) {
        // Logging never fails visibly.
    }
}

void ConduitLog::logResource(int level, uint32_t id) const noexcept {
    const auto text = loadString(id);
    logText(level, text ? *text : std::string_view(kUnknownResourceText));
}

void ConduitLog::logResource(int level, uint32_t id, std::string_view reason) const noexcept {
    logResource(level, id);
    if (!reason.empty()) logText(level, reason);
}

ConduitLog *currentLog() { return g_currentLog; }

CurrentLogScope::CurrentLogScope(ConduitLog &log) : previous_(g_currentLog) { g_currentLog = &log; }

CurrentLogScope::~CurrentLogScope() { g_currentLog = previous_; }

std::string errorLine(const QVDP_Error &error) {
    // strnlen bounds the text by its array, so a text without a terminator is not read past the
    // end of the array.
    std::string text(error.text, ::strnlen(error.text, sizeof error.text));
    switch (error.kind) {
    case QVDP_KIND_FILE:
        return format("File Error. WIN32 Error Code: %d", int(error.win32Error)) + "\r\nFile : " + text;
    case QVDP_KIND_SYSTEM:
        return format("WIN32 Error. WIN32 Error Code: %d", int(error.win32Error));
    case QVDP_KIND_SYNC:
        return "Sync Error: " + codeText(error.code) + format(", Sync Error Code : %d", error.syncError);
    case QVDP_KIND_CONVERSION:
        return "Conversion Error : " + text;
    default:
        // Kind 1, and any kind this conduit does not know, is told by its code.
        return "Conduit Error: " + codeText(error.code);
    }
}

void reportPairError(const QVDP_Error &error, const PairFiles &pair) noexcept {
    // Without a current log, as during a configuration call, nothing is written.
    const ConduitLog *log = currentLog();
    if (!log) return;
    try {
        log->logText(kConduitMessageLevel, errorLine(error));
        if (pair.palmFile) log->logText(kConduitMessageLevel, std::string("Palm File: ") + pair.palmFile);
        if (pair.pcFile) log->logText(kConduitMessageLevel, std::string("PC File: ") + pair.pcFile);
    } catch (...) {
    }
}

void writeRunEnd() noexcept {
    try {
        // Written straight to the HotSync log, so it skips ConduitLog's level filter and message
        // count.
        palm::hslog::addEntry(kRunEndText, kActivityRunEnd, 0);
    } catch (...) {
    }
}

}  // namespace conduit
