/*
 * Writes a handheld Slides file back into a PowerPoint presentation through a running LibreOffice.
 * runSlidesToPresentation reads and checks the Slides file, then loads the desktop presentation,
 * or makes a new one from the named design template or an empty 4:3 document. It reads each
 * desktop slide's text and lets planWriteback decide which slides are added, replaced in whole or
 * in part, or deleted. The helpers rebuild a text shape from its record: the shape, its fill and
 * line, its paragraphs, stretches and bullets, and finally its bounds. A reordering makes a round
 * trip through flat XML before the result is stored as PowerPoint and handed to deliverResult.
 */
#include "presentation_export.h"

#include "office_instance.h"
#include "office_protocol.h"
#include "presentation_text.h"
#include "presentation_values.h"
#include "slides_writeback.h"
#include "uno_support.h"

#include <com/sun/star/awt/FontDescriptor.hpp>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexReplace.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/drawing/FillStyle.hpp>
#include <com/sun/star/drawing/LineStyle.hpp>
#include <com/sun/star/drawing/TextVerticalAdjust.hpp>
#include <com/sun/star/drawing/XMasterPageTarget.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <com/sun/star/style/LineSpacing.hpp>
#include <com/sun/star/style/LineSpacingMode.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using namespace qvimage;
using rtl::OUString;

namespace {

// Used to write the document as one XML text that reorderFlatPages can rearrange, and to load it
// back. Its presence is required before any work starts.
constexpr const char *kFlatFilter = "OpenDocument Presentation Flat XML";
// A 4:3 page, 10 by 7.5 inches, in hundredths of millimetres.
constexpr sal_Int32 kNewPageWidth = 25400, kNewPageHeight = 19050;

using Document = uno::Reference<lang::XComponent>;
using Context = uno::Reference<uno::XComponentContext>;

OUString ou(const std::string &text) { return OUString::fromUtf8(text.c_str()); }

// Unlike setIfKnown, a property the object lacks makes setPropertyValue throw, and the exception
// reaches the caller's catch of uno::Exception.
void set(const uno::Reference<beans::XPropertySet> &target, const char *name, const uno::Any &value) {
    target->setPropertyValue(OUString::createFromAscii(name), value);
}

// Sets the property only where the object has it.
void setIfKnown(const uno::Reference<beans::XPropertySet> &target, const char *name, const uno::Any &value) {
    // When the object gives no property-set info, nothing is set.
    const auto info = target->getPropertySetInfo();
    if (info.is() && info->hasPropertyByName(OUString::createFromAscii(name))) set(target, name, value);
}

// Packs the colour as 0xRRGGBB. For example, red 255, green 128, blue 0 gives 0xFF8000.
sal_Int32 rgb(const SlidesColor &c) { return (sal_Int32(c.red) << 16) | (sal_Int32(c.green) << 8) | c.blue; }

// The text with carriage returns, line feeds and vertical tabs cut from its
// end; vertical tabs inside are line breaks.
std::vector<std::string> linesOf(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '\v')) text.pop_back();
    // Starts with one empty line, so empty text still yields one line. For example, "a\vb\r\n"
    // becomes {"a","b"}, and a carriage return or line feed inside the text is dropped.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\v')
            lines.emplace_back();
        else if (c != '\r' && c != '\n')
            lines.back() += c;
    }
    return lines;
}

// A size of 0 becomes 18 points. Bold maps to weight 150 and plain to 100, and underline maps to 1
// or 0. An empty font name leaves the font as it was.
void applyFont(const uno::Reference<beans::XPropertySet> &range, const SlidesStretch &s) {
    set(range, "CharHeight", uno::Any(float(s.size ? s.size : 18)));
    set(range, "CharColor", uno::Any(rgb(s.color)));
    set(range, "CharWeight", uno::Any(s.bold ? 150.0f : 100.0f));
    set(range, "CharPosture", uno::Any(s.italic ? awt::FontSlant_ITALIC : awt::FontSlant_NONE));
    set(range, "CharUnderline", uno::Any(sal_Int16(s.underline ? 1 : 0)));
    if (!s.fontName.empty()) set(range, "CharFontName", uno::Any(ou(s.fontName)));
}

