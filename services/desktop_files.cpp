// Desktop files: temporary files, existence tests, folder creation,
// deleting, replacing without ever losing the old file, and unique names.
#include "QVDPCommon.h"
#include "derived_names.h"
#include "desktop_fs.h"
#include "error_record.h"
#include "export_guard.h"
#include "numbering.h"
#include "shared_file.h"
#include "status_codes.h"
#include "temp_files.h"
#include "text_out.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace services;

namespace {

// Every export checks its paths through this; readText limits them to kMaxPathLength, and a path
// that cannot be read or is empty counts as invalid.
bool readPath(const char *path, std::string &result) {
    std::string_view text;
    if (!readText(path, kMaxPathLength, text) || text.empty()) return false;
    result.assign(text);
    return true;
}

// All file failures share kGeneralFileError and carry the path and the error number.
void fileError(QVDP_Error *error, const std::string &path, int err) {
    qv::setFileError(error, qv::kGeneralFileError, path, uint32_t(err));
}

// With no folder, the platform's default temporary place is used; on failure outPath is emptied.
int32_t tempFileInto(const std::filesystem::path *folder, const char *prefix, char *outPath) {
    std::error_code ec;
    auto created = folder ? platform::createTempFileIn(*folder, prefix, ec) : platform::createTempFile(prefix, ec);
    if (!created) {
        copyOut(outPath, kPathBuffer, {});
        return 0;
    }
    if (!copyOut(outPath, kPathBuffer, created->string())) {
        // A path too long for the caller's buffer would be useless, so the file just created is
        // removed again.
        std::filesystem::remove(*created, ec);
        return 0;
    }
    return 1;
}

}  // namespace

QV_EXPORT int32_t QVPCGetTempFileName(char *outPath) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        // Temporary files get the "QVPD" prefix here and "QVPC" when a folder is given.
        return tempFileInto(nullptr, "QVPD", outPath);
    });
}

QV_EXPORT int QVPCGetTempFileHandle(char *outPath) {
    return qv::guardExport<int>(-1, [&]() -> int {
        // The file is created by name first, then reopened read-write with CreateAlways and no
        // sharing.
        if (!QVPCGetTempFileName(outPath)) return -1;
        return platform::openFile(outPath, platform::Access::ReadWrite, platform::Disposition::CreateAlways,
                                  platform::Share::None);
    });
}

QV_EXPORT int32_t QVPCGetTempFileInPath(const char *folder, char *outPath) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string folderPath;
        if (!readPath(folder, folderPath)) {
            copyOut(outPath, kPathBuffer, {});
            return 0;
        }
        std::filesystem::path where(folderPath);
        return tempFileInto(&where, "QVPC", outPath);
    });
}

QV_EXPORT int32_t QVPCFileExists(const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        return readPath(path, p) && entryExists(p) ? 1 : 0;
    });
}

QV_EXPORT int32_t QVPCDirectoryExists(const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        return readPath(path, p) && directoryExists(p) ? 1 : 0;
    });
}

QV_EXPORT int32_t QVPCCheckPath(const char *path) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        if (!readPath(path, p)) return 0;
        if (directoryExists(p)) return 1;
        // Answers 1 when the directory already exists or makeDirectory succeeds.
        return makeDirectory(p) == 0 ? 1 : 0;
    });
}

QV_EXPORT int32_t QVPCDeleteFile(QVDP_Error *error, const char *path) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        std::string p;
        if (!readPath(path, p)) {
            // EINVAL with the path cut at kMaxPathLength; strnlen keeps the read within that
            // length, and a null path gives an empty one.
            fileError(error, path ? std::string(path, ::strnlen(path, kMaxPathLength)) : std::string(), EINVAL);
            return 0;
        }
        if (int err = deleteFile(p)) {
            fileError(error, p, err);
            return 0;
        }
        return 1;
    });
}

