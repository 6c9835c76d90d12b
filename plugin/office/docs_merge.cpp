#include "docs_merge.h"

#include "docs_merge_plan.h"
#include "office_instance.h"
#include "office_pairs.h"
#include "office_protocol.h"
#include "uno_support.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XContentEnumerationAccess.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/NumberingType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextFrame.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using qvmerge::CellPlace;
using qvmerge::EditableParagraph;
using rtl::OUString;

namespace {

using Range = uno::Reference<text::XTextRange>;

OUString ou(const std::u16string &text) {
    return OUString(reinterpret_cast<const sal_Unicode *>(text.data()), sal_Int32(text.size()));
}
std::u16string u16(const OUString &text) {
    return std::u16string(reinterpret_cast<const char16_t *>(text.getStr()), size_t(text.getLength()));
}

bool supports(const uno::Reference<uno::XInterface> &object, const char *service) {
    const uno::Reference<lang::XServiceInfo> info(object, uno::UNO_QUERY);
    return info.is() && info->supportsService(OUString::createFromAscii(service));
}

struct DesktopParagraph {
    Range range;
    std::optional<CellPlace> cell;
    bool inFrame = false;  // in a text frame or text box anchored at a paragraph
};

// Writer's name of a table cell: columns A to Z, then a to z.
std::optional<std::string> cellName(size_t column, size_t row) {
    if (column >= 52) return std::nullopt;
    const char letter = column < 26 ? char('A' + column) : char('a' + column - 26);
    return std::string(1, letter) + std::to_string(row + 1);
}

// A table of the desktop document and the table its cell holds it in.
struct DesktopTable {
    uno::Reference<lang::XComponent> table;
    std::optional<size_t> parent;
};

struct DesktopBody {
    bool hasFrames = false;  // whether frames are looked for (a long document without any reads faster)
    std::vector<DesktopParagraph> paragraphs;
    std::vector<DesktopTable> tables;  // numbered as the cell places number them
};

void collectParagraphs(const uno::Reference<container::XEnumerationAccess> &text, const std::optional<CellPlace> &cell,
                       DesktopBody &out);

// The paragraphs of the text frames of an anchor: a paragraph (those
// anchored at it) or a frame portion (those anchored at a character).
void collectFramesOf(const uno::Reference<uno::XInterface> &anchor, const std::optional<CellPlace> &cell,
                     DesktopBody &out) {
    const uno::Reference<container::XContentEnumerationAccess> anchored(anchor, uno::UNO_QUERY);
    if (!anchored.is()) return;
    const auto each = anchored->createContentEnumeration("com.sun.star.text.TextContent");
    while (each.is() && each->hasMoreElements()) {
        uno::Reference<text::XTextFrame> frame;
        each->nextElement() >>= frame;
        if (!frame.is()) continue;
        const size_t from = out.paragraphs.size();
        collectParagraphs(uno::Reference<container::XEnumerationAccess>(frame->getText(), uno::UNO_QUERY_THROW), cell,
                          out);
        for (size_t i = from; i < out.paragraphs.size(); ++i) out.paragraphs[i].inFrame = true;
    }
}

// The paragraphs of the text frames anchored in a paragraph: a Docs file
// carries them after it.
void collectFrames(const uno::Reference<uno::XInterface> &paragraph, const std::optional<CellPlace> &cell,
                   DesktopBody &out) {
    collectFramesOf(paragraph, cell, out);
    const uno::Reference<container::XEnumerationAccess> portions(paragraph, uno::UNO_QUERY);
    if (!portions.is()) return;
    const auto each = portions->createEnumeration();
    while (each->hasMoreElements()) {
        uno::Reference<beans::XPropertySet> portion;
        each->nextElement() >>= portion;
        OUString type;
        if (portion.is() && (portion->getPropertyValue("TextPortionType") >>= type) && type == "Frame")
            collectFramesOf(portion, cell, out);
    }
}

// The paragraphs of a text in order, table cells' included (tables counted
// in the order they begin, outer before nested), each followed by those of
// its text frames.
void collectParagraphs(const uno::Reference<container::XEnumerationAccess> &text, const std::optional<CellPlace> &cell,
                       DesktopBody &out) {
    const auto elements = text->createEnumeration();
    while (elements->hasMoreElements()) {
        uno::Reference<uno::XInterface> element;
        elements->nextElement() >>= element;
        if (supports(element, "com.sun.star.text.TextTable")) {
            const uno::Reference<text::XTextTable> table(element, uno::UNO_QUERY_THROW);
            const size_t number = out.tables.size();
            out.tables.push_back({uno::Reference<lang::XComponent>(table, uno::UNO_QUERY_THROW),
                                  cell ? std::optional<size_t>(cell->table) : std::nullopt});
            const sal_Int32 rows = table->getRows()->getCount();
            for (sal_Int32 row = 0; row < rows; ++row) {
                for (size_t column = 0;; ++column) {
                    const auto name = cellName(column, size_t(row));
                    if (!name) break;
                    const auto found = table->getCellByName(OUString::createFromAscii(name->c_str()));
                    if (!found.is()) break;
                    collectParagraphs(uno::Reference<container::XEnumerationAccess>(found, uno::UNO_QUERY_THROW),
                                      CellPlace{number, size_t(row), column}, out);
                }
            }
        } else if (supports(element, "com.sun.star.text.Paragraph")) {
            out.paragraphs.push_back({Range(element, uno::UNO_QUERY_THROW), cell});
            if (out.hasFrames) collectFrames(element, cell, out);
        }
    }
}

DesktopBody bodyOf(const uno::Reference<lang::XComponent> &document) {
    const uno::Reference<text::XTextDocument> textDocument(document, uno::UNO_QUERY_THROW);
    DesktopBody body;
    const uno::Reference<text::XTextFramesSupplier> frames(document, uno::UNO_QUERY);
    body.hasFrames = frames.is() && frames->getTextFrames()->hasElements();
    collectParagraphs(uno::Reference<container::XEnumerationAccess>(textDocument->getText(), uno::UNO_QUERY_THROW),
                      std::nullopt, body);
    return body;
}

// What a field shows. A number-range field (a caption's "Figure 1") has
// no presentation until the document is laid out, which a hidden load does
// not do; its arabic number is then read from its value.
std::u16string fieldResult(const uno::Reference<beans::XPropertySet> &portion) {
    uno::Reference<text::XTextField> field;
    portion->getPropertyValue("TextField") >>= field;
    if (!field.is()) return std::u16string();
    std::u16string shown = u16(field->getPresentation(false));
    if (!shown.empty() || !supports(field, "com.sun.star.text.textfield.SetExpression")) return shown;
    const uno::Reference<beans::XPropertySet> properties(field, uno::UNO_QUERY);
    sal_Int16 numbering = -1;
    double value = 0;
    if (properties.is() && (properties->getPropertyValue("NumberingType") >>= numbering) &&
        numbering == style::NumberingType::ARABIC && (properties->getPropertyValue("Value") >>= value) &&
        value >= 0 && value < 1e9 && value == std::floor(value))
        shown = u16(OUString::number(sal_Int64(value)));
    return shown;
}

// The paragraph's text as a reader of the document sees it: its text and
// field results without note labels or comment and bookmark anchors; then
// the same with the text a tracked change deleted. A number-range field
// that shows nothing yet reads with its number, and when `unshown` also
// without it: a file written without laying the document out carries none.
std::vector<std::u16string> readingsOf(const Range &paragraph, bool unshown) {
    const uno::Reference<container::XEnumerationAccess> portions(paragraph, uno::UNO_QUERY);
    if (!portions.is()) return {u16(paragraph->getString())};
    // Without and with deleted text, each with and without unshown numbers.
    std::u16string text, withDeleted, bare, bareWithDeleted;
    bool deleted = false;
    const auto each = portions->createEnumeration();
    while (each->hasMoreElements()) {
        uno::Reference<beans::XPropertySet> portion;
        each->nextElement() >>= portion;
        if (!portion.is()) continue;
        OUString type;
        portion->getPropertyValue("TextPortionType") >>= type;
        if (type == "Redline") {
            OUString kind;
            bool start = false;
            portion->getPropertyValue("RedlineType") >>= kind;
            portion->getPropertyValue("IsStart") >>= start;
            if (kind == "Delete") deleted = start;
        } else if (type == "Text" || type == "TextField") {
            const std::u16string shown = u16(uno::Reference<text::XTextRange>(portion, uno::UNO_QUERY_THROW)->getString());
            const std::u16string part = shown.empty() && type == "TextField" ? fieldResult(portion) : shown;
            if (!deleted) text += part, bare += shown;
            withDeleted += part;
            bareWithDeleted += shown;
        }
    }
    std::vector<std::u16string> readings;
    for (const std::u16string *reading : {&text, &withDeleted, &bare, &bareWithDeleted})
        if ((unshown || (reading != &bare && reading != &bareWithDeleted)) &&
            std::find(readings.begin(), readings.end(), *reading) == readings.end()) readings.push_back(*reading);
    return readings;
}

// Lays the number-range fields out when one shows nothing yet, so that
// the file written carries their numbers.
void showNumberRanges(const uno::Reference<lang::XComponent> &document) {
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY);
    if (!supplier.is()) return;
    const auto fields = supplier->getTextFields();
    const auto each = fields->createEnumeration();
    while (each->hasMoreElements()) {
        uno::Reference<text::XTextField> field;
        each->nextElement() >>= field;
        if (field.is() && supports(field, "com.sun.star.text.textfield.SetExpression") &&
            field->getPresentation(false).isEmpty()) {
            uno::Reference<util::XRefreshable>(fields, uno::UNO_QUERY_THROW)->refresh();
            return;
        }
    }
}

