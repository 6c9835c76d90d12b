/*
 * Builds the handheld database for a font file: a name from family and style within the 31-byte
 * limit, and a backup-flagged record database holding the file's bytes in order, with fixed type
 * and creator codes.
 */
#include "font_database.h"
#include "utf8_text.h"

#include <algorithm>

namespace setuphelpers {

namespace {

// Each code puts its first character in the top byte.
constexpr uint32_t kFontType = uint32_t('T') << 24 | uint32_t('T') << 16 | uint32_t('F') << 8 | uint32_t('n');
constexpr uint32_t kFontCreator = uint32_t('Q') << 24 | uint32_t('V') << 16 | uint32_t('f') << 8 | uint32_t('t');

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(const std::string &text, size_t limit) { return text.substr(0, qv::utf8PrefixLength(text, limit)); }

}  // namespace

// An empty or "Regular" style adds no suffix. The family is cut to leave room for the suffix and
// trailing spaces are trimmed so no double space appears; the final cut covers a suffix longer
// than 31 bytes. Limits count UTF-8 bytes, not characters: a 30-byte family with "Bold" gets 26
// bytes of family.
std::string fontDatabaseName(const std::string &family, const std::string &style) {
    const std::string suffix = style.empty() || style == "Regular" ? "" : " " + style;
    const size_t room = palm::kMaxDatabaseNameLength > suffix.size() ? palm::kMaxDatabaseNameLength - suffix.size() : 0;
    std::string base = cutUtf8(family, room);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    return cutUtf8(base + suffix, palm::kMaxDatabaseNameLength);
}

// Each record takes a fresh unique id; a 150000-byte file gives records of 64000, 64000 and 22000
// bytes, and an empty file gives none.
palm::PalmDatabase packFont(const std::string &name, const std::vector<uint8_t> &file) {
    palm::PalmDatabase db;
    db.name = name;
    db.attributes = palm::kDbAttrBackup;
    db.type = kFontType;
    db.creator = kFontCreator;
    db.creationDate = db.modificationDate = palm::palmTimeNow();
    for (size_t offset = 0; offset < file.size(); offset += kMaxFontRecordSize) {
        palm::PdbRecord record;
        record.uniqueId = db.takeUniqueId();
        const size_t size = std::min(kMaxFontRecordSize, file.size() - offset);
        record.data.assign(file.begin() + ptrdiff_t(offset), file.begin() + ptrdiff_t(offset + size));
        db.records.push_back(std::move(record));
    }
    return db;
}

}  // namespace setuphelpers
