/*
 * Implements the card calls of the emulated handheld on a host folder per mounted slot. Each call
 * takes the session lock, answers any fault checkFault reports for its operation name, and needs a
 * connected handheld. Card paths resolve case-insensitively into host paths, keeping the case
 * found on disk. Open files live in the session's file table under increasing references. Each
 * card's used-byte count is cached and adjusted by writes, truncation and deletion, or reset to be
 * asked for again. File attributes are kept apart in each card's attributes.ini under lower-cased
 * card paths, and deletes and renames carry them along.
 */
#include "card_fs.h"

#include "ini_store.h"
#include "pdb_file.h"
#include "session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace palm::vfs {

using namespace palm::detail;
namespace fs = std::filesystem;

namespace {

// Longest card path accepted, counted with its leading slash.
constexpr size_t kMaxCardPath = 259;
// Longest single name component.
constexpr size_t kMaxNameLength = 255;

std::string lower(std::string text) {
    // Goes through unsigned char so bytes above 127 never reach tolower as negative values.
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool validComponent(const std::string &name) {
    // Rejects empty, overlong and dot names, control bytes, DEL, and the characters FAT file names
    // may not hold.
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || std::strchr("\\:*?\"<>|", c)) return false;
    }
    return true;
}

// Splits an absolute path into components and skips empty ones, so "/a//b/" gives {"a","b"} and
// "/" gives none. An empty or relative path, one over 259 characters, or any bad component answers
// kVfsErrBadName.
int32_t splitPath(const std::string &path, std::vector<std::string> &parts) {
    if (path.empty() || path.front() != '/' || path.size() > kMaxCardPath) return kVfsErrBadName;
    // Cleared only after the prefix checks, so a path rejected there leaves parts as it was.
    parts.clear();
    size_t i = 1;
    // The <= lets the last component run to the end of the string when no slash follows it.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty()) {
            if (!validComponent(part)) return kVfsErrBadName;
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    return 0;
}

// The entry of `folder` named `name`: the exact name first, then one that
// differs only in case.
std::optional<std::string> findEntry(const fs::path &folder, const std::string &name) {
    std::error_code ec;
    // symlink_status makes a dangling link still count as the entry with that exact name.
    if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
    const std::string wanted = lower(name);
    // On a case-only match, the first one the directory listing gives wins; a folder that cannot
    // be read yields no match.
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        std::string entryName = entry.path().filename().string();
        if (lower(entryName) == wanted) return entryName;
    }
    return std::nullopt;
}

// What resolve learned about a card path; when parentExists is false, the other fields keep their
// defaults.
struct Resolved {
    bool parentExists = false;
    bool exists = false;
    bool directory = false;
    fs::path real;           // the entry (or where it would be)
    fs::path parent;
    std::string cardPath;    // "/Documents/a.doc" with the stored case
    std::string name;        // last component as given
};

// Every component but the last must be an existing directory, or it answers 0 with parentExists
// false. For the last one it records whether it exists and builds cardPath from the names found on
// disk. So "/documents/A.DOC" against a folder "Documents" holding "a.doc" gives
// "/Documents/a.doc". An empty part list means the root itself.
int32_t resolve(const fs::path &root, const std::string &path, Resolved &out) {
    std::vector<std::string> parts;
    if (int32_t e = splitPath(path, parts)) return e;
    // Reset only after splitting, so a bad name leaves out untouched.
    out = Resolved();
    fs::path current = root;
    std::string cardPath;
    std::error_code ec;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        auto found = findEntry(current, parts[i]);
        if (!last) {
            if (!found || !fs::is_directory(current / *found, ec)) return 0;   // parent missing
            current /= *found;
            cardPath += "/" + *found;
            continue;
        }
        out.parentExists = true;
        out.parent = current;
        out.name = parts[i];
        out.exists = found.has_value();
        out.real = current / (found ? *found : parts[i]);
        out.directory = found && fs::is_directory(out.real, ec);
        out.cardPath = cardPath + "/" + (found ? *found : parts[i]);
        return 0;
    }
    // The root folder itself.
    out.parentExists = out.exists = out.directory = true;
    out.real = out.parent = root;
    out.cardPath = "/";
    return 0;
}

