/*
 * Builds and reads the copy-data block that carries file paths to a running window, and decides
 * which paths may travel in it. It also runs the second start's side: it splits the arguments into
 * sent and refused, waits for the window, restores it, then sends either the install-demo message
 * or the encoded block. handOverMessage turns the resulting HandOverResult into text for the user,
 * using printableName to escape what cannot be shown.
 */
#include "hand_over.h"

#include "window_endpoint.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace desk {

using namespace qv::protocol;

namespace {

// Each send waits up to 30 seconds on its own.
constexpr int kSendTimeoutMs = 30000;

// The length of the UTF-8 character at text[i]; 0 when the bytes there are
// none.
size_t utf8CharacterLength(std::string_view text, size_t i) {
    // Lead bytes 0xC2–0xDF start two-byte characters, 0xE0–0xEF three-byte ones and 0xF0–0xF4
    // four-byte ones. Other bytes of 0x80 and above give 0, and ASCII gives length 1.
    const auto c = uint8_t(text[i]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else if (c >= 0x80) return 0;
    // This needs extra bytes after i. For "\xC3" alone, size 1 minus i 0 is 1, extra is 1, and the
    // answer is 0.
    if (extra >= text.size() - i) return 0;
    for (size_t k = 1; k <= extra; ++k)
        if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return 0;
    return extra + 1;
}

bool validUtf8(std::string_view text) {
    for (size_t i = 0, length; i < text.size(); i += length)
        if ((length = utf8CharacterLength(text, i)) == 0) return false;
    return true;
}

}  // namespace

bool travelsInHandOver(std::string_view path) {
    // The explicit length 3 puts the NUL into the set; without it the literal would end at the
    // NUL.
    return path.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos && validUtf8(path);
}

std::string encodeHandOver(const std::vector<std::string> &paths) {
    std::string block(kHandOverMarker.begin(), kHandOverMarker.end());
    for (const std::string &p : paths) block += p + "\r\n";
    // decodeHandOver refuses a block without this final NUL.
    block += '\0';
    return block;
}

std::optional<std::vector<std::string>> decodeHandOver(std::string_view block) {
    // The block needs at least the marker plus the NUL.
    if (block.size() < kHandOverMarker.size() + 1) return std::nullopt;
    for (size_t i = 0; i < kHandOverMarker.size(); ++i)
        if (uint8_t(block[i]) != kHandOverMarker[i]) return std::nullopt;
    if (block.back() != '\0') return std::nullopt;
    const std::string_view text = block.substr(kHandOverMarker.size(), block.size() - kHandOverMarker.size() - 1);
    if (text.find('\0') != std::string_view::npos || !validUtf8(text)) return std::nullopt;
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lines split on LF with a trailing CR dropped, so "a\r\nb\r\n" gives "a" and "b", and a
        // bare LF also separates.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) paths.emplace_back(line);
        start = end + 1;
    }
    return paths;
}

std::optional<std::string> takeUserArgument(std::vector<std::string> &args) {
    if (args.empty() || args.front() != kUserArgument) return std::nullopt;
    // A lone "/u" with no name empties the arguments, so it is never taken for a file.
    if (args.size() == 1) {
        args.clear();
        return std::nullopt;
    }
    std::string name = args[1];
    args.erase(args.begin(), args.begin() + 2);
    return name;
}

std::vector<std::string> absoluteArguments(const std::vector<std::string> &args) {
    // "/I" is kept only when it stands alone. Among other arguments it is made absolute like a
    // file.
    if (args.size() == 1 && args.front() == kInstallDemoArgument) return args;
    std::vector<std::string> paths;
    for (const std::string &a : args) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(a, ec);
        // When the path cannot be made absolute, the argument is kept as given.
        paths.push_back(ec ? a : absolute.lexically_normal().string());
    }
    return paths;
}

std::string printableName(std::string_view name) {
    std::string shown;
    for (size_t i = 0; i < name.size();) {
        const auto c = uint8_t(name[i]);
        const size_t length = utf8CharacterLength(name, i);
        // A whole UTF-8 character is copied unless its lead byte is a control byte. Otherwise one
        // byte is escaped, so "a\tb" shows as "a\x09b".
        if (length > 0 && c >= 0x20 && c != 0x7F) {
            shown.append(name.substr(i, length));
            i += length;
            continue;
        }
        char escape[8];
        if (c == '\n') std::snprintf(escape, sizeof escape, "\\n");
        else if (c == '\r') std::snprintf(escape, sizeof escape, "\\r");
        else std::snprintf(escape, sizeof escape, "\\x%02X", c);
        shown += escape;
        ++i;
    }
    return shown;
}

HandOverResult handOverToRunningInstance(const std::vector<std::string> &args, int waitMs) {
    HandOverResult result;
    const bool installDemo = args.size() == 1 && args.front() == kInstallDemoArgument;
    // A lone "/I" is always sent. Any other argument goes to sent or refused by travelsInHandOver.
    for (const std::string &a : args) (installDemo || travelsInHandOver(a) ? result.sent : result.refused).push_back(a);
    // Nothing to hand over but names that cannot travel: the window is left alone.
    if (result.sent.empty() && !result.refused.empty()) {
        result.status = 1;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The first start owns the mutex before its window exists: give it time.
    while (!platform::findWindow(kDesktopWindowClass)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.failure = "no Tarvoc Papyrine window answered";
            // Reaching this point with sent empty means there were no arguments at all, so status
            // 0. A lone "/I" counts as sent and gives 1.
            result.status = result.sent.empty() ? 0 : 1;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The answer to the restore is not checked, and the restore is sent even when nothing follows.
    platform::sendMessage(kDesktopWindowClass, kRestoreMessage, 0, 0, kSendTimeoutMs);
    if (installDemo) {
        if (!platform::sendMessage(kDesktopWindowClass, kInstallDemoFilesMessage, 0, 0, kSendTimeoutMs)) {
            result.failure = "the running Tarvoc Papyrine did not answer";
            result.status = 1;
        }
        return result;
    }
    if (result.sent.empty()) return result;
    // Only the sent paths travel. If they are taken, status stays 0 even when some names were
    // refused, and handOverMessage still lists those names.
    if (!platform::sendCopyData(kDesktopWindowClass, 0, encodeHandOver(result.sent), kSendTimeoutMs)) {
        result.failure = "the running Tarvoc Papyrine did not take the files";
        result.status = 1;
    }
    return result;
}

std::string handOverMessage(const HandOverResult &result) {
    std::string text;
    // Lists unsent paths only when there were some to send. The refused names follow after a blank
    // line.
    if (!result.failure.empty() && !result.sent.empty()) {
        text = result.failure + ". These files were not handed over:";
        for (const std::string &path : result.sent) text += "\n" + printableName(path);
    }
    if (!result.refused.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "These names cannot be handed to the running Tarvoc Papyrine (only names without line breaks, in "
                "UTF-8):";
        for (const std::string &name : result.refused) text += "\n" + printableName(name);
    }
    return text;
}

}  // namespace desk
