/*
 * Writes a tool's output through a temporary file that is renamed over the target on commit, so
 * the target is either left as it was or fully replaced. The constructor fixes the target,
 * following a symbolic link. create makes the temporary, the caller writes to path(), and commit
 * syncs and renames it. The destructor unlinks a temporary that was never committed.
 * outputConflict compares device and inode numbers, so the same file reached by another name is
 * caught.
 */
#include "output_file.h"

#include "temp_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tooloutput {

namespace fs = std::filesystem;

namespace {

std::string systemError(int code) { return std::strerror(code); }

// The file that is written in the end: an existing symbolic link is
// followed, so the file it names gets the new content and the link stays.
std::string resolvedTarget(const std::string &output) {
    std::error_code ec;
    // When the link cannot be resolved, the output path itself is the target.
    if (fs::is_symlink(output, ec)) {
        const fs::path real = fs::weakly_canonical(output, ec);
        if (!ec) return real.string();
    }
    return output;
}

}  // namespace

std::optional<std::string> outputConflict(const std::string &output, const std::vector<std::string> &inputs) {
    struct stat out;
    if (::stat(output.c_str(), &out) != 0) return std::nullopt;   // a new file is no input
    for (const std::string &input : inputs) {
        struct stat in;
        // Equal device and inode numbers mean one file, so a hard link to an input is refused as
        // well as the same name. An input that cannot be stat'ed is skipped.
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return output == input ? output + " is also the input; give another output file"
                                   : output + " is the same file as the input " + input + "; give another output file";
    }
    return std::nullopt;
}

OutputFile::OutputFile(std::string output) : output_(std::move(output)), target_(resolvedTarget(output_)) {}

OutputFile::~OutputFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool OutputFile::create(std::string &error) {
    fs::path folder = fs::path(target_).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // The temporary sits in the target's own folder, so the rename in commit stays on one file
    // system. Its name is a dot, the target's name and another dot.
    const auto temp = platform::createTempFileIn(folder, "." + fs::path(target_).filename().string() + ".", ec);
    if (!temp) {
        error = "cannot create " + output_ + ": " + ec.message();
        return false;
    }
    temp_ = temp->string();
    return true;
}

bool OutputFile::commit(std::string &error) {
    // The content is synced to disk before it takes the target's name.
    int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (fd >= 0) ::close(fd);
    struct stat existing;
    // The temporary gets the existing target's permission bits; a new target keeps the temporary's
    // own.
    if (ok && ::stat(target_.c_str(), &existing) == 0) ::chmod(temp_.c_str(), existing.st_mode & 07777);
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = "cannot write " + output_ + ": " + systemError(code);
        return false;
    }
    // Clearing the path keeps the destructor from unlinking the file that is now the target.
    temp_.clear();
    return true;
}

}  // namespace tooloutput
