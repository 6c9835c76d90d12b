// Reading a presentation LibreOffice has loaded into the Slides model, and
// the pieces the two presentation commands share: the text shapes of a
// slide (top-level shapes holding text), each as a text record with one
// piece per paragraph (LibreOffice lays shape text out without exposing
// its lines) and stretches of equally formatted characters, the notes, the
// layout and the template name; values in the presentation program's
// numbering (presentation_values.h). Pictures are not made here.
#pragma once

#include "slides_file.h"

#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <string>
#include <vector>

namespace qvoffice {

inline constexpr const char *kPresentationService = "com.sun.star.presentation.PresentationDocument";
inline constexpr const char *kPowerPointFilter = "MS PowerPoint 97";

// The detected types of a PowerPoint 97 file, each with its import filter;
// nullptr for any other type.
const char *powerPointImportFilter(const std::string &detectedType);

css::uno::Reference<css::drawing::XDrawPages> pagesOf(const css::uno::Reference<css::lang::XComponent> &document);
css::uno::Reference<css::drawing::XDrawPage> pageAt(const css::uno::Reference<css::drawing::XDrawPages> &pages,
                                                     sal_Int32 index);

// The name of the first slide's master ("" without slides).
std::string templateNameOf(const css::uno::Reference<css::drawing::XDrawPages> &pages);

// A top-level shape whose text frame holds text.
bool holdsText(const css::uno::Reference<css::drawing::XShape> &shape);

// The page holds a shape that shows: empty placeholders do not.
bool drawsSomething(const css::uno::Reference<css::drawing::XDrawPage> &page);

// The slide's number, layout, text shapes and notes (no picture); the
// shapes read as text records are added to `textShapes` when given. A
// slide without text gets the substitute text box.
qvimage::SlidesSlide readSlideText(const css::uno::Reference<css::drawing::XDrawPage> &page, uint16_t number,
                                   std::vector<css::uno::Reference<css::drawing::XShape>> *textShapes = nullptr);

// The text box a slide without text gets: two spaces in Times New Roman,
// 24 points, at 40, 40 and 200 x 100 points, marked as the substitute.
qvimage::SlidesTextShape substituteTextBox();

}  // namespace qvoffice
