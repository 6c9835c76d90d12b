#include "run_folder.h"

#include "temp_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace qvoffice {

namespace fs = std::filesystem;

namespace {

constexpr char kOwnerFile[] = "owner";
constexpr char kPipesFile[] = "pipes";
// A run records a pipe or two per LibreOffice start: more is no record of ours.
constexpr std::streamsize kLongestPipesFile = 64 * 1024;

// The owner file, locked before it takes its name, so that a folder whose
// owner file exists is never seen unlocked while its run lives.
int takeOwnership(const fs::path &folder) {
    const fs::path unnamed = folder / (std::string(kOwnerFile) + ".new");
    const int fd = ::open(unnamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    // The pid is for whoever looks at the folder; the lock alone tells
    // whether the run lives (a pid may be taken again by another process).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::dprintf(fd, "%ld\n", long(::getpid())) < 0 ||
        ::rename(unnamed.c_str(), (folder / kOwnerFile).c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A recorded path is removed only when it is what a run binds: a socket
// named OSL_PIPE_... directly in /tmp.
bool isPipeSocket(const fs::path &path) {
    std::error_code ec;
    return path.parent_path() == "/tmp" && path.filename().string().rfind("OSL_PIPE_", 0) == 0 &&
           fs::symlink_status(path, ec).type() == fs::file_type::socket;
}

void removeRecordedSockets(const fs::path &folder) {
    std::ifstream in(folder / kPipesFile, std::ios::binary);
    std::string text(size_t(kLongestPipesFile), '\0');
    in.read(text.data(), kLongestPipesFile);
    text.resize(size_t(in.gcount()));
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const fs::path socket = text.substr(start, end - start);
        std::error_code ec;
        if (isPipeSocket(socket)) fs::remove(socket, ec);
    }
}

}  // namespace

OwnedRunFolder::OwnedRunFolder(const fs::path &parent) {
    clearDeadRuns(parent);
    std::error_code ec;
    const std::optional<fs::path> folder = platform::createTempFolderIn(parent, kRunFolderPrefix, ec);
    if (!folder) return;
    lock_ = takeOwnership(*folder);
    if (lock_ < 0) {
        fs::remove_all(*folder, ec);
        return;
    }
    path_ = *folder;
}

OwnedRunFolder::~OwnedRunFolder() {
    std::error_code ec;
    // Removed while still held: no other run takes it for a dead one meanwhile.
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
}

void recordPipeSocket(const fs::path &runFolder, const fs::path &socket) {
    const int fd = ::open((runFolder / kPipesFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) return;
    ::dprintf(fd, "%s\n", socket.c_str());
    ::close(fd);
}

void clearDeadRuns(const fs::path &parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        std::error_code typeError;
        if (folder.filename().string().rfind(kRunFolderPrefix, 0) != 0 ||
            !fs::is_directory(fs::symlink_status(folder, typeError)))
            continue;
        const int owner = ::open((folder / kOwnerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (owner < 0) continue;
        // Held during the removal: a run starting meanwhile finds it taken.
        if (::flock(owner, LOCK_EX | LOCK_NB) == 0) {
            removeRecordedSockets(folder);
            std::error_code removeError;
            fs::remove_all(folder, removeError);
        }
        ::close(owner);
    }
}

}  // namespace qvoffice
