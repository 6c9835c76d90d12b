// main() of a benchmark of the windows: on the offscreen platform (unless
// another is asked for), in a machine folder the benchmark makes in setUp
// and removes after tearDown.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace qvbench {

inline int runOffscreenBenchmarks(int argc, char **argv, const std::function<void()> &setUp,
                                  const std::function<void()> &tearDown, const std::string &machineFolder) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    std::error_code ec;
    std::filesystem::remove_all(machineFolder, ec);
    return 0;
}

}  // namespace qvbench
