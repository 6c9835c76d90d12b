/*
 * Builds the list of places for one Palm user and writes its memory cards back to the cards table
 * file. The user's slots come first, then one entry per memory-card record of the table, in file
 * order. The internal-memory record is not listed; it only fills the handheld memory figures.
 * tableRead_ is set only when the reading loop ends at a failed read, and save writes the
 * memory-card entries alone, so the slots are taken again from the user manager on each build.
 */
#include "card_list.h"

#include "card_records.h"
#include "temp_files.h"
#include "palm_users.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace desktop {

namespace {

// A cards table holds one record per card ever seen; anything far beyond
// that is not a cards table.
constexpr std::uintmax_t kMaxTableSize = 1u << 24;

}  // namespace

TQVCardList TQVCardList::build(const TQVUserManager &users, uint32_t userId, const std::string &tablePath) {
    TQVCardList list;
    list.tablePath_ = tablePath;
    // Slot entries keep the order users.slots returns and carry only kind, identity and name.
    for (const PalmSlot &slot : users.slots(userId)) {
        TQVCard card;
        card.kind = qv::kCardSlot;
        card.identity = qv::slotLocationId(slot.position);
        card.name = slot.displayName;
        list.cards_.push_back(std::move(card));
    }
    // Only a file that reads to its end counts as read: anything less would
    // make the entries of every card look stray.
    std::error_code ec;
    // A missing path or a path that is not a regular file returns the slot-only list without
    // touching tableRead_.
    if (!std::filesystem::is_regular_file(tablePath, ec)) return list;
    std::ifstream in(tablePath, std::ios::binary);
    if (!in) return list;
    std::vector<uint8_t> record(qv::kCardsTableRecordSize);
    // The offset cap stops reading after kMaxTableSize bytes (16,777,216). A longer file ends the
    // loop without setting tableRead_.
    for (std::uintmax_t offset = 0; offset < kMaxTableSize; offset += record.size()) {
        // A short read sets eof and fail but not bad, so a clean end counts as read. For a file of
        // two and a half records, two are decoded, the third read fails and tableRead_ becomes
        // true.
        if (!in.read(reinterpret_cast<char *>(record.data()), std::streamsize(record.size()))) {
            list.tableRead_ = !in.bad();
            break;
        }
        const auto r = qv::decodeCardsTableRecord(record);
        // A record that does not decode is skipped and reading goes on; it does not end the table.
        if (!r) continue;
        if (r->cardKind == qv::kCardInternalMemory) {
            // When more than one internal-memory record is present, the last one read wins.
            list.memoryTotal_ = r->capacity;
            list.freeMemory_ = r->usedBytes;
            continue;
        }
        TQVCard card;
        card.kind = qv::kCardMemoryCard;
        card.identity = r->cardId;
        card.name = r->cardName.empty() ? "Card" : r->cardName;
        card.capacity = r->capacity;
        card.used = r->usedBytes;
        card.nameChanged = int32_t(r->nameChangedOnDesktop);
        card.lastSync = r->lastSyncDate;
        // Only the stored value 1 counts as present; any other value reads as absent.
        card.present = r->presentAtLastSync == 1;
        list.cards_.push_back(std::move(card));
    }
    return list;
}

// Returns a pointer into cards_, which is only valid until cards_ is changed.
const TQVCard *TQVCardList::find(uint32_t kind, const qv::Guid &identity) const {
    auto it = std::find_if(cards_.begin(), cards_.end(),
                           [&](const TQVCard &c) { return c.kind == kind && c.identity == identity; });
    return it == cards_.end() ? nullptr : &*it;
}

bool TQVCardList::hasIdentity(const qv::Guid &identity) const {
    return std::any_of(cards_.begin(), cards_.end(), [&](const TQVCard &c) { return c.identity == identity; });
}

bool TQVCardList::save() const {
    std::string content;
    std::vector<uint8_t> record(qv::kCardsTableRecordSize);
    for (const TQVCard &c : cards_) {
        // Slot entries are never written, so the file holds memory-card records only.
        if (c.kind != qv::kCardMemoryCard) continue;
        qv::CardsTableRecord r;
        r.cardKind = qv::kCardMemoryCard;
        r.cardId = c.identity;
        r.cardName = c.name;
        r.capacity = c.capacity;
        r.usedBytes = c.used;
        r.nameChangedOnDesktop = uint32_t(c.nameChanged);
        r.lastSyncDate = c.lastSync;
        r.presentAtLastSync = c.present ? 1 : 0;
        // An encode failure returns before anything is written, so the file keeps its old content.
        if (!qv::encodeCardsTableRecord(r, record)) return false;
        content.append(reinterpret_cast<const char *>(record.data()), record.size());
    }
    std::error_code ec;
    // The whole table is replaced in one write. A list with no memory cards writes an empty file.
    return platform::writeFileAtomically(tablePath_, content, ec);
}

}  // namespace desktop
