/*
 * Locates this library by the address of a function defined in it. From there it derives the
 * install layout, the program folder and the icon path, falling back to the theme name when no
 * icon is installed.
 */
#include "module_path.h"

#include "install_layout.h"
#include "module_file.h"
#include "shell_texts.h"

namespace shellext {

namespace {
void anchor() {}
}  // namespace

std::string modulePath() { return platform::moduleFileOf(reinterpret_cast<const void *>(&anchor)); }

std::string programFolder() { return platform::libraryLayout(reinterpret_cast<const void *>(&anchor)).programs; }

std::string programIcon() {
    const std::string installed =
        platform::installedIcon(platform::libraryLayout(reinterpret_cast<const void *>(&anchor)), kProgramIconName);
    return installed.empty() ? std::string(kProgramIconName) : installed;
}

}  // namespace shellext