CardCache *mountedCard(Session &s, uint16_t volRef) {
    // The slot number is the key, so it doubles as the volume reference; a known but unmounted
    // slot counts as absent.
    auto it = s.cards.find(volRef);
    if (it == s.cards.end() || !it->second.state.mounted) return nullptr;
    return &it->second;
}

uint64_t usedBytes(Session &s, CardCache &card) {
    // The handheld is asked only when the cache is empty; callers reset it to force a recount.
    if (!card.used) card.used = s.handheld->cardUsedBytes(card.state.slot);
    return *card.used;
}

bool isOpen(Session &s, uint16_t volRef, const std::string &cardPath) {
    // Case-insensitive: true when the path itself or anything below it is open, so a folder
    // holding an open file counts as open.
    const std::string key = lower(cardPath);
    return std::any_of(s.files.begin(), s.files.end(), [&](const auto &f) {
        return f.second.volRef == volRef && (lower(f.second.cardPath) == key ||
                                              lower(f.second.cardPath).rfind(key + "/", 0) == 0);
    });
}

// ---- file attributes, kept per card in attributes.ini -----------------------

IniDocument loadAttributes(Session &s, uint16_t slot) {
    IniDocument doc;
    std::string error;
    // A load failure is recorded as the session's problem and does not stop the caller.
    if (!loadIni(s.handheld->cardAttributesFile(slot), doc, error)) setProblem(s, error);
    return doc;
}

bool saveAttributes(Session &s, uint16_t slot, const IniDocument &doc) {
    std::string error;
    if (saveIni(s.handheld->cardAttributesFile(slot), doc, error)) return true;
    setProblem(s, error);
    return false;
}

// Forgets (or moves) the attributes of a path and everything below it.
void moveAttributes(Session &s, uint16_t slot, const std::string &from, const std::optional<std::string> &to) {
    IniDocument doc = loadAttributes(s, slot);
    IniSection *section = doc.section("Attributes");
    if (!section) return;
    // Only the exact key or a key followed by "/" matches: moving "/A" to "/B" turns "/a/x" into
    // "/b/x" but keeps "/ab". With no target, the matching keys are dropped.
    const std::string key = lower(from);
    bool changed = false;
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto &[k, v] : section->entries) {
        if (k == key || k.rfind(key + "/", 0) == 0) {
            changed = true;
            if (to) kept.emplace_back(lower(*to) + k.substr(key.size()), v);
        } else {
            kept.emplace_back(k, v);
        }
    }
    // When nothing matched, the file is not written.
    if (!changed) return;
    section->entries = std::move(kept);
    saveAttributes(s, slot, doc);
}

// Declares s and lock in the caller's scope, so it must come first; the lock is held for the whole
// call.
#define VFS_ENTRY(operation)                                 \
    Session &s = session();                                  \
    Lock lock(s.mutex);                                      \
    if (int32_t fault = checkFault(operation)) return fault; \
    if (!connected(s)) return kSyncErrNoHandheld

#define VFS_VOLUME(volRef)                                   \
    CardCache *card = mountedCard(s, volRef);                \
    if (!card) return kVfsErrVolumeBadRef

#define VFS_FILE(ref)                                        \
    auto fileIt = s.files.find(ref);                         \
    if (fileIt == s.files.end()) return kVfsErrFileBadRef;   \
    OpenCardFile &file = fileIt->second

}  // namespace

