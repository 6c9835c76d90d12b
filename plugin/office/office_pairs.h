// The pairs of formats LibreOffice converts for the office conversion, and
// how: which detected file types belong to the source format (with the
// import filter each is loaded with) and which export filter writes the
// destination. Pairs of the same family that LibreOffice cannot write (to
// the Lotus and Quattro Pro formats, to Word Perfect) have no entry.
// Today's formats (.docx, .odt, .rtf, .pptx, .odp, .xlsx, .ods) pair with
// the 97 format of their family, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qvoffice {

struct ImportType {
    const char *type;    // LibreOffice's detected type name
    const char *filter;  // the import filter it is loaded with
};

struct OfficePair {
    const char *documentService;  // the kind of document the source is loaded into
    std::vector<ImportType> sourceTypes;
    const char *exportFilter;
    const char *exportOptions;  // FilterOptions, or nullptr
    const char *extension;      // of the exported file
    // The extension the working copy of the source takes: the source's own
    // name may be a temporary one (".TMP"), and LibreOffice's detection
    // takes a 97 file of such a name for a template.
    const char *sourceExtension;
};

std::optional<OfficePair> findOfficePair(int32_t sourceFormat, int32_t destinationFormat);

}  // namespace qvoffice
