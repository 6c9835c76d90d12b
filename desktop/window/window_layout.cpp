/*
 * Computes panel sizes for the main window.
 */
#include "window_layout.h"

#include <algorithm>

namespace desk {

ColumnWidths columnWidths(int available, bool applicationsShown, int applicationsWidth, bool detailsShown,
                          int detailsWidth) {
    ColumnWidths w;
    w.applications = applicationsShown ? std::max(kSidePanelMinimum, applicationsWidth) : 0;
    w.details = detailsShown ? std::max(kSidePanelMinimum, detailsWidth) : 0;
    auto centre = [&] { return std::max(0, available - w.applications - w.details); };
    w.main = centre();
    // With available 500, widths 160 and 181: main is 159, Applications gives up 80 (clamped to
    // 120), main becomes 199, then details drops to 120, leaving main 260, which is accepted below
    // 320.
    if (w.main < kMainPanelMinimum && applicationsShown) {
        const int shortfall = kMainPanelMinimum - w.main;
        const int giveUp = detailsShown ? shortfall / 2 : shortfall;
        w.applications = std::max(kSidePanelMinimum, w.applications - giveUp);
        w.main = centre();
    }
    if (w.main < kMainPanelMinimum && detailsShown) {
        w.details = std::max(kSidePanelMinimum, w.details - (kMainPanelMinimum - w.main));
        w.main = centre();
    }
    return w;
}

int cardsPanelHeight(int available, bool shown, int wanted) {
    if (!shown) return 0;
    const int height = std::max(kCardsPanelMinimum, wanted);
    // With available 200 and wanted 150 the result is 80: keeping 120 for the RAM area wins over
    // the panel's 120 minimum.
    return std::max(0, std::min(height, available - kRamAreaMinimum));
}

}  // namespace desk
