#include "keep_beside.h"

#include "QVDPCommon.h"
#include "conduit_log.h"
#include "desktop_names.h"
#include "error_record.h"
#include "handheld_transfer.h"
#include "numbered_names.h"
#include "status_codes.h"
#include "temp_files.h"

#include <cerrno>
#include <filesystem>

namespace conduit {

namespace {

namespace fs = std::filesystem;

// As the services number desktop files (GenerateUniquePCFileName).
constexpr int kLastNumber = 9998;

std::string fileNameOf(const std::string &path) { return fs::path(path).filename().string(); }

// The name the kept file starts from: the listed file's, with the
// extension of `format` when the format changes.
std::string startingPath(ConduitContext &context, const qv::SyncFileRecord &record, int32_t format) {
    if (uint32_t(format) == record.desktopFormat) return record.desktopPath;
    const QVDP_Format *row = nullptr;
    if (context.plugin->entry.QVDP_GetFormat(format, &row) != 0) row = nullptr;
    return fs::path(record.desktopPath).replace_extension(desktopExtension(row, record.desktopPath)).string();
}

// A free path for the kept file: the starting path, numbered "(1)" ...
// before its extension while a file or an entry of the list has the name,
// or a file has the name of its temporary file (which may be the user's).
// Empty when none is free.
std::string freePathFrom(const ConduitContext &context, const std::string &start) {
    const std::size_t slash = start.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : start.substr(0, slash + 1);
    if (folder.size() >= kMaxPathLength) return {};
    std::string name;
    const qv::NumberingResult found = qv::findNumberedName(
        std::string_view(start).substr(folder.size()), {kMaxPathLength - folder.size(), kLastNumber, false},
        [&](const std::string &candidate) {
            const std::string path = folder + candidate, temp = desktopTemporaryPath(path);
            const bool taken = desktopPathTaken(context, path) || temp.empty() || QVPCFileExists(temp.c_str());
            return taken ? qv::NameProbe::Taken : qv::NameProbe::Free;
        },
        name);
    return found == qv::NumberingResult::Found ? folder + name : std::string();
}

// The temporary file, written, takes the kept file's name, never replacing
// a file that took the name meanwhile.
bool moveIntoPlace(const std::string &temp, const std::string &kept, QVDP_Error &error) {
    std::error_code ec;
    if (platform::renameWithoutReplacing(temp, kept, ec)) return true;
    qv::setFileError(&error, qv::kGeneralFileError, kept, uint32_t(ec.value() ? ec.value() : EIO));
    deleteDesktopFile(temp);
    return false;
}

}  // namespace

std::string keptBesideLine(const std::string &listedFile, const std::string &keptFile, const std::string &because) {
    const std::string listed = fileNameOf(listedFile);
    return "Kept the handheld's file for " + listed + " as the new file " + keptFile + " (" + because + "); " +
           listed + " is unchanged and the entry now follows " + fileNameOf(keptFile);
}

bool keepBeside(ConduitContext &context, DesktopEntry &entry, const HandheldItem &item, int32_t format,
                const std::string &because, QVDP_Error &error, const DesktopEntry *alsoNoted) {
    qv::SyncFileRecord &r = entry.record;
    const std::string kept = freePathFrom(context, startingPath(context, r, format));
    if (kept.empty()) {
        qv::setConduitError(&error, qv::kPcFileExists);
        return false;
    }
    const std::string temp = desktopTemporaryPath(kept);
    // A failure names the listed file: the kept one does not exist then.
    copyFromHandheld(context, item, temp, format, int32_t(r.handheldFormat), error, r.desktopPath);
    if (failed(error) || !moveIntoPlace(temp, kept, error)) return false;

    const std::string listed = r.desktopPath;
    r.desktopPath = kept;
    r.desktopFormat = uint32_t(format);
    takeHandheldVersion(entry, item);
    markSynchronized(context, entry, alsoNoted);
    r.status = qv::kKeptAsNewFile;
    if (context.log) context.log->logText(kConduitMessageLevel, keptBesideLine(listed, kept, because));
    return true;
}

}  // namespace conduit
