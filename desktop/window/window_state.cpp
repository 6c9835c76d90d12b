/*
 * Saves and restores the main window's layout as string values under one per-user registry key,
 * with numbers as decimal text and flags as TRUE or FALSE. Loading checks each number against a
 * range. The whole state is rejected when any core value is missing or invalid: the geometry, the
 * panels, or the RAM list's sort and columns. Card-view values that fail to load keep
 * WindowState's defaults.
 */
#include "window_state.h"

#include "desktop_data.h"
#include "desktop_protocol.h"
#include "registry.h"

#include <charconv>
#include <string>

namespace desk {

namespace {

using platform::Hive;
using platform::Registry;

// The key is the program key, then the window class, ending in a backslash.
std::string stateKey() { return std::string(desktop::kProgramKey) + "\\" + qv::protocol::kDesktopWindowClass + "\\"; }

void put(const char *name, const std::string &value) {
    Registry::writeString(Hive::CurrentUser, stateKey(), name, value);
}
void put(const char *name, int value) { put(name, std::to_string(value)); }
void put(const char *name, bool value) { put(name, std::string(value ? "TRUE" : "FALSE")); }

// The whole text must be a number within the range; "", " 12" and "12x" all give nullopt.
std::optional<int> integer(const std::string &text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int> getInt(const char *name, int low, int high) {
    const auto text = Registry::readString(Hive::CurrentUser, stateKey(), name);
    return text ? integer(*text, low, high) : std::nullopt;
}

std::optional<bool> getBool(const char *name) {
    const auto text = Registry::readString(Hive::CurrentUser, stateKey(), name);
    if (!text) return std::nullopt;
    // Only these exact upper-case spellings count; any other text is treated like a missing value.
    if (*text == "TRUE" || *text == "YES" || *text == "Y") return true;
    if (*text == "FALSE" || *text == "NO" || *text == "N") return false;
    return std::nullopt;
}

// The bound for every loaded number, each column width included.
constexpr int kLargest = 100000;

std::string widthsText(const std::vector<int> &widths) {
    std::string text;
    // Gives {100, 80, 0} as "100,80,0" and an empty list as "".
    for (int w : widths) text += (text.empty() ? "" : ",") + std::to_string(w);
    return text;
}

// Column widths separated by commas; nullopt when one is not a width.
std::optional<std::vector<int>> widthsOf(const std::string &text) {
    std::vector<int> widths;
    size_t start = 0;
    // Empty text gives no widths; "100," gives nullopt because the empty piece after the last
    // comma fails integer.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const auto w = integer(text.substr(start, end - start), 0, kLargest);
        if (!w) return std::nullopt;
        widths.push_back(*w);
        start = end + 1;
    }
    return widths;
}

}  // namespace

void saveWindowState(const WindowState &s) {
    // Only 2 marks the window maximized, both here and when loading, although 0 to 2 are accepted.
    put("State", s.maximized ? 2 : 0);
    put("Left", s.geometry[0]);
    put("Top", s.geometry[1]);
    put("Width", s.geometry[2]);
    put("Height", s.geometry[3]);
    put("PanelApplications.Width", s.applicationsWidth);
    put("PanelFileInfo.Width", s.detailsWidth);
    put("PanelMemoryCards.Height", s.cardsHeight);
    put("PanelApplications.Visible", s.applicationsVisible);
    put("PanelFileInfo.Visible", s.detailsVisible);
    put("PanelMemoryCards.Visible", s.cardsVisible);
    put("QVListViewPalmFiles.ColumnToSort", s.sortColumn);
    put("QVListViewPalmFiles.SortDirection", s.sortDirection);
    put("QVListViewPalmFiles.Columns", widthsText(s.columnWidths));
    put("ComboBoxCardView.ItemIndex", s.cardView);
    put("TabSetCards.Place", s.cardTab);
    put("QVListViewCardFiles.ColumnToSort", s.cardSortColumn);
    put("QVListViewCardFiles.SortDirection", s.cardSortDirection);
    put("QVListViewCardFiles.Columns", widthsText(s.cardColumnWidths));
}

std::optional<WindowState> loadWindowState() {
    WindowState s;
    const auto state = getInt("State", 0, 2);
    const auto left = getInt("Left", -kLargest, kLargest), top = getInt("Top", -kLargest, kLargest);
    const auto width = getInt("Width", 1, kLargest), height = getInt("Height", 1, kLargest);
    const auto apps = getInt("PanelApplications.Width", 0, kLargest);
    const auto details = getInt("PanelFileInfo.Width", 0, kLargest);
    const auto cards = getInt("PanelMemoryCards.Height", 0, kLargest);
    const auto appsShown = getBool("PanelApplications.Visible"), detailsShown = getBool("PanelFileInfo.Visible"),
               cardsShown = getBool("PanelMemoryCards.Visible");
    const auto sortColumn = getInt("QVListViewPalmFiles.ColumnToSort", -1, 6);
    const auto direction = getInt("QVListViewPalmFiles.SortDirection", 0, 2);
    const auto columns = Registry::readString(Hive::CurrentUser, stateKey(), "QVListViewPalmFiles.Columns");
    // Every core value is read first, and a single failure rejects the whole state.
    if (!state || !left || !top || !width || !height || !apps || !details || !cards || !appsShown ||
        !detailsShown || !cardsShown || !sortColumn || !direction || !columns)
        return std::nullopt;
    s.maximized = *state == 2;
    s.geometry = {*left, *top, *width, *height};
    s.applicationsWidth = *apps;
    s.detailsWidth = *details;
    s.cardsHeight = *cards;
    s.applicationsVisible = *appsShown;
    s.detailsVisible = *detailsShown;
    s.cardsVisible = *cardsShown;
    s.sortColumn = *sortColumn;
    s.sortDirection = *direction;
    const auto widths = widthsOf(*columns);
    // Malformed column widths also reject the whole state, even after the other fields are filled.
    if (!widths) return std::nullopt;
    s.columnWidths = *widths;
    s.cardView = getInt("ComboBoxCardView.ItemIndex", 0, 3).value_or(s.cardView);
    s.cardTab = Registry::readString(Hive::CurrentUser, stateKey(), "TabSetCards.Place").value_or("");
    const auto cardColumn = getInt("QVListViewCardFiles.ColumnToSort", -1, 6);
    const auto cardDirection = getInt("QVListViewCardFiles.SortDirection", 0, 2);
    const auto cardColumns = Registry::readString(Hive::CurrentUser, stateKey(), "QVListViewCardFiles.Columns");
    // The card widths are replaced only when they parse.
    if (const auto cardWidths = cardColumns ? widthsOf(*cardColumns) : std::nullopt) s.cardColumnWidths = *cardWidths;
    // The card sort column and direction are taken only together, so one without the other keeps
    // both defaults.
    if (cardColumn && cardDirection) {
        s.cardSortColumn = *cardColumn;
        s.cardSortDirection = *cardDirection;
    }
    return s;
}

}  // namespace desk
