// The output file of a command-line tool. An output that is one of the
// command's inputs (the same file, also through a symbolic or hard link) is
// refused before anything is written; otherwise the command writes into a
// temporary file beside the output, which replaces the output only when
// the command succeeded. A failed run leaves an existing output as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tooloutput {

// Why `output` may not be written by a command reading `inputs`, or nullopt
// when it may.
std::optional<std::string> outputConflict(const std::string &output, const std::vector<std::string> &inputs);

class OutputFile {
public:
    explicit OutputFile(std::string output);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the temporary file; false with error set when it cannot.
    bool create(std::string &error);
    // Where the command writes.
    const std::string &path() const { return temp_; }
    // Replaces the output (the file a symbolic link names, when the output
    // is one) with what was written, keeping its permission bits.
    bool commit(std::string &error);

private:
    std::string output_;
    std::string target_;
    std::string temp_;
};

}  // namespace tooloutput
