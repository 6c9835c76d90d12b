/*
 * Makes temporary files and folders and replaces files whole. createUnique is the shared core: it
 * creates a new file with O_EXCL under a random eight-hex-digit name, so two callers never get the
 * same file. AtomicFile owns one such file beside its target. open creates it, write appends to
 * it, and commit syncs, closes and renames it over the target. discard, which the destructor also
 * runs, closes and removes whatever is left. writeFileAtomically runs open, write and commit in
 * that order.
 */
#include "temp_files.h"

#include "home.h"
#include "random_bytes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Reads errno at once, so it must be called right after the failing call, before anything else can
// change errno.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::string hex8() {
    uint8_t bytes[4];
    randomBytes(bytes, sizeof bytes);
    char text[9];
    // Four random bytes give eight upper-case hex digits plus the terminator, hence the nine-byte
    // buffer.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Creates a new file with O_EXCL under a random name; returns its descriptor.
int createUnique(const fs::path &folder, const std::string &stem, const std::string &suffix,
                 fs::path &created, std::error_code &ec) {
    // Only a name clash (EEXIST) leads to another try, with up to 100 names; any other error ends
    // at once. After 100 clashes it reports file_exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / (stem + hex8() + suffix);
        // O_EXCL makes creation fail when the name exists, so an existing file is never opened or
        // truncated.
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            created = candidate;
            ec.clear();
            return fd;
        }
        if (errno != EEXIST) {
            ec = lastError();
            return -1;
        }
    }
    ec = std::make_error_code(std::errc::file_exists);
    return -1;
}

}  // namespace

std::optional<fs::path> createTempFileIn(const fs::path &folder, std::string_view prefix, std::error_code &ec) {
    fs::path created;
    int fd = createUnique(folder, std::string(prefix), ".tmp", created, ec);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return created;
}

std::optional<fs::path> createTempFile(std::string_view prefix, std::error_code &ec) {
    return createTempFileIn(tempFolder(), prefix, ec);
}

std::optional<fs::path> createTempFolderIn(const fs::path &parent, std::string_view prefix, std::error_code &ec) {
    fs::create_directories(parent, ec);
    // mkdtemp replaces the six X's in place, which is why the pattern is a mutable string.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        ec = lastError();
        return std::nullopt;
    }
    ec.clear();
    return fs::path(pattern);
}

std::optional<fs::path> createTempFolder(std::string_view prefix, std::error_code &ec) {
    return createTempFolderIn(tempFolder(), prefix, ec);
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(std::error_code &ec) {
    // Drops any earlier temporary file, so reopening starts from a new, empty one.
    discard();
    fs::path folder = target_.parent_path();
    // A bare file name has no parent path; "." keeps the temporary file in the working folder,
    // where the target is.
    if (folder.empty()) folder = ".";
    // The temporary file lies in the target's folder, so the rename stays on one file system. For
    // "a/notes.ini" its name is ".notes.ini." plus eight hex digits plus ".tmp".
    fd_ = createUnique(folder, "." + target_.filename().string() + ".", ".tmp", temp_, ec);
    return fd_ >= 0;
}

bool AtomicFile::write(const void *data, std::size_t size, std::error_code &ec) {
    if (fd_ < 0) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    const char *p = static_cast<const char *>(data);
    // write may take fewer bytes than asked. The loop advances by what was taken and tries again
    // after EINTR.
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool AtomicFile::commit(std::error_code &ec) {
    if (fd_ < 0) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // fsync comes before the rename, so the new content is on disk before the target's name points
    // at it.
    bool ok = ::fsync(fd_) == 0;
    if (!ok) ec = lastError();
    // A close error is recorded only when fsync succeeded, so ec keeps the first error.
    if (::close(fd_) != 0 && ok) {
        ok = false;
        ec = lastError();
    }
    // The descriptor is closed whatever happened, so fd_ is reset before the rename.
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        ec = lastError();
    }
    // On any failure the temporary file is removed and the target keeps its old content.
    if (!ok) ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool renameWithoutReplacing(const fs::path &from, const fs::path &to, std::error_code &ec) {
    // With RENAME_NOREPLACE the call fails with EEXIST instead of replacing an existing "to".
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        ec.clear();
        return true;
    }
    // EINVAL and ENOSYS mean this kind of rename is not supported here; only then does the link
    // fallback run.
    if (errno != EINVAL && errno != ENOSYS) {
        ec = lastError();
        return false;
    }
    // link also refuses an existing "to" with EEXIST, which keeps the no-replace rule. "from" is
    // removed only after the link succeeded.
    if (::link(from.c_str(), to.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    ::unlink(from.c_str());
    ec.clear();
    return true;
}

bool writeFileAtomically(const fs::path &target, std::string_view content, std::error_code &ec) {
    AtomicFile file(target);
    // && stops at the first failing step, and the destructor then removes the temporary file.
    return file.open(ec) && file.write(content.data(), content.size(), ec) && file.commit(ec);
}

}  // namespace platform