QV_EXPORT int32_t QVPCReplaceFile(const char *target, const char *newFile, const char *backupPath) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string t, n, b;
        // All three paths must be readable and non-empty, or nothing is touched.
        if (!readPath(target, t) || !readPath(newFile, n) || !readPath(backupPath, b)) return 0;
        // A stale backup must go first, so the target can be moved to that name.
        if (entryExists(b) && deleteFile(b) != 0) return 0;
        // Without an old file there is nothing to keep safe: the new one just takes the name.
        bool hadTarget = entryExists(t);
        if (hadTarget && moveFile(t, b) != 0) return 0;
        if (moveFile(n, t) != 0) {
            // Tries to move the old file back once the new one has failed to take its place.
            if (hadTarget) moveFile(b, t);  // if even this fails, the old file stays at the backup path
            return 0;
        }
        // The result of this delete is ignored: a backup that stays behind still counts as
        // success.
        if (hadTarget) deleteFile(b);
        return 1;
    });
}

QV_EXPORT int32_t QVPCReplaceTmpFile(QVDP_Error *error, const char *tempFile, const char *target) {
    return qv::guardReport(error, 0, [&]() -> int32_t {
        std::string temp, t;
        if (!readPath(tempFile, temp)) {
            fileError(error, tempFile ? std::string(tempFile, ::strnlen(tempFile, kMaxPathLength)) : std::string(), EINVAL);
            return 0;
        }
        if (!readPath(target, t)) {
            fileError(error, target ? std::string(target, ::strnlen(target, kMaxPathLength)) : std::string(), EINVAL);
            return 0;
        }
        // With no target to keep safe, a plain move is enough.
        if (!entryExists(t)) {
            if (int err = moveFile(temp, t)) {
                fileError(error, temp, err);
                return 0;
            }
            return 1;
        }
        const std::string aside = qv::derivedPath(t, ".$$$", kMaxPathLength);
        // An empty derived name means the aside path would be longer than kMaxPathLength.
        if (aside.empty()) {
            fileError(error, t, ENAMETOOLONG);
            return 0;
        }
        if (entryExists(aside)) {
            if (int err = deleteFile(aside)) {
                fileError(error, aside, err);
                return 0;
            }
        }
        // The new file takes the old one's permissions (and owner where it may).
        struct ::stat old {};
        // lstat means that for a symbolic link, or anything that is not a regular file, no mode or
        // owner is copied, and any failure of takeModeAndOwner is ignored.
        if (::lstat(t.c_str(), &old) == 0 && S_ISREG(old.st_mode)) takeModeAndOwner(temp, old);
        if (int err = moveFile(t, aside)) {
            fileError(error, t, err);
            return 0;
        }
        if (int err = moveFile(temp, t)) {
            fileError(error, temp, err);
            moveFile(aside, t);  // if even this fails, the old file stays at the aside path
            return 0;
        }
        // The old copy is deleted only after the new file holds the name; a failure here is
        // ignored.
        deleteFile(aside);
        return 1;
    });
}

QV_EXPORT int32_t GenerateUniquePCFileName(const char *path, char *outPath) {
    return qv::guardExport<int32_t>(0, [&]() -> int32_t {
        std::string p;
        if (!readPath(path, p)) {
            copyOut(outPath, kPathBuffer, {});
            return 0;
        }
        // Splits at the last slash: "/a/b/x.txt" gives folder "/a/b/" and name "x.txt"; without a
        // slash the folder is empty and the candidates are tested as they are.
        std::size_t slash = p.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
        std::string_view name = std::string_view(p).substr(folder.size());
        std::string found;
        qv::NumberingResult result = qv::findNumberedName(
            name, numberingWithin(kMaxPathLength - folder.size()),
            [&](const std::string &candidate) {
                return entryExists(folder + candidate) ? qv::NameProbe::Taken : qv::NameProbe::Free;
            },
            found);
        // A taken last candidate is handed out too, but never as a success: the
        // caller would overwrite the file of that name.
        if (!copyOut(outPath, kPathBuffer, found.empty() ? std::string() : folder + found)) return 0;
        // Only a free name found by findNumberedName answers 1.
        return result == qv::NumberingResult::Found ? 1 : 0;
    });
}