// Which paragraphs stand in text frames.
std::vector<bool> inFrames(const std::vector<DesktopParagraph> &paragraphs) {
    std::vector<bool> framed;
    for (const DesktopParagraph &p : paragraphs) framed.push_back(p.inFrame);
    return framed;
}

std::vector<std::vector<std::u16string>> textsOf(const std::vector<DesktopParagraph> &paragraphs,
                                                bool unshownNumbers = true) {
    std::vector<std::vector<std::u16string>> texts;
    for (const DesktopParagraph &p : paragraphs) texts.push_back(readingsOf(p.range, unshownNumbers));
    return texts;
}

// A cursor over `length` characters from `start` of the paragraph that
// begins at `paragraphStart`; empty when what it covers is not `expected`
// (a field or an anchor counts differently in the text and the cursor).
uno::Reference<text::XTextCursor> cursorOver(const Range &paragraphStart, size_t start, size_t length,
                                             const std::u16string &expected) {
    const auto text = paragraphStart->getText();
    auto cursor = text->createTextCursorByRange(paragraphStart);
    if (start && !cursor->goRight(sal_Int16(start), false)) return {};
    if (length && !cursor->goRight(sal_Int16(length), true)) return {};
    if (u16(cursor->getString()) != expected) return {};
    return cursor;
}