int32_t volumeEnumerate(uint16_t *volRefs, uint16_t &count) {
    VFS_ENTRY("vfs.volumeEnumerate");
    // Card state is reloaded first so the list follows the current mounts.
    reloadCards(s);
    std::vector<uint16_t> mounted;
    for (const auto &[slot, card] : s.cards)
        if (card.state.mounted) mounted.push_back(slot);
    // With no buffer or a zero count, only the number of mounted volumes is reported.
    if (!volRefs || count == 0) {
        count = uint16_t(mounted.size());
        return 0;
    }
    const size_t n = std::min<size_t>(count, mounted.size());
    std::copy_n(mounted.begin(), n, volRefs);
    count = uint16_t(n);
    // With 3 mounted and count 2, two references are copied, count becomes 2 and the call answers
    // kVfsErrBufferOverflow.
    return n < mounted.size() ? kVfsErrBufferOverflow : 0;
}

int32_t volumeInfo(uint16_t volRef, VolumeInfo &info) {
    VFS_ENTRY("vfs.volumeInfo");
    VFS_VOLUME(volRef);
    info = VolumeInfo();
    info.attributes = kVolumeAttrSlotBased | (card->state.readOnly ? uint32_t(kVolumeAttrReadOnly) : 0u);
    info.fsType = fourCC("vfat");
    info.fsCreator = fourCC("pvfs");
    info.mountClass = fourCC("libs");
    info.slotRef = volRef;
    info.mediaType = fourCC("sdig");
    return 0;
}

int32_t volumeGetLabel(uint16_t volRef, char *buffer, uint16_t bufferSize) {
    VFS_ENTRY("vfs.volumeGetLabel");
    VFS_VOLUME(volRef);
    const std::string &label = card->state.label;
    // The buffer must hold the label and its terminating NUL, so an 8-character label needs
    // bufferSize 9.
    if (!buffer || label.size() + 1 > bufferSize) return kVfsErrBufferOverflow;
    std::memcpy(buffer, label.c_str(), label.size() + 1);
    return 0;
}

int32_t volumeSetLabel(uint16_t volRef, const std::string &label) {
    VFS_ENTRY("vfs.volumeSetLabel");
    VFS_VOLUME(volRef);
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (!validLabel(label)) return kVfsErrBadName;
    // The changed copy is saved first and adopted only after the save succeeds, so a failed save
    // leaves the cached label as it was.
    CardState changed = card->state;
    changed.label = label;
    std::string error;
    if (!s.handheld->saveCard(changed, error)) {
        setProblem(s, error);
        return kVfsErrFileGeneric;
    }
    card->state = changed;
    return 0;
}

int32_t volumeSize(uint16_t volRef, uint32_t &used, uint32_t &total) {
    VFS_ENTRY("vfs.volumeSize");
    VFS_VOLUME(volRef);
    // Clamped to 32 bits; usedBytes may ask the handheld.
    used = uint32_t(std::min<uint64_t>(usedBytes(s, *card), 0xFFFFFFFFu));
    total = card->state.capacity;
    return 0;
}

