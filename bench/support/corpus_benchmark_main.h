// main() of a benchmark over the corpus of real documents (found as
// tests/support/corpus_dir.h finds it): without the corpus it prints one
// line naming the folder it looked for and exits 0.
#pragma once

#include "corpus_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#define QV_CORPUS_BENCHMARK_MAIN(sub)                                                      \
    int main(int argc, char **argv) {                                                      \
        if (::qvtest::corpusFolder(sub).empty()) {                                         \
            std::printf("%s: skipped, %s\n", argv[0], ::qvtest::corpusMissingLine(sub).c_str()); \
            return 0;                                                                      \
        }                                                                                  \
        ::benchmark::Initialize(&argc, argv);                                              \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                \
        ::benchmark::RunSpecifiedBenchmarks();                                             \
        ::benchmark::Shutdown();                                                           \
        return 0;                                                                          \
    }
