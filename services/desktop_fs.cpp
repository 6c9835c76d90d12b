/*
 * Wraps the POSIX calls that the desktop side uses for existence tests, deletion, folder creation,
 * copying permissions and moves, and each call that can fail answers 0 or the errno. moveFile
 * first tries rename. When the source and target are on different file systems (EXDEV), it copies
 * through copyToNewFile and then deletes the source. Both paths refuse to overwrite an existing
 * target. A failed fallback leaves exactly one file, either the source or, after a rollback, the
 * source again.
 */
#include "desktop_fs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

bool entryExists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
    return ::lstat(path.c_str(), &st) == 0;
}

bool directoryExists(const std::string &path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a directory and a dangling link counts
    // as absent.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int deleteFile(const std::string &path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int makeDirectory(const std::string &path) {
    // Only the last level is made; an existing entry gives EEXIST and a missing parent gives
    // ENOENT.
    return ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
}

void takeModeAndOwner(const std::string &path, const struct ::stat &like) {
    // An owner the process may not give is no failure: the file stays the process's.
    if (::chown(path.c_str(), like.st_uid, like.st_gid) != 0) (void)::chown(path.c_str(), -1, like.st_gid);
    ::chmod(path.c_str(), like.st_mode & 07777);
}

namespace {

// Copies a regular file to a new file `to` (which must not exist), flushed.
int copyToNewFile(const std::string &from, const std::string &to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A source that opens but is not a regular file, such as a folder, reports EISDIR when
        // errno holds nothing.
        int err = errno ? errno : EISDIR;
        ::close(in);
        return err;
    }
    // O_EXCL makes an existing target fail with EEXIST instead of being overwritten; the copy
    // takes the source's permission bits as the umask allows.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { err = errno; break; }
        if (n == 0) break;
        // Writes may be short, so the rest of the block is written until all n bytes are done; a
        // write of 0 bytes is taken as EIO so the loop cannot spin.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { err = w < 0 ? errno : EIO; break; }
            done += w;
        }
        if (err) break;
    }
    // The data is on disk before success is reported, and moveFile then deletes the source.
    if (!err && ::fsync(out) != 0) err = errno;
    ::close(in);
    // A failing close of the written file can carry a delayed write error, so it counts when
    // nothing failed earlier.
    if (::close(out) != 0 && !err) err = errno;
    // Thanks to O_EXCL the target was made by this call, so removing a partial copy never removes
    // someone else's file.
    if (err) ::unlink(to.c_str());
    return err;
}

}  // namespace

int moveFile(const std::string &from, const std::string &to) {
    if (!entryExists(from)) return ENOENT;
    // rename would replace an existing target, so this test keeps the no-overwrite rule.
    if (entryExists(to)) return EEXIST;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return errno;
    // Only regular files are copied, so a folder moved across file systems fails with EISDIR and
    // stays in place.
    if (int err = copyToNewFile(from, to)) return err;
    if (int err = deleteFile(from)) {
        // The source stays where it was; take the copy back so there is one file.
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

}  // namespace services
