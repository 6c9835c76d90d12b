/*
 * Applies one handheld edit to a Docs file through palmdevice's applyDocEdit. The whole input is
 * read into memory, turned into a DocEdit, changed in place and written to out. Each failure
 * returns false with its reason in why, and out is opened only after the edit succeeds.
 */
#include "docs_edits.h"

#include "doc_edits.h"

#include <fstream>
#include <iterator>

namespace mergetest {

bool editDocsFile(const std::filesystem::path &in, const std::filesystem::path &out, DocsEdit edit, size_t paragraph,
                  const std::u16string &text, std::string &why) {
    std::ifstream source(in, std::ios::binary);
    if (!source) {
        why = "cannot read " + in.string();
        return false;
    }
    std::vector<uint8_t> docs((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    palmdevice::DocEdit step;
    // Any kind other than Append or Replace becomes Remove.
    step.kind = edit == DocsEdit::Append    ? palmdevice::DocEdit::Kind::Append
                : edit == DocsEdit::Replace ? palmdevice::DocEdit::Kind::Replace
                                            : palmdevice::DocEdit::Kind::Remove;
    step.paragraph = paragraph;
    // DocEdit text is narrow, so each character is cut to one byte and a non-ASCII one refuses the
    // edit.
    for (char16_t c : text) {  // the tests' texts are plain ASCII
        if (c >= 0x80) {
            why = "the edit's text is not ASCII";
            return false;
        }
        step.text += char(c);
    }
    if (!palmdevice::applyDocEdit(docs, step, why)) return false;
    std::ofstream target(out, std::ios::binary | std::ios::trunc);
    target.write(reinterpret_cast<const char *>(docs.data()), std::streamsize(docs.size()));
    if (!target) {
        why = "cannot write " + out.string();
        return false;
    }
    return true;
}

}  // namespace mergetest
