// The edits a person makes on the handheld, applied to a Docs file on the
// desktop exactly as the emulated handheld makes them (palmdevice's
// doc-append, doc-replace, doc-remove-paragraph): for tests and benches that
// need an edited Docs file without a handheld.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace mergetest {

enum class DocsEdit { Append, Replace, Remove };

bool editDocsFile(const std::filesystem::path &in, const std::filesystem::path &out, DocsEdit edit, size_t paragraph,
                  const std::u16string &text, std::string &why);

}  // namespace mergetest