// Sets the character values of the Docs format that the range does not
// show already: a size of 10.5 points stays when the Docs size is 10 or 11.
void applyCharFormat(const uno::Reference<beans::XPropertySet> &range, const conv::DocsCharFormat &format) {
    const auto get = [&](const char *name) { return range->getPropertyValue(OUString::createFromAscii(name)); };
    const auto set = [&](const char *name, const uno::Any &value) {
        range->setPropertyValue(OUString::createFromAscii(name), value);
    };
    const bool bold = format.formatFlags & conv::DocsCharFormat::kBold;
    const bool italic = format.formatFlags & conv::DocsCharFormat::kItalic;
    const bool underline = format.formatFlags & conv::DocsCharFormat::kUnderline;
    float weight = 100;
    get("CharWeight") >>= weight;
    if ((weight > 100) != bold) set("CharWeight", uno::Any(bold ? 150.0f : 100.0f));
    awt::FontSlant slant = awt::FontSlant_NONE;
    get("CharPosture") >>= slant;
    if ((slant == awt::FontSlant_ITALIC || slant == awt::FontSlant_OBLIQUE) != italic)
        set("CharPosture", uno::Any(italic ? awt::FontSlant_ITALIC : awt::FontSlant_NONE));
    sal_Int16 line = 0;
    get("CharUnderline") >>= line;
    if ((line != 0) != underline) set("CharUnderline", uno::Any(sal_Int16(underline ? 1 : 0)));
    float height = 0;
    get("CharHeight") >>= height;
    if (format.fontSize && std::lround(height) != format.fontSize && std::abs(height - format.fontSize) >= 0.5f)
        set("CharHeight", uno::Any(float(format.fontSize)));
    OUString font;
    get("CharFontName") >>= font;
    if (!format.fontName.empty() && u16(font) != format.fontName) set("CharFontName", uno::Any(ou(format.fontName)));
}

