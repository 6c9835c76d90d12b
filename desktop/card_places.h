// The slots and memory cards of a Palm user as places for files: which of
// them the card view shows (as tabs, location items and menu items), the
// texts and pictures the memory-cards panel gives them, and the changes the
// card manager makes to the cards table: a card's new name, marked so that
// the next HotSync writes it to the card, and a card forgotten together
// with every entry that lives on it.
#pragma once

#include "card_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

class TQVFileDatabase;

// Which entries of the card list get tabs; stored with the window state.
enum class CardView : int32_t { Auto = 0, SlotsAndCards = 1, Slots = 2, Cards = 3 };
constexpr CardView kDefaultCardView = CardView::Cards;
constexpr int32_t kCardViewCount = 4;
const char *cardViewName(CardView view);

struct ShownKinds {
    bool cards = false;
    bool slots = false;
};
// Auto shows the cards when there are any, else the slots (and both kinds
// when there is neither, so that the panel names both).
ShownKinds shownKinds(CardView view, const TQVCardList &list);

// The tabs and the details' location items: the shown cards in list order,
// then the shown slots.
std::vector<const TQVCard *> tabPlaces(CardView view, const TQVCardList &list);
// The add command's location menu: the shown entries in list order.
std::vector<const TQVCard *> menuPlaces(CardView view, const TQVCardList &list);
// Position of the first card present at the last HotSync; -1 when none.
int firstPresentCard(const std::vector<const TQVCard *> &places);

// Pictures of the places: a card seen at the last HotSync, a slot, the
// handheld itself, a card that was not found.
enum PlacePicture : int { kPictureCard = 0, kPictureSlot = 1, kPicturePalmDevice = 3, kPictureCardAbsent = 4 };
PlacePicture placePicture(const TQVCard &place);

struct CardPanelTexts {
    const char *title;
    const char *emptyText;
};
CardPanelTexts cardPanelTexts(ShownKinds shown);
constexpr char kNoCardTabsTitle[] = "No memory cards detected";
constexpr char kCardNotFoundHint[] = "The card was not found during last hotsync";

// A place as text ("1:{...}" for a slot, "2:{...}" for a card), for the
// window state to remember the selected tab by.
struct PlaceKey {
    uint32_t kind = 0;
    qv::Guid identity{};
};
std::string formatPlace(uint32_t kind, const qv::Guid &identity);
std::optional<PlaceKey> parsePlace(const std::string &text);

// A card name fits the cards table: 1 to 255 bytes.
bool validCardName(const std::string &name);
constexpr char kInvalidCardName[] = "Invalid card name.";
constexpr char kCannotDeleteCardEntries[] = "Cannot delete record for selected card";

// The card at the index (a memory card of the list) takes the name, marked
// as changed on the desktop, and the table is saved. Empty on success, else
// the message; on every failure the list holds what the table holds.
std::string renameCard(TQVCardList &cards, size_t index, const std::string &name);
// Deletes the entries that live on the card at the index from every
// database, then the card from the list, and saves the table. Empty on
// success, else the message ("Cannot delete record for selected card" when
// an entry could not be deleted: the card stays).
std::string forgetCard(TQVFileDatabase &files, TQVCardList &cards, size_t index);

}  // namespace desktop
