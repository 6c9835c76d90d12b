// How the plug-in carries out a conversion between two formats: with one of
// its own converters (Word and Docs, presentations and Slides), with the
// office program (qvoffice driving LibreOffice), or through the 97 format
// of a family (LibreOffice between a format of today and its 97 format, the
// 97 format's own converter between that and the handheld format). This is
// the one table that decides it; the conversion driver and the office
// conversions look here, and its test holds it against the conversion pairs
// of the format tables.
#pragma once

#include <cstdint>
#include <span>

namespace qvplugin {

enum class OwnConverter { WordToDocs, DocsToWord, PresentationToSlides, SlidesToPresentation };

enum class RouteKind {
    None,           // no conversion (also the same format on both sides: that is a copy)
    Refused,        // a pair the format tables offer that nothing converts: not supported, as None
    Own,            // one of the plug-in's own converters
    Office,         // the office program
    ThroughFamily,  // the office program and the own converter of the family's 97 format
};

// Which way a route carries a file between the desktop and the handheld.
enum class RouteDirection { ToHandheld, ToDesktop, Either };

struct FormatRoute {
    int32_t from = 0;
    int32_t to = 0;
    RouteKind kind = RouteKind::None;
    RouteDirection direction = RouteDirection::Either;
    // Own: the converter. ThroughFamily: the converter between the family's
    // 97 format and the handheld format.
    OwnConverter converter = OwnConverter::WordToDocs;
    // ThroughFamily: the 97 format in the middle (qv::officeFamilyOf of the
    // desktop format).
    int32_t family = 0;

    bool converts() const { return kind != RouteKind::None && kind != RouteKind::Refused; }
    bool carriesToHandheld() const { return converts() && direction != RouteDirection::ToDesktop; }
    bool carriesToDesktop() const { return converts() && direction != RouteDirection::ToHandheld; }
};

// The route from one format to the other; kind None when there is none.
FormatRoute routeBetween(int32_t from, int32_t to);

// Every route, each pair of formats once.
std::span<const FormatRoute> formatRoutes();

}  // namespace qvplugin
