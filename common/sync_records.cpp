/*
 * Encodes and decodes the sync databases' fixed-layout records one byte offset at a time. It
 * covers the 16-byte database header in its desktop and card-list byte orders, the 874-byte
 * desktop file record and the 56- or 280-byte handheld file record. Each encoder builds its record
 * in a zeroed local buffer and copies it out only after every text field has fit, so a failure
 * leaves the caller's buffer as it was. Each decoder checks the length and every text field's NUL
 * before it fills a struct. Small helpers then compare ids, stamps and file times to decide
 * whether a side changed.
 */
#include "sync_records.h"

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace qv {

// Every one of the 16 bytes must be zero; a single nonzero byte makes the id count as assigned.
bool isZeroGuid(const Guid &id) {
    return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0; });
}

// Two all-zero ids are equal yet never match, so a record without an id pairs with nothing, not
// even another record without one.
bool sameDocument(const Guid &a, const Guid &b) { return !isZeroGuid(a) && a == b; }

// The checks come before the fill, so a rejected text leaves the field as it was. Text must be
// strictly shorter than the field to leave room for the NUL: a 260-byte field takes at most 259
// characters. An embedded NUL is refused because loadText would stop there and return a shorter
// string.
bool storeText(std::span<uint8_t> field, std::string_view text) {
    if (text.size() >= field.size() || text.find('\0') != std::string_view::npos) return false;
    // Zeroing the whole field first means no bytes of an earlier, longer value survive behind the
    // new terminator.
    std::fill(field.begin(), field.end(), uint8_t(0));
    std::memcpy(field.data(), text.data(), text.size());
    return true;
}

std::optional<std::string> loadText(std::span<const uint8_t> field) {
    // A field filled to its last byte with no NUL is treated as damaged rather than read as
    // full-width text.
    auto end = std::find(field.begin(), field.end(), uint8_t(0));
    if (end == field.end()) return std::nullopt;
    return std::string(field.begin(), end);
}

namespace {

// Ids are copied as raw bytes in both directions, with no byte-order change.
Guid loadGuid(const uint8_t *p) {
    Guid id;
    std::memcpy(id.data(), p, id.size());
    return id;
}

void storeGuid(uint8_t *p, const Guid &id) { std::memcpy(p, id.data(), id.size()); }

}  // namespace

// ---- Record database header -------------------------------------------------

QVDP_DBHeader makeDBHeader(uint32_t recordSize) {
    return QVDP_DBHeader{QVDP_DB_MAGIC, 1, 1, recordSize, 0};
}

// Offsets 0, 4, 6, 8 and 12 hold the magic, the two 16-bit format words, the record size and the
// blob size, filling all 16 bytes.
void encodeDBHeader(const QVDP_DBHeader &h, std::span<uint8_t, kDBHeaderSize> out) {
    storeLE32(&out[0], h.magic);
    storeLE16(&out[4], h.formatWord1);
    storeLE16(&out[6], h.formatWord2);
    storeLE32(&out[8], h.recordSize);
    storeLE32(&out[12], h.blobSize);
}

QVDP_DBHeader decodeDBHeader(std::span<const uint8_t, kDBHeaderSize> in) {
    return QVDP_DBHeader{loadLE32(&in[0]), loadLE16(&in[4]), loadLE16(&in[6]), loadLE32(&in[8]),
                         loadLE32(&in[12])};
}

void encodeCardListHeader(const QVDP_DBHeader &h, std::span<uint8_t, kDBHeaderSize> out) {
    storeLE32(&out[0], h.magic);
    storeBE16(&out[4], h.formatWord1);
    storeBE16(&out[6], h.formatWord2);
    storeBE32(&out[8], h.recordSize);
    storeBE32(&out[12], h.blobSize);
}

std::optional<QVDP_DBHeader> decodeCardListHeader(std::span<const uint8_t> in, uint32_t recordSize) {
    if (in.size() < kDBHeaderSize) return std::nullopt;
    const uint8_t *p = in.data();
    // The magic is read little-endian, as in the desktop header, and the other fields big-endian.
    // A record size of 280 stored little-endian (18 01 00 00) reads back here as 0x18010000, so
    // the size check below rejects it.
    QVDP_DBHeader h{loadLE32(p), loadBE16(p + 4), loadBE16(p + 6), loadBE32(p + 8), loadBE32(p + 12)};
    if (h.magic != QVDP_DB_MAGIC || h.recordSize != recordSize) return std::nullopt;
    return h;
}

// ---- Desktop file record --------------------------------------------------

