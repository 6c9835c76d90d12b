// The size rules of the main window's regions, as pure functions: the side
// panels give way to the main panel down to their minimum, and the memory
// cards panel never leaves the RAM list less than its minimum.
#pragma once

namespace desk {

constexpr int kDesignWidth = 927;
constexpr int kDesignHeight = 713;
constexpr int kMinimumWidth = 680;
constexpr int kMinimumHeight = 480;
constexpr int kSidePanelMinimum = 120;
constexpr int kMainPanelMinimum = 320;
constexpr int kCardsPanelMinimum = 120;
constexpr int kRamAreaMinimum = 120;
constexpr int kApplicationsDefaultWidth = 160;
constexpr int kDetailsDefaultWidth = 181;

struct ColumnWidths {
    int applications = 0;   // 0 when hidden
    int main = 0;
    int details = 0;        // 0 when hidden
};

// Splits the width left for the three columns (splitters already taken
// off): a shown side panel is at least 120 wide; when the main panel would
// be narrower than 320, the Applications panel gives up the shortfall (half
// of it when the details panel is shown), then the details panel the rest.
ColumnWidths columnWidths(int available, bool applicationsShown, int applicationsWidth, bool detailsShown,
                          int detailsWidth);

// The height of the memory cards panel in the main panel's height left
// below its title: at least 120 when shown, but leaving the RAM area 120.
int cardsPanelHeight(int available, bool shown, int wanted);

}  // namespace desk
