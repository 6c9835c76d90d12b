#include "transfer_notes.h"

#include "byte_order.h"
#include "handheld_lists.h"
#include "status_codes.h"
#include "sync_pairs.h"
#include "times.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace conduit {

namespace {

namespace fs = std::filesystem;

// One note: "QVTN", the entry's record (874 bytes), the desktop file's
// last-write time (FILETIME) and size, then an FNV-1a check of the bytes
// before it; all numbers little-endian.
constexpr std::array<uint8_t, 4> kNoteMagic = {'Q', 'V', 'T', 'N'};
constexpr std::size_t kRecordAt = 4;
constexpr std::size_t kTimeAt = kRecordAt + qv::kSyncFileRecordSize;
constexpr std::size_t kSizeAt = kTimeAt + 8;
constexpr std::size_t kCheckAt = kSizeAt + 8;
constexpr std::size_t kNoteSize = kCheckAt + 4;
// More notes than this are not a run's (a list of hundreds of documents).
constexpr std::uintmax_t kMaxNotesFile = kNoteSize * 100000;

using NoteBytes = std::array<uint8_t, kNoteSize>;

struct Note {
    qv::SyncFileRecord record;
    platform::FileTime desktopTime = 0;
    uint64_t desktopSize = 0;
};

std::string notesPath(const ConduitContext &context) { return context.desktop.path + ".done"; }

uint32_t checkOf(const uint8_t *bytes, std::size_t size) {
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// The desktop file's last-write time and size; nullopt when it is missing.
std::optional<std::pair<platform::FileTime, uint64_t>> desktopState(const std::string &path) {
    const auto written = platform::lastWriteFileTime(path);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!written || ec) return std::nullopt;
    return std::make_pair(*written, uint64_t(size));
}

std::optional<Note> decodeNote(const uint8_t *bytes) {
    if (!std::equal(kNoteMagic.begin(), kNoteMagic.end(), bytes)) return std::nullopt;
    if (qv::loadLE32(bytes + kCheckAt) != checkOf(bytes, kCheckAt)) return std::nullopt;
    auto record = qv::decodeSyncFileRecord(std::span(bytes + kRecordAt, qv::kSyncFileRecordSize));
    if (!record || qv::isZeroGuid(record->recordId)) return std::nullopt;
    return Note{std::move(*record), qv::loadLE64(bytes + kTimeAt), qv::loadLE64(bytes + kSizeAt)};
}

// Whole notes in file order; a torn or damaged one is skipped.
std::vector<Note> readNotes(const std::string &path) {
    std::vector<Note> notes;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxNotesFile) return notes;
    std::ifstream in(path, std::ios::binary);
    NoteBytes bytes{};
    while (in.read(reinterpret_cast<char *>(bytes.data()), bytes.size()))
        if (auto note = decodeNote(bytes.data())) notes.push_back(std::move(*note));
    return notes;
}

// The transfer time, or earlier than the desktop file's last write when the
// file changed after the transfer.
platform::FileTime syncedTimeOf(const Note &note) {
    const platform::FileTime noted = note.record.syncedFileTime;
    if (noted == 0) return 0;
    const auto now = desktopState(note.record.desktopPath);
    if (!now || (now->first == note.desktopTime && now->second == note.desktopSize)) return noted;
    return std::min(noted, now->first > 0 ? now->first - 1 : 0);
}

// What a transfer changes in an entry.
void bringTo(qv::SyncFileRecord &r, const Note &note) {
    const qv::SyncFileRecord &n = note.record;
    r.handheldStamp = n.handheldStamp;
    r.handheldName = n.handheldName;
    r.handheldSize = n.handheldSize;
    r.locationKind = n.locationKind;
    r.locationId = n.locationId;
    r.cardFolder = n.cardFolder;
    r.palmCategory = n.palmCategory;
    r.status = n.status;
    r.syncedFileTime = syncedTimeOf(note);
}

// The list the noted entry's handheld file belongs to, when loaded.
HandheldList *listOf(ConduitContext &context, const qv::SyncFileRecord &r) {
    for (const auto &list : context.handheld.lists) {
        if (!list->readable) continue;
        if (r.locationKind == qv::kLocationRam && list->isRam()) return list.get();
        if (r.locationKind == qv::kLocationCard && list->card && list->card->identity == r.locationId &&
            qv::sameCardFolder(list->cardFolder, r.cardFolder))
            return list.get();
    }
    return nullptr;
}

// A run cut short before writing the handheld lists left the item of a new
// desktop entry without its record id: link it again when no entry owns it.
void relinkByName(ConduitContext &context, const qv::SyncFileRecord &r) {
    if (findItemFor(context, r.recordId)) return;
    HandheldList *list = listOf(context, r);
    if (!list) return;
    for (const auto &item : list->items) {
        if (item->record.deleted || !sameHandheldName(*list, item->record.name, r.handheldName)) continue;
        if (findEntryFor(context, item->record.recordId)) return;
        item->record.recordId = r.recordId;
        item->dirty = true;
        return;
    }
}

}  // namespace

void noteTransfer(const ConduitContext &context, const DesktopEntry &entry) {
    if (context.desktop.path.empty()) return;
    NoteBytes bytes{};
    std::copy(kNoteMagic.begin(), kNoteMagic.end(), bytes.begin());
    if (!qv::encodeSyncFileRecord(entry.record, std::span(bytes.data() + kRecordAt, qv::kSyncFileRecordSize)))
        return;
    const auto state = desktopState(entry.record.desktopPath);
    qv::storeLE64(bytes.data() + kTimeAt, state ? state->first : 0);
    qv::storeLE64(bytes.data() + kSizeAt, state ? state->second : 0);
    qv::storeLE32(bytes.data() + kCheckAt, checkOf(bytes.data(), kCheckAt));
    const int fd = ::open(notesPath(context).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per note: a run killed mid-way leaves whole notes and at
    // most one torn one at the end, which the check turns away.
    ssize_t written;
    do written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    ::close(fd);
}

void takeTransferNotes(ConduitContext &context) {
    const std::string path = notesPath(context);
    // A list written after the notes was edited by the desktop program: an
    // entry it no longer holds was removed there and is not brought back.
    const auto listWritten = platform::lastWriteFileTime(context.desktop.path);
    const auto notesWritten = platform::lastWriteFileTime(path);
    const bool mayAdd = !listWritten || !notesWritten || *listWritten <= *notesWritten;
    for (const Note &note : readNotes(path)) {
        const qv::SyncFileRecord &n = note.record;
        if (DesktopEntry *entry = findEntryFor(context, n.recordId)) {
            if (!entry->record.removed && entry->record.syncedFileTime < n.syncedFileTime)
                bringTo(entry->record, note);
            continue;
        }
        if (!mayAdd || !desktopState(n.desktopPath)) continue;
        auto entry = std::make_unique<DesktopEntry>();
        entry->record = n;
        entry->record.syncedFileTime = syncedTimeOf(note);
        context.desktop.entries.push_back(std::move(entry));
        relinkByName(context, n);
    }
}

void forgetTransferNotes(const ConduitContext &context) {
    if (!context.desktop.path.empty()) ::unlink(notesPath(context).c_str());
}

}  // namespace conduit