// Rewrites only the entry of this paragraph's level in the shape's numbering rules and sets the
// rules back on the paragraph. NumberingIsNumber is set first, even when the rules cannot be
// changed.
void applyBullet(const uno::Reference<beans::XPropertySet> &paragraph, sal_Int16 level,
                 const std::optional<SlidesBullet> &bullet, const std::string &textFont) {
    setIfKnown(paragraph, "NumberingIsNumber", uno::Any(bullet.has_value()));
    uno::Reference<container::XIndexReplace> rules;
    // Without rules, or with a level past the rules' count, the paragraph keeps its numbering
    // entries unchanged.
    if (!(paragraph->getPropertyValue("NumberingRules") >>= rules) || !rules.is() || level >= rules->getCount())
        return;
    uno::Sequence<beans::PropertyValue> entry;
    rules->getByIndex(level) >>= entry;
    // These are the NumberingType values CHAR_SPECIAL, a bullet character, and NUMBER_NONE.
    constexpr sal_Int16 kCharSpecial = 6, kNone = 5;
    std::vector<beans::PropertyValue> values(entry.begin(), entry.end());
    // Replaces a value already in the entry under that name, otherwise appends it, so each name
    // occurs once.
    auto put = [&](const char *name, const uno::Any &value) {
        for (beans::PropertyValue &p : values)
            if (p.Name.equalsAscii(name)) {
                p.Value = value;
                return;
            }
        values.push_back(property(name, value));
    };
    if (bullet) {
        awt::FontDescriptor font;
        font.Name = ou(bullet->fontName.empty() ? textFont : bullet->fontName);
        // A character of 0 becomes U+2022. The code point goes in whole, so a character outside
        // the basic plane is kept.
        const sal_uInt32 code = bullet->character ? bullet->character : 0x2022;
        put("NumberingType", uno::Any(kCharSpecial));
        put("BulletChar", uno::Any(OUString(&code, 1)));
        put("BulletFont", uno::Any(font));
        put("BulletColor", uno::Any(rgb(bullet->color)));
        // The relative size becomes a percentage clamped to 25..400 and truncated. For example,
        // 1.0 gives 100, 0.755 gives 75, 0.1 gives 25 and 5 gives 400.
        put("BulletRelSize", uno::Any(sal_Int16(std::clamp(bullet->relativeSize * 100.0f, 25.0f, 400.0f))));
    } else {
        put("NumberingType", uno::Any(kNone));
    }
    rules->replaceByIndex(level, uno::Any(uno::Sequence<beans::PropertyValue>(values.data(), sal_Int32(values.size()))));
    set(paragraph, "NumberingRules", uno::Any(rules));
}

void applyParagraph(const uno::Reference<beans::XPropertySet> &paragraph, const WritebackParagraph &p) {
    // Indent levels 1..5 become numbering levels 0..4; level 0 or lower gives 0, and 7 gives 4.
    const sal_Int16 level = sal_Int16(std::clamp(p.indentLevel, 1, 5) - 1);
    set(paragraph, "ParaAdjust", uno::Any(sal_Int16(paragraphAdjustOf(p.alignment))));
    setIfKnown(paragraph, "NumberingLevel", uno::Any(level));
    // The first stretch's font is the bullet's fallback font; a paragraph without stretches passes
    // "".
    applyBullet(paragraph, level, p.bullet, p.stretches.empty() ? std::string() : p.stretches.front().fontName);
    // Each spacing goes back in the unit it was written in: points before
    // and after (zero points is a spacing too), lines within (zero lines
    // is none: the spacing is left as it is).
    set(paragraph, "ParaTopMargin", uno::Any(hundredthsOfMillimetres(std::max(p.spaceBefore, 0))));
    set(paragraph, "ParaBottomMargin", uno::Any(hundredthsOfMillimetres(std::max(p.spaceAfter, 0))));
    // A spacing within of zero or less keeps the shape's line spacing. A larger one becomes a
    // proportional spacing capped at 1000 percent.
    if (p.spaceWithin > 0)
        set(paragraph, "ParaLineSpacing",
            uno::Any(style::LineSpacing{style::LineSpacingMode::PROP, sal_Int16(std::min(percentOf(p.spaceWithin), 1000))}));
}