int32_t fileOpen(uint16_t volRef, const std::string &path, uint16_t mode, FileRef &ref) {
    VFS_ENTRY("vfs.fileOpen");
    VFS_VOLUME(volRef);
    // At least one of read or write must be asked for.
    if (!(mode & (kModeRead | kModeWrite))) return kVfsErrFilePermissionDenied;
    // Create and truncate count as writing even without kModeWrite, so they are refused on a
    // read-only card and conflict with any other opener.
    const bool writing = (mode & (kModeWrite | kModeCreate | kModeTruncate)) != 0;
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    if (writing && card->state.readOnly) return kExpErrCardReadOnly;
    if (!r.exists) {
        if (!(mode & kModeCreate)) return kVfsErrFileNotFound;
        if (!r.parentExists) return kVfsErrDirectoryNotFound;
        // A new entry needs the card not to be full yet; the bytes it takes are checked on each
        // write.
        if (usedBytes(s, *card) >= card->state.capacity) return kVfsErrNoRoomForEntry;
    }
    if (r.directory && writing) return kVfsErrIsADirectory;
    // A file open for writing is open exclusively.
    const std::string key = lower(r.cardPath);
    for (const auto &[otherRef, other] : s.files) {
        if (other.volRef != volRef || lower(other.cardPath) != key) continue;
        // Two plain readers may share a path; any other combination on the same path is refused.
        if (writing || (mode & kModeExclusive) || (other.mode & (kModeWrite | kModeExclusive)))
            return kVfsErrFilePermissionDenied;
    }
    OpenCardFile f;
    f.volRef = volRef;
    f.file = r.real;
    f.cardPath = r.cardPath;
    f.mode = mode;
    f.directory = r.directory;
    if (!r.directory) {
        // Without kModeWrite, the host file opens read-only.
        int flags = O_CLOEXEC | ((mode & kModeWrite) ? O_RDWR : O_RDONLY);
        if (mode & kModeCreate) flags |= O_CREAT;
        f.fd = ::open(r.real.c_str(), flags, 0644);
        if (f.fd < 0) return kVfsErrFileGeneric;
        struct stat st {};
        // Truncation runs only when the file has content; the freed bytes come off the cached used
        // count, clamped at zero.
        if ((mode & kModeTruncate) && ::fstat(f.fd, &st) == 0 && st.st_size > 0) {
            if (::ftruncate(f.fd, 0) != 0) {
                ::close(f.fd);
                return kVfsErrFileGeneric;
            }
            if (card->used) *card->used -= std::min<uint64_t>(*card->used, uint64_t(st.st_size));
        }
    }
    ref = s.nextFileRef++;
    // After the counter wraps, it restarts at 1, skipping 0.
    if (s.nextFileRef == 0) s.nextFileRef = 1;
    s.files[ref] = std::move(f);
    return 0;
}

int32_t fileCreate(uint16_t volRef, const std::string &path) {
    VFS_ENTRY("vfs.fileCreate");
    VFS_VOLUME(volRef);
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    // The root resolves as existing, so creating it is refused before the other checks.
    if (r.cardPath == "/") return kVfsErrFileAlreadyExists;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (!r.parentExists) return kVfsErrDirectoryNotFound;
    if (r.exists) return kVfsErrFileAlreadyExists;
    if (usedBytes(s, *card) >= card->state.capacity) return kVfsErrNoRoomForEntry;
    // O_EXCL refuses to replace a file that appeared between the checks and the open.
    const int fd = ::open(r.real.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return kVfsErrFileGeneric;
    ::close(fd);
    return 0;
}

int32_t fileClose(FileRef ref) {
    VFS_ENTRY("vfs.fileClose");
    VFS_FILE(ref);
    // Directories hold no descriptor to close.
    if (file.fd >= 0) ::close(file.fd);
    s.files.erase(fileIt);
    return 0;
}

int32_t fileRead(FileRef ref, uint32_t size, void *buffer, uint32_t &bytesRead) {
    VFS_ENTRY("vfs.fileRead");
    VFS_FILE(ref);
    bytesRead = 0;
    if (file.directory) return kVfsErrIsADirectory;
    if (!(file.mode & kModeRead)) return kVfsErrFilePermissionDenied;
    if (size && !buffer) return kVfsErrBadData;
    auto *out = static_cast<uint8_t *>(buffer);
    // Reads at the file's own position with pread, retrying on EINTR and stopping at end of file;
    // a short read still answers 0, with bytesRead below size.
    while (bytesRead < size) {
        const ssize_t n = ::pread(file.fd, out + bytesRead, size - bytesRead, off_t(file.position));
        if (n < 0) {
            if (errno == EINTR) continue;
            return kVfsErrFileGeneric;
        }
        if (n == 0) break;
        bytesRead += uint32_t(n);
        file.position += uint64_t(n);
    }
    return 0;
}

int32_t fileWrite(FileRef ref, uint32_t size, const void *bytes, uint32_t &bytesWritten) {
    VFS_ENTRY("vfs.fileWrite");
    VFS_FILE(ref);
    bytesWritten = 0;
    if (file.directory) return kVfsErrIsADirectory;
    if (!(file.mode & kModeWrite)) return kVfsErrFilePermissionDenied;
    // The card is checked again because it may have been unmounted since the open.
    CardCache *card = mountedCard(s, file.volRef);
    if (!card) return kExpErrCardNotPresent;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (size && !bytes) return kVfsErrBadData;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return kVfsErrFileGeneric;
    const uint64_t end = file.position + size;
    // Only bytes past the current end grow the card: at position 90 in a 100-byte file, writing 20
    // adds 10.
    const uint64_t growth = end > uint64_t(st.st_size) ? end - uint64_t(st.st_size) : 0;
    if (usedBytes(s, *card) + growth > card->state.capacity) return kVfsErrVolumeFull;
    const auto *in = static_cast<const uint8_t *>(bytes);
    while (bytesWritten < size) {
        const ssize_t n = ::pwrite(file.fd, in + bytesWritten, size - bytesWritten, off_t(file.position));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Part of the data may have been written; forgetting the cache makes the next
            // usedBytes ask the handheld again.
            card->used.reset();
            return kVfsErrFileGeneric;
        }
        bytesWritten += uint32_t(n);
        file.position += uint64_t(n);
    }
    *card->used += growth;
    return 0;
}

