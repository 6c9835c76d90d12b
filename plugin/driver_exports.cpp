// The conversion and copy operations as the hosts bind them. Each reports
// through the caller's error record; the value returned is the record's
// code (1 when there is no record to report into).
#include "QVDocsPlugin.h"
#include "conversion_driver.h"
#include "document_converters.h"
#include "export_guard.h"
#include "status_codes.h"

using namespace qvplugin;

// bytesToKeepFree reaches the driver only here and in QVDP_ConvertToPalmDB. The other exports have
// no such parameter.
QV_EXPORT int32_t QVDP_CopyToPalmDevice(QVDP_Error *error, const char *desktopFile, const char *databaseName,
                                        int32_t desktopFormat, int32_t handheldFormat, int32_t bytesToKeepFree) {
    // Without a record there is nowhere to report into, so the call returns kBadParameters at once
    // and does no work. Every export below starts with the same check.
    if (!error) return qv::kBadParameters;
    // The driver call runs inside qv::guardReport, which is handed the same record. Whatever
    // either of them leaves in that record is what the caller gets back.
    qv::guardReport(error, [&] {
        // Each export hands the driver the shared instance from pluginConverters(), so every host
        // call uses the plug-in's own converters.
        copyToPalmDevice(pluginConverters(), error, desktopFile, databaseName, desktopFormat, handheldFormat,
                         bytesToKeepFree);
    });
    // The code is read from the record after the work is done. It therefore mirrors the last code
    // written there, whether by the driver or by the guard.
    return error->code;
}

QV_EXPORT int32_t QVDP_CopyFromPalmDevice(QVDP_Error *error, const char *desktopFile, const char *databaseName,
                                          int32_t desktopFormat, int32_t handheldFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        copyFromPalmDevice(pluginConverters(), error, desktopFile, databaseName, desktopFormat, handheldFormat);
    });
    return error->code;
}

// cardFile is a plain uint32_t that is passed through unchanged. How it names a file on the card
// is left to copyToPalmCard.
QV_EXPORT int32_t QVDP_CopyToPalmCard(QVDP_Error *error, const char *desktopFile, uint32_t cardFile,
                                      int32_t desktopFormat, int32_t handheldFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        copyToPalmCard(pluginConverters(), error, desktopFile, cardFile, desktopFormat, handheldFormat);
    });
    return error->code;
}

QV_EXPORT int32_t QVDP_CopyFromPalmCard(QVDP_Error *error, const char *desktopFile, uint32_t cardFile,
                                        int32_t desktopFormat, int32_t handheldFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        copyFromPalmCard(pluginConverters(), error, desktopFile, cardFile, desktopFormat, handheldFormat);
    });
    return error->code;
}

// sourceFile and destinationFile are both desktop paths here. No database name or card is
// involved.
QV_EXPORT int32_t QVDP_ConvertFile(QVDP_Error *error, const char *sourceFile, const char *destinationFile,
                                   int32_t sourceFormat, int32_t destinationFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        convertFile(pluginConverters(), error, sourceFile, destinationFile, sourceFormat, destinationFormat);
    });
    return error->code;
}

// creator and type are taken only by this export. They go to convertToPalmDB after
// bytesToKeepFree, in the same order the host gives them.
QV_EXPORT int32_t QVDP_ConvertToPalmDB(QVDP_Error *error, const char *desktopFile, const char *databaseName,
                                       int32_t desktopFormat, int32_t handheldFormat, int32_t bytesToKeepFree,
                                       uint32_t creator, uint32_t type) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        convertToPalmDB(pluginConverters(), error, desktopFile, databaseName, desktopFormat, handheldFormat,
                        bytesToKeepFree, creator, type);
    });
    return error->code;
}

// The argument order is database first and desktop file second, with the handheld format before
// the desktop format. This is the reverse of QVDP_ConvertToPalmDB, and the forwarding keeps that
// order.
QV_EXPORT int32_t QVDP_ConvertFromPalmDB(QVDP_Error *error, const char *databaseName, const char *desktopFile,
                                         int32_t handheldFormat, int32_t desktopFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        convertFromPalmDB(pluginConverters(), error, databaseName, desktopFile, handheldFormat, desktopFormat);
    });
    return error->code;
}

QV_EXPORT int32_t QVDP_PrepareDestPCFile(QVDP_Error *error, const char *desktopFile, const char *temporaryFile,
                                         int32_t desktopFormat, int32_t handheldFormat) {
    if (!error) return qv::kBadParameters;
    qv::guardReport(error, [&] {
        // This is the only export that does not pass pluginConverters(). prepareDestPCFile
        // receives just the record, the two paths and the two formats.
        prepareDestPCFile(error, desktopFile, temporaryFile, desktopFormat, handheldFormat);
    });
    return error->code;
}
