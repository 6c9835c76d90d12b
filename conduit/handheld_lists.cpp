/*
 * Loads and writes the handheld lists that pair handheld files with their records: one list kept
 * in a RAM database through the sync manager, and one list file for each card folder, read and
 * replaced through card file calls. Each list starts from the header and blob the plug-in
 * supplied, and each item keeps its raw record bytes, so that encoding writes only the known
 * fields over them. As each list is loaded, record ids already held by earlier items are zeroed
 * and the items marked dirty, so one document pairs with one item. writeRamList writes only when
 * needsWrite says so, and it makes a second attempt when the first fails.
 */
#include "handheld_lists.h"

#include "QVDPCommon.h"
#include "card_files.h"
#include "card_folders.h"
#include "sync_manager.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace conduit {

namespace {

// A card list larger than this is not read (about 60000 records).
constexpr uint32_t kMaxCardListSize = 16u << 20;
// The flags of the RAM list database: the backup bit.
constexpr uint32_t kRamListFlags = 8;

std::unique_ptr<HandheldList> newList(const QVDP_DBHeader &header, const std::vector<uint8_t> &blob) {
    // Each list gets its own copy of the plug-in's header and blob, so that parseCardList can
    // replace them for one list alone.
    auto list = std::make_unique<HandheldList>();
    list->header = header;
    list->blob = blob;
    return list;
}

// Zeroes the id of every item that repeats the id of an item loaded before
// it (in an earlier list, or earlier in its own list).
void clearRepeatedIds(HandheldLists &lists, HandheldList &loaded) {
    // Walks the lists in load order and stops at the item itself, so only items loaded before it
    // count, and the first holder of an id keeps it.
    auto seenBefore = [&](const HandheldItem &item) {
        for (const auto &list : lists.lists) {
            for (const auto &other : list->items) {
                if (other.get() == &item) return false;
                if (qv::sameDocument(other->record.recordId, item.record.recordId)) return true;
            }
        }
        return false;
    };
    for (auto &item : loaded.items) {
        // A zero id is never treated as a repeat.
        if (qv::isZeroGuid(item->record.recordId) || !seenBefore(*item)) continue;
        item->record.recordId = {};
        item->dirty = true;
    }
}

std::string ramListName(const ConduitContext &context) { return context.plugin->databaseName; }

// Reads every record of the open RAM list into the list; false on a failed
// read or a record that is not a handheld file record.
bool readRamRecords(palm::sync::DbHandle db, uint16_t count, uint32_t recordSize, HandheldList &list) {
    // The buffer is at least the RAM record size. A record larger than the buffer is read a second
    // time into a buffer of its reported size, up to 0xFFFF bytes.
    std::vector<uint8_t> buffer(std::max<uint32_t>(recordSize, qv::kHandheldRecordSizeRam));
    for (uint16_t i = 0; i < count; ++i) {
        palm::sync::RecordInfo info;
        int32_t answer = palm::sync::readRecordByIndex(db, i, buffer.data(), uint32_t(buffer.size()), info);
        if (answer == palm::kSyncErrBufferTooSmall && info.size > buffer.size() && info.size <= 0xFFFF) {
            buffer.resize(info.size);
            answer = palm::sync::readRecordByIndex(db, i, buffer.data(), uint32_t(buffer.size()), info);
        }
        // Any other error, or a reported size still larger than the buffer, fails the whole list.
        if (answer != 0 || info.size > buffer.size()) return false;
        std::span<const uint8_t> bytes(buffer.data(), info.size);
        auto record = qv::decodeHandheldFileRecord(bytes, qv::HandheldList::Ram);
        if (!record) return false;
        // The record's Palm attributes are applied after decoding, on top of what the bytes held.
        qv::applyPalmRecordAttributes(*record, info.attributes);
        auto item = std::make_unique<HandheldItem>();
        item->list = &list;
        item->record = std::move(*record);
        // The raw bytes are kept so that encodeItem can start from them when the list is written
        // again.
        item->raw.assign(bytes.begin(), bytes.end());
        list.items.push_back(std::move(item));
    }
    return true;
}

// The record bytes of an item: its raw bytes with the known fields encoded
// over them; empty when the item cannot be encoded.
std::vector<uint8_t> encodeItem(const HandheldItem &item, qv::HandheldList kind, uint32_t recordSize) {
    std::vector<uint8_t> bytes = item.raw;
    const std::size_t size = std::max<std::size_t>(recordSize, qv::handheldRecordSize(kind));
    // Card records are always cut or padded to exactly `size` bytes, since a card list is read
    // back as fixed-size records; RAM records only grow. Example: a 300-byte raw RAM record with a
    // size of 256 stays 300 bytes.
    if (kind == qv::HandheldList::Card || bytes.size() < size) bytes.resize(size);
    if (!qv::encodeHandheldFileRecord(item.record, kind, bytes)) return {};
    return bytes;
}

int32_t writeRamRecords(palm::sync::DbHandle db, const HandheldList &list) {
    for (const auto &item : list.items) {
        // Deleted items are left out; every other item is written as a record.
        if (item->record.deleted) continue;
        const std::vector<uint8_t> bytes = encodeItem(*item, qv::HandheldList::Ram, list.header.recordSize);
        // An item that cannot be encoded stops the write with a bad-argument answer, after the
        // records before it were already written.
        if (bytes.empty()) return palm::kSyncErrBadArgument;
        uint32_t newId = 0;
        if (int32_t answer = palm::sync::writeRecord(db, 0, 0, 0, bytes.data(), uint32_t(bytes.size()), newId))
            return answer;
    }
    return 0;
}

// The list as its file holds it: header, blob, every item not deleted.
std::vector<uint8_t> cardListBytes(const HandheldList &list) {
    std::vector<uint8_t> bytes(qv::kDBHeaderSize);
    QVDP_DBHeader header = list.header;
    // The blob size is taken from the blob actually kept, so that the stored header matches the
    // bytes that follow it.
    header.blobSize = uint32_t(list.blob.size());
    qv::encodeCardListHeader(header, std::span<uint8_t, qv::kDBHeaderSize>(bytes.data(), qv::kDBHeaderSize));
    bytes.insert(bytes.end(), list.blob.begin(), list.blob.end());
    for (const auto &item : list.items) {
        if (item->record.deleted) continue;
        const std::vector<uint8_t> record = encodeItem(*item, qv::HandheldList::Card, list.header.recordSize);
        // An empty result stands for failure; writeFolderList turns it into a bad-data answer.
        if (record.empty()) return {};
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

// Reads a card list file into the list; false when the file is not one.
bool parseCardList(const std::vector<uint8_t> &bytes, uint32_t recordSize, HandheldList &list) {
    const auto header = qv::decodeCardListHeader(bytes, recordSize);
    // A header whose records are shorter than a card record is refused.
    if (!header || header->recordSize < qv::kHandheldRecordSizeCard) return false;
    const uint64_t start = qv::kDBHeaderSize + uint64_t(header->blobSize);
    if (start > bytes.size()) return false;
    list.header = *header;
    list.blob.assign(bytes.begin() + qv::kDBHeaderSize, bytes.begin() + std::ptrdiff_t(start));
    // Only whole records are read and shorter trailing bytes are ignored. Example: with start 100,
    // record size 80 and 300 bytes, the records at 100 and 180 are read and the last 40 bytes are
    // dropped.
    for (uint64_t at = start; bytes.size() - at >= header->recordSize; at += header->recordSize) {
        std::span<const uint8_t> raw(bytes.data() + at, header->recordSize);
        auto record = qv::decodeHandheldFileRecord(raw, qv::HandheldList::Card);
        if (!record) return false;
        auto item = std::make_unique<HandheldItem>();
        item->list = &list;
        item->record = std::move(*record);
        item->raw.assign(raw.begin(), raw.end());
        list.items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

bool HandheldList::needsWrite() const {
    // An unreadable list is never written, whatever its items hold.
    return readable && std::any_of(items.begin(), items.end(),
                                   [](const auto &item) { return item->dirty || item->record.deleted; });
}

HandheldList *HandheldLists::ramList() const {
    for (const auto &list : lists)
        if (list->isRam()) return list.get();
    return nullptr;
}

// A RAM list has no card and reports QVDP_RAM_VOLUME.
uint16_t volumeOf(const HandheldList &list) { return list.card ? list.card->volume : uint16_t(QVDP_RAM_VOLUME); }

std::string joinCardPath(std::string_view folder, std::string_view name) {
    const std::string f(folder), n(name);
    char joined[QVDP_MAX_PATH] = {};
    // An empty string means QVMakePalmCardPath refused the join; callers take it as no path.
    return QVMakePalmCardPath(joined, f.c_str(), n.c_str()) ? std::string(joined) : std::string();
}

std::string itemPath(const HandheldItem &item) {
    if (item.list->isRam()) return item.record.name;
    return joinCardPath(item.list->cardFolder, item.record.name);
}

bool loadRamList(ConduitContext &context) {
    HandheldLists &lists = context.handheld;
    auto list = newList(lists.ramHeader, lists.ramBlob);
    palm::sync::DbHandle db = 0;
    const int32_t answer = palm::sync::openDatabase(ramListName(context), 0, palm::sync::kModeRead, db);
    // A handheld without the RAM database still gets an empty RAM list, which can take new items
    // later.
    if (answer == palm::kSyncErrNotFound) {
        lists.lists.push_back(std::move(list));
        return true;
    }
    if (answer != 0) return false;
    // The handle is kept in the context while the database is open, so the context's destructor
    // closes it if the load is cut short by an exception.
    context.ramDatabase = db;
    palm::sync::DbInfo info;
    uint32_t creator = 0;
    context.plugin->entry.QVDP_GetPluginCreatorID(&creator);
    // A database with the list's name but a different creator is not this plug-in's list and fails
    // the load.
    bool ok = palm::sync::readOpenDatabaseInfo(db, info) == 0 && info.creator == creator;
    if (ok) {
        // The largest record stands for the record size when the database tells it.
        const uint32_t recordSize = info.maxRecordSize ? info.maxRecordSize : list->header.recordSize;
        ok = readRamRecords(db, info.recordCount, recordSize, *list);
    }
    palm::sync::closeDatabase(db);
    context.ramDatabase.reset();
    if (!ok) return false;
    HandheldList &loaded = *list;
    lists.lists.push_back(std::move(list));
    // Repeats are cleared only after the list has joined the lists, because seenBefore looks for
    // the item itself among them.
    clearRepeatedIds(lists, loaded);
    return true;
}

HandheldList *loadFolderList(ConduitContext &context, CardEntry &card, const std::string &folder) {
    const std::string path = joinCardPath(folder, context.plugin->databaseName);
    if (path.empty()) return nullptr;
    std::vector<uint8_t> bytes;
    const int32_t answer = readCardFile(card.volume, path, kMaxCardListSize, bytes);
    // A folder without a list file gives no list; any other read error gives an unreadable list.
    if (answer == palm::kVfsErrFileNotFound) return nullptr;
    HandheldLists &lists = context.handheld;
    auto list = newList(lists.cardHeader, lists.cardBlob);
    list->card = &card;
    list->cardFolder = folder;
    list->listPath = path;
    if (answer != 0 || !parseCardList(bytes, lists.cardHeader.recordSize, *list)) {
        list->items.clear();
        list->readable = false;
        // A positive card answer is kept; zero (the file was read but is not a list) and negative
        // answers become bad data.
        list->readError = answer > 0 ? answer : palm::kVfsErrBadData;
    }
    HandheldList &loaded = *list;
    lists.lists.push_back(std::move(list));
    // An unreadable list holds no items, so there is nothing to compare.
    if (loaded.readable) clearRepeatedIds(lists, loaded);
    return &loaded;
}

HandheldList *findFolderList(ConduitContext &context, const CardEntry &card, std::string_view folder) {
    for (const auto &list : context.handheld.lists)
        if (list->card == &card && qv::sameCardFolder(list->cardFolder, folder)) return list.get();
    return nullptr;
}

HandheldList &folderListFor(ConduitContext &context, CardEntry &card, const std::string &folder) {
    // The folder is registered with the card before its list is looked up, loaded or made.
    addCardFolder(card, folder);
    if (HandheldList *list = findFolderList(context, card, folder)) return *list;
    if (HandheldList *list = loadFolderList(context, card, folder)) return *list;
    HandheldLists &lists = context.handheld;
    // When the folder has no list file yet, an empty list is made, and writeFolderList will create
    // its file at listPath.
    auto list = newList(lists.cardHeader, lists.cardBlob);
    list->card = &card;
    list->cardFolder = folder;
    list->listPath = joinCardPath(folder, context.plugin->databaseName);
    HandheldList &created = *list;
    lists.lists.push_back(std::move(list));
    return created;
}

bool sameHandheldName(const HandheldList &list, std::string_view a, std::string_view b) {
    // RAM names compare exactly; card names compare with case ignored, letter by letter through
    // tolower.
    if (list.isRam()) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

HandheldItem &appendItem(HandheldList &list, const qv::HandheldFileRecord &record) {
    auto item = std::make_unique<HandheldItem>();
    item->list = &list;
    item->record = record;
    // A new item's raw bytes are zeros of the header's record size, so any field encodeItem does
    // not encode stays zero.
    item->raw.assign(list.header.recordSize, 0);
    // dirty makes needsWrite true, so the list holding the new item gets written.
    item->dirty = true;
    list.items.push_back(std::move(item));
    return *list.items.back();
}

// One attempt: the list is rewritten in place (created when the handheld
// has none), so a run cut short before the database is closed leaves the
// old list.
int32_t writeRamListOnce(ConduitContext &context, const HandheldList &list) {
    const std::string name = ramListName(context);
    palm::sync::DbHandle db = 0;
    int32_t answer = palm::sync::openDatabase(name, 0, palm::sync::kModeReadWrite, db);
    if (answer == palm::kSyncErrNotFound) {
        uint32_t creator = 0;
        context.plugin->entry.QVDP_GetPluginCreatorID(&creator);
        const uint32_t type = context.plugin->entry.QVDP_GetPluginDBHHType();
        // A missing list database is created with the plug-in's creator and type and the backup
        // flag.
        answer = QVCreatePalmDatabase(&db, name.c_str(), creator, type, kRamListFlags, 1);
    }
    if (answer != 0) return answer;
    context.ramDatabase = db;
    // All records are removed and every kept item is written again, rather than records being
    // updated one by one.
    answer = palm::sync::removeAllRecords(db);
    if (answer == 0) answer = writeRamRecords(db, list);
    const int32_t closed = palm::sync::closeDatabase(db);
    context.ramDatabase.reset();
    // A write error takes precedence over the close result; a close error on its own is still
    // returned.
    return answer != 0 ? answer : closed;
}

// A write that fails is made once more: a list left half written would
// part handheld files from their desktop entries.
int32_t writeRamList(ConduitContext &context) {
    const HandheldList *list = context.handheld.ramList();
    if (!list || !list->needsWrite()) return 0;
    int32_t answer = 0;
    // At most two attempts are made; when both fail, the second attempt's answer is returned.
    for (int attempt = 0; attempt < 2; ++attempt)
        if ((answer = writeRamListOnce(context, *list)) == 0) return 0;
    return answer;
}

int32_t writeFolderList(HandheldList &list) {
    // A list with no card, no path, or one that could not be read is refused, so a file that could
    // not be parsed is never overwritten.
    if (!list.card || !list.readable || list.listPath.empty()) return palm::kVfsErrBadData;
    const std::vector<uint8_t> bytes = cardListBytes(list);
    if (bytes.empty()) return palm::kVfsErrBadData;
    const CardWriteResult result = replaceCardFile(list.card->volume, list.listPath, bytes);
    if (result.ok()) return 0;
    // A failure that carries no answer is reported as a generic file error.
    return result.answer ? result.answer : palm::kVfsErrFileGeneric;
}

}  // namespace conduit