// Puts the edited paragraph's text into the paragraph that begins at
// `start` and reads `now`: the stretch that differs is replaced, then the
// character formats are set where they differ from the base's.
bool putText(const Range &start, const std::u16string &now, const EditableParagraph &base,
             const EditableParagraph &edited, std::string &why) {
    const std::u16string wanted = edited.text();
    const TextSplice splice = spliceBetween(now, wanted);
    if (splice.removed || splice.inserted) {
        const auto cursor = cursorOver(start, splice.start, splice.removed, now.substr(splice.start, splice.removed));
        if (!cursor.is()) {
            why = "a changed paragraph holds more than its text where it was edited";
            return false;
        }
        start->getText()->insertString(Range(cursor, uno::UNO_QUERY_THROW), ou(wanted.substr(splice.start, splice.inserted)), true);
    }
    // The base's formats line up with the desktop text only when both read alike.
    const EditableParagraph &before = now == base.text() ? base : EditableParagraph{};
    const TextSplice formatSplice = now == base.text() ? splice : TextSplice{0, 0, wanted.size()};
    for (const FormatStretch &stretch : stretchesToFormat(before, edited, formatSplice)) {
        const auto cursor =
            cursorOver(start, stretch.start, stretch.length, wanted.substr(stretch.start, stretch.length));
        if (!cursor.is()) {
            why = "a changed paragraph holds more than its text where its format was edited";
            return false;
        }
        applyCharFormat(uno::Reference<beans::XPropertySet>(cursor, uno::UNO_QUERY_THROW), stretch.format);
    }
    return true;
}

// A new paragraph split off beside `anchor`, which keeps its own; the
// range of the new one.
Range addParagraph(const Range &anchor, bool after) {
    const auto text = anchor->getText();
    auto cursor = text->createTextCursorByRange(after ? anchor->getEnd() : anchor->getStart());
    text->insertControlCharacter(Range(cursor, uno::UNO_QUERY_THROW), text::ControlCharacter::PARAGRAPH_BREAK, false);
    uno::Reference<text::XParagraphCursor> paragraph(cursor, uno::UNO_QUERY_THROW);
    if (!after) paragraph->gotoPreviousParagraph(false);
    paragraph->gotoStartOfParagraph(false);
    paragraph->gotoEndOfParagraph(true);
    return Range(paragraph, uno::UNO_QUERY_THROW);
}

// The paragraph taken out of its text; one a text cannot do without (the
// only one of a cell) is emptied instead.
void removeParagraph(const Range &paragraph) {
    try {
        uno::Reference<lang::XComponent>(paragraph, uno::UNO_QUERY_THROW)->dispose();
    } catch (const uno::Exception &) {
        paragraph->setString(OUString());
    }
}

// The tables that lose every paragraph and gain none: they go whole
// rather than leave empty cells behind.
std::vector<bool> tablesThatGo(const MergePlan &plan, const DesktopBody &body) {
    const size_t count = body.tables.size();
    // Each table, and the tables it stands in.
    const auto chain = [&](std::optional<size_t> table, auto &&visit) {
        for (; table && *table < count; table = body.tables[*table].parent) visit(*table);
    };
    std::vector<size_t> kept(count, 0);
    std::vector<bool> removed(body.paragraphs.size(), false), gains(count, false);
    std::vector<std::optional<size_t>> addedIn;  // the table each added paragraph stands in
    for (const MergeEdit &edit : plan.edits) {
        if (edit.kind == MergeEdit::kRemove) removed.at(edit.base) = true;
        if (edit.kind != MergeEdit::kAdd) continue;
        std::optional<size_t> table;
        if (edit.anchor.kind == MergeAnchor::kAdded)
            table = addedIn.at(edit.anchor.index);
        else if (const auto &cell = body.paragraphs.at(edit.anchor.index).cell)
            table = cell->table;
        addedIn.push_back(table);
        chain(table, [&](size_t t) { gains[t] = true; });
    }
    std::vector<bool> has(count, false);
    for (size_t i = 0; i < body.paragraphs.size(); ++i) {
        if (!body.paragraphs[i].range.is()) continue;  // a base paragraph the desktop does not have
        const auto &cell = body.paragraphs[i].cell;
        chain(cell ? std::optional<size_t>(cell->table) : std::nullopt, [&](size_t t) {
            has[t] = true;
            if (!removed[i]) ++kept[t];
        });
    }
    std::vector<bool> goes(count, false);
    for (size_t t = 0; t < count; ++t) goes[t] = has[t] && kept[t] == 0 && !gains[t];
    return goes;
}

