// The main window's stored state: placement, panel sizes and visibility, and
// the RAM list's columns and sort, kept as values under the program's
// registry key in a sub-key named after the window. A state that is missing
// or damaged in any value reads as none: the window starts in its design
// layout.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace desk {

struct WindowState {
    bool maximized = false;
    std::array<int, 4> geometry{};   // left, top, width, height
    int applicationsWidth = 0, detailsWidth = 0, cardsHeight = 0;
    bool applicationsVisible = true, detailsVisible = true, cardsVisible = true;
    int sortColumn = -1;
    int sortDirection = 2;
    std::vector<int> columnWidths;
};

void saveWindowState(const WindowState &state);
std::optional<WindowState> loadWindowState();

}  // namespace desk