// Runs two passes. The first inserts every stretch at the end of the text and formats each one by
// selecting it backwards from the cursor. The second walks the text's paragraphs in order, pairing
// the k-th with paragraphs[k] and stopping when either runs out.
void writeText(const uno::Reference<drawing::XShape> &shape, const std::vector<WritebackParagraph> &paragraphs) {
    const uno::Reference<text::XText> text(shape, uno::UNO_QUERY_THROW);
    const uno::Reference<text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoEnd(false);
    // The cursor itself is the insertion point, so after each insert it stands at the text's end,
    // where goLeft begins its selection.
    const uno::Reference<text::XTextRange> at(cursor.get());
    for (size_t k = 0; k < paragraphs.size(); ++k) {
        if (k > 0) text->insertControlCharacter(at, text::ControlCharacter::PARAGRAPH_BREAK, false);
        for (const SlidesStretch &stretch : paragraphs[k].stretches) {
            // Counts the stretch in UTF-16 units with each line break as one. For example, "ab\vc"
            // gives 2 + 1 + 1 = 4.
            sal_Int16 length = 0;
            const std::vector<std::string> lines = linesOf(stretch.text);
            for (size_t l = 0; l < lines.size(); ++l) {
                if (l > 0) {
                    text->insertControlCharacter(at, text::ControlCharacter::LINE_BREAK, false);
                    ++length;
                }
                const OUString part = ou(lines[l]);
                text->insertString(at, part, false);
                length = sal_Int16(length + part.getLength());
            }
            // An empty stretch inserts nothing and is not formatted.
            if (length == 0) continue;
            cursor->goLeft(length, true);
            applyFont(uno::Reference<beans::XPropertySet>(cursor, uno::UNO_QUERY_THROW), stretch);
            // Leaves an empty range at the stretch's end, where the next insertion and the next
            // selection start.
            cursor->collapseToEnd();
        }
    }
    const uno::Reference<container::XEnumerationAccess> access(text, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumeration> walk = access->createEnumeration();
    for (size_t k = 0; k < paragraphs.size() && walk->hasMoreElements(); ++k) {
        const uno::Reference<beans::XPropertySet> paragraph(walk->nextElement(), uno::UNO_QUERY);
        if (paragraph.is()) applyParagraph(paragraph, paragraphs[k]);
    }
}

uno::Reference<drawing::XShape> addTextShape(const Document &document, const uno::Reference<drawing::XDrawPage> &page,
                                             const SlidesTextShape &record) {
    const uno::Reference<lang::XMultiServiceFactory> factory(document, uno::UNO_QUERY_THROW);
    const bool autoShape = record.shapeType == SlidesTextShape::kAutoShape;
    const uno::Reference<drawing::XShape> shape(
        factory->createInstance(autoShape ? OUString("com.sun.star.drawing.CustomShape")
                                          : OUString("com.sun.star.drawing.TextShape")),
        uno::UNO_QUERY_THROW);
    // The shape is put on the page before its properties and text are set.
    page->add(shape);
    const uno::Reference<beans::XPropertySet> props(shape, uno::UNO_QUERY_THROW);
    if (autoShape) {
        const auto geometry = properties({property("Type", uno::Any(ou(geometryOf(record.autoShapeType))))});
        set(props, "CustomShapeGeometry", uno::Any(geometry));
    }
    setIfKnown(props, "TextAutoGrowHeight", uno::Any(false));
    set(props, "Shadow", uno::Any(false));
    // Only the stored false value hides the fill or the line; any other value counts as visible.
    const bool filled = record.fill.visible != kStoredFalse;
    set(props, "FillStyle", uno::Any(filled ? drawing::FillStyle_SOLID : drawing::FillStyle_NONE));
    if (filled) set(props, "FillColor", uno::Any(rgb(record.fill.foreground)));
    const bool lined = record.line.visible != uint32_t(kStoredFalse);
    set(props, "LineStyle", uno::Any(lined ? drawing::LineStyle_SOLID : drawing::LineStyle_NONE));
    if (lined) set(props, "LineColor", uno::Any(rgb(record.line.foreground)));
    set(props, "TextVerticalAdjust",
        uno::Any(drawing::TextVerticalAdjust(textVerticalAdjustOf(record.textFrameProperty))));
    writeText(shape, paragraphsOf(record));
    // The bounds last, as the text may have grown the shape.
    const uint16_t right = std::max(record.right, record.left), bottom = std::max(record.bottom, record.top);
    shape->setPosition(awt::Point(hundredthsOfPoints(record.left), hundredthsOfPoints(record.top)));
    shape->setSize(awt::Size(hundredthsOfPoints(uint16_t(right - record.left)), hundredthsOfPoints(uint16_t(bottom - record.top))));
    return shape;
}

void writeNotes(const uno::Reference<drawing::XDrawPage> &page, const std::string &notes) {
    // A page that is not a presentation page, or one without a notes page, gets no notes.
    const uno::Reference<presentation::XPresentationPage> presentationPage(page, uno::UNO_QUERY);
    if (!presentationPage.is()) return;
    const uno::Reference<drawing::XDrawPage> notesPage = presentationPage->getNotesPage();
    if (!notesPage.is()) return;
    for (sal_Int32 i = 0; i < notesPage->getCount(); ++i) {
        const uno::Reference<drawing::XShape> shape(notesPage->getByIndex(i), uno::UNO_QUERY);
        // Every notes shape on the notes page gets the same text; a notes page without one keeps
        // no notes.
        if (!shape.is() || shape->getShapeType() != "com.sun.star.presentation.NotesShape") continue;
        uno::Reference<text::XTextRange>(shape, uno::UNO_QUERY_THROW)->setString(ou(notes));
    }
}

// The page's text shapes replaced by the record's.
void replaceTextShapes(const Document &document, const uno::Reference<drawing::XDrawPage> &page,
                       const SlidesSlide &record) {
    // Walks from the last shape to the first, so that removing a shape never shifts one not yet
    // visited.
    for (sal_Int32 i = page->getCount() - 1; i >= 0; --i) {
        const uno::Reference<drawing::XShape> shape(page->getByIndex(i), uno::UNO_QUERY);
        if (shape.is() && holdsText(shape)) page->remove(shape);
    }
    // Records that isUntouchedSubstitute accepts are not added back.
    for (const SlidesTextShape &shape : record.shapes)
        if (!isUntouchedSubstitute(shape)) addTextShape(document, page, shape);
}

// One text shape replaced by the record's: the new shape takes the old
// one's place in the drawing order. The others keep what the records
// cannot carry (a field inside their text, their effects).
void replaceTextShape(const Document &document, const uno::Reference<drawing::XDrawPage> &page,
                      const uno::Reference<drawing::XShape> &shape, const SlidesTextShape &record) {
    // Stays at -1 when the property cannot be read, and then the new shape keeps the place that
    // add gave it.
    sal_Int32 zOrder = -1;
    uno::Reference<beans::XPropertySet>(shape, uno::UNO_QUERY_THROW)->getPropertyValue("ZOrder") >>= zOrder;
    page->remove(shape);
    // For such a record, the old shape is removed and nothing takes its place.
    if (isUntouchedSubstitute(record)) return;
    const uno::Reference<drawing::XShape> added = addTextShape(document, page, record);
    if (zOrder >= 0) setIfKnown(uno::Reference<beans::XPropertySet>(added, uno::UNO_QUERY_THROW), "ZOrder", uno::Any(zOrder));
}

// The page with the layout, without the placeholders that layout brings.
void clearPage(const uno::Reference<drawing::XDrawPage> &page, uint32_t layout) {
    // The layout is set first and then every shape is removed, including the placeholders the
    // layout added.
    uno::Reference<beans::XPropertySet>(page, uno::UNO_QUERY_THROW)
        ->setPropertyValue("Layout", uno::Any(sal_Int16(autoLayoutOf(layout))));
    for (sal_Int32 i = page->getCount() - 1; i >= 0; --i)
        page->remove(uno::Reference<drawing::XShape>(page->getByIndex(i), uno::UNO_QUERY_THROW));
}

// A blank slide at the end with the record's layout.
uno::Reference<drawing::XDrawPage> appendPage(const uno::Reference<drawing::XDrawPages> &pages, uint32_t layout) {
    // Passes the index of the last page, so the new page is placed after it.
    const uno::Reference<drawing::XDrawPage> page = pages->insertNewByIndex(pages->getCount() - 1);
    clearPage(page, layout);
    return page;
}

// Overwrite lets the store replace a file left in the same place.
void store(const Document &document, const fs::path &file, const char *filter) {
    uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
        ->storeToURL(fileUrl(file), properties({property("FilterName", uno::Any(OUString::createFromAscii(filter))),
                                                property("Overwrite", uno::Any(true))}));
}

// The styles part of an OpenDocument package, read through LibreOffice's
// zip access without loading the document; empty when it cannot be read.
std::string stylesPartOf(const Context &context, const fs::path &package) {
    // Reads in chunks of 64 KiB and gives up, returning "", once more than 16 MiB have been read.
    constexpr sal_Int32 kMostBytes = 16 * 1024 * 1024;
    try {
        const uno::Any url(fileUrl(package));
        const uno::Reference<container::XNameAccess> zip(
            context->getServiceManager()->createInstanceWithArgumentsAndContext(
                "com.sun.star.packages.zip.ZipFileAccess", uno::Sequence<uno::Any>(&url, 1), context),
            uno::UNO_QUERY_THROW);
        if (!zip->hasByName("styles.xml")) return {};
        uno::Reference<io::XInputStream> in;
        if (!(zip->getByName("styles.xml") >>= in) || !in.is()) return {};
        std::string bytes;
        uno::Sequence<sal_Int8> chunk;
        for (sal_Int32 n; (n = in->readBytes(chunk, 65536)) > 0;) {
            bytes.append(reinterpret_cast<const char *>(chunk.getConstArray()), size_t(n));
            if (bytes.size() > size_t(kMostBytes)) return {};
        }
        in->closeInput();
        return bytes;
    } catch (const uno::Exception &) {
        return {};
    }
}

// The installation's design template for the name a Slides file keeps: a
// template file of that name, else one whose master page has that name.
fs::path designTemplateFor(const Context &context, const std::string &templateName) {
    if (templateName.empty()) return {};
    const fs::path installation = officeProgramFolder().parent_path();
    // A template file named after the name is preferred. Only when there is none is each
    // template's styles part read, looking for a master page of that name.
    if (fs::path found = findDesignTemplate(installation, templateName); !found.empty()) return found;
    for (const fs::path &candidate : designTemplatesUnder(installation))
        if (declaresMasterPage(stylesPartOf(context, candidate), templateName)) return candidate;
    return {};
}

// A new presentation: the named design template when the installation
// has it, else an empty one with a 4:3 page.
Document newPresentation(const Context &context, const std::string &templateName, const fs::path &work) {
    // The template is loaded from a copy in the work folder. A failed copy, an unknown detected
    // type or a failed load falls through to the empty presentation.
    const fs::path found = designTemplateFor(context, templateName);
    if (!found.empty()) {
        std::error_code ec;
        const fs::path copy = work / ("template" + found.extension().string());
        if (fs::copy_file(found, copy, fs::copy_options::overwrite_existing, ec)) {
            const std::string type = detectedType(context, copy);
            const char *filter = type == "impress8_template" ? "impress8_template" : powerPointImportFilter(type);
            if (filter) {
                Document document = loadDocument(context, kPresentationService, filter, copy, false);
                if (document.is()) return document;
            }
        }
    }
    const Document document(service(context, kPresentationService), uno::UNO_QUERY_THROW);
    uno::Reference<frame::XLoadable>(document, uno::UNO_QUERY_THROW)->initNew();
    const auto pages = pagesOf(document);
    // Every page of the new document is set to 25400 by 19050, in hundredths of millimetres.
    for (sal_Int32 i = 0; i < pages->getCount(); ++i) {
        const uno::Reference<beans::XPropertySet> page(pages->getByIndex(i), uno::UNO_QUERY_THROW);
        set(page, "Width", uno::Any(kNewPageWidth));
        set(page, "Height", uno::Any(kNewPageHeight));
    }
    return document;
}

std::string readAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as "".
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeAll(const fs::path &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Gives false when the write or the flush failed.
    return bool(out.flush());
}

}  // namespace

