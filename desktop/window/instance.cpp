#include "instance.h"

#include "window_endpoint.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace desk {

namespace {

constexpr int kSendTimeoutMs = 30000;

bool validUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = uint8_t(text[i]);
        size_t extra = 0;
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if ((c & 0xF0) == 0xE0) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else if (c >= 0x80) return false;
        if (i + extra >= text.size() && extra > 0) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool travelsInHandOver(std::string_view path) {
    return path.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos && validUtf8(path);
}

std::string encodeHandOver(const std::vector<std::string> &paths) {
    std::string block(kHandOverMarker.begin(), kHandOverMarker.end());
    for (const std::string &p : paths) block += p + "\r\n";
    block += '\0';
    return block;
}

std::optional<std::vector<std::string>> decodeHandOver(std::string_view block) {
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
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) paths.emplace_back(line);
        start = end + 1;
    }
    return paths;
}

std::optional<std::string> takeUserArgument(std::vector<std::string> &args) {
    if (args.empty() || args.front() != kUserArgument) return std::nullopt;
    if (args.size() == 1) {
        args.clear();
        return std::nullopt;
    }
    std::string name = args[1];
    args.erase(args.begin(), args.begin() + 2);
    return name;
}

std::vector<std::string> absoluteArguments(const std::vector<std::string> &args) {
    if (args.size() == 1 && args.front() == kInstallDemoArgument) return args;
    std::vector<std::string> paths;
    for (const std::string &a : args) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(a, ec);
        paths.push_back(ec ? a : absolute.lexically_normal().string());
    }
    return paths;
}

int handOverToRunningInstance(const std::vector<std::string> &args, int waitMs, std::string &error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // The first start owns the mutex before its window exists: give it time.
    while (!platform::findWindow(kMainWindowClass)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "no Tarvoc Papyrine window answered";
            return args.empty() ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::sendMessage(kMainWindowClass, kRestoreMessage, 0, 0, kSendTimeoutMs);
    if (args.size() == 1 && args.front() == kInstallDemoArgument) {
        if (!platform::sendMessage(kMainWindowClass, kInstallDemoFilesMessage, 0, 0, kSendTimeoutMs)) {
            error = "the running Tarvoc Papyrine did not answer";
            return 1;
        }
        return 0;
    }
    if (args.empty()) return 0;
    const auto answer = platform::sendCopyData(kMainWindowClass, 0, encodeHandOver(args), kSendTimeoutMs);
    if (!answer) {
        error = "the running Tarvoc Papyrine did not take the files";
        return 1;
    }
    return 0;
}

}  // namespace desk