namespace {
namespace desk {
// These are the byte offsets of the 874-byte layout. The three text fields are 260 bytes each
// (24+260=284, 284+260=544, 544+260=804). recordId and locationId take 16 bytes, dateAdded and
// syncedFileTime 8, removed and handheldFlags 1, and every other field 4.
constexpr size_t recordId = 0, dateAdded = 16, desktopPath = 24, handheldName = 284, cardFolder = 544,
                 pluginId = 804, desktopCategory = 808, desktopFormat = 812, handheldFormat = 816,
                 handheldSize = 820, palmCategory = 824, status = 828, syncMode = 832,
                 creationMark = 836, locationKind = 840, locationId = 844, syncedFileTime = 860,
                 handheldStamp = 868, removed = 872, handheldFlags = 873;
// Ties the offsets to kSyncFileRecordSize: the last field is the single byte at 873, so the record
// ends at 874.
static_assert(handheldFlags + 1 == kSyncFileRecordSize);
}  // namespace desk

// Each text field is a kDesktopTextWidth-byte window starting at its offset; the const overload
// serves decoding.
std::span<uint8_t> textField(uint8_t *record, size_t offset) { return {record + offset, kDesktopTextWidth}; }
std::span<const uint8_t> textField(const uint8_t *record, size_t offset) {
    return {record + offset, kDesktopTextWidth};
}
}  // namespace

bool encodeSyncFileRecord(const SyncFileRecord &r, std::span<uint8_t> out) {
    if (out.size() < kSyncFileRecordSize) return false;
    // The record is assembled in a zeroed local array, so unset bytes are zero and out is written
    // only after all three texts have been accepted.
    std::array<uint8_t, kSyncFileRecordSize> b{};
    uint8_t *p = b.data();
    // Texts go first because they are the only fields whose storing can fail.
    if (!storeText(textField(p, desk::desktopPath), r.desktopPath) ||
        !storeText(textField(p, desk::handheldName), r.handheldName) ||
        !storeText(textField(p, desk::cardFolder), r.cardFolder))
        return false;
    storeGuid(p + desk::recordId, r.recordId);
    storeLEDouble(p + desk::dateAdded, r.dateAdded);
    storeLE32(p + desk::pluginId, r.pluginId);
    storeLE32(p + desk::desktopCategory, r.desktopCategory);
    storeLE32(p + desk::desktopFormat, r.desktopFormat);
    storeLE32(p + desk::handheldFormat, r.handheldFormat);
    storeLE32(p + desk::handheldSize, r.handheldSize);
    storeLE32(p + desk::palmCategory, r.palmCategory);
    // status is signed in the struct and is stored as its 32-bit pattern; decoding casts the
    // pattern back to signed.
    storeLE32(p + desk::status, uint32_t(r.status));
    storeLE32(p + desk::syncMode, r.syncMode);
    storeLE32(p + desk::creationMark, r.creationMark);
    storeLE32(p + desk::locationKind, r.locationKind);
    storeGuid(p + desk::locationId, r.locationId);
    storeLE64(p + desk::syncedFileTime, r.syncedFileTime);
    storeLE32(p + desk::handheldStamp, r.handheldStamp);
    p[desk::removed] = r.removed;
    p[desk::handheldFlags] = r.handheldFlags;
    // Copies the 874 bytes, then zeroes whatever out holds beyond them, such as the six trailing
    // bytes when out is an 880-byte record.
    std::copy(b.begin(), b.end(), out.begin());
    std::fill(out.begin() + kSyncFileRecordSize, out.end(), uint8_t(0));
    return true;
}

std::optional<SyncFileRecord> decodeSyncFileRecord(std::span<const uint8_t> in) {
    if (in.size() < kSyncFileRecordSize) return std::nullopt;
    const uint8_t *p = in.data();
    // All three texts are checked before the struct is built, so one field without a NUL rejects
    // the whole record.
    auto desktopPath = loadText(textField(p, desk::desktopPath));
    auto handheldName = loadText(textField(p, desk::handheldName));
    auto cardFolder = loadText(textField(p, desk::cardFolder));
    if (!desktopPath || !handheldName || !cardFolder) return std::nullopt;
    SyncFileRecord r;
    r.recordId = loadGuid(p + desk::recordId);
    r.dateAdded = loadLEDouble(p + desk::dateAdded);
    r.desktopPath = std::move(*desktopPath);
    r.handheldName = std::move(*handheldName);
    r.cardFolder = std::move(*cardFolder);
    r.pluginId = loadLE32(p + desk::pluginId);
    r.desktopCategory = loadLE32(p + desk::desktopCategory);
    r.desktopFormat = loadLE32(p + desk::desktopFormat);
    r.handheldFormat = loadLE32(p + desk::handheldFormat);
    r.handheldSize = loadLE32(p + desk::handheldSize);
    r.palmCategory = loadLE32(p + desk::palmCategory);
    r.status = int32_t(loadLE32(p + desk::status));
    r.syncMode = loadLE32(p + desk::syncMode);
    r.creationMark = loadLE32(p + desk::creationMark);
    r.locationKind = loadLE32(p + desk::locationKind);
    r.locationId = loadGuid(p + desk::locationId);
    r.syncedFileTime = loadLE64(p + desk::syncedFileTime);
    r.handheldStamp = loadLE32(p + desk::handheldStamp);
    r.removed = p[desk::removed];
    r.handheldFlags = p[desk::handheldFlags];
    return r;
}