// Carries the plan out on the document; false with `why` when a step
// cannot be done as planned.
bool applyPlan(const MergePlan &plan, DesktopBody &body, const std::vector<EditableParagraph> &base,
               const std::vector<EditableParagraph> &edited, std::string &why) {
    std::vector<DesktopParagraph> &desktop = body.paragraphs;
    const std::vector<bool> goes = tablesThatGo(plan, body);
    // The outermost table that goes with the paragraph, if any.
    const auto goneWith = [&](const DesktopParagraph &p) -> std::optional<size_t> {
        std::optional<size_t> outermost;
        for (std::optional<size_t> t = p.cell ? std::optional<size_t>(p.cell->table) : std::nullopt; t;
             t = body.tables[*t].parent)
            if (goes[*t]) outermost = t;
        return outermost;
    };
    std::vector<bool> disposed(body.tables.size(), false);
    std::vector<Range> added;
    const auto rangeOf = [&](const MergeAnchor &anchor) -> Range {
        return anchor.kind == MergeAnchor::kBase ? desktop.at(anchor.index).range : added.at(anchor.index);
    };
    for (const MergeEdit &edit : plan.edits) {
        switch (edit.kind) {
        case MergeEdit::kReplace: {
            const Range &paragraph = desktop.at(edit.base).range;
            if (!putText(paragraph->getStart(), u16(paragraph->getString()), base[edit.base], edited[edit.edited], why))
                return false;
            break;
        }
        case MergeEdit::kAdd: {
            // Whether a paragraph added beside a text frame's paragraph goes
            // into the frame or after it, the handheld's document cannot say.
            if (edit.anchor.kind == MergeAnchor::kBase && desktop.at(edit.anchor.index).inFrame) {
                why = "a new paragraph stands beside a paragraph of a text frame";
                return false;
            }
            const Range range = addParagraph(rangeOf(edit.anchor), edit.after);
            if (edit.styleOf) {
                const uno::Reference<beans::XPropertySet> from(desktop.at(*edit.styleOf).range, uno::UNO_QUERY_THROW);
                uno::Reference<beans::XPropertySet>(range, uno::UNO_QUERY_THROW)
                    ->setPropertyValue("ParaStyleName", from->getPropertyValue("ParaStyleName"));
            }
            if (!putText(range->getStart(), std::u16string(), EditableParagraph{}, edited[edit.edited], why))
                return false;
            added.push_back(range);
            break;
        }
        case MergeEdit::kRemove:
            if (const auto table = goneWith(desktop.at(edit.base))) {
                if (!disposed[*table]) body.tables[*table].table->dispose();
                disposed[*table] = true;
            } else {
                removeParagraph(desktop.at(edit.base).range);
            }
            break;
        }
    }
    return true;
}

// Track changes stays as the document had it, but the merge itself is not
// recorded as the desktop user's changes.
class ChangesNotRecorded {
public:
    explicit ChangesNotRecorded(const uno::Reference<lang::XComponent> &document)
        : settings_(document, uno::UNO_QUERY) {
        if (settings_.is() && (settings_->getPropertyValue("RecordChanges") >>= recording_) && recording_)
            settings_->setPropertyValue("RecordChanges", uno::Any(false));
    }
    ~ChangesNotRecorded() {
        try {
            if (recording_) settings_->setPropertyValue("RecordChanges", uno::Any(true));
        } catch (const uno::Exception &) {
        }
    }

private:
    uno::Reference<beans::XPropertySet> settings_;
    bool recording_ = false;
};

bool readDocs(const fs::path &file, const char *role, std::vector<EditableParagraph> &paragraphs, std::string &why) {
    std::string reason;
    if (qvmerge::readEditableParagraphs(file, paragraphs, reason)) return true;
    why = std::string("cannot read the ") + role + " Docs file: " + reason;
    return false;
}

}  // namespace

