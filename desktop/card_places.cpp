/*
 * Decides which entries of a TQVCardList a card view shows and in which order, and gives them
 * pictures and panel texts. It also turns a place into text and back, and applies renaming and
 * forgetting to the list. shownKinds is the one rule shared by the tab, menu and panel functions.
 * Rename and forget copy the list before changing it; when save fails, notSaved puts the copy back
 * so the list again matches the table.
 */
#include "card_places.h"

#include "file_database.h"
#include "guid.h"
#include "card_records.h"
#include "sync_records.h"

#include <algorithm>

namespace desktop {

namespace {

bool isCard(const TQVCard &c) { return c.kind == qv::kCardMemoryCard; }
bool isSlot(const TQVCard &c) { return c.kind == qv::kCardSlot; }

// The table could not take the change: the list goes back to what the table
// still holds.
std::string notSaved(TQVCardList &cards, TQVCardList before) {
    const std::string message = "The memory cards list cannot be saved to " + cards.tablePath() + ".";
    // Assigning the copy undoes the change in memory, including an erased card.
    cards = std::move(before);
    return message;
}

}  // namespace

const char *cardViewName(CardView view) {
    switch (view) {
    case CardView::Auto: return "Auto";
    case CardView::SlotsAndCards: return "Slots and Cards";
    case CardView::Slots: return "Slots";
    case CardView::Cards: return "Cards";
    }
    // Reached only for a value outside the four enumerators, for example a stored integer cast to
    // CardView.
    return "";
}

ShownKinds shownKinds(CardView view, const TQVCardList &list) {
    const auto &all = list.cards();
    const bool anyCard = std::any_of(all.begin(), all.end(), isCard);
    const bool anySlot = std::any_of(all.begin(), all.end(), isSlot);
    switch (view) {
    // With cards and slots this gives {true,false}, with only slots {false,true}, and with neither
    // {true,true}.
    case CardView::Auto: return {anyCard || !anySlot, !anyCard};
    case CardView::SlotsAndCards: return {true, true};
    case CardView::Slots: return {false, true};
    case CardView::Cards: return {true, false};
    }
    return {};
}

std::vector<const TQVCard *> tabPlaces(CardView view, const TQVCardList &list) {
    const ShownKinds shown = shownKinds(view, list);
    std::vector<const TQVCard *> places;
    // Cards are always placed before slots here, whatever the list order. A list built as slot S
    // then card C gives tabs C, S.
    if (shown.cards)
        for (const TQVCard &c : list.cards())
            if (isCard(c)) places.push_back(&c);
    if (shown.slots)
        for (const TQVCard &c : list.cards())
            if (isSlot(c)) places.push_back(&c);
    return places;
}

std::vector<const TQVCard *> menuPlaces(CardView view, const TQVCardList &list) {
    const ShownKinds shown = shownKinds(view, list);
    std::vector<const TQVCard *> places;
    // Keeps list order, so for a list from build the slots come before the cards.
    for (const TQVCard &c : list.cards())
        if ((isCard(c) && shown.cards) || (isSlot(c) && shown.slots)) places.push_back(&c);
    return places;
}

// The result indexes places, not the card list. A slot entry is never chosen.
int firstPresentCard(const std::vector<const TQVCard *> &places) {
    for (size_t i = 0; i < places.size(); ++i)
        if (isCard(*places[i]) && places[i]->present) return int(i);
    return -1;
}

PlacePicture placePicture(const TQVCard &place) {
    // Slots never get the absent picture; only cards depend on present.
    if (isSlot(place)) return kPictureSlot;
    return place.present ? kPictureCard : kPictureCardAbsent;
}

CardPanelTexts cardPanelTexts(ShownKinds shown) {
    if (shown.cards && shown.slots) return {"Memory Cards and Slots", "No memory cards or slots detected"};
    if (shown.slots) return {"Memory Slots", "No slots detected"};
    // Also used when neither kind is shown, such as for an out-of-range view.
    return {"Memory Cards", "No memory cards detected. Please synchronize."};
}

std::string formatPlace(uint32_t kind, const qv::Guid &identity) {
    return std::to_string(kind) + ":" + platform::formatGuid(identity);
}

std::optional<PlaceKey> parsePlace(const std::string &text) {
    // Accepts only a kind digit 1 or 2, then ':', then at least one character for parseGuid. "1:"
    // alone fails on length.
    if (text.size() < 3 || text[1] != ':' || (text[0] != '1' && text[0] != '2')) return std::nullopt;
    const auto identity = platform::parseGuid(std::string_view(text).substr(2));
    if (!identity) return std::nullopt;
    // Subtracting '0' turns the digit character into the kind number, so '2' gives 2.
    return PlaceKey{uint32_t(text[0] - '0'), *identity};
}

bool validCardName(const std::string &name) {
    // The name must be shorter than kCardNameWidth bytes and hold no embedded NUL, which would cut
    // it short.
    return !name.empty() && name.size() < qv::kCardNameWidth && name.find('\0') == std::string::npos;
}

std::string renameCard(TQVCardList &cards, size_t index, const std::string &name) {
    if (!validCardName(name)) return kInvalidCardName;
    // index counts over the whole list, slots included, so it must point at a memory card.
    if (index >= cards.cards().size() || !isCard(cards.cards()[index])) return kInvalidCardName;
    TQVCardList before = cards;
    TQVCard &card = cards.cards()[index];
    card.name = name;
    // The flag goes into the saved record, marking the name as changed on the desktop.
    card.nameChanged = 1;
    if (!cards.save()) return notSaved(cards, std::move(before));
    return {};
}

std::string forgetCard(TQVFileDatabase &files, TQVCardList &cards, size_t index) {
    // An out-of-range index or a slot returns empty text, just as success does.
    if (index >= cards.cards().size() || !isCard(cards.cards()[index])) return {};
    try {
        // Entries are deleted before the card leaves the list. A DatabaseError returns its message
        // and leaves the list and the table unchanged.
        files.deleteCardEntries(cards.cards()[index].identity);
    } catch (const DatabaseError &e) {
        return e.what();
    }
    // The copy is taken after the entries are deleted, so a failed save puts the card back but not
    // its entries.
    TQVCardList before = cards;
    cards.cards().erase(cards.cards().begin() + std::ptrdiff_t(index));
    if (!cards.save()) return notSaved(cards, std::move(before));
    return {};
}

}  // namespace desktop
