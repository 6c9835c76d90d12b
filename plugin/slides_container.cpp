/*
 * Moves a desktop file into a handheld database and back, as a run of records.
 * writeSlidesContainer takes the creator and type from the Slides format row, creates the database
 * with the backup flag and lets writePieces append the file in pieces of at most kPieceSize bytes.
 * readSlidesContainer truncates the desktop file and lets readRecords append every record in index
 * order, so a file written one way comes back as the same bytes.
 */
#include "slides_container.h"

#include "QVDPCommon.h"
#include "database_handles.h"
#include "desktop_file.h"
#include "error_record.h"
#include "format_ids.h"
#include "format_tables.h"
#include "status_codes.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qvplugin {

namespace {

// Each record holds at most this many bytes; a 10000-byte file becomes records of 4096, 4096 and
// 1808 bytes when every read fills the buffer.
constexpr size_t kPieceSize = 4096;
// No handheld record is longer; a database that says otherwise is damaged.
constexpr uint32_t kLongestRecord = 0xFFFF;

bool writePieces(QVDP_Error *error, DesktopFile &in, palm::sync::DbHandle handle) {
    // The nothrow allocation lets a lack of memory be reported through the error record instead of
    // as an exception.
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPieceSize]);
    if (!piece) {
        qv::setConduitError(error, qv::kNoMemory);
        return false;
    }
    while (true) {
        const long n = in.read(error, piece.get(), kPieceSize);
        // A negative count is a read failure, which is reported by in.read itself; zero means the
        // whole file is in the database.
        if (n < 0) return false;
        if (n == 0) return true;
        uint32_t id = 0;
        if (int32_t answer = palm::sync::writeRecord(handle, 0, 0, 0, piece.get(), uint32_t(n), id)) {
            qv::setSyncError(error, qv::kPalmDbIoError, answer);
            return false;
        }
        // Hands one cycle to the sync layer after each record.
        palm::sync::SyncYieldCycles(1);
    }
}

bool readRecords(QVDP_Error *error, palm::sync::DbHandle handle, DesktopFile &out) {
    palm::sync::DbInfo info;
    if (int32_t answer = palm::sync::readOpenDatabaseInfo(handle, info)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    // Checked before the buffer is allocated, so a damaged header cannot request an outsized
    // buffer.
    if (info.maxRecordSize > kLongestRecord) {
        qv::setConduitError(error, qv::kPalmDbReadError);
        return false;
    }
    // One buffer, sized to the largest record, is reused for every index.
    std::vector<uint8_t> record(info.maxRecordSize);
    for (uint32_t index = 0; index < info.recordCount; ++index) {
        palm::sync::RecordInfo recordInfo;
        const int32_t answer = palm::sync::readRecordByIndex(handle, uint16_t(index), record.data(),
                                                             uint32_t(record.size()), recordInfo);
        // A record that is reported larger than the buffer is rejected, so no bytes beyond what
        // was read are written.
        if (answer == 0 && recordInfo.size > record.size()) {
            qv::setConduitError(error, qv::kPalmDbReadError);
            return false;
        }
        if (answer != 0) {
            qv::setSyncError(error, qv::kPalmDbIoError, answer);
            return false;
        }
        palm::sync::SyncYieldCycles(1);
        // Only the record's own size is written, not the whole buffer.
        if (!out.write(error, record.data(), recordInfo.size)) return false;
    }
    return true;
}

}  // namespace

bool writeSlidesContainer(QVDP_Error *error, const std::string &desktopFile, const std::string &name) {
    DesktopFile in(error, desktopFile, DesktopFile::Read);
    if (!in.ok()) return false;
    const QVDP_Format *row = nullptr;
    QVGetFormat(qv::kFormatSlides, formatTable(), &row);
    palm::sync::CreateDbInfo info;
    info.name = name;
    // Without a Slides row, creator and type fall back to 0.
    info.creator = row ? row->creator : 0;
    info.type = row ? row->type : 0;
    info.flags = palm::sync::kDbFlagBackup;
    DatabaseOutput database;
    if (int32_t answer = database.create(info, true)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    const bool written = writePieces(error, in, database.handle());
    // The outcome of the pieces and the error code go to database.complete, and its answer is the
    // result.
    return database.complete(error, written, qv::kPalmDbIoError);
}

bool readSlidesContainer(QVDP_Error *error, const std::string &name, const std::string &desktopFile) {
    // Truncated before the database is opened, so a failed open leaves an empty desktop file.
    DesktopFile out(error, desktopFile, DesktopFile::CreateOrTruncate);
    if (!out.ok()) return false;
    DatabaseInput database;
    if (int32_t answer = database.open(name, palm::sync::kModeRead)) {
        qv::setSyncError(error, qv::kPalmDbIoError, answer);
        return false;
    }
    return readRecords(error, database.handle(), out);
}

}  // namespace qvplugin
