/*
 * TQVFileDatabase keeps in memory every entry of one user's per-plug-in file lists and writes
 * changes through a record database library loaded at run time. openForUser must come first. It
 * builds one path per plug-in, with matching problem, note and availability slots, then loads the
 * library in activate and reads all records in loadAll. Each later operation opens the file anew
 * through a Handle that closes it when it goes out of scope. It checks duplicates against the
 * in-memory records of the same database, writes, and on success updates records_ and tells every
 * registered EntryListener. records_ owns the entries, so pointers to them stay valid until the
 * entry is removed or the list is cleared.
 */
#include "file_database.h"

#include "QVDPDatabase.h"
#include "card_list.h"
#include "card_records.h"
#include "desktop_paths.h"
#include "desktop_text.h"
#include "dynamic_library.h"
#include "plugin_host.h"

#include "status_codes.h"
#include "temp_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace desktop {

namespace {

// Record sizes beyond this are not file lists; writing them is refused.
constexpr uint32_t kMaxStoredRecordSize = 1u << 16;
constexpr int32_t kReadFileError = qv::kReadFileError;
constexpr int32_t kWriteFileError = qv::kWriteFileError;
// Returned by writeRecord when a record cannot be encoded.
constexpr int32_t kBadParameters = 1;

// The size of the records stored in a database file; nullopt when the
// header cannot be read.
std::optional<uint32_t> storedRecordSize(const std::string &path) {
    // The size comes from the file's own header and may differ from kDesktopRecordSize.
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, qv::kDBHeaderSize> bytes{};
    if (!in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()))) return std::nullopt;
    return qv::decodeDBHeader(bytes).recordSize;
}

// Another process holds the file without sharing, as the conduit holds a
// file list for the length of a HotSync.
bool heldByAnotherProcess(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A shared lock that fails with EWOULDBLOCK means another descriptor holds an exclusive lock.
    // A file that cannot be opened at all counts as not held, and closing the descriptor releases
    // any lock this call took.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::string whyNotOpened(const std::string &path, int32_t openResult) {
    if (openResult == qv::kCannotOpenDatabase) {
        // For kCannotOpenDatabase the file is opened read-write here to get the system's reason
        // through strerror. If that open works, the library's status text is used instead.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return path + ": " + std::strerror(errno);
        ::close(fd);
    }
    const char *text = qv::statusText(openResult);
    // When statusText gives null, the word "error" and the number are shown.
    return path + ": " + (text ? text : "error") + " (" + std::to_string(openResult) + ")";
}

// The database file without the records that carry `id`: header, blob and
// the other whole records in order (a partial record at the end, which no
// reader counts, is left out).
std::optional<std::string> withoutRecord(const std::string &path, const qv::Guid &id) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error, or a file shorter than its header, gives nullopt, and the remove then fails
    // with kReadFileError.
    if (in.bad() || bytes.size() < qv::kDBHeaderSize) return std::nullopt;
    std::array<uint8_t, qv::kDBHeaderSize> headerBytes{};
    std::memcpy(headerBytes.data(), bytes.data(), headerBytes.size());
    const QVDP_DBHeader header = qv::decodeDBHeader(headerBytes);
    // Computed in 64 bits so that header size plus blob size cannot overflow; with a blob of 10
    // bytes, the first record starts 10 bytes after the header.
    const uint64_t recordsStart = qv::kDBHeaderSize + uint64_t(header.blobSize);
    // Each record must be long enough to hold the id that is compared at its start.
    if (header.recordSize < id.size() || recordsStart > bytes.size()) return std::nullopt;
    std::string kept = bytes.substr(0, size_t(recordsStart));
    // Records are matched on their first id.size() bytes. With recordSize 880 and 100 spare bytes
    // at the end, the loop stops before those bytes and they are dropped.
    for (uint64_t at = recordsStart; at + header.recordSize <= bytes.size(); at += header.recordSize)
        if (std::memcmp(bytes.data() + at, id.data(), id.size()) != 0)
            kept.append(bytes, size_t(at), header.recordSize);
    return kept;
}