int32_t fileSeek(FileRef ref, SeekOrigin origin, int32_t offset) {
    VFS_ENTRY("vfs.fileSeek");
    VFS_FILE(ref);
    if (file.directory) return kVfsErrIsADirectory;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return kVfsErrFileGeneric;
    int64_t base = 0;
    switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = int64_t(file.position); break;
    case kSeekEnd: base = int64_t(st.st_size); break;
    default: return kVfsErrBadData;
    }
    const int64_t target = base + offset;
    // Seeking past the end is refused: in a 100-byte file, kSeekEnd with offset 1 answers
    // kVfsErrFileEOF, while offset 0 lands at 100.
    if (target < 0 || target > int64_t(st.st_size)) return kVfsErrFileEOF;
    file.position = uint64_t(target);
    return 0;
}

int32_t fileTell(FileRef ref, uint32_t &position) {
    VFS_ENTRY("vfs.fileTell");
    VFS_FILE(ref);
    // Positions of 4 GiB and above keep only their low 32 bits.
    position = uint32_t(file.position);
    return 0;
}

int32_t fileSize(FileRef ref, uint32_t &size) {
    VFS_ENTRY("vfs.fileSize");
    VFS_FILE(ref);
    if (file.directory) return kVfsErrIsADirectory;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return kVfsErrFileGeneric;
    size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    return 0;
}

int32_t fileDelete(uint16_t volRef, const std::string &path) {
    VFS_ENTRY("vfs.fileDelete");
    VFS_VOLUME(volRef);
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    if (!r.exists) return kVfsErrFileNotFound;
    // Checked after existence, since the root always resolves as existing.
    if (r.cardPath == "/") return kVfsErrFilePermissionDenied;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (isOpen(s, volRef, r.cardPath)) return kVfsErrFileStillOpen;
    std::error_code ec;
    // Only empty folders are removed; a folder frees 0 bytes.
    if (r.directory && !fs::is_empty(r.real, ec)) return kVfsErrDirNotEmpty;
    const uintmax_t size = r.directory ? 0 : fs::file_size(r.real, ec);
    if (!fs::remove(r.real, ec)) return kVfsErrFileGeneric;
    if (card->used) *card->used -= std::min<uint64_t>(*card->used, size);
    // The attributes of the path and of everything below it are dropped.
    moveAttributes(s, volRef, r.cardPath, std::nullopt);
    return 0;
}

