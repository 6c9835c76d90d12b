/*
 * Edits a Docs file's bytes by splicing. readEditableDocument locates the paragraphs and their
 * byte ranges, and one paragraph's bytes are rebuilt, or none for a removal. applyDocEdit then
 * puts them between the untouched bytes before and after the range they replace. paragraphItems
 * splits a paragraph into plain text runs and records, and textRecords turns typed text into text
 * and line-break records. docs is replaced only after every check has passed.
 */
#include "doc_edits.h"

#include "byte_stream.h"
#include "docs_paragraphs.h"
#include "docs_stream.h"
#include "text_encoding.h"

#include <algorithm>

namespace palmdevice {

using namespace conv;
using qvmerge::EditableDocument;
using qvmerge::EditableParagraph;
using qvmerge::ParagraphBytes;

namespace {

// A code point above U+FFFF becomes a surrogate pair. For example, U+1F600 gives 0xD83D 0xDE00.
std::u16string utf16(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = qv::nextCodePoint(utf8, i);
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// One item of a paragraph as it lies in the file.
struct Item {
    // The stream token of a record item; 0 for a run of plain text bytes.
    int type = 0;  // 0 text
    // Half-open range [begin, end) within the whole file.
    size_t begin = 0, end = 0;
};

// The items of a paragraph's bytes, its start record first.
bool paragraphItems(const std::vector<uint8_t> &docs, const ParagraphBytes &place, std::vector<Item> &items) {
    MemoryStream memory(docs);
    DocsStream stream(memory);
    size_t at = size_t(place.begin);
    while (at < size_t(place.end)) {
        Item item{0, at, at};
        // A nonzero byte starts plain text, which runs to the next zero byte or the paragraph's
        // end. A zero byte starts a record, whose type and length the stream reads.
        if (docs[at] != 0) {
            while (item.end < size_t(place.end) && docs[item.end] != 0) ++item.end;
        } else {
            if (stream.seekTo(int64_t(at)) != kDocsOk) return false;
            item.type = stream.nextToken();
            // A record that does not move the position forward would loop forever, so it counts as
            // damage.
            if (stream.skipRecord() != kDocsOk || stream.tell() <= int64_t(at)) return false;
            item.end = size_t(stream.tell());
        }
        items.push_back(item);
        at = item.end;
    }
    // The items must end exactly at the paragraph's end; a record running past it fails.
    return at == size_t(place.end);
}

// The typed text as the handheld stores it: a new line (LF, CR LF, CR or
// VT) becomes a line break; a tab stays; other control characters, which
// Word reads as cell, field and picture marks, are left out.
std::vector<uint8_t> textRecords(const std::u16string &text) {
    MemoryStream memory;
    DocsStream stream(memory);
    std::u16string piece;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || c == u'\r' || c == u'\v') {
            // CR LF counts as one break, so "a\r\nb" gives text a, a line break, then text b.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            stream.writeText(piece);
            stream.writeLineBreak();
            piece.clear();
        } else if (c >= 0x20 || c == u'\t') {
            piece += c;
        }
    }
    stream.writeText(piece);
    return memory.bytes();
}

void append(std::vector<uint8_t> &out, const std::vector<uint8_t> &docs, const Item &item) {
    out.insert(out.end(), docs.begin() + std::ptrdiff_t(item.begin), docs.begin() + std::ptrdiff_t(item.end));
}

void append(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The paragraph with the new text where its first text stood.
bool retyped(const std::vector<uint8_t> &docs, const ParagraphBytes &place, const std::u16string &text,
             std::vector<uint8_t> &out) {
    std::vector<Item> items;
    if (!paragraphItems(docs, place, items)) return false;
    bool written = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        // Item 0 is the start record and is never replaced; every later text, line-break or
        // special-character item is dropped.
        const bool replaced = i > 0 && (item.type == kDocsText || item.type == kDocsLineBreak ||
                                        item.type == kDocsSpecialChar);
        const bool last = i + 1 == items.size();
        // The new text goes in place of the first dropped item. If the paragraph has none, it goes
        // before the last item.
        if (!written && (replaced || last)) {
            append(out, textRecords(text));
            written = true;
        }
        if (!replaced) append(out, docs, item);
    }
    return true;
}

// A new paragraph in the format of the one given (none: the defaults).
bool newParagraph(const std::vector<uint8_t> &docs, const EditableParagraph *like, const ParagraphBytes *place,
                  const std::u16string &text, std::vector<uint8_t> &out) {
    MemoryStream memory;
    DocsStream stream(memory);
    if (like) {
        std::vector<Item> items;
        if (!paragraphItems(docs, *place, items)) return false;
        // Only the paragraph-start and list-reference records of the model paragraph are copied;
        // its text, fields and pictures are not.
        for (const Item &item : items)
            if (item.type == kDocsParagraphStart || item.type == kDocsListReference) append(out, docs, item);
    } else {
        stream.writeParagraph(DocsParagraph());
    }
    DocsCharFormatWriter runs;
    runs.writeRun(stream, like && !like->runs.empty() ? like->runs.back().format : DocsCharFormat());
    append(out, memory.bytes());
    append(out, textRecords(text));
    // A zero byte then the end token closes the paragraph, since records begin with a zero byte.
    append(out, {0, kDocsParagraphEnd});
    return true;
}

bool namesParagraph(const EditableDocument &document, size_t n, std::string &why) {
    // n counts from 1, so 0 is refused as well as any number past the last paragraph.
    if (n >= 1 && n <= document.paragraphs.size()) return true;
    why = "the document has no paragraph " + std::to_string(n) + " (it has " +
          std::to_string(document.paragraphs.size()) + ")";
    return false;
}

}  // namespace

