// The edits a person makes on the handheld, applied to a Docs file here:
// a paragraph added at the end of the body, the text of paragraph N
// replaced (its formatting kept), paragraph N removed (paragraphs counted
// from 1 over the body and the table cells). The rest of the file is
// written again as it was read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mergetest {

enum class DocsEdit { Append, Replace, Remove };

bool editDocsFile(const std::filesystem::path &in, const std::filesystem::path &out, DocsEdit edit, size_t paragraph,
                  const std::u16string &text, std::string &why);

}  // namespace mergetest
