#include "format_routes.h"

#include "format_ids.h"

#include <algorithm>

namespace qvplugin {

namespace {

using namespace qv;
using Direction = RouteDirection;

constexpr FormatRoute own(int32_t from, int32_t to, OwnConverter converter, Direction direction) {
    return {from, to, RouteKind::Own, direction, converter, kFormatNone};
}
constexpr FormatRoute refused(int32_t from, int32_t to, Direction direction) {
    return {from, to, RouteKind::Refused, direction, OwnConverter::WordToDocs, kFormatNone};
}
constexpr FormatRoute office(int32_t from, int32_t to, Direction direction) {
    return {from, to, RouteKind::Office, direction, OwnConverter::WordToDocs, kFormatNone};
}
// A format of today and a handheld format, through the family's 97 format.
constexpr FormatRoute throughFamily(int32_t from, int32_t to, OwnConverter converter, Direction direction) {
    const int32_t family = direction == Direction::ToHandheld ? officeFamilyOf(from) : officeFamilyOf(to);
    return {from, to, RouteKind::ThroughFamily, direction, converter, family};
}

constexpr Direction kToHandheld = Direction::ToHandheld;
constexpr Direction kToDesktop = Direction::ToDesktop;

const FormatRoute kRoutes[] = {
    // The plug-in's own converters. A Docs file on the desktop may go to
    // the handheld as Word, so Word and Docs convert either way.
    own(kFormatWord, kFormatDocs, OwnConverter::WordToDocs, Direction::Either),
    own(kFormatDocs, kFormatWord, OwnConverter::DocsToWord, Direction::Either),
    own(kFormatPresentation, kFormatSlides, OwnConverter::PresentationToSlides, kToHandheld),
    own(kFormatSlides, kFormatPresentation, OwnConverter::SlidesToPresentation, kToDesktop),
    // Offered, but no converter writes plain text from a Docs file.
    refused(kFormatDocs, kFormatText, kToDesktop),

    // Desktop formats only the office programs read and write, to and from
    // the Excel and Word files the handheld keeps. LibreOffice writes none
    // of them but HTML: qvoffice refuses the others.
    office(kFormatLotusWks, kFormatExcel, kToHandheld),
    office(kFormatLotusWk1, kFormatExcel, kToHandheld),
    office(kFormatLotusWk3, kFormatExcel, kToHandheld),
    office(kFormatLotusWk4, kFormatExcel, kToHandheld),
    office(kFormatQuattroPro, kFormatExcel, kToHandheld),
    office(kFormatWordPerfect, kFormatWord, kToHandheld),
    office(kFormatHtml, kFormatWord, kToHandheld),
    office(kFormatExcel, kFormatLotusWks, kToDesktop),
    office(kFormatExcel, kFormatLotusWk1, kToDesktop),
    office(kFormatExcel, kFormatLotusWk3, kToDesktop),
    office(kFormatExcel, kFormatLotusWk4, kToDesktop),
    office(kFormatExcel, kFormatQuattroPro, kToDesktop),
    office(kFormatWord, kFormatWordPerfect, kToDesktop),
    office(kFormatWord, kFormatHtml, kToDesktop),

    // Today's formats and the 97 format of their family.
    office(kFormatWordOpenXml, kFormatWord, kToHandheld),
    office(kFormatOpenText, kFormatWord, kToHandheld),
    office(kFormatRichText, kFormatWord, kToHandheld),
    office(kFormatPowerPointOpenXml, kFormatPresentation, kToHandheld),
    office(kFormatOpenPresentation, kFormatPresentation, kToHandheld),
    office(kFormatExcelOpenXml, kFormatExcel, kToHandheld),
    office(kFormatOpenSpreadsheet, kFormatExcel, kToHandheld),
    office(kFormatWord, kFormatWordOpenXml, kToDesktop),
    office(kFormatWord, kFormatOpenText, kToDesktop),
    office(kFormatWord, kFormatRichText, kToDesktop),
    office(kFormatPresentation, kFormatPowerPointOpenXml, kToDesktop),
    office(kFormatPresentation, kFormatOpenPresentation, kToDesktop),
    office(kFormatExcel, kFormatExcelOpenXml, kToDesktop),
    office(kFormatExcel, kFormatOpenSpreadsheet, kToDesktop),

    // Today's formats and the handheld formats made from their 97 format
    // (Excel is a handheld format itself).
    throughFamily(kFormatWordOpenXml, kFormatDocs, OwnConverter::WordToDocs, kToHandheld),
    throughFamily(kFormatOpenText, kFormatDocs, OwnConverter::WordToDocs, kToHandheld),
    throughFamily(kFormatRichText, kFormatDocs, OwnConverter::WordToDocs, kToHandheld),
    throughFamily(kFormatPowerPointOpenXml, kFormatSlides, OwnConverter::PresentationToSlides, kToHandheld),
    throughFamily(kFormatOpenPresentation, kFormatSlides, OwnConverter::PresentationToSlides, kToHandheld),
    throughFamily(kFormatDocs, kFormatWordOpenXml, OwnConverter::DocsToWord, kToDesktop),
    throughFamily(kFormatDocs, kFormatOpenText, OwnConverter::DocsToWord, kToDesktop),
    throughFamily(kFormatDocs, kFormatRichText, OwnConverter::DocsToWord, kToDesktop),
    throughFamily(kFormatSlides, kFormatPowerPointOpenXml, OwnConverter::SlidesToPresentation, kToDesktop),
    throughFamily(kFormatSlides, kFormatOpenPresentation, OwnConverter::SlidesToPresentation, kToDesktop),
};

}  // namespace

FormatRoute routeBetween(int32_t from, int32_t to) {
    const auto found =
        std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const FormatRoute &r) { return r.from == from && r.to == to; });
    if (found != std::end(kRoutes)) return *found;
    FormatRoute none;
    none.from = from;
    none.to = to;
    return none;
}

std::span<const FormatRoute> formatRoutes() { return kRoutes; }

}  // namespace qvplugin