int32_t fileRename(uint16_t volRef, const std::string &path, const std::string &newName) {
    VFS_ENTRY("vfs.fileRename");
    VFS_VOLUME(volRef);
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    if (!validComponent(newName)) return kVfsErrBadName;
    if (!r.exists) return kVfsErrFileNotFound;
    if (r.cardPath == "/") return kVfsErrFilePermissionDenied;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (isOpen(s, volRef, r.cardPath)) return kVfsErrFileStillOpen;
    const auto existing = findEntry(r.parent, newName);
    // A name that differs from the file's own only in case is a case change, not a clash, and is
    // allowed.
    if (existing && lower(*existing) != lower(r.real.filename().string())) return kVfsErrFileAlreadyExists;
    std::error_code ec;
    fs::rename(r.real, r.parent / newName, ec);
    if (ec) return kVfsErrFileGeneric;
    // The new card path keeps the original folder: "/Docs/a.doc" renamed to "b.doc" moves its
    // attributes to "/Docs/b.doc".
    const std::string folder = r.cardPath.substr(0, r.cardPath.rfind('/'));
    moveAttributes(s, volRef, r.cardPath, folder + "/" + newName);
    return 0;
}

int32_t fileSetAttributes(FileRef ref, uint32_t attributes) {
    VFS_ENTRY("vfs.fileSetAttributes");
    VFS_FILE(ref);
    CardCache *card = mountedCard(s, file.volRef);
    if (!card) return kExpErrCardNotPresent;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    IniDocument doc = loadAttributes(s, file.volRef);
    // The directory bit is never stored; fileGetAttributes adds it from the open file's kind.
    doc.set("Attributes", lower(file.cardPath), std::to_string(attributes & ~uint32_t(kAttrDirectory)));
    return saveAttributes(s, file.volRef, doc) ? 0 : kVfsErrFileGeneric;
}

int32_t fileGetAttributes(FileRef ref, uint32_t &attributes) {
    VFS_ENTRY("vfs.fileGetAttributes");
    VFS_FILE(ref);
    IniDocument doc = loadAttributes(s, file.volRef);
    // A missing or unparseable value reads as 0.
    const auto value = parseInteger(doc.get("Attributes", lower(file.cardPath), "0"));
    attributes = uint32_t(value.value_or(0)) | (file.directory ? uint32_t(kAttrDirectory) : 0u);
    return 0;
}

int32_t dirCreate(uint16_t volRef, const std::string &path) {
    VFS_ENTRY("vfs.dirCreate");
    VFS_VOLUME(volRef);
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    if (r.exists) return kVfsErrFileAlreadyExists;
    if (card->state.readOnly) return kExpErrCardReadOnly;
    if (!r.parentExists) return kVfsErrDirectoryNotFound;
    // A folder is refused once the card is full, though creating it adds nothing to the cached
    // count.
    if (usedBytes(s, *card) >= card->state.capacity) return kVfsErrNoRoomForEntry;
    std::error_code ec;
    if (!fs::create_directory(r.real, ec)) return kVfsErrFileGeneric;
    return 0;
}

// Checks only the syntax of a path, without a session or card.
int32_t checkPath(const std::string &path) {
    std::vector<std::string> parts;
    return splitPath(path, parts);
}

int32_t dirList(uint16_t volRef, const std::string &path, std::vector<std::pair<std::string, bool>> &entries) {
    // Takes the lock itself instead of using VFS_ENTRY, so checkFault is not called, and it
    // accepts a known card even when it is unmounted.
    Session &s = session();
    Lock lock(s.mutex);
    if (!connected(s)) return kSyncErrNoHandheld;
    auto it = s.cards.find(volRef);
    if (it == s.cards.end()) return kVfsErrVolumeBadRef;
    Resolved r;
    if (int32_t e = resolve(s.handheld->cardVolume(volRef), path, r)) return e;
    if (!r.exists) return kVfsErrFileNotFound;
    if (!r.directory) return kVfsErrNotADirectory;
    entries.clear();
    std::error_code ec;
    // A folder that cannot be read leaves the list empty and still answers 0.
    for (const auto &entry : fs::directory_iterator(r.real, ec))
        entries.emplace_back(entry.path().filename().string(), entry.is_directory());
    // Sorted by the byte order of names, so uppercase letters come before lowercase ones.
    std::sort(entries.begin(), entries.end());
    return 0;
}

}  // namespace palm::vfs
