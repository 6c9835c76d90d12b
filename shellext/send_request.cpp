/*
 * Turns SendToPapyrine's arguments into absolute paths, drives the extension library with them and
 * words the failures. prepareArguments splits the arguments into usable paths and refused ones.
 * sendThroughExtension loads the library by path, binds five entry points and calls create,
 * initialize, query, invoke and release in that order. errorMessage joins a failure with the
 * refused names; an empty string means there is nothing to report.
 */
#include "send_request.h"

#include "QVShell.h"
#include "dynamic_library.h"
#include "hand_over.h"
#include "shell_texts.h"

#include <cstring>
#include <strings.h>
#include <filesystem>
#include <optional>

namespace shellext {

namespace fs = std::filesystem;

namespace {

bool hasScheme(const std::string &text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || (i > 0 && (c == '+' || c == '-' || c == '.'))))
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0]));
}

// Answers -1 for a non-hex character, which makes the decoder copy the % literally.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file:// URI on this machine; nullopt for any other URI.
std::optional<std::string> pathOfUri(const std::string &uri) {
    constexpr std::string_view kFileScheme = "file://";
    if (uri.size() < kFileScheme.size() || strncasecmp(uri.c_str(), "file://", kFileScheme.size()) != 0)
        return std::nullopt;
    const std::string rest = uri.substr(kFileScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return std::nullopt;
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
        // The bound i + 2 < size keeps both hex digits inside the text. "/a%41" decodes to /aA,
        // while a trailing "%4" or a "%zz" is copied as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path += char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // Only a raw ? or # refuses the URI; an encoded %3F decodes to a ? that stays in the
            // path.
            return std::nullopt;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace

SendRequest prepareArguments(const std::vector<std::string> &arguments, const std::string &currentFolder) {
    SendRequest request;
    for (const std::string &argument : arguments) {
        // An argument without a scheme is taken as a path as it stands; with a scheme, only a
        // local file URI yields a path.
        std::optional<std::string> path = argument;
        if (hasScheme(argument)) path = pathOfUri(argument);
        // Refused entries keep the argument as given rather than the decoded path, and an empty
        // path is refused too.
        if (!path || path->empty() || !desk::travelsInHandOver(*path)) {
            request.refused.push_back(argument);
            continue;
        }
        // Relative names are joined to the current folder before normalising. With currentFolder
        // /home/u, ../x/./y gives /home/x/y.
        fs::path absolute = fs::path(*path).is_absolute() ? fs::path(*path) : fs::path(currentFolder) / *path;
        std::string normal = absolute.lexically_normal().string();
        // lexically_normal keeps a folder's trailing slash (/tmp/d/ stays /tmp/d/), so it is
        // dropped here, except for the root "/".
        if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        request.paths.push_back(normal);
    }
    return request;
}

std::string sendThroughExtension(const std::string &library, const std::vector<std::string> &paths) {
    platform::DynamicLibrary module;
    std::string error;
    if (!module.load(library, error)) return "The send-to extension cannot be loaded: " + error;
    decltype(&QVShell_Create) create = nullptr;
    decltype(&QVShell_Release) release = nullptr;
    decltype(&QVShell_Initialize) initialize = nullptr;
    decltype(&QVShell_QueryContextMenu) query = nullptr;
    decltype(&QVShell_InvokeCommand) invoke = nullptr;
    // All five entry points must bind before any is called; a library missing one is reported as
    // incomplete.
    if (!module.bind(create, "QVShell_Create") || !module.bind(release, "QVShell_Release") ||
        !module.bind(initialize, "QVShell_Initialize") || !module.bind(query, "QVShell_QueryContextMenu") ||
        !module.bind(invoke, "QVShell_InvokeCommand"))
        return "The send-to extension " + library + " is incomplete.";
    QVShellObject *object = create();
    if (!object) return "The send-to extension cannot be used: out of memory.";
    std::vector<const char *> list;
    for (const std::string &p : paths) list.push_back(p.c_str());
    std::string failure;
    QVShellMenu menu{};
    constexpr uint32_t kFirstId = 1;
    // The query must answer 1, the one id it used, since firstId equals lastId. invoke is reached
    // only after both calls succeed, and always with offset 0.
    if (initialize(object, list.data(), uint32_t(list.size())) != QVSHELL_S_OK ||
        query(object, &menu, 0, kFirstId, kFirstId, 0) != 1) {
        failure = "The send-to extension refused the selection.";
    } else if (const int32_t answer = invoke(object, 0); answer != QVSHELL_S_OK) {
        // A start failure carries 0x8007 in the high word and errno in the low word, so strerror
        // words it; for example, 0x80070002 reads "No such file or directory". Any other answer is
        // printed as a signed number.
        const bool system = (answer & 0xFFFF0000) == uint32_t(QVSHELL_FACILITY_SYSTEM);
        failure = std::string("Tarvoc Papyrine could not be started: ") +
                  (system ? std::strerror(answer & 0xFFFF) : "error " + std::to_string(answer)) + ".";
    }
    // Release runs on every path once the object exists, including refusal and a failed start.
    release(object);
    return failure;
}

// Either part may be empty, and a blank line separates the two when both are present.
std::string errorMessage(const std::string &failure, const std::vector<std::string> &refused) {
    std::string text = failure;
    if (!refused.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "These cannot be sent to Tarvoc Papyrine (only files on this computer, with names without line "
                "breaks, in UTF-8):";
        for (const std::string &r : refused) text += "\n" + desk::printableName(r);
    }
    return text;
}

}  // namespace shellext
