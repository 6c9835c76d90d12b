// Copying desktop files to and from open card files.
#include "QVDPCommon.h"
#include "card_fs.h"
#include "desktop_files_open.h"
#include "desktop_io.h"
#include "error_record.h"
#include "export_guard.h"
#include "status_codes.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

using namespace services;

namespace {

// The copy to the card reads and writes 1024 bytes at a time.
constexpr std::size_t kToCardPiece = 1024;
// Caps the buffer for the copy from the card: a 300-byte file gets a 300-byte buffer, and a 3 MiB
// file gets 1 MiB, read three times.
constexpr uint32_t kFromCardPiece = 0x100000;  // 1 MiB

}  // namespace

QV_EXPORT int32_t DirectCopyToPalmCard(QVDP_Error *error, int desktopFile, uint32_t cardFile) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kToCardPiece]);
        if (!buffer) {
            qv::setConduitError(error, qv::kNoMemory);
            return 0;
        }
        while (true) {
            // Judging by the checks below, readFull gives a byte count, 0 at the end of the file
            // and a negative value on failure, with errno set.
            long n = readFull(desktopFile, buffer.get(), kToCardPiece);
            if (n < 0) {
                qv::setSystemError(error, qv::kReadFileError, uint32_t(errno));
                return 0;
            }
            // Success only once the desktop file is exhausted, so an empty file writes nothing and
            // still answers 1.
            if (n == 0) return 1;
            uint32_t written = 0;
            if (int32_t answer = palm::vfs::fileWrite(cardFile, uint32_t(n), buffer.get(), written)) {
                qv::setSyncError(error, qv::kCardWriteError, answer);
                return 0;
            }
        }
    });
}

QV_EXPORT int32_t DirectCopyFromPalmCard(QVDP_Error *error, int desktopFile, uint32_t cardFile) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        uint32_t size = 0;
        if (int32_t answer = palm::vfs::fileSize(cardFile, size)) {
            qv::setSyncError(error, qv::kGeneralCardFileError, answer);
            return 0;
        }
        // An empty card file succeeds at once, before any buffer is allocated.
        if (size == 0) return 1;
        uint32_t piece = std::min(size, kFromCardPiece);
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[piece]);
        if (!buffer) {
            qv::setConduitError(error, qv::kNoMemory);
            return 0;
        }
        uint32_t copied = 0;
        while (copied < size) {
            uint32_t n = 0;
            // The last read asks only for what remains: for 2.5 MiB, the requests are 1 MiB, 1 MiB
            // and 0.5 MiB.
            if (int32_t answer = palm::vfs::fileRead(cardFile, std::min(piece, size - copied), buffer.get(), n)) {
                qv::setSyncError(error, qv::kCardReadError, answer);
                return 0;
            }
            // Without this, a read of zero bytes would never advance `copied` and the loop would
            // not end.
            if (n == 0) {
                // The file ended before the size the card reported.
                qv::setSyncError(error, qv::kCardReadError, 0);
                return 0;
            }
            // writeAll answers 0 on success, otherwise an error number, which is recorded as a
            // system error.
            if (int err = writeAll(desktopFile, buffer.get(), n)) {
                qv::setSystemError(error, qv::kWriteFileError, uint32_t(err));
                return 0;
            }
            copied += n;
        }
        return 1;
    });
}

QV_EXPORT int32_t DirectCopyFileToPalmCard(QVDP_Error *error, const char *desktopPath, uint32_t cardFile) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        // The desktop file is opened exclusively for reading before its descriptor is handed to
        // the copy.
        DesktopFile file(error, desktopPath, DesktopFile::ReadExclusive);
        return file.ok() ? DirectCopyToPalmCard(error, file.fd(), cardFile) : 0;
    });
}

QV_EXPORT int32_t DirectCopyFileFromPalmCard(QVDP_Error *error, const char *desktopPath, uint32_t cardFile) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        // Truncated first; a copy that fails midway leaves the bytes written so far, because
        // nothing here removes them.
        DesktopFile file(error, desktopPath, DesktopFile::CreateOrTruncate);
        return file.ok() ? DirectCopyFromPalmCard(error, file.fd(), cardFile) : 0;
    });
}