bool samePlace(const qv::SyncFileRecord &a, const qv::SyncFileRecord &b) {
    if (a.locationKind != b.locationKind) return false;
    // All RAM entries share one place. Card entries must share the card identity and, as
    // qv::sameCardFolder judges it, the folder.
    if (a.locationKind == qv::kLocationRam) return true;
    return a.locationId == b.locationId && qv::sameCardFolder(a.cardFolder, b.cardFolder);
}

}  // namespace

struct TQVFileDatabase::Api {
    platform::DynamicLibrary library;
    decltype(&QVDP_DBOpen) open = nullptr;
    decltype(&QVDP_DBClose) close = nullptr;
    decltype(&QVDP_DBFirst) first = nullptr;
    decltype(&QVDP_DBNext) next = nullptr;
    decltype(&QVDP_DBPrior) prior = nullptr;
    decltype(&QVDP_DBLast) last = nullptr;
    decltype(&QVDP_DBEof) eof = nullptr;
    decltype(&QVDP_DBInsertRecord) insertRecord = nullptr;
    decltype(&QVDP_DBUpdateRecord) updateRecord = nullptr;
    decltype(&QVDP_DBDeleteRecord) deleteRecord = nullptr;
    decltype(&QVDP_DBGetNumRecord) getNumRecord = nullptr;
    decltype(&QVDP_DBGetRecord) getRecord = nullptr;
    decltype(&QVDP_DBLocateRecord) locateRecord = nullptr;

    // Succeeds only when every symbol is found; && stops at the first missing one and leaves the
    // rest null.
    bool bindAll() {
        const platform::DynamicLibrary &l = library;
        return l.bind(open, "QVDP_DBOpen") && l.bind(close, "QVDP_DBClose") && l.bind(first, "QVDP_DBFirst") &&
               l.bind(next, "QVDP_DBNext") && l.bind(prior, "QVDP_DBPrior") && l.bind(last, "QVDP_DBLast") &&
               l.bind(eof, "QVDP_DBEof") && l.bind(insertRecord, "QVDP_DBInsertRecord") &&
               l.bind(updateRecord, "QVDP_DBUpdateRecord") && l.bind(deleteRecord, "QVDP_DBDeleteRecord") &&
               l.bind(getNumRecord, "QVDP_DBGetNumRecord") && l.bind(getRecord, "QVDP_DBGetRecord") &&
               l.bind(locateRecord, "QVDP_DBLocateRecord");
    }
};

// An open database, closed when the object goes.
struct TQVFileDatabase::Handle {
    const Api *api = nullptr;
    void *db = nullptr;
    std::string path;
    // db is non-null only after a successful open, which has already set api, so the destructor
    // never calls through a null api.
    ~Handle() {
        if (db) api->close(db);
    }
};

