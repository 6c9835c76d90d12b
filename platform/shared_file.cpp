#include "shared_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The path still names the file the descriptor has open: a holder may have
// replaced it (temporary file and rename) between our open and our lock.
bool stillNamed(const std::string &path, int fd) {
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

int openFile(const std::string &path, Access access, Disposition disposition, Share share) {
    int flags = O_CLOEXEC | (access == Access::Read ? O_RDONLY : O_RDWR);
    if (disposition != Disposition::OpenExisting) flags |= O_CREAT;
    // A reader that lets others read takes a shared lock; every writer, and a
    // reader that shares nothing, takes an exclusive one.
    const int lock = (access == Access::Read && share == Share::Read) ? LOCK_SH : LOCK_EX;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) return -1;
        if (::flock(fd, lock | LOCK_NB) != 0) {
            ::close(fd);
            errno = EBUSY;
            return -1;
        }
        if (stillNamed(path, fd)) break;
        ::close(fd);
        if (attempt == 10) {
            errno = EBUSY;
            return -1;
        }
    }
    // Truncate only after the lock is ours, so a refused open changes nothing.
    if (disposition == Disposition::CreateAlways && ::ftruncate(fd, 0) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void closeFile(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