int runSlidesToPresentation(const fs::path &runFolder, OfficeInstance &office, const fs::path &slidesPath,
                            const fs::path &presentation, PhaseTimes &times, std::string &why) {
    // The handheld's file is read and checked whole before anything else.
    SlidesFile slides;
    // A Slides file that does not read or place whole fails before LibreOffice is started.
    if (!readSlidesFile(slidesPath.string(), slides, why)) return kExitFailed;
    std::vector<size_t> places;
    if (!slidePlaces(slides, places, why)) return kExitFailed;

    std::error_code ec;
    // A missing or zero-byte destination counts as absent, and a new presentation is made.
    // Otherwise the destination is copied into the run, and its folder is the work folder.
    const bool onto = fs::is_regular_file(presentation, ec) && fs::file_size(presentation, ec) > 0;
    fs::path base;
    if (onto && !copyIntoRun(runFolder, presentation, "desktop.ppt", base, why)) return kExitFailed;
    const fs::path work = onto ? base.parent_path() : freshWorkFolder(runFolder);

    Stopwatch clock;
    // An instance kept by the serve mode is reused; only a missing or gone instance is started.
    if (!office.running() && !office.start(why)) return kExitUnavailable;
    times.start = clock.lap();
    const fs::path written = work / "converted.ppt";
    try {
        const Context &context = office.context();
        // Both filters are needed: the PowerPoint filter for the output, and the flat filter for a
        // reordering.
        if (!hasFilter(context, kPowerPointFilter) || !hasFilter(context, kFlatFilter)) {
            why = "this LibreOffice lacks the PowerPoint filter (Impress)";
            return kExitUnavailable;
        }
        ScopedDocument document;
        if (onto) {
            // A desktop file LibreOffice cannot open is not replaced by a
            // new presentation: its slides would be lost.
            const std::string type = detectedType(context, base);
            // A desktop file whose detected type has no PowerPoint import filter is refused, and
            // it stays as it was.
            const char *filter = powerPointImportFilter(type);
            if (!filter) {
                why = presentation.string() + " is not a PowerPoint presentation";
                return kExitFailed;
            }
            document = ScopedDocument(loadDocument(context, kPresentationService, filter, base, false));
            if (!document.is()) {
                why = "LibreOffice could not load " + presentation.string();
                return kExitFailed;
            }
        } else {
            document = ScopedDocument(newPresentation(context, slides.templateName, work));
        }
        times.load = clock.lap();

        // Each handheld slide finds the desktop slide it was made from by
        // the number its record keeps, so that its text lands on its own
        // graphics whatever the handheld deleted, moved or added.
        uno::Reference<drawing::XDrawPages> pages = pagesOf(document);
        const sal_Int32 initialCount = pages->getCount();
        // A new presentation offers no desktop slides to match, so its template pages are never
        // written onto.
        const size_t desktopCount = onto ? size_t(initialCount) : 0;
        std::vector<uno::Reference<drawing::XDrawPage>> desktopPages;
        std::vector<SlidesSlide> desktopSlides;
        std::vector<std::vector<uno::Reference<drawing::XShape>>> desktopTextShapes(desktopCount);
        for (size_t d = 0; d < desktopCount; ++d) {
            // Desktop slides are numbered from 1, capped at 65535, and their text shapes are kept
            // to be replaced by index.
            desktopPages.push_back(pageAt(pages, sal_Int32(d)));
            desktopSlides.push_back(readSlideText(desktopPages.back(), uint16_t(std::min<size_t>(d + 1, 65535)),
                                                  &desktopTextShapes[d]));
        }
        WritebackPlan plan;
        if (!planWriteback(slides, desktopSlides, plan, why)) return kExitFailed;
        if (plan.notThisDocument) {
            why = "the Slides file does not come from " + presentation.filename().string() +
                  ": none of its slides matches the desktop slide of its number";
            return kExitNotThisDocument;
        }
        // No file is written, and the presentation is left as it was; the exit code still reports
        // it written.
        if (!plan.writes) {
            // Nothing the handheld did needs writing: the desktop file stays.
            document.close();
            times.exportStep = clock.lap();
            fs::remove_all(work, ec);
            return kExitWritten;
        }

        for (const WritebackPlan::Slide &planned : plan.slides) {
            const SlidesSlide &record = slides.slides[planned.record];
            // A slide with no desktop page of its own is appended at the end with its record's
            // layout, shapes and notes.
            if (!planned.desktopSlide) {
                const uno::Reference<drawing::XDrawPage> page = appendPage(pages, record.layout);
                replaceTextShapes(document, page, record);
                writeNotes(page, record.notes);
                continue;
            }
            const size_t d = *planned.desktopSlide;
            // Changed shapes are replaced by their index in the record; an index past the desktop
            // slide's text shapes is skipped.
            if (planned.replaceAllShapes)
                replaceTextShapes(document, desktopPages[d], record);
            else
                for (size_t k : planned.changedShapes)
                    if (k < desktopTextShapes[d].size())
                        replaceTextShape(document, desktopPages[d], desktopTextShapes[d][k], record.shapes[k]);
            if (planned.replaceNotes) writeNotes(desktopPages[d], record.notes);
        }
        // Deletions come after all writes and remove pages by reference, so the indices into
        // desktopPages stay valid.
        for (size_t d : plan.deletedSlides) pages->remove(desktopPages[d]);
        // A new presentation came with slides of its own before the added
        // ones; it keeps one blank slide when the handheld has none.
        if (!onto) {
            // The new document's own pages lie before the appended ones, so removing page 0
            // initialCount times drops exactly those pages.
            if (plan.slides.empty())
                clearPage(pageAt(pages, 0), kLayoutBlank);
            else
                for (sal_Int32 i = 0; i < initialCount; ++i) pages->remove(pageAt(pages, 0));
        }

        const std::vector<size_t> &pageAtPlace = plan.pageAt;
        bool reordered = false;
        // Set when any place holds a page other than its own. For example, pageAt {1,0,2} reorders
        // and {0,1,2} does not.
        for (size_t p = 0; p < pageAtPlace.size(); ++p) reordered = reordered || pageAtPlace[p] != p;
        if (reordered) {
            const fs::path flat = work / "reorder.fodp";
            store(document, flat, kFlatFilter);
            document.close();
            std::string text = readAll(flat);
            if (!reorderFlatPages(text, pageAtPlace, why) || !writeAll(flat, text)) {
                // writeAll gives no reason, so one is supplied here when why is still empty.
                if (why.empty()) why = "cannot write the flat presentation";
                return kExitFailed;
            }
            document = ScopedDocument(loadDocument(context, kPresentationService, kFlatFilter, flat, false));
            if (!document.is()) {
                why = "LibreOffice could not load the reordered presentation";
                return kExitFailed;
            }
        }
        // The result goes to converted.ppt in the work folder, and deliverResult handles it
        // together with the destination.
        store(document, written, kPowerPointFilter);
        document.close();
        times.exportStep = clock.lap();
    } catch (const uno::Exception &e) {
        // Any UNO failure from loading to storing ends the conversion with LibreOffice's message.
        why = "LibreOffice failed: " + utf8(e.Message);
        return kExitFailed;
    }
    return deliverResult(clock, times, written, presentation, why);
}

}  // namespace qvoffice