TQVFileDatabase::TQVFileDatabase(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

TQVFileDatabase::~TQVFileDatabase() = default;

// Uses the HotSync folder when it is known, else the program's own library folder, with
// kDatabaseLibrary appended.
std::string TQVFileDatabase::locateLibrary() {
    const std::string hotSync = hotSyncPathFolder();
    return (hotSync.empty() ? ownLibraryFolder() : hotSync) + kDatabaseLibrary;
}

// True only after activate has succeeded.
bool TQVFileDatabase::active() const { return api_ != nullptr; }

void TQVFileDatabase::clear() {
    // Listeners hear about the clearing before the entries are freed, while their pointers still
    // reach live entries.
    for (EntryListener *l : listeners_) l->entriesCleared();
    records_.clear();
    paths_.clear();
    loadProblems_.clear();
    loadNotes_.clear();
    unavailable_.clear();
}

bool TQVFileDatabase::hasDatabases() const {
    // An empty path marks a plug-in whose file list has no place.
    return std::any_of(paths_.begin(), paths_.end(), [](const std::string &p) { return !p.empty(); });
}

void TQVFileDatabase::openForUser(const std::string &userDirectory, const TQVPluginsList *plugins,
                                  const TQVCardList *cards) {
    clear();
    // Without plug-ins or a user folder, the lists stay empty and nothing is loaded.
    if (!plugins || userDirectory.empty()) return;
    for (size_t i = 0; i < plugins->size(); ++i) {
        const TQVPlugin &plugin = plugins->at(i);
        const std::string folderName = plugin.pluginFolder();
        const std::string databaseName = plugin.databaseName();
        std::string path;
        if (!folderName.empty() && !databaseName.empty()) {
            const std::string folder = withTrailingSlash(userDirectory) + folderName;
            std::error_code ec;
            std::filesystem::create_directory(folder, ec);   // one level: the user folder must exist
            if (std::filesystem::is_directory(folder, ec)) path = folder + "/" + databaseName;
        }
        // Every plug-in gets one slot in each of paths_, loadProblems_, loadNotes_ and
        // unavailable_, even when its path is empty, so slot i stays aligned with plug-in i of the
        // list.
        paths_.push_back(path);
        loadProblems_.push_back(path.empty() ? "the plug-in's folder cannot be made in " + userDirectory
                                             : std::string());
        loadNotes_.emplace_back();
        unavailable_.push_back(false);
    }
    // Without a loaded library nothing is read; problem_ holds the reason.
    if (!activate()) return;
    loadAll();
    // Stray card entries are dropped only when the card table was read, so a table that could not
    // be read does not delete every card entry.
    if (cards && cards->tableRead()) dropStrayCardEntries(*cards);
}

bool TQVFileDatabase::activate() {
    if (!hasDatabases()) return false;
    // A libraryPath_ given to the constructor overrides the located path.
    const std::string path = libraryPath_.empty() ? locateLibrary() : libraryPath_;
    auto api = std::make_unique<Api>();
    std::string error;
    if (!api->library.load(path, error)) {
        problem_ = "Cannot load " + path + ": " + error;
        // On failure api_ is reset, so active() reports false until a later activate succeeds.
        api_.reset();
        return false;
    }
    if (!api->bindAll()) {
        problem_ = path + " is not a record database library";
        api_.reset();
        return false;
    }
    problem_.clear();
    api_ = std::move(api);
    return true;
}

// Any failure gives kDatabaseUnavailable; the library's own result is passed out through
// libraryResult when that pointer is given.
int32_t TQVFileDatabase::openDatabase(int32_t index, Handle &handle, int32_t *libraryResult) const {
    if (!api_ || index < 0 || size_t(index) >= paths_.size() || paths_[size_t(index)].empty())
        return kDatabaseUnavailable;
    handle.api = api_.get();
    handle.path = paths_[size_t(index)];
    std::array<uint8_t, qv::kDBHeaderSize> header{};
    // The open call receives a header encoded for kDesktopRecordSize records.
    qv::encodeDBHeader(qv::makeDBHeader(kDesktopRecordSize), header);
    const int32_t opened = api_->open(handle.path.c_str(), &handle.db, header.data(), nullptr);
    if (libraryResult) *libraryResult = opened;
    if (opened != 0) {
        // Nulling db keeps the Handle's destructor from closing a database that never opened.
        handle.db = nullptr;
        return kDatabaseUnavailable;
    }
    return 0;
}

void TQVFileDatabase::noteUnavailable(size_t index, int32_t openResult) {
    unavailable_[index] = true;
    // The message tells a HotSync lock apart from other open failures.
    loadProblems_[index] = heldByAnotherProcess(paths_[index])
                               ? "the file list is in use by a HotSync"
                               : "the file list cannot be read: " + whyNotOpened(paths_[index], openResult);
}

void TQVFileDatabase::loadAll() {
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (paths_[i].empty()) continue;
        Handle h;
        int32_t opened = 0;
        if (openDatabase(int32_t(i), h, &opened) != 0) {
            noteUnavailable(i, opened);
            continue;
        }
        // Records are read in order from the library's current record, moving on with next after
        // each read.
        const int32_t n = api_->getNumRecord(h.db);
        size_t unreadable = 0, repeated = 0;
        std::set<qv::Guid> seen;
        for (int32_t k = 0; k < n; ++k) {
            std::array<uint8_t, kDesktopRecordSize> image{};
            // A read failure stops this database's reading, and the records read before it stay
            // loaded.
            if (api_->getRecord(h.db, uint32_t(image.size()), image.data()) != 0) {
                loadProblems_[i] = "a record of " + paths_[i] + " cannot be read";
                break;
            }
            // Only the first record with a given recordId is kept; later ones are counted as
            // repeated and only noted. Records that do not decode are counted as damaged.
            if (auto r = qv::decodeSyncFileRecord(image); r && !seen.insert(r->recordId).second) {
                ++repeated;
            } else if (r) {
                auto entry = std::make_unique<TQVDBRecord>();
                entry->databaseIndex = int32_t(i);
                entry->record = std::move(*r);
                records_.push_back(std::move(entry));
            } else {
                ++unreadable;
            }
            api_->next(h.db);
        }
        if (unreadable)
            loadProblems_[i] = std::to_string(unreadable) + " damaged record(s) of " + paths_[i] + " left out";
        if (repeated)
            loadNotes_[i] = qv::repeatedRecordsNote(repeated, paths_[i]);
    }
}