bool applyDocEdit(std::vector<uint8_t> &docs, const DocEdit &edit, std::string &why) {
    EditableDocument document;
    if (!qvmerge::readEditableDocument(docs, document, why)) return false;
    const std::u16string text = utf16(edit.text);
    std::vector<uint8_t> paragraph;
    size_t cutFrom = 0, cutTo = 0;  // the bytes the new paragraph takes the place of
    switch (edit.kind) {
    case DocEdit::Kind::Append: {
        if (document.lastSectionEnd < 0) {
            why = "the document has no section to add a paragraph to";
            return false;
        }
        const EditableParagraph *like = nullptr;
        const ParagraphBytes *place = nullptr;
        // Searches backwards for the last paragraph outside a table cell. With none, like stays
        // null and the defaults are used.
        for (size_t i = document.paragraphs.size(); i > 0 && !like; --i) {
            if (document.paragraphs[i - 1].cell) continue;
            like = &document.paragraphs[i - 1];
            place = &document.places[i - 1];
        }
        if (!newParagraph(docs, like, place, text, paragraph)) {
            why = "the document is damaged";
            return false;
        }
        // An append replaces nothing: the new paragraph fills the empty range at the last
        // section's end.
        cutFrom = cutTo = size_t(document.lastSectionEnd);
        break;
    }
    case DocEdit::Kind::Replace: {
        if (!namesParagraph(document, edit.paragraph, why)) return false;
        const ParagraphBytes &place = document.places[edit.paragraph - 1];
        if (!retyped(docs, place, text, paragraph)) {
            why = "paragraph " + std::to_string(edit.paragraph) + " is damaged";
            return false;
        }
        cutFrom = size_t(place.begin), cutTo = size_t(place.end);
        break;
    }
    case DocEdit::Kind::Remove: {
        if (!namesParagraph(document, edit.paragraph, why)) return false;
        const EditableParagraph &removed = document.paragraphs[edit.paragraph - 1];
        // A cell paragraph may go only when another paragraph shares its cell, so no cell is left
        // without one.
        if (removed.cell && std::count_if(document.paragraphs.begin(), document.paragraphs.end(),
                                          [&](const EditableParagraph &p) { return p.cell == removed.cell; }) == 1) {
            why = "paragraph " + std::to_string(edit.paragraph) + " is the only one of its table cell";
            return false;
        }
        const ParagraphBytes &place = document.places[edit.paragraph - 1];
        cutFrom = size_t(place.begin), cutTo = size_t(place.end);
        break;
    }
    }
    // Example: a paragraph at bytes 100 to 140 replaced by 30 bytes gives bytes 0 to 99, the 30
    // new bytes, then byte 140 onward. The file shrinks by 10.
    std::vector<uint8_t> changed(docs.begin(), docs.begin() + std::ptrdiff_t(cutFrom));
    append(changed, paragraph);
    changed.insert(changed.end(), docs.begin() + std::ptrdiff_t(cutTo), docs.end());
    docs = std::move(changed);
    return true;
}

}  // namespace palmdevice