int runDocsMerge(const fs::path &runFolder, OfficeInstance &office, const fs::path &editedFile,
                 const fs::path &baseFile, const fs::path &documentFile, int32_t format, PhaseTimes &times,
                 std::string &why) {
    const OfficeFormat *row = findOfficeFormat(format);
    const bool wordProcessor = row && (row->id == 1 || row->family == 1);
    if (!wordProcessor || !row->exportFilter) {
        why = "format " + std::to_string(format) + " is no word-processor document LibreOffice writes";
        return kExitFailed;
    }
    // Both Docs files are read, and the edits planned, before LibreOffice starts.
    std::vector<EditableParagraph> base, edited;
    if (!readDocs(baseFile, "base", base, why) || !readDocs(editedFile, "edited", edited, why)) return kExitFailed;
    const MergePlan plan = planDocsMerge(base, edited, qvmerge::alignParagraphs(base, edited));
    if (!plan.confident) {
        why = plan.why;
        return kExitNotPlaced;
    }
    fs::path copy;
    if (!copyIntoRun(runFolder, documentFile, std::string("desktop.") + row->extension, copy, why)) return kExitFailed;
    const fs::path merged = copy.parent_path() / (std::string("merged.") + row->extension);

    Stopwatch clock;
    if (!office.running() && !office.start(why)) return kExitUnavailable;
    times.start = clock.lap();
    try {
        const auto &context = office.context();
        if (!hasFilter(context, row->exportFilter)) {
            why = "this LibreOffice lacks the filter " + std::string(row->exportFilter);
            return kExitUnavailable;
        }
        const std::string type = detectedType(context, copy);
        const ImportType *import = findImportType(row->acceptedTypes(), type);
        if (!import) {
            why = notOfFormatText(format, type);
            return kExitFailed;
        }
        ScopedDocument document(loadDocument(context, row->documentService, import->filter, copy, false));
        if (!document.is()) {
            why = "LibreOffice could not load the file: damaged, or protected by a password";
            return kExitFailed;
        }
        times.load = clock.lap();
        {
            ChangesNotRecorded unrecorded(document);
            DesktopBody desktop = bodyOf(document);
            std::string differs;
            const auto match = matchParagraphs(textsOf(desktop.paragraphs), base, differs, inFrames(desktop.paragraphs));
            if (!match) {
                why = "LibreOffice reads the desktop document otherwise: " + differs;
                return kExitNotPlaced;
            }
            MergePlan fitted = plan;
            if (!fitMatch(fitted, *match, why)) return kExitNotPlaced;
            // The desktop paragraphs in the base's numbering.
            std::vector<DesktopParagraph> matched(base.size());
            for (size_t b = 0; b < base.size(); ++b)
                if ((*match)[b]) matched[b] = desktop.paragraphs[*(*match)[b]];
            desktop.paragraphs = std::move(matched);
            if (!applyPlan(fitted, desktop, base, edited, why)) return kExitFailed;
            const DesktopBody result = bodyOf(document);
            const std::vector<bool> framed = inFrames(result.paragraphs);
            if (matchParagraphs(textsOf(result.paragraphs, false), edited, differs, framed)) {
                // The handheld's text has the numbers: the file shall show them.
                showNumberRanges(document);
            } else if (!matchParagraphs(textsOf(result.paragraphs), edited, differs, framed)) {
                why = "the merged document does not read as the handheld's: " + differs;
                return kExitFailed;
            }
        }
        try {
            uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
                ->storeToURL(fileUrl(merged),
                             properties({property("FilterName", uno::Any(OUString::createFromAscii(row->exportFilter))),
                                         property("Overwrite", uno::Any(true))}));
        } catch (const uno::Exception &e) {
            why = "LibreOffice could not write the merged document: " + utf8(e.Message);
            return kExitFailed;
        }
        document.close();
        times.exportStep = clock.lap();
    } catch (const uno::Exception &e) {
        why = "LibreOffice failed: " + utf8(e.Message);
        return kExitFailed;
    }
    return deliverResult(clock, times, merged, documentFile, why);
}

}  // namespace qvoffice