// A slot id holds the slot number little-endian in its first four bytes, followed by twelve zero
// bytes: slot 2 gives 02 00 00 00 and then zeros.
Guid slotLocationId(uint32_t slot) {
    Guid id{};
    storeLE32(id.data(), slot);
    return id;
}

// Only the first four bytes are read; the remaining twelve are not checked.
uint32_t slotOfLocationId(const Guid &id) { return loadLE32(id.data()); }

// ---- Handheld file record -------------------------------------------------

namespace {
namespace hand {
// These are the offsets of the handheld record. It has a 16-byte id, a big-endian 32-bit stamp at
// 16, four single bytes at 20 to 23, and the name from 24 to the end.
constexpr size_t recordId = 0, stamp = 16, deleted = 20, syncMode = 21, palmCategory = 22, flags = 23,
                 name = 24;
}  // namespace hand

size_t nameWidth(HandheldList list) {
    return list == HandheldList::Ram ? kHandheldNameWidthRam : kHandheldNameWidthCard;
}
}  // namespace

// The size is the name offset plus the name width: 24 + 32 = 56 bytes for RAM and 24 + 256 = 280
// for a card.
size_t handheldRecordSize(HandheldList list) { return hand::name + nameWidth(list); }

static_assert(hand::name + kHandheldNameWidthRam == kHandheldRecordSizeRam);
static_assert(hand::name + kHandheldNameWidthCard == kHandheldRecordSizeCard);

bool encodeHandheldFileRecord(const HandheldFileRecord &r, HandheldList list, std::span<uint8_t> out) {
    const size_t size = handheldRecordSize(list);
    if (out.size() < size) return false;
    // The scratch buffer is sized for the larger card record, and only the first size bytes are
    // copied. A RAM record therefore writes 56 bytes and leaves out past them unchanged, unlike
    // encodeSyncFileRecord, which zeroes its tail.
    std::array<uint8_t, kHandheldRecordSizeCard> b{};
    uint8_t *p = b.data();
    // The name is stored first because it is the only step that can fail, and a failure returns
    // before out is touched.
    if (!storeText({p + hand::name, nameWidth(list)}, r.name)) return false;
    storeGuid(p + hand::recordId, r.recordId);
    // The stamp is big-endian, unlike the desktop record's little-endian fields.
    storeBE32(p + hand::stamp, r.stamp);
    p[hand::deleted] = r.deleted;
    p[hand::syncMode] = r.syncMode;
    p[hand::palmCategory] = r.palmCategory;
    p[hand::flags] = r.flags;
    std::copy(b.begin(), b.begin() + size, out.begin());
    return true;
}

std::optional<HandheldFileRecord> decodeHandheldFileRecord(std::span<const uint8_t> in, HandheldList list) {
    if (in.size() < handheldRecordSize(list)) return std::nullopt;
    const uint8_t *p = in.data();
    // The name's width depends on the list, so a card-list name may be up to 255 characters and a
    // RAM name up to 31.
    auto name = loadText({p + hand::name, nameWidth(list)});
    if (!name) return std::nullopt;
    HandheldFileRecord r;
    r.recordId = loadGuid(p + hand::recordId);
    r.stamp = loadBE32(p + hand::stamp);
    r.deleted = p[hand::deleted];
    r.syncMode = p[hand::syncMode];
    r.palmCategory = p[hand::palmCategory];
    r.flags = p[hand::flags];
    r.name = std::move(*name);
    return r;
}

void applyPalmRecordAttributes(HandheldFileRecord &r, uint8_t palmAttributes) {
    // The attribute can only set the deleted byte, never clear it; a record already marked deleted
    // stays deleted.
    if (palmAttributes & kPalmRecordAttrDeleted) r.deleted = 1;
}

// ---- Change detection -----------------------------------------------------

bool desktopFileChanged(const SyncFileRecord &r, uint64_t lastWriteFileTime) {
    // A write at exactly the recorded time is not a change; only a strictly later time counts.
    return r.syncedFileTime != 0 && lastWriteFileTime > r.syncedFileTime;
}

bool handheldFileChanged(const SyncFileRecord &desktop, const HandheldFileRecord &handheld) {
    // Stamps compare as unsigned numbers, and an equal stamp means unchanged.
    return handheld.stamp > desktop.handheldStamp;
}

bool copyOnlyAndDone(const SyncFileRecord &r) { return r.syncMode == kSyncCopyOnly && r.syncedFileTime != 0; }

std::string repeatedRecordsNote(std::size_t count, const std::string &listPath) {
    // For a count of 3 the note begins "3 record(s) of " followed by listPath.
    return std::to_string(count) + " record(s) of " + listPath +
           " repeat the record id of an entry before them; each entry is kept once";
}

}  // namespace qv
