#include "writeback_format.h"

#include "format_ids.h"

namespace conduit {

namespace {

// The format of the family that takes the handheld's file in place of a
// desktop format nothing can write, when the handheld format goes there;
// kFormatNone when the desktop format is written as it is.
int32_t standInFor(int32_t desktopFormat, int32_t handheldFormat) {
    switch (desktopFormat) {
    case qv::kFormatLotusWks:
    case qv::kFormatLotusWk1:
    case qv::kFormatLotusWk3:
    case qv::kFormatLotusWk4:
    case qv::kFormatQuattroPro:
        return handheldFormat == qv::kFormatExcel ? qv::kFormatExcel : qv::kFormatNone;
    case qv::kFormatWordPerfect:
        return handheldFormat == qv::kFormatWord || handheldFormat == qv::kFormatDocs ? qv::kFormatWord
                                                                                       : qv::kFormatNone;
    default:
        return qv::kFormatNone;
    }
}

}  // namespace

WriteBackFormat writeBackFormat(int32_t desktopFormat, int32_t handheldFormat) {
    const int32_t standIn = standInFor(desktopFormat, handheldFormat);
    if (standIn == qv::kFormatNone) return {desktopFormat, false};
    return {standIn, true};
}

}  // namespace conduit
