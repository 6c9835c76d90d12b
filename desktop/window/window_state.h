// The main window's stored state: placement, panel sizes and visibility,
// the RAM list's columns and sort, and the card panel's view, tab and sort,
// kept as values under the program's registry key in a sub-key named after
// the window. A state that is missing or damaged in any of the first values
// reads as none: the window starts in its design layout; a missing or
// damaged card panel value reads as its default.
#pragma once

#include <array>
#include <optional>
#include <string>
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
    int cardView = 3;          // "Cards"
    std::string cardTab;       // the selected tab's place: kind and identity
    int cardSortColumn = -1;
    int cardSortDirection = 2;
    std::vector<int> cardColumnWidths;
};

void saveWindowState(const WindowState &state);
std::optional<WindowState> loadWindowState();

}  // namespace desk
