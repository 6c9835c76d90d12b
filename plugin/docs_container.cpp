/*
 * Copies a desktop file to and from a Docs container database on the handheld. Writing stores a
 * 6-byte app info block (mark 12 and the file length, both big-endian), then the file in records
 * of kDocsRecordSize bytes, then a sort info block listing the new record ids in order. Reading
 * checks the sort info block, the app info block and the record count, then appends each record's
 * bytes to the desktop file. Records are taken in sort info order, or as ids 1 to count when there
 * is no sort info. Every failure fills the QVDP_Error record and returns false.
 */
#include "docs_container.h"

#include "QVDPCommon.h"
#include "byte_order.h"
#include "database_handles.h"
#include "desktop_file.h"
#include "error_record.h"
#include "format_ids.h"
#include "format_tables.h"
#include "status_codes.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace qvplugin {

namespace {

constexpr size_t kAppInfoSize = 6;
constexpr uint16_t kAppInfoMark = 12;
// The most ids a sort info block may list, matching the 16-bit record count.
constexpr uint32_t kMaxRecords = 0xFFFF;
// The longest handheld database name handheldName keeps, in bytes.
constexpr size_t kMaxNameLength = 31;

void setDamaged(QVDP_Error *error) { qv::setConduitError(error, qv::kPalmDbReadError); }

bool writePieces(QVDP_Error *error, DesktopFile &in, palm::sync::DbHandle handle, std::vector<uint32_t> &ids) {
    std::vector<uint8_t> piece(kDocsRecordSize);
    while (true) {
        // A negative n means the read failed and has filled the error, and 0 is end of file, so
        // the last record may be shorter than kDocsRecordSize.
        const long n = in.read(error, piece.data(), piece.size());
        if (n < 0) return false;
        if (n == 0) return true;
        uint32_t id = 0;
        // A nonzero answer is a sync error; id receives the new record's id.
        if (int32_t answer = palm::sync::writeRecord(handle, 0, 0, 0, piece.data(), uint32_t(n), id)) {
            qv::setSyncError(error, qv::kPalmDbWriteError, answer);
            return false;
        }
        ids.push_back(id);
    }
}

bool writeContainer(QVDP_Error *error, DesktopFile &in, palm::sync::DbHandle handle) {
    uint64_t length = 0;
    if (!in.size(error, length)) return false;
    // The app info block holds the length in 32 bits, so a longer file is refused.
    if (length > UINT32_MAX) {
        qv::setConduitError(error, qv::kNotEnoughPalmMemory);
        return false;
    }
    uint8_t appInfo[kAppInfoSize];
    qv::storeBE16(appInfo, kAppInfoMark);
    qv::storeBE32(appInfo + 2, uint32_t(length));
    if (int32_t answer = palm::sync::writeAppInfoBlock(handle, appInfo, sizeof appInfo)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    std::vector<uint32_t> ids;
    // Reserves one id per record, rounded up, so a length of two and a half records reserves
    // three.
    ids.reserve(size_t((length + kDocsRecordSize - 1) / kDocsRecordSize));
    if (!writePieces(error, in, handle, ids)) return false;
    // Each id takes four big-endian bytes; an empty file gives an empty block.
    std::vector<uint8_t> sortInfo(ids.size() * 4);
    for (size_t i = 0; i < ids.size(); ++i) qv::storeBE32(sortInfo.data() + 4 * i, ids[i]);
    if (int32_t answer = palm::sync::writeSortInfoBlock(handle, sortInfo.data(), uint32_t(sortInfo.size()))) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    return true;
}

// The record ids the sort info block lists in file order; `present` is
// false when the database has none. false after filling the error record:
// a block that cannot be read, or one whose size cannot be a list of ids.
bool readSortInfo(QVDP_Error *error, palm::sync::DbHandle handle, std::vector<uint32_t> &ids, bool &present) {
    uint8_t first[4];
    uint32_t size = 0;
    // The size from this first call sets the size of the full read below. Any nonzero answer other
    // than not-found ends in the I/O error.
    int32_t answer = palm::sync::readSortInfoBlock(handle, first, sizeof first, size);
    present = answer != palm::kSyncErrNotFound;
    if (!present) return true;
    // For example, size 10 is not a multiple of 4, and size 4 × 65536 lists more ids than a
    // database can hold.
    if (answer == 0 && (size % 4 != 0 || size / 4 > kMaxRecords)) {
        setDamaged(error);
        return false;
    }
    std::vector<uint8_t> block(size);
    uint32_t again = size;
    if (answer == 0 && size > 0) answer = palm::sync::readSortInfoBlock(handle, block.data(), size, again);
    // A second size that differs from the first is treated as damage.
    if (answer == 0 && again != size) answer = palm::kSyncErrDamaged;
    if (answer != 0) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    ids.resize(size / 4);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = qv::loadBE32(block.data() + 4 * i);
    return true;
}

// Every record listed exactly once: as many ids as records, none twice.
bool listsEveryRecordOnce(const std::vector<uint32_t> &ids, uint16_t recordCount) {
    // Duplicates are also rejected, so the count reads below each fetch a different record.
    if (ids.size() != recordCount) return false;
    std::unordered_set<uint32_t> seen;
    for (uint32_t id : ids)
        if (!seen.insert(id).second) return false;
    return true;
}

bool readContainer(QVDP_Error *error, palm::sync::DbHandle handle, DesktopFile &out) {
    std::vector<uint32_t> ids;
    bool sorted = false;
    // The sort info block is read first, and a missing one is allowed.
    if (!readSortInfo(error, handle, ids, sorted)) return false;
    uint8_t appInfo[kAppInfoSize];
    uint32_t appInfoSize = 0;
    if (int32_t answer = palm::sync::readAppInfoBlock(handle, appInfo, sizeof appInfo, appInfoSize)) {
        // An open database without the block is not a Docs container (it
        // holds another one): unreadable, not missing.
        if (answer == palm::kSyncErrNotFound)
            setDamaged(error);
        else
            qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    uint16_t count = 0;
    if (int32_t answer = palm::sync::getRecordCount(handle, count)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    if (sorted && !listsEveryRecordOnce(ids, count)) {
        setDamaged(error);
        return false;
    }
    std::vector<uint8_t> piece(kDocsRecordSize);
    for (uint32_t i = 0; i < count; ++i) {
        // Without sort info, the record ids are taken to be 1 to count.
        const uint32_t id = sorted ? ids[i] : i + 1;
        palm::sync::RecordInfo info;
        const int32_t answer = palm::sync::readRecordById(handle, id, piece.data(), uint32_t(piece.size()), info);
        // A record larger than the buffer is reported as damage, not as an I/O error.
        if (answer == palm::kSyncErrBufferTooSmall || info.size > piece.size()) {
            setDamaged(error);
            return false;
        }
        if (answer == palm::kSyncErrNotFound) {
            setDamaged(error);
            return false;
        }
        if (answer != 0) {
            qv::setSyncError(error, qv::kIoError, answer);
            return false;
        }
        // Only info.size bytes of the buffer are written.
        if (!out.write(error, piece.data(), info.size)) return false;
    }
    return true;
}

}  // namespace

// Keeps at most the first 31 bytes of the name; a shorter name is returned unchanged.
std::string handheldName(const std::string &name) { return name.substr(0, kMaxNameLength); }

bool writeDocsContainer(QVDP_Error *error, const std::string &desktopFile, const std::string &name) {
    DesktopFile in(error, desktopFile, DesktopFile::Read);
    if (!in.ok()) return false;
    const QVDP_Format *row = nullptr;
    // When no format row is found, creator and type stay 0.
    QVGetFormat(qv::kFormatDocs, formatTable(), &row);
    palm::sync::CreateDbInfo info;
    info.name = handheldName(name);
    info.creator = row ? row->creator : 0;
    info.type = row ? row->type : 0;
    DatabaseOutput database;
    if (int32_t answer = database.create(info, true)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    const bool written = writeContainer(error, in, database.handle());
    // The outcome of writeContainer goes to complete, which gives the function's result.
    return database.complete(error, written, qv::kPalmDbWriteError);
}

bool readDocsContainer(QVDP_Error *error, const std::string &name, const std::string &desktopFile) {
    // The desktop file is created or truncated before the database is opened, so a failed read
    // still leaves it changed.
    DesktopFile out(error, desktopFile, DesktopFile::CreateOrTruncate);
    if (!out.ok()) return false;
    DatabaseInput database;
    // The name is cut as in writing, so a long name finds the database that writeDocsContainer
    // created.
    if (int32_t answer = database.open(handheldName(name), palm::sync::kModeRead | palm::sync::kModeShowSecret)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    return readContainer(error, database.handle(), out);
}

}  // namespace qvplugin