// Only entries of the candidate's own database count. Removed entries are skipped, and so is the
// candidate's own recordId, so an edited copy never matches its original. The same desktop path
// anywhere in that database, or the same handheld name at the same place, compared ASCII
// case-insensitively, gives kDuplicateEntry.
int32_t TQVFileDatabase::duplicateCheck(const TQVDBRecord &candidate) const {
    const qv::SyncFileRecord &c = candidate.record;
    for (const auto &e : records_) {
        if (e->databaseIndex != candidate.databaseIndex || e->record.removed == 1 ||
            e->record.recordId == c.recordId)
            continue;
        if (sameText(e->record.desktopPath, c.desktopPath)) return kDuplicateEntry;
        if (samePlace(e->record, c) && sameText(e->record.handheldName, c.handheldName)) return kDuplicateEntry;
    }
    return 0;
}

int32_t TQVFileDatabase::writeRecord(Handle &h, const qv::SyncFileRecord &record, bool insert) const {
    // The library writes as many bytes as the file's records hold, which may
    // be more than the desktop's 880; the buffer always covers them.
    const auto stored = storedRecordSize(h.path);
    // A header that cannot be read, or a record size above 64 KiB, refuses the write with
    // kReadFileError.
    if (!stored || *stored > kMaxStoredRecordSize) return kReadFileError;
    // A file with 1000-byte records gets a zero-filled 1000-byte buffer, so bytes past the encoded
    // record are written as zero.
    std::vector<uint8_t> image(std::max<size_t>(*stored, kDesktopRecordSize), 0);
    if (!qv::encodeSyncFileRecord(record, image)) return kBadParameters;
    // An update rewrites the record the library is positioned on, so callers locate it first.
    return insert ? api_->insertRecord(h.db, image.data()) : api_->updateRecord(h.db, image.data());
}

int32_t TQVFileDatabase::insert(std::unique_ptr<TQVDBRecord> entry, TQVDBRecord **stored) {
    // Entries without a valid database slot are refused before anything is opened.
    if (!entry || entry->databaseIndex < 0 || size_t(entry->databaseIndex) >= paths_.size())
        return kDatabaseUnavailable;
    if (duplicateCheck(*entry) != 0) return kDuplicateEntry;
    Handle h;
    if (openDatabase(entry->databaseIndex, h) != 0) return kDatabaseUnavailable;
    const int32_t result = writeRecord(h, entry->record, true);
    if (result == 0) {
        // The reference is taken before the move, which leaves entry empty.
        TQVDBRecord &added = *entry;
        // stored points into records_ and stays valid until the entry is removed or the list is
        // cleared.
        if (stored) *stored = entry.get();
        records_.push_back(std::move(entry));
        for (EntryListener *l : listeners_) l->entryAdded(added);
    }
    return result;
}

