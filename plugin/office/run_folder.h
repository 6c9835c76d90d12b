// The run folders of office runs ("qvoffice-XXXXXX" in a temporary folder)
// and what a run that was killed leaves behind. The process that makes a
// run folder holds a lock on the file "owner" in it (flock, taken before
// the file gets its name) for as long as the run lasts; the lock goes with
// the process, however it ends, so a folder whose owner file can be locked
// is a dead run's. LibreOffice's pipe sockets are bound in /tmp, outside
// the folder: the run writes their paths into the folder's "pipes" before
// they are bound, so that they can go with the folder.
//
// A new run clears the dead runs beside it first. Folders whose owner file
// cannot be opened (another user's, or made by something else) or is held
// are left alone.
#pragma once

#include <filesystem>

namespace qvoffice {

constexpr char kRunFolderPrefix[] = "qvoffice-";

// A run folder made in `parent` and owned by this process for the life of
// the object, then removed with everything in it. path() is empty when it
// could not be made. Making one clears the dead runs in `parent` first.
class OwnedRunFolder {
public:
    explicit OwnedRunFolder(const std::filesystem::path &parent);
    ~OwnedRunFolder();
    OwnedRunFolder(const OwnedRunFolder &) = delete;
    OwnedRunFolder &operator=(const OwnedRunFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;
};

// Writes down a pipe socket the run is about to bind (a path in /tmp).
void recordPipeSocket(const std::filesystem::path &runFolder, const std::filesystem::path &socket);

// Removes the run folders in `parent` whose owner has ended, and the pipe
// sockets recorded in them that are still there.
void clearDeadRuns(const std::filesystem::path &parent);

}  // namespace qvoffice
