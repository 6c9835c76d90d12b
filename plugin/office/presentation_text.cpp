/*
 * Reads an Impress page into a Slides slide record, and supplies the page helpers the presentation
 * commands share. readSlideText keeps each shape in which holdsText finds text that is not just
 * page fields. For each one, textShapeOf records its kind, fill, line, bounds in points and
 * anchor, and turns every paragraph into a piece whose adjacent portions of equal font are merged
 * into one stretch. A slide with no such shape gets a fixed substitute text box. The notes page's
 * text, without headers, footers, dates or slide numbers, becomes the slide's notes. Every
 * property is read through value(), so one that is absent, throws or has another type yields the
 * given default.
 */
#include "presentation_text.h"

#include "presentation_values.h"
#include "uno_support.h"
#include "text_encoding.h"

#include <com/sun/star/awt/FontDescriptor.hpp>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/TextVerticalAdjust.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XMasterPageTarget.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/style/LineSpacing.hpp>
#include <com/sun/star/style/LineSpacingMode.hpp>
#include <com/sun/star/text/XText.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvoffice {

using namespace css;
using namespace qvimage;
using rtl::OUString;

namespace {

// Notes are cut to this many UTF-16 units of the joined text, before conversion to UTF-8.
constexpr size_t kNotesLimit = 4096;  // characters

// Extraction with >>= fails when the Any holds another type, such as a sal_Int16 read as an
// OUString, and then `otherwise` is returned; a throwing lookup ends the same way.
template <typename T> T value(const uno::Reference<beans::XPropertySet> &set, const char *name, T otherwise) {
    try {
        T v = otherwise;
        if (set->getPropertyValue(OUString::createFromAscii(name)) >>= v) return v;
    } catch (const uno::Exception &) {
    }
    return otherwise;
}

SlidesColor colorOf(sal_Int32 rgb, uint8_t flag) {
    // The value is split as 0xRRGGBB into bytes, so 0x336699 gives 0x33, 0x66 and 0x99; `flag`
    // goes first unchanged.
    if (rgb < 0) rgb = 0;  // automatic colour: black text
    return {flag, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

std::string shapeType(const uno::Reference<drawing::XShape> &shape) { return utf8(shape->getShapeType()); }

// Only auto shapes also get an autoShapeType; the other kinds leave it as it was.
void readShapeType(const uno::Reference<drawing::XShape> &shape, SlidesTextShape &out) {
    const std::string type = shapeType(shape);
    if (type == "com.sun.star.presentation.TitleTextShape" || type == "com.sun.star.presentation.OutlinerShape" ||
        type == "com.sun.star.presentation.SubtitleShape") {
        out.shapeType = SlidesTextShape::kPlaceholder;
    } else if (type == "com.sun.star.drawing.TextShape") {
        out.shapeType = SlidesTextShape::kTextBox;
    } else if (type == "com.sun.star.drawing.CustomShape") {
        const uno::Reference<beans::XPropertySet> set(shape, uno::UNO_QUERY_THROW);
        std::string geometry;
        const auto description = value(set, "CustomShapeGeometry", uno::Sequence<beans::PropertyValue>());
        // If several entries are named Type, the last one readable as a string wins; with none the
        // geometry stays empty and is passed to autoShapeNumber as it is.
        for (const beans::PropertyValue &p : description) {
            OUString name;
            if (p.Name == "Type" && (p.Value >>= name)) geometry = utf8(name);
        }
        if (geometry == kTextBoxGeometry) {
            out.shapeType = SlidesTextShape::kTextBox;
        } else {
            out.shapeType = SlidesTextShape::kAutoShape;
            out.autoShapeType = autoShapeNumber(geometry);
        }
    } else {
        // Every other drawing shape is an auto shape: an ellipse takes the number of the ellipse
        // geometry, anything else 1.
        out.shapeType = SlidesTextShape::kAutoShape;
        out.autoShapeType = type == "com.sun.star.drawing.EllipseShape" ? autoShapeNumber("ellipse") : 1;
    }
}

// The six font values of a portion, with its text.
SlidesStretch stretchOf(const uno::Reference<text::XTextRange> &portion) {
    const uno::Reference<beans::XPropertySet> set(portion, uno::UNO_QUERY_THROW);
    SlidesStretch s;
    std::string text = utf8(portion->getString());
    // A line break inside a paragraph is PowerPoint's vertical tab.
    for (char &c : text)
        if (c == '\n') c = '\v';
    s.text = std::move(text);
    // The size is truncated, not rounded, and kept in range: 18.7 points gives 18, and a missing
    // height gives 18.
    s.size = uint16_t(std::clamp(std::trunc(value(set, "CharHeight", 18.0f)), 0.0f, 65535.0f));
    s.color = colorOf(value<sal_Int32>(set, "CharColor", 0), 0);
    // CharWeight uses the awt font weight scale, where normal is 100, so only weights heavier than
    // normal count as bold.
    s.bold = value(set, "CharWeight", 100.0f) > 100.0f ? uint32_t(kStoredTrue) : 0;
    const auto slant = value(set, "CharPosture", awt::FontSlant_NONE);
    s.italic = slant == awt::FontSlant_ITALIC || slant == awt::FontSlant_OBLIQUE ? uint32_t(kStoredTrue) : 0;
    // Any underline style other than none counts as underlined.
    s.underline = value<sal_Int16>(set, "CharUnderline", 0) != 0 ? uint32_t(kStoredTrue) : 0;
    s.fontName = utf8(value(set, "CharFontName", OUString()));
    return s;
}

// Compares every field of a stretch except its text; pieceOf merges neighbours for which this
// holds.
bool sameFont(const SlidesStretch &a, const SlidesStretch &b) {
    return a.size == b.size && a.color == b.color && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.fontName == b.fontName;
}

std::optional<SlidesBullet> bulletOf(const uno::Reference<beans::XPropertySet> &paragraph, sal_Int16 level) {
    // A paragraph marked as not numbered has no bullet, even when its rules define one.
    if (!value(paragraph, "NumberingIsNumber", true)) return std::nullopt;
    const auto rules = value(paragraph, "NumberingRules", uno::Reference<container::XIndexAccess>());
    // The level indexes the rules directly, so a negative level or one past the rules means no
    // bullet.
    if (!rules.is() || level < 0 || level >= rules->getCount()) return std::nullopt;
    uno::Sequence<beans::PropertyValue> entry;
    if (!(rules->getByIndex(level) >>= entry)) return std::nullopt;
    sal_Int16 type = -1;
    OUString character;
    awt::FontDescriptor font;
    sal_Int32 color = 0;
    sal_Int16 relativeSize = 100;
    for (const beans::PropertyValue &p : entry) {
        if (p.Name == "NumberingType") p.Value >>= type;
        else if (p.Name == "BulletChar") p.Value >>= character;
        else if (p.Name == "BulletFont") p.Value >>= font;
        else if (p.Name == "BulletColor") p.Value >>= color;
        else if (p.Name == "BulletRelSize") p.Value >>= relativeSize;
    }
    // Only character bullets are recorded; numbered or picture bullets, and a character bullet
    // with no character, yield none.
    constexpr sal_Int16 kCharSpecial = 6;
    if (type != kCharSpecial || character.isEmpty()) return std::nullopt;
    SlidesBullet bullet;
    sal_Int32 first = 0;
    // `character` keeps the full first code point, while `ansiCharacter` converts only the first
    // UTF-16 unit to Windows-1252.
    bullet.character = uint32_t(character.iterateCodePoints(&first));
    const std::string ansi = qv::utf8ToWindows1252(utf8(character.copy(0, 1)));
    // The byte goes through int8_t, so codes above 127 come out negative: the bullet U+2022 is
    // 0x95 in Windows-1252 and is stored as -107. An empty conversion stores '?'.
    bullet.ansiCharacter = int16_t(int8_t(ansi.empty() ? '?' : ansi[0]));
    bullet.color = colorOf(color, 0);
    bullet.fontName = utf8(font.Name);
    // Percent becomes a fraction, so 75 gives 0.75.
    bullet.relativeSize = float(relativeSize) / 100.0f;
    return bullet;
}

SlidesTextPiece pieceOf(const uno::Reference<text::XTextContent> &paragraphContent) {
    const uno::Reference<beans::XPropertySet> paragraph(paragraphContent, uno::UNO_QUERY_THROW);
    SlidesTextPiece piece;
    const sal_Int16 level = value<sal_Int16>(paragraph, "NumberingLevel", 0);
    // Levels count from 1 here and are kept between 1 and 5: level 0 gives 1, level 7 gives 5, and
    // a negative level gives 1.
    piece.indentLevel = std::clamp<int32_t>(level + 1, 1, 5);
    piece.alignment = storedAlignment(value<sal_Int16>(paragraph, "ParaAdjust", 0));
    piece.spaceBefore = storedPoints(value<sal_Int32>(paragraph, "ParaTopMargin", 0));
    piece.spaceAfter = storedPoints(value<sal_Int32>(paragraph, "ParaBottomMargin", 0));
    const auto spacing = value(paragraph, "ParaLineSpacing", style::LineSpacing{style::LineSpacingMode::PROP, 100});
    // Only proportional spacing is in lines; other modes are left as they are.
    piece.spaceWithin = spacing.Mode == style::LineSpacingMode::PROP ? storedLines(spacing.Height) : 0;
    // The bullet lookup uses the raw level, not the clamped one.
    piece.bullet = bulletOf(paragraph, level);

    const uno::Reference<container::XEnumerationAccess> portions(paragraphContent, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumeration> walk = portions->createEnumeration();
    while (walk->hasMoreElements()) {
        const uno::Reference<text::XTextRange> portion(walk->nextElement(), uno::UNO_QUERY);
        if (!portion.is()) continue;
        SlidesStretch stretch = stretchOf(portion);
        // Portions with no text add nothing, so the portions on either side of one can still
        // merge.
        if (stretch.text.empty()) continue;
        if (!piece.stretches.empty() && sameFont(piece.stretches.back(), stretch))
            piece.stretches.back().text += stretch.text;
        else
            piece.stretches.push_back(std::move(stretch));
    }
    return piece;
}

SlidesTextShape textShapeOf(const uno::Reference<drawing::XShape> &shape) {
    SlidesTextShape out;
    readShapeType(shape, out);
    const uno::Reference<beans::XPropertySet> set(shape, uno::UNO_QUERY_THROW);
    // Fill counts as visible unless its style is none; the foreground is the fill colour, white
    // when unreadable, and the background is always white.
    const auto fill = value(set, "FillStyle", drawing::FillStyle_NONE);
    out.fill.visible = fill == drawing::FillStyle_NONE ? kStoredFalse : kStoredTrue;
    out.fill.foreground = colorOf(value<sal_Int32>(set, "FillColor", 0xffffff), 1);
    out.fill.background = SlidesColor{1, 255, 255, 255};
    // Gradient, hatch and bitmap fills get their own type numbers; solid, none and any other style
    // share the default one.
    switch (fill) {
    case drawing::FillStyle_GRADIENT: out.fill.type = 3; break;
    case drawing::FillStyle_HATCH: out.fill.type = 2; break;
    case drawing::FillStyle_BITMAP: out.fill.type = 6; break;
    default: out.fill.type = 1; break;
    }
    const auto line = value(set, "LineStyle", drawing::LineStyle_NONE);
    out.line.visible = line == drawing::LineStyle_NONE ? uint32_t(kStoredFalse) : uint32_t(kStoredTrue);
    out.line.foreground = colorOf(value<sal_Int32>(set, "LineColor", 0), 0);
    out.line.background = SlidesColor{0, 255, 255, 255};

    const uno::Reference<container::XEnumerationAccess> paragraphs(shape, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumeration> walk = paragraphs->createEnumeration();
    while (walk->hasMoreElements()) {
        const uno::Reference<text::XTextContent> paragraph(walk->nextElement(), uno::UNO_QUERY);
        if (!paragraph.is()) continue;
        SlidesTextPiece piece = pieceOf(paragraph);
        // Paragraphs whose portions are all empty are dropped, so a shape can end with no pieces,
        // and readSlideText then skips it.
        if (!piece.stretches.empty()) out.pieces.push_back(std::move(piece));
    }

    const awt::Point at = shape->getPosition();
    const awt::Size size = shape->getSize();
    // Bounds are converted to points by boundsPoints; right and bottom add the size and saturate
    // at 65535, so left 100 with width 65500 gives 65535.
    out.left = boundsPoints(at.X);
    out.top = boundsPoints(at.Y);
    out.right = uint16_t(std::min<uint32_t>(65535, uint32_t(out.left) + boundsPoints(size.Width)));
    out.bottom = uint16_t(std::min<uint32_t>(65535, uint32_t(out.top) + boundsPoints(size.Height)));
    // The vertical text adjustment becomes the text frame property through storedAnchor, and is
    // taken as top when unreadable.
    out.textFrameProperty =
        storedAnchor(int32_t(value(set, "TextVerticalAdjust", drawing::TextVerticalAdjust_TOP)));
    return out;
}

// The header, footer, date and slide number of a page: fields the page
// fills in, not notes.
bool isPageDecoration(const uno::Reference<drawing::XShape> &shape) {
    const std::string type = shapeType(shape);
    for (const char *decoration : {"HeaderShape", "FooterShape", "DateTimeShape", "SlideNumberShape"})
        if (type == std::string("com.sun.star.presentation.") + decoration) return true;
    return false;
}

std::string notesOf(const uno::Reference<drawing::XDrawPage> &page) {
    const uno::Reference<presentation::XPresentationPage> presentationPage(page, uno::UNO_QUERY);
    if (!presentationPage.is()) return {};
    // A page that is not a presentation page, or that has no notes page, has empty notes.
    const uno::Reference<drawing::XDrawPage> notes = presentationPage->getNotesPage();
    if (!notes.is()) return {};
    OUString all;
    for (sal_Int32 i = 0; i < notes->getCount(); ++i) {
        const uno::Reference<drawing::XShape> shape(notes->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is() || !holdsText(shape) || isPageDecoration(shape)) continue;
        // Shape texts are appended one after another with no separator.
        all += uno::Reference<text::XTextRange>(shape, uno::UNO_QUERY_THROW)->getString();
        // Line ends are unified after each append: CR LF, LF CR and a lone CR all become LF.
        all = all.replaceAll("\r\n", "\n").replaceAll("\n\r", "\n").replace('\r', '\n');
        // The cut applies to the text gathered so far, so once it is full each later shape is
        // appended and cut off again.
        if (all.getLength() > sal_Int32(kNotesLimit)) all = all.copy(0, kNotesLimit);
    }
    return utf8(all);
}

}  // namespace

// Maps LibreOffice's detected type names to the matching import filter names; any other type gives
// nullptr, which the caller reports as not a PowerPoint presentation.
const char *powerPointImportFilter(const std::string &type) {
    if (type == "impress_MS_PowerPoint_97") return "MS PowerPoint 97";
    if (type == "impress_MS_PowerPoint_97_AutoPlay") return "MS PowerPoint 97 AutoPlay";
    if (type == "impress_MS_PowerPoint_97_Vorlage") return "MS PowerPoint 97 Vorlage";
    return nullptr;
}

uno::Reference<drawing::XDrawPages> pagesOf(const uno::Reference<lang::XComponent> &document) {
    return uno::Reference<drawing::XDrawPagesSupplier>(document, uno::UNO_QUERY_THROW)->getDrawPages();
}

uno::Reference<drawing::XDrawPage> pageAt(const uno::Reference<drawing::XDrawPages> &pages, sal_Int32 index) {
    return uno::Reference<drawing::XDrawPage>(pages->getByIndex(index), uno::UNO_QUERY_THROW);
}

// The name of the first page's master; empty when there are no pages, or when the page or its
// master cannot be queried.
std::string templateNameOf(const uno::Reference<drawing::XDrawPages> &pages) {
    if (pages->getCount() == 0) return {};
    const uno::Reference<drawing::XMasterPageTarget> target(pages->getByIndex(0), uno::UNO_QUERY);
    if (!target.is()) return {};
    const uno::Reference<container::XNamed> master(target->getMasterPage(), uno::UNO_QUERY);
    return master.is() ? utf8(master->getName()) : std::string();
}

bool holdsText(const uno::Reference<drawing::XShape> &shape) {
    // Group shapes are never treated as text, even when their members hold some.
    if (shapeType(shape) == "com.sun.star.drawing.GroupShape") return false;
    const uno::Reference<text::XTextRange> range(shape, uno::UNO_QUERY);
    if (!range.is() || range->getString().isEmpty()) return false;
    // Text made only of fields (a slide number, a date) is filled in by
    // the page: it stays in the picture.
    const uno::Reference<container::XEnumerationAccess> paragraphs(shape, uno::UNO_QUERY);
    // Text that cannot be walked by paragraphs counts as real text.
    if (!paragraphs.is()) return true;
    const uno::Reference<container::XEnumeration> walk = paragraphs->createEnumeration();
    while (walk->hasMoreElements()) {
        const uno::Reference<container::XEnumerationAccess> portions(walk->nextElement(), uno::UNO_QUERY);
        if (!portions.is()) continue;
        const uno::Reference<container::XEnumeration> inner = portions->createEnumeration();
        while (inner->hasMoreElements()) {
            const uno::Reference<beans::XPropertySet> portion(inner->nextElement(), uno::UNO_QUERY);
            // A portion counts when it is not a field and its string is non-empty; an unreadable
            // portion type counts as not a field.
            if (portion.is() && value(portion, "TextPortionType", OUString()) != "TextField" &&
                !uno::Reference<text::XTextRange>(portion, uno::UNO_QUERY_THROW)->getString().isEmpty())
                return true;
        }
    }
    return false;
}

// True as soon as one shape is not an empty presentation object, and a shape without properties
// counts as drawing; no shapes, or only empty placeholders, give false.
bool drawsSomething(const uno::Reference<drawing::XDrawPage> &page) {
    for (sal_Int32 i = 0; i < page->getCount(); ++i) {
        const uno::Reference<beans::XPropertySet> shape(page->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is() || !value(shape, "IsEmptyPresentationObject", false)) return true;
    }
    return false;
}

// A fixed text box record, marked substitute, holding two spaces in 24-point Times New Roman;
// readSlideText adds it when a slide has no text shape of its own.
SlidesTextShape substituteTextBox() {
    SlidesTextShape box;
    box.shapeType = SlidesTextShape::kTextBox;
    box.fill = {kStoredFalse, {1, 255, 255, 255}, {1, 255, 255, 255}, 1};
    box.line = {uint32_t(kStoredFalse), {0, 0, 0, 0}, {0, 255, 255, 255}};
    SlidesTextPiece piece;
    piece.alignment = 1;
    piece.indentLevel = 1;
    piece.spaceWithin = 10;
    piece.stretches.push_back({"  ", 24, {0, 0, 0, 0}, 0, 0, 0, "Times New Roman"});
    box.pieces.push_back(std::move(piece));
    box.substitute = 1;
    box.left = 40, box.top = 40, box.right = 240, box.bottom = 140;
    box.textFrameProperty = 1;
    return box;
}

SlidesSlide readSlideText(const uno::Reference<drawing::XDrawPage> &page, uint16_t number,
                          std::vector<uno::Reference<drawing::XShape>> *textShapes) {
    SlidesSlide slide;
    slide.number = number;
    const uno::Reference<beans::XPropertySet> set(page, uno::UNO_QUERY_THROW);
    // The page's auto layout goes through storedLayout; an unreadable one is read as no layout.
    slide.layout = storedLayout(value<sal_Int16>(set, "Layout", kAutoLayoutNone));
    for (sal_Int32 i = 0; i < page->getCount(); ++i) {
        const uno::Reference<drawing::XShape> shape(page->getByIndex(i), uno::UNO_QUERY);
        if (!shape.is() || !holdsText(shape)) continue;
        SlidesTextShape text = textShapeOf(shape);
        if (text.pieces.empty()) continue;
        slide.shapes.push_back(std::move(text));
        // textShapes gets the same shapes, in the same order, as the records kept, so the caller
        // can remove exactly what was recorded.
        if (textShapes) textShapes->push_back(shape);
    }
    // The substitute has no page shape, so it never appears in textShapes.
    if (slide.shapes.empty()) slide.shapes.push_back(substituteTextBox());
    // Notes come from the notes page, not from the shapes walked above.
    slide.notes = notesOf(page);
    return slide;
}

}  // namespace qvoffice