int32_t TQVFileDatabase::updateInPlace(TQVDBRecord &entry, bool skipDuplicateCheck) {
    // The entry is written as it was already changed in memory; on failure it is not rolled back
    // here, so callers restore it, as removeEntry does.
    if (!skipDuplicateCheck && duplicateCheck(entry) != 0) return kDuplicateEntry;
    Handle h;
    if (openDatabase(entry.databaseIndex, h) != 0) return kDatabaseUnavailable;
    // Locating positions the library on the record; a nonzero result is returned as it is, with
    // nothing written.
    const int32_t located = api_->locateRecord(h.db, entry.record.recordId.data());
    const int32_t result = located != 0 ? located : writeRecord(h, entry.record, false);
    if (result == 0)
        for (EntryListener *l : listeners_) l->entryChanged(entry);
    return result;
}

int32_t TQVFileDatabase::updateFromCopy(const TQVDBRecord &copy, TQVDBRecord &entry) {
    // The copy is checked and written, and entry stays unchanged until the write succeeds.
    if (duplicateCheck(copy) != 0) return kDuplicateEntry;
    Handle h;
    if (openDatabase(copy.databaseIndex, h) != 0) return kDatabaseUnavailable;
    const int32_t located = api_->locateRecord(h.db, copy.record.recordId.data());
    if (located != 0) return located;
    const int32_t written = writeRecord(h, copy.record, false);
    if (written == 0) {
        // Assigning into entry keeps its address, so pointers held by lists and listeners stay
        // valid.
        entry = copy;
        for (EntryListener *l : listeners_) l->entryChanged(entry);
    }
    return written;
}

int32_t TQVFileDatabase::remove(TQVDBRecord &entry) {
    Handle h;
    if (openDatabase(entry.databaseIndex, h) != 0) return kDatabaseUnavailable;
    // Locating first confirms the record is in the file before the file is rewritten.
    int32_t result = api_->locateRecord(h.db, entry.record.recordId.data());
    // Moving the later records up one by one, as the library deletes, would
    // leave a record twice when the process is stopped half way. The file
    // stays open, and so held, until the rewritten one has taken its place.
    if (result == 0) {
        const auto kept = withoutRecord(h.path, entry.record.recordId);
        std::error_code ec;
        // An unreadable file gives kReadFileError; a failed atomic replacement gives
        // kWriteFileError.
        if (!kept) result = kReadFileError;
        else if (!platform::writeFileAtomically(h.path, *kept, ec)) result = kWriteFileError;
    }
    if (result == 0) {
        // The in-memory entry goes only after the file has been rewritten. Listeners are told
        // before it is erased and freed, and an entry not held in records_ only changes the file.
        const size_t i = indexOf(entry);
        if (i < records_.size()) {
            for (EntryListener *l : listeners_) l->entryRemoved(entry);
            records_.erase(records_.begin() + std::ptrdiff_t(i));
        }
    }
    return result;
}

void TQVFileDatabase::addListener(EntryListener *listener) {
    // Null and repeated listeners are ignored; the database does not own its listeners.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TQVFileDatabase::removeListener(EntryListener *listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

size_t TQVFileDatabase::indexOf(const TQVDBRecord &entry) const {
    auto it = std::find_if(records_.begin(), records_.end(), [&](const auto &e) { return e.get() == &entry; });
    // Returns records_.size() when the entry is not held here.
    return size_t(it - records_.begin());
}

void TQVFileDatabase::deleteCardEntries(const qv::Guid &identity) {
    // RAM entries carry a zero location; they never belong to a card.
    for (size_t i = 0; i < records_.size();) {
        TQVDBRecord &e = *records_[i];
        if (e.record.locationKind == qv::kLocationRam || e.record.locationId != identity) {
            ++i;
            continue;
        }
        // i is not advanced after a removal, because erasing moves the next entry into slot i. The
        // first failure throws, and entries removed before it stay removed.
        if (remove(e) != 0) throw DatabaseError("Cannot delete record for selected card");
    }
}

void TQVFileDatabase::dropStrayCardEntries(const TQVCardList &cards) {
    for (size_t i = 0; i < records_.size();) {
        TQVDBRecord &e = *records_[i];
        // An entry whose removal fails stays in the list and is passed with ++i, so the loop
        // always ends.
        if (e.record.locationKind != qv::kLocationRam && !cards.hasIdentity(e.record.locationId) && remove(e) == 0)
            continue;
        ++i;
    }
}

}  // namespace desktop
