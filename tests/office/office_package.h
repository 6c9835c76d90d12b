// A part of an Office Open XML or OpenDocument package (a zip), read with
// the unzip program; empty when the package or the part cannot be read.
// For tests and benchmarks that count what a document holds.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace mergetest {

inline std::string packagePart(const std::filesystem::path &package, const std::string &part) {
    std::string out;
    const std::string command = "unzip -p '" + package.string() + "' '" + part + "' 2>/dev/null";
    if (std::FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace mergetest
