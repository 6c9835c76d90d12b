// A Docs document seen as the paragraphs a person edits: the body's
// paragraphs and every table cell's paragraphs, in document order, each
// with its text, its paragraph format and its character runs. This is what
// the handheld's edits are compared on; it says nothing of how the
// paragraphs are drawn. A line break stands in the text as U+000B, a
// special character as its own character (a footnote reference as U+0002);
// a picture adds no character but marks its paragraph. Qt-free.
#pragma once

#include "docs_model.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvmerge {

// A stretch of text in one character format.
struct TextRun {
    std::u16string text;
    conv::DocsCharFormat format;
    bool operator==(const TextRun &) const = default;
};

// Where a paragraph inside a table stands: the table (from 0, counted over
// the whole document, outer tables before the tables nested in them as
// they begin), its row and its cell (both from 0).
struct CellPlace {
    size_t table = 0;
    size_t row = 0;
    size_t cell = 0;
    bool operator==(const CellPlace &) const = default;
};

struct EditableParagraph {
    std::vector<TextRun> runs;        // adjoining runs of one format are joined
    conv::DocsParagraph format;       // fileOffset and wasRead are not compared
    std::optional<CellPlace> cell;    // none: a paragraph of the body
    bool hasPicture = false;          // a picture stands in it (its text alone is not all it holds)

    // The paragraph's text, runs joined.
    std::u16string text() const;
};

// The paragraphs of a Docs file. false with `why` when the file cannot be
// read or is damaged.
bool readEditableParagraphs(const std::filesystem::path &docsFile, std::vector<EditableParagraph> &paragraphs,
                            std::string &why);

// Where a paragraph's records lie in the file: from its paragraph start to
// behind its paragraph end.
struct ParagraphBytes {
    int64_t begin = -1;
    int64_t end = -1;
};

// A Docs file's paragraphs with where they lie, for a tool that changes a
// paragraph and copies every other byte as it is.
struct EditableDocument {
    conv::DocsHeader header;
    std::vector<EditableParagraph> paragraphs;
    std::vector<ParagraphBytes> places;  // by paragraph
    int64_t lastSectionEnd = -1;         // where the last section's end record begins (-1: none)
};

// The same from the file's bytes. A protected document or one that does
// not start as a Docs file is refused with `why` as well.
bool readEditableDocument(const std::vector<uint8_t> &docsBytes, EditableDocument &document, std::string &why);

}  // namespace qvmerge
