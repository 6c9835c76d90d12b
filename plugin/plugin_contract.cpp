// The plug-in's identity, folders and file names, its format and conversion
// lookups, and the templates of the file-list databases.
#include "QVDocsPlugin.h"
#include "QVDPCommon.h"
#include "export_guard.h"
#include "format_ids.h"
#include "format_tables.h"
#include "office_runner.h"
#include "palm_header.h"
#include "plugin_names.h"
#include "plugin_text.h"
#include "status_codes.h"

#include <cstring>

using namespace qvplugin;

namespace {

constexpr QVDP_DBHeader fileListHeader(uint32_t recordSize) { return {QVDP_DB_MAGIC, 1, 1, recordSize, 0}; }

// Record sizes of the desktop file list, the handheld list and the card list.
constexpr QVDP_DBHeader kFileListHeader = fileListHeader(874);
constexpr QVDP_DBHeader kHandheldListHeader = fileListHeader(56);
constexpr QVDP_DBHeader kCardListHeader = fileListHeader(280);

// Reports a recognised handheld format and its default desktop format, or
// 0 and 0 when nothing was recognised.
void reportFormats(const QVDP_Format *handheld, int32_t *desktopFormat, int32_t *handheldFormat) {
    const int32_t hh = handheld ? handheld->id : 0;
    const int32_t pc = handheld ? QVGetFirstConversion(handheldToDesktopPairs(), hh) : 0;
    if (handheldFormat) *handheldFormat = hh;
    if (desktopFormat) *desktopFormat = pc;
}

// The row the table gives the path, or null.
const QVDP_Format *recognized(const QVDP_Format *table, const char *path) {
    const QVDP_Format *row = nullptr;
    return path && QVRecognizeFileType(table, path, &row) == qv::kOk ? row : nullptr;
}

}  // namespace

// ---- Life cycle: nothing needs setting up. The one thing the plug-in keeps
// between calls is the LibreOffice of a HotSync's conversions; a host that
// is done with the plug-in lets it go.

QV_EXPORT int32_t QVDP_Init(void) { return qv::kOk; }
QV_EXPORT void QVDP_Destroy(void) {
    try {
        pluginOfficeSession().stop();
    } catch (...) {
        // Whatever is left ends with the process that started it.
    }
}

// ---- Identity, folders and file names.

QV_EXPORT int32_t QVDP_GetPluginName(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kPluginName, buffer, size);
    });
}
QV_EXPORT int32_t QVDP_GetPluginBigName(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kPluginBigName, buffer, size);
    });
}

QV_EXPORT int32_t QVDP_GetPluginID(int32_t *id) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!id) return qv::kBadParameters;
        *id = kPluginId;
        return qv::kOk;
    });
}

QV_EXPORT int32_t QVDP_GetPluginCreatorID(uint32_t *creator) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!creator) return qv::kBadParameters;
        *creator = QVDP_PLUGIN_CREATOR;
        return qv::kOk;
    });
}

QV_EXPORT int32_t QVDP_GetPluginVersion(int32_t *major, int32_t *minor) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!major || !minor) return qv::kBadParameters;
        *major = kVersionMajor;
        *minor = kVersionMinor;
        return qv::kOk;
    });
}

QV_EXPORT int32_t QVDP_GetPluginFolder(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kPluginFolderName, buffer, size);
    });
}
QV_EXPORT int32_t QVDP_GetPluginDatabaseName(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kDatabaseFileName, buffer, size);
    });
}
QV_EXPORT int32_t QVDP_GetPluginDefaultCardFolder(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kDefaultCardFolder, buffer, size);
    });
}
QV_EXPORT int32_t QVDP_GetPluginCanChangeCardFolder(void) { return 1; }
QV_EXPORT int32_t QVDP_GetPluginCardPathsFileName(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kCardPathsFileName, buffer, size);
    });
}
QV_EXPORT int32_t QVDP_GetPalmCategoriesFileName(char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        return answerText(kCategoriesFileName, buffer, size);
    });
}
QV_EXPORT uint32_t QVDP_GetPluginDBHHType(void) { return QVDP_PLUGIN_DB_TYPE; }

// ---- Formats and conversions.

QV_EXPORT int32_t QVDP_GetFormat(int32_t id, const QVDP_Format **out) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!out) return qv::kBadParameters;
        return QVGetFormat(id, formatTable(), out);
    });
}

