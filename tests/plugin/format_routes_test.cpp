// The route table against the format tables: every conversion pair the
// plug-in offers has exactly one route, and it carries the pair's way or
// says that the pair is refused;
// every route serves a pair, directly or as the office step of a route
// through a family; a route through a family joins a real office step and
// a real own converter.
#include "format_ids.h"
#include "format_routes.h"
#include "format_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using qvplugin::FormatRoute;
using qvplugin::OwnConverter;
using qvplugin::RouteDirection;
using qvplugin::RouteKind;
using qvplugin::routeBetween;

namespace {

bool hasFormatRow(int32_t id) {
    // This walks the table until the row with id 0, so id 0 itself is never reported as present.
    for (const QVDP_Format *row = qvplugin::formatTable(); row->id != 0; ++row)
        if (row->id == id) return true;
    return false;
}

std::vector<QVDP_Conversion> pairsOf(const QVDP_Conversion *table) {
    std::vector<QVDP_Conversion> pairs;
    // The terminating pair, whose from is 0, is not copied, so callers see only real pairs.
    for (; table->from != 0; ++table) pairs.push_back(*table);
    return pairs;
}

bool listed(const QVDP_Conversion *table, int32_t from, int32_t to) {
    for (const QVDP_Conversion &pair : pairsOf(table))
        if (pair.from == from && pair.to == to) return true;
    return false;
}

// Used as a trace label; for example, nameOf(1, 6) gives "1 -> 6".
std::string nameOf(int32_t from, int32_t to) { return std::to_string(from) + " -> " + std::to_string(to); }

}  // namespace

TEST(FormatRoutes, EachPairOfFormatsHasOneRouteAtMost) {
    std::map<std::pair<int32_t, int32_t>, int> seen;
    for (const FormatRoute &route : qvplugin::formatRoutes()) {
        SCOPED_TRACE(nameOf(route.from, route.to));
        // The first route for a pair raises its count to 1; a second route for the same pair
        // raises it to 2 and fails. Each route must also have a kind, join two different formats,
        // and name formats that have rows in the format table.
        EXPECT_EQ(++seen[std::pair(route.from, route.to)], 1);
        EXPECT_NE(route.kind, RouteKind::None);
        EXPECT_NE(route.from, route.to);
        EXPECT_TRUE(hasFormatRow(route.from));
        EXPECT_TRUE(hasFormatRow(route.to));
    }
}

TEST(FormatRoutes, EveryConversionPairIsACopyOrHasARouteThatCarriesItsWayOrRefusesIt) {
    struct Way {
        const char *name;
        const QVDP_Conversion *pairs;
        bool towardsHandheld;
    } ways[] = {
        {"desktop to handheld", qvplugin::desktopToHandheldPairs(), true},
        {"handheld to desktop", qvplugin::handheldToDesktopPairs(), false},
    };
    // The tables cover both ways, and each way is checked with its own carry test. Pairs whose
    // from equals to are plain copies and must have no route at all. A Refused route is accepted
    // for any listed pair.
    for (const Way &way : ways) {
        for (const QVDP_Conversion &pair : pairsOf(way.pairs)) {
            SCOPED_TRACE(std::string(way.name) + " " + nameOf(pair.from, pair.to));
            // A pair naming a format without a row is never chosen.
            if (!hasFormatRow(pair.from) || !hasFormatRow(pair.to)) continue;
            const FormatRoute route = routeBetween(pair.from, pair.to);
            if (pair.from == pair.to) {
                EXPECT_EQ(route.kind, RouteKind::None) << "the file travels as it is";
                continue;
            }
            if (route.kind == RouteKind::Refused) continue;
            // routeBetween answers kind None when no route exists, and such a route carries
            // neither way, so a listed pair with no route fails here.
            EXPECT_TRUE(way.towardsHandheld ? route.carriesToHandheld() : route.carriesToDesktop());
        }
    }
}

TEST(FormatRoutes, EveryRouteServesAPairDirectlyOrAsTheOfficeStepOfAFamily) {
    for (const FormatRoute &route : qvplugin::formatRoutes()) {
        SCOPED_TRACE(nameOf(route.from, route.to));
        // A route serves a listed pair directly only if its direction allows that table's way. A
        // ToDesktop route never counts for the desktop-to-handheld list, and a ToHandheld route
        // never counts for the other list; an Either route may match either list.
        const bool direct = (route.direction != RouteDirection::ToDesktop &&
                             listed(qvplugin::desktopToHandheldPairs(), route.from, route.to)) ||
                            (route.direction != RouteDirection::ToHandheld &&
                             listed(qvplugin::handheldToDesktopPairs(), route.from, route.to));
        bool step = false;
        // For an Office route, every ThroughFamily route in the same direction is scanned, looking
        // for one whose office step is exactly this route.
        for (const FormatRoute &through : qvplugin::formatRoutes()) {
            if (route.kind != RouteKind::Office || through.kind != RouteKind::ThroughFamily ||
                through.direction != route.direction)
                continue;
            const bool towardsHandheld = through.direction == RouteDirection::ToHandheld;
            // The desktop-side format is the route's from when going to the handheld and its to
            // when going to the desktop. The office step joins it to the family in travel order.
            // For example, RichText to Docs through Word gives the step (RichText, Word).
            const int32_t today = towardsHandheld ? through.from : through.to;
            const std::pair<int32_t, int32_t> officeStep =
                towardsHandheld ? std::pair(today, through.family) : std::pair(through.family, today);
            step = step || officeStep == std::pair(route.from, route.to);
        }
        EXPECT_TRUE(direct || step);
    }
}

