// Where tests and benchmarks find the corpus of real documents written by
// other programs. The corpus lives outside the repository, so it is looked
// up at run time: PAPYRINE_CORPUS when set, else ../shared/corpus beside the
// source tree. A test that needs it skips with one line naming the folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvtest {

inline std::filesystem::path corpusRoot() {
    if (const char* env = std::getenv("PAPYRINE_CORPUS"); env != nullptr && *env != '\0')
        return std::filesystem::path(env);
#ifdef QV_SOURCE_DIR
    return std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "corpus";
#else
    return std::filesystem::path("../shared/corpus");
#endif
}

// The corpus folder `sub` ("word", "metafile", "slides"), or an empty path
// when it is not there.
inline std::filesystem::path corpusFolder(const std::string& sub) {
    std::error_code ec;
    std::filesystem::path dir = corpusRoot() / sub;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

inline std::string corpusMissingLine(const std::string& sub) {
    return "corpus not found: " + (corpusRoot() / sub).lexically_normal().string() +
           " (set PAPYRINE_CORPUS to the corpus folder)";
}

}  // namespace qvtest

// In a GoogleTest body or SetUp: binds `var` to the corpus folder `sub`, or
// skips the test with one clear line when the corpus is absent.
#define QV_CORPUS_OR_SKIP(var, sub)                                   \
    const std::filesystem::path var = ::qvtest::corpusFolder(sub);    \
    if (var.empty()) GTEST_SKIP() << ::qvtest::corpusMissingLine(sub)