QV_EXPORT int32_t QVDP_GetFormatName(int32_t id, char *buffer, uint32_t *size) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        const QVDP_Format *format = nullptr;
        if (QVGetFormat(id, formatTable(), &format) != qv::kOk) return qv::kFormatNotRecognized;
        return answerText(format->name, buffer, size);
    });
}

QV_EXPORT int32_t QVDP_RecognizeFile(const char *path, const QVDP_Format **out) {
    return qv::guardExport<int32_t>(qv::kNoMemory, [&]() -> int32_t {
        if (!path || !out) return qv::kBadParameters;
        *out = recognized(formatTable(), path);
        return *out ? qv::kOk : qv::kFormatNotRecognized;
    });
}

QV_EXPORT const QVDP_Conversion *QVDP_GetPCToHHConversions(void) {
    return qv::guardExport<const QVDP_Conversion *>(nullptr, [&]() -> const QVDP_Conversion * {
        return desktopToHandheldPairs();
    });
}
QV_EXPORT const QVDP_Conversion *QVDP_GetHHToPCConversions(void) {
    return qv::guardExport<const QVDP_Conversion *>(nullptr, [&]() -> const QVDP_Conversion * {
        return handheldToDesktopPairs();
    });
}

QV_EXPORT int32_t QVDP_GetDefaultPCToHHConversion(int32_t desktopFormat) {
    return qv::guardExport<int32_t>(-1, [&]() -> int32_t {
        return QVGetFirstConversion(desktopToHandheldPairs(), desktopFormat);
    });
}
QV_EXPORT int32_t QVDP_GetDefaultHHToPCConversion(int32_t handheldFormat) {
    return qv::guardExport<int32_t>(-1, [&]() -> int32_t {
        return QVGetFirstConversion(handheldToDesktopPairs(), handheldFormat);
    });
}

// A type of 0 means "no handheld database" in the table, so a database whose
// type is 0 matches no row.
QV_EXPORT void QVDP_GetDesktopFormatFromPalmDB(const char *databaseName, int32_t *desktopFormat,
                                               int32_t *handheldFormat) {
    qv::guardExport([&] {
        const QVDP_Format *row = nullptr;
        if (!databaseName || QVRecognizePalmFileType(formatTable(), databaseName, &row) != qv::kOk || row->type == 0)
            row = nullptr;
        reportFormats(row, desktopFormat, handheldFormat);
    });
}

// A card file cannot be opened from here, so a row that needs to look inside
// the file (Palm Doc) never matches one: the extension alone cannot tell.
QV_EXPORT void QVDP_GetDesktopFormatFromCardFile(int32_t /*volume*/, const char *cardPath, int32_t *desktopFormat,
                                                 int32_t *handheldFormat) {
    qv::guardExport([&] {
        reportFormats(recognized(formatTableWithoutRecognizers(), cardPath), desktopFormat, handheldFormat);
    });
}

// Palm Doc files are recognised by their extension alone here: a ".PDB" file
// whose header cannot be read still answers 1 and keeps the name.
QV_EXPORT uint8_t QVDP_ModifyPalmFileName(const char *desktopPath, char *name) {
    return qv::guardExport<uint8_t>(0, [&]() -> uint8_t {
        if (!desktopPath || !name) return 0;
        const QVDP_Format *format = recognized(formatTableByExtension(), desktopPath);
        if (!format || format->id != qv::kFormatPalmDoc) return 0;
        PalmDatabaseHeader header;
        if (readPalmDatabaseHeader(desktopPath, header))
            std::memcpy(name, header.name.c_str(), header.name.size() + 1);
        return 1;
    });
}

QV_EXPORT const QVDP_DesktopCategory *QVDP_GetDesktopCategories(void) {
    return qv::guardExport<const QVDP_DesktopCategory *>(nullptr, [&]() -> const QVDP_DesktopCategory * {
        return desktopCategoryTable();
    });
}

// ---- Database templates; none carries extra header data.

QV_EXPORT const QVDP_DBHeader *QVDP_GetDBHeader(void) { return &kFileListHeader; }
QV_EXPORT const QVDP_DBHeader *QVDP_GetPalmDeviceDBHeader(void) { return &kHandheldListHeader; }
QV_EXPORT const QVDP_DBHeader *QVDP_GetPalmCardDBHeader(void) { return &kCardListHeader; }
QV_EXPORT const void *QVDP_GetDBHeaderData(void) { return nullptr; }
QV_EXPORT const void *QVDP_GetPalmDeviceDBHeaderData(void) { return nullptr; }
QV_EXPORT const void *QVDP_GetPalmCardDBHeaderData(void) { return nullptr; }