TEST(FormatRoutes, ARouteThroughAFamilyJoinsAnOfficeStepAndAnOwnConverter) {
    for (const FormatRoute &route : qvplugin::formatRoutes()) {
        if (route.kind != RouteKind::ThroughFamily) continue;
        SCOPED_TRACE(nameOf(route.from, route.to));
        // A route through a family must say which way it goes, since the split into steps depends
        // on it. ASSERT stops this test at the first that does not.
        ASSERT_NE(route.direction, RouteDirection::Either);
        const bool towardsHandheld = route.direction == RouteDirection::ToHandheld;
        const int32_t today = towardsHandheld ? route.from : route.to;
        // The family must be the one qv::officeFamilyOf gives for the desktop-side format.
        EXPECT_EQ(route.family, qv::officeFamilyOf(today));
        const FormatRoute office =
            towardsHandheld ? routeBetween(today, route.family) : routeBetween(route.family, today);
        EXPECT_EQ(office.kind, RouteKind::Office);
        EXPECT_TRUE(towardsHandheld ? office.carriesToHandheld() : office.carriesToDesktop());
        const FormatRoute own =
            towardsHandheld ? routeBetween(route.family, route.to) : routeBetween(route.from, route.family);
        EXPECT_EQ(own.kind, RouteKind::Own);
        EXPECT_EQ(own.converter, route.converter);
        EXPECT_TRUE(towardsHandheld ? own.carriesToHandheld() : own.carriesToDesktop());
    }
}

TEST(FormatRoutes, RoutesOfEachKind) {
    // Expected routes by kind. The converter is compared only for Own and ThroughFamily. The
    // family is always compared and is 0 wherever no family is involved.
    struct Case {
        int32_t from, to;
        RouteKind kind;
        RouteDirection direction;
        OwnConverter converter;  // Own and ThroughFamily
        int32_t family;          // ThroughFamily
    } cases[] = {
        {qv::kFormatWord, qv::kFormatDocs, RouteKind::Own, RouteDirection::Either, OwnConverter::WordToDocs, 0},
        {qv::kFormatDocs, qv::kFormatWord, RouteKind::Own, RouteDirection::Either, OwnConverter::DocsToWord, 0},
        {qv::kFormatSlides, qv::kFormatPresentation, RouteKind::Own, RouteDirection::ToDesktop,
         OwnConverter::SlidesToPresentation, 0},
        {qv::kFormatLotusWk1, qv::kFormatExcel, RouteKind::Office, RouteDirection::ToHandheld, {}, 0},
        {qv::kFormatExcel, qv::kFormatQuattroPro, RouteKind::Office, RouteDirection::ToDesktop, {}, 0},
        {qv::kFormatWord, qv::kFormatHtml, RouteKind::Office, RouteDirection::ToDesktop, {}, 0},
        {qv::kFormatOpenSpreadsheet, qv::kFormatExcel, RouteKind::Office, RouteDirection::ToHandheld, {}, 0},
        {qv::kFormatRichText, qv::kFormatDocs, RouteKind::ThroughFamily, RouteDirection::ToHandheld,
         OwnConverter::WordToDocs, qv::kFormatWord},
        {qv::kFormatSlides, qv::kFormatOpenPresentation, RouteKind::ThroughFamily, RouteDirection::ToDesktop,
         OwnConverter::SlidesToPresentation, qv::kFormatPresentation},
        {qv::kFormatDocs, qv::kFormatText, RouteKind::Refused, RouteDirection::ToDesktop, {}, 0},
        // No route: a copy, formats of different families, the wrong way
        // round through a family, no format at all.
        {qv::kFormatWord, qv::kFormatWord, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatExcel, qv::kFormatWord, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatLotusWks, qv::kFormatLotusWk1, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatExcelOpenXml, qv::kFormatOpenSpreadsheet, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatExcel, qv::kFormatDocs, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatNone, qv::kFormatWord, RouteKind::None, RouteDirection::Either, {}, 0},
        {qv::kFormatWord, qv::kFormatNone, RouteKind::None, RouteDirection::Either, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.from, c.to));
        const FormatRoute route = routeBetween(c.from, c.to);
        EXPECT_EQ(route.from, c.from);
        EXPECT_EQ(route.to, c.to);
        EXPECT_EQ(route.kind, c.kind);
        // For None and Refused, only the fact that they carry neither way is checked. Their
        // direction, converter and family are not compared.
        if (c.kind == RouteKind::None || c.kind == RouteKind::Refused) {
            EXPECT_FALSE(route.carriesToHandheld());
            EXPECT_FALSE(route.carriesToDesktop());
            continue;
        }
        EXPECT_EQ(route.direction, c.direction);
        if (c.kind == RouteKind::Own || c.kind == RouteKind::ThroughFamily) EXPECT_EQ(route.converter, c.converter);
        EXPECT_EQ(route.family, c.family);
    }
}
