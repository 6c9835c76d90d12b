// What qvoffice tells LibreOffice for each format of the office conversion,
// one row per format keyed by its format id: the kind of document it loads
// into, the types LibreOffice's detection may name such a file by (each
// with the import filter it is loaded with), the export filter that writes
// it (none for the formats LibreOffice cannot write: Lotus 1-2-3, Quattro
// Pro, Word Perfect) and its file extension. A pair joins a format and the
// 97 format of its family (a spreadsheet format and Excel, a document
// format and Word, a format of today and its 97 format) either way round,
// when LibreOffice writes the destination. Plain data: no LibreOffice here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qvoffice {

struct ImportType {
    const char *type;    // LibreOffice's detected type name
    const char *filter;  // the import filter it is loaded with
};

struct OfficeFormat {
    int32_t id;
    // The 97 format it converts to and from; 0 for the 97 formats.
    int32_t family;
    const char *documentService;  // the kind of document it is loaded into
    // What detection may name it: the first type is the format's own; the
    // Office Open XML formats have a second, which detection also names a
    // password-protected package by, then their variants with macros, as
    // templates and as shows. Unused places are {nullptr, nullptr}.
    ImportType types[7];
    const char *exportFilter;   // nullptr when LibreOffice cannot write it
    const char *exportOptions;  // FilterOptions of the export, or nullptr
    const char *extension;      // of a file in this format

    std::span<const ImportType> acceptedTypes() const;
};

// The row of a format; nullptr for a format the office conversion does not know.
const OfficeFormat *findOfficeFormat(int32_t id);
std::span<const OfficeFormat> officeFormats();

struct OfficePair {
    const char *documentService;  // the kind of document the source is loaded into
    std::span<const ImportType> sourceTypes;
    const char *exportFilter;
    const char *exportOptions;  // FilterOptions, or nullptr
    const char *extension;      // of the exported file
    // The extension the working copy of the source takes: the source's own
    // name may be a temporary one (".TMP"), and LibreOffice's detection
    // takes a 97 file of such a name for a template.
    const char *sourceExtension;
};

std::optional<OfficePair> findOfficePair(int32_t sourceFormat, int32_t destinationFormat);

// The accepted type LibreOffice's detection named, or nullptr.
const ImportType *findImportType(std::span<const ImportType> accepted, const std::string &detected);
// Why a file whose detected type is not accepted is refused as format `format`.
std::string notOfFormatText(int32_t format, const std::string &detected);

}  // namespace qvoffice
