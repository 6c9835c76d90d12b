// What a person does to a word-processing document on the handheld: adds a
// paragraph at the end, retypes a paragraph, removes one. Paragraphs are
// counted from 1 over the body and the table cells in document order, as
// the handheld shows them. The file is changed as the handheld's editor
// saves it: every record but those of the paragraph concerned is copied as
// it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace palmdevice {

struct DocEdit {
    enum class Kind { Append, Replace, Remove };
    Kind kind = Kind::Append;
    size_t paragraph = 0;  // Replace, Remove: from 1
    std::string text;      // Append, Replace: UTF-8
};

// Applies the edit to a Docs file's bytes. A new paragraph takes the
// paragraph format of the last body paragraph and the character format its
// text ends in, and goes at the end of the last section. A retyped
// paragraph keeps its paragraph record, its list, fields, bookmarks and
// pictures; the new text stands where its first text stood, in the
// character format there, and its other text, line breaks and special
// characters go. false with `why` (the file is left as it was) when the
// file is no Docs file, is protected or damaged, names no such paragraph,
// or the paragraph is the only one of its table cell.
bool applyDocEdit(std::vector<uint8_t> &docs, const DocEdit &edit, std::string &why);

}  // namespace palmdevice
