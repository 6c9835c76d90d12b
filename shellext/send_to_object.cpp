// The extension's object: the selection, the menu item, the help text and
// the start of the desktop program.
#include "QVShell.h"
#include "export_guard.h"
#include "module_path.h"
#include "shell_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <spawn.h>
#include <string>
#include <vector>

// The environment handed on unchanged to the started program.
extern char **environ;

// The paths are filled by Initialize and used by InvokeCommand; the two texts come from
// shell_texts at creation.
struct QVShellObject {
    std::vector<std::string> paths;
    std::string menuText = shellext::kMenuText;
    std::string helpText = shellext::kHelpText;
};

namespace {

// Items from the position onward move up one slot by memmove, since source and target overlap. A
// position past the end appends, and a full menu is left unchanged and answers false.
bool insertItem(QVShellMenu &menu, uint32_t position, const QVShellMenuItem &item) {
    if (menu.count >= QVSHELL_MAX_MENU_ITEMS) return false;
    const uint32_t at = std::min(position, menu.count);
    std::memmove(&menu.items[at + 1], &menu.items[at], (menu.count - at) * sizeof(QVShellMenuItem));
    menu.items[at] = item;
    ++menu.count;
    return true;
}

QVShellMenuItem separator() {
    QVShellMenuItem item{};
    item.kind = QVSHELL_ITEM_SEPARATOR;
    return item;
}

// UTF-8 to UTF-16 units; the text is our own resource, so it is valid.
std::u16string utf16Of(const std::string &text) {
    // Decodes by the lead byte alone. "é" (C3 A9) gives (0x03 << 6) | 0x29 = 0xE9. A code point at
    // or above 0x10000 becomes a surrogate pair: U+1F600 gives D83D DE00.
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0) cp = c & 0x07, n = 4;
        else if (c >= 0xE0) cp = c & 0x0F, n = 3;
        else if (c >= 0xC0) cp = c & 0x1F, n = 2;
        // A sequence cut short at the end uses only the bytes present, and i still advances by n,
        // which ends the loop.
        for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

template <typename Unit>
void copyCut(const std::basic_string<Unit> &text, Unit *buffer, uint32_t size) {
    // size must be at least 1, and both callers check this. At most size - 1 units are copied,
    // then a zero: with size 10, the 29-character help text gives 9 characters.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), buffer);
    buffer[n] = Unit(0);
}

// Starts the program with the paths as its arguments, each one argument
// whatever it holds; no shell sees them.
int32_t startProgram(const std::string &program, const std::vector<std::string> &paths) {
    // The argv entries point into program and paths, which outlive the spawn call. The const_cast
    // only fits posix_spawn's parameter type.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &p : paths) argv.push_back(const_cast<char *>(p.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // With no file actions or attributes, the child inherits the open descriptors, and it is not
    // waited for. posix_spawn's error number goes into the low word; for example, ENOENT (2) gives
    // 0x80070002.
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    return error == 0 ? QVSHELL_S_OK : QVSHELL_FACILITY_SYSTEM | (error & 0xFFFF);
}

}  // namespace

// nothrow new, so a failed allocation answers NULL instead of throwing across the C interface.
QVShellObject *QVShell_Create() { return new (std::nothrow) QVShellObject; }

void QVShell_Release(QVShellObject *object) { delete object; }

int32_t QVShell_Initialize(QVShellObject *object, const char *const *paths, uint32_t count) {
    if (!object) return QVSHELL_E_INVALIDARG;
    // Only copying the paths can fail: for want of memory.
    return qv::guardExport<int32_t>(QVSHELL_E_OUTOFMEMORY, [&] {
        object->paths.clear();
        // A null list leaves the selection empty. Null entries within a list are skipped, so fewer
        // than count paths may be kept.
        if (!paths) return QVSHELL_S_OK;
        for (uint32_t i = 0; i < count; ++i)
            if (paths[i]) object->paths.emplace_back(paths[i]);
        return QVSHELL_S_OK;
    });
}

int32_t QVShell_QueryContextMenu(QVShellObject *object, QVShellMenu *menu, uint32_t position, uint32_t firstId,
                                 uint32_t lastId, uint32_t flags) {
    // A count above the array's size means a corrupt menu, so it is refused before any index is
    // used.
    if (!object || !menu || menu->count > QVSHELL_MAX_MENU_ITEMS) return QVSHELL_E_INVALIDARG;
    // Answering 0 adds nothing and uses no id.
    if ((flags & QVSHELL_CMF_DEFAULTONLY) || lastId < firstId) return 0;
    // Checked up front so that all three inserts fit, which lets their answers be ignored.
    if (menu->count + 3 > QVSHELL_MAX_MENU_ITEMS) return QVSHELL_E_OUTOFMEMORY;
    QVShellMenuItem item{};
    item.kind = QVSHELL_ITEM_COMMAND;
    item.commandId = firstId;
    // snprintf cuts the text to 63 bytes plus the terminator.
    std::snprintf(item.text, sizeof item.text, "%s", object->menuText.c_str());
    item.bitmap = shellext::kMenuBitmap;
    item.checkedBitmap = shellext::kMenuCheckedBitmap;
    // Clamping keeps the three items together when position is past the end.
    const uint32_t at = std::min(position, menu->count);
    insertItem(*menu, at, separator());
    insertItem(*menu, at + 1, item);
    insertItem(*menu, at + 2, separator());
    return 1;
}

int32_t QVShell_GetCommandString(QVShellObject *object, uint32_t command, uint32_t type, void *buffer,
                                 uint32_t size) {
    if (!object || command != 0) return QVSHELL_E_INVALIDARG;
    switch (type) {
    case QVSHELL_GCS_HELPTEXTA:
        if (!buffer || size == 0) return QVSHELL_E_INVALIDARG;
        copyCut(object->helpText, static_cast<char *>(buffer), size);
        return QVSHELL_S_OK;
    case QVSHELL_GCS_HELPTEXTW:
        if (!buffer || size == 0) return QVSHELL_E_INVALIDARG;
        // The UTF-16 conversion allocates, so this branch is guarded. Here size counts char16_t
        // units.
        return qv::guardExport<int32_t>(QVSHELL_E_OUTOFMEMORY, [&] {
            copyCut(utf16Of(object->helpText), static_cast<char16_t *>(buffer), size);
            return QVSHELL_S_OK;
        });
    // Validation succeeds without touching the buffer. Verb requests fall through to the default
    // case and are refused.
    case QVSHELL_GCS_VALIDATEA:
        return QVSHELL_S_OK;
    default:
        return QVSHELL_E_INVALIDARG;
    }
}

int32_t QVShell_InvokeCommand(QVShellObject *object, uint32_t command) {
    if (!object || command != 0) return QVSHELL_E_INVALIDARG;
    return qv::guardExport<int32_t>(QVSHELL_E_FAIL, [&] {
        // The program folder is looked up on each invoke, and a layout that cannot be found is a
        // plain failure.
        const std::string folder = shellext::programFolder();
        if (folder.empty()) return QVSHELL_E_FAIL;
        return startProgram(folder + shellext::kProgramFile, object->paths);
    });
}
