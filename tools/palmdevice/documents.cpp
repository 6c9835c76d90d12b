/*
 * Carries out the document commands on the selected handheld, where documents live as databases in
 * RAM or as files on a card. Each document is named by a record in a file list. loadList reads
 * that list, as database records in RAM or as a header and fixed-size records on a card. The
 * commands change the FileList in memory and mark changed items dirty, and saveList writes it
 * back. writeRamDocument and readRamDocument move a document's bytes in and out of a database in
 * one of the container layouts. storeEdit ends every edit: it rewrites the document, then raises
 * its stamp in the list. Each command answers 0 or 1 and prints its error to stderr.
 */
#include "documents.h"

#include "byte_order.h"
#include "card_files.h"
#include "card_fs.h"
#include "card_records.h"
#include "connection.h"
#include "handheld.h"
#include "ini_store.h"
#include "palm_errors.h"
#include "pdb_file.h"
#include "sync_manager.h"
#include "sync_records.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace palmdevice {

using namespace palm;

namespace {

// The most document bytes put in one database record.
constexpr uint32_t kPiece = 4096;

struct ListItem {
    qv::HandheldFileRecord record;
    uint32_t uniqueId = 0;      // RAM: the Palm record's id; 0 for a new record
    uint8_t attributes = 0;     // RAM: the Palm record attributes
    // Marks an item to write back. saveList writes only dirty items in RAM but rewrites the whole
    // card list.
    bool dirty = false;
};

struct FileList {
    Location where;
    std::string path;           // card: the list file
    std::vector<ListItem> items;
    // false when no list was found. saveList then creates one, and on a card also registers its
    // folder.
    bool exists = false;
};

// Prints the error's text and code and answers 1, the failing exit status, so callers can return
// it directly.
int report(const std::string &what, int32_t code) {
    std::fprintf(stderr, "palmdevice: %s: %s (%d)\n", what.c_str(), errorText(code), code);
    return 1;
}

int problem(const std::string &what) {
    std::fprintf(stderr, "palmdevice: %s\n", what.c_str());
    return 1;
}

// RAM and card lists use different record layouts, so this choice sets the record size and
// encoding.
qv::HandheldList kindOf(const Location &where) { return where.ram ? qv::HandheldList::Ram : qv::HandheldList::Card; }

bool readDesktopFile(const std::string &file, std::vector<uint8_t> &bytes) {
    std::string error;
    if (readWholeFile(file, bytes, error)) return true;
    problem(error);
    return false;
}

bool writeDesktopFile(const std::string &file, const std::vector<uint8_t> &bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // The stream state after the write tells whether opening or writing failed.
    if (out) return true;
    problem(file + ": cannot be written");
    return false;
}

// ---- file lists -------------------------------------------------------------

int32_t loadList(const Location &where, const DocumentOptions &o, FileList &list) {
    // The list is reset first, so a reused FileList keeps no old items.
    list.where = where;
    list.items.clear();
    const qv::HandheldList kind = kindOf(where);
    if (where.ram) {
        sync::DbHandle db = 0;
        int32_t e = sync::openDatabase(o.listName, 0, sync::kModeRead, db);
        // A missing list database loads as an empty list, not an error.
        if (e == kSyncErrNotFound) return 0;
        if (e) return e;
        list.exists = true;
        std::vector<std::pair<sync::RecordInfo, std::vector<uint8_t>>> records;
        e = sync::readAllRecords(db, records);
        sync::closeDatabase(db);
        if (e) return e;
        for (const auto &[info, bytes] : records) {
            auto r = qv::decodeHandheldFileRecord(bytes, kind);
            if (!r) {
                problem("record " + std::to_string(info.index) + " of " + o.listName + " is not a file record");
                return kSyncErrDamaged;
            }
            // RAM items keep the record's unique id and attributes, so saveList writes over the
            // same record.
            list.items.push_back({*r, info.uniqueId, info.attributes, false});
        }
        return 0;
    }
    list.path = joinCardPath(where.folder, o.listName);
    std::vector<uint8_t> bytes;
    int32_t e = readCardFile(where.slot, list.path, bytes);
    if (e == kVfsErrFileNotFound) return 0;
    if (e) return e;
    list.exists = true;
    const size_t recordSize = qv::handheldRecordSize(kind);
    auto header = qv::decodeCardListHeader(bytes, uint32_t(recordSize));
    // The header's blob must fit in the file. Records of fixed size follow the blob, and trailing
    // bytes too few for a whole record are ignored.
    if (!header || qv::kDBHeaderSize + uint64_t(header->blobSize) > bytes.size()) {
        problem(list.path + ": not a card file list");
        return kVfsErrBadData;
    }
    for (size_t at = qv::kDBHeaderSize + header->blobSize; at + recordSize <= bytes.size(); at += recordSize) {
        auto r = qv::decodeHandheldFileRecord(std::span(bytes).subspan(at, recordSize), kind);
        if (!r) {
            problem(list.path + ": damaged record at byte " + std::to_string(at));
            return kVfsErrBadData;
        }
        list.items.push_back({*r, 0, 0, false});
    }
    return 0;
}

// The card's paths file lists folders that hold file lists. A folder is added only when no entry
// names the same folder, and a missing paths file starts an empty list.
int32_t addFolderToPaths(uint16_t slot, const std::string &folder, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    int32_t e = readCardFile(slot, o.pathsFile, bytes);
    if (e && e != kVfsErrFileNotFound) return e;
    std::vector<std::string> folders = e ? std::vector<std::string>() : qv::readCardPaths(bytes);
    if (std::any_of(folders.begin(), folders.end(), [&](const std::string &f) { return qv::sameCardFolder(f, folder); }))
        return 0;
    folders.push_back(folder);
    auto written = qv::writeCardPaths(folders);
    if (!written) return kVfsErrBadName;
    return writeCardFile(slot, o.pathsFile, *written);
}

int32_t saveList(FileList &list, const DocumentOptions &o) {
    const qv::HandheldList kind = kindOf(list.where);
    const size_t recordSize = qv::handheldRecordSize(kind);
    if (list.where.ram) {
        sync::DbHandle db = 0;
        int32_t e = sync::openDatabase(o.listName, 0, sync::kModeReadWrite, db);
        // A missing list database is created here, flagged for backup.
        if (e == kSyncErrNotFound) {
            sync::CreateDbInfo info;
            info.name = o.listName;
            info.type = fourCC("DATA");
            info.creator = fourCC("QVpy");
            info.flags = sync::kDbFlagBackup;
            e = sync::createDatabase(info, db);
        }
        if (e) return e;
        for (ListItem &item : list.items) {
            if (!item.dirty) continue;
            std::vector<uint8_t> bytes(recordSize);
            if (!qv::encodeHandheldFileRecord(item.record, kind, bytes)) {
                sync::closeDatabase(db);
                return kSyncErrBadArgument;
            }
            uint32_t id = 0;
            // A uniqueId of 0 asks for a new record. The id returned is kept, so the item now
            // names its record.
            e = sync::writeRecord(db, item.uniqueId, item.attributes, 0, bytes.data(), uint32_t(bytes.size()), id);
            // On a write error the loop stops, but the database is still closed; the write error
            // wins over the close result.
            if (e) break;
            item.uniqueId = id;
        }
        const int32_t closed = sync::closeDatabase(db);
        return e ? e : closed;
    }
    // The card list is rebuilt whole: a fresh header for this record size, then every item, dirty
    // or not.
    std::vector<uint8_t> bytes(qv::kDBHeaderSize);
    qv::encodeCardListHeader(qv::makeDBHeader(uint32_t(recordSize)), std::span<uint8_t, qv::kDBHeaderSize>(bytes.data(), qv::kDBHeaderSize));
    for (const ListItem &item : list.items) {
        std::vector<uint8_t> record(recordSize);
        if (!qv::encodeHandheldFileRecord(item.record, kind, record)) return kVfsErrBadName;
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    if (int32_t e = writeCardFile(list.where.slot, list.path, bytes)) return e;
    // Only a card list that did not exist before registers its folder in the paths file.
    return list.exists ? 0 : addFolderToPaths(list.where.slot, list.where.folder, o);
}

ListItem *findItem(FileList &list, const std::string &name) {
    for (ListItem &item : list.items) {
        // RAM names match exactly, card names without regard to case.
        const bool same = list.where.ram ? item.record.name == name : iequals(item.record.name, name);
        if (same) return &item;
    }
    return nullptr;
}

// ---- RAM document containers ------------------------------------------------

Container detect(const sync::DbInfo &info, sync::DbHandle db) {
    // The database type decides first, then the stream flag. Otherwise a first record of at least
    // 8 bytes starting "DBLK" marks a stream, and anything else is taken as a plain database.
    if (info.type == fourCC("QVWD")) return Container::Docs;
    if (info.type == fourCC("Mppt")) return Container::Slides;
    if (info.flags & sync::kDbFlagStream) return Container::Stream;
    std::vector<std::pair<sync::RecordInfo, std::vector<uint8_t>>> records;
    if (sync::readAllRecords(db, records) == 0 && !records.empty() && records[0].second.size() >= 8 &&
        std::equal(records[0].second.begin(), records[0].second.begin() + 4, "DBLK"))
        return Container::Stream;
    return Container::Pdb;
}

int32_t writePieces(sync::DbHandle db, const std::vector<uint8_t> &bytes, bool streamHeader,
                    std::vector<uint32_t> &ids) {
    // The bytes are cut into pieces of at most kPiece. For example, 10000 bytes give records of
    // 4096, 4096 and 1808 bytes. Stream pieces get an 8-byte header: the tag, then the piece
    // length big-endian.
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min<size_t>(kPiece, bytes.size() - at);
        std::vector<uint8_t> record;
        if (streamHeader) {
            record = {'D', 'B', 'L', 'K', 0, 0, 0, 0};
            qv::storeBE32(record.data() + 4, uint32_t(n));
        }
        record.insert(record.end(), bytes.begin() + at, bytes.begin() + at + n);
        uint32_t id = 0;
        // The record ids are collected in order for the Docs sort block.
        if (int32_t e = sync::writeRecord(db, 0, 0, 0, record.data(), uint32_t(record.size()), id)) return e;
        ids.push_back(id);
    }
    return 0;
}

// Puts the bytes into a new database of the name, in the container's layout.
int32_t writeRamDocument(const std::string &name, Container container, uint32_t type, uint32_t creator,
                         const std::vector<uint8_t> &bytes, const std::string &sourceName) {
    sync::CreateDbInfo info;
    info.name = name;
    info.type = type;
    info.creator = creator;
    std::optional<PalmDatabase> pdb;
    // A Pdb document is parsed first. The database then takes the parsed type, creator, attributes
    // and version in place of the ones given.
    if (container == Container::Pdb) {
        PdbParseResult parsed = parsePdb(bytes, sourceName);
        if (!parsed.database) {
            problem(parsed.error);
            return kSyncErrBadArgument;
        }
        pdb = std::move(parsed.database);
        if (pdb->isResourceDatabase()) {
            problem(sourceName + ": a resource database cannot be a document");
            return kSyncErrBadArgument;
        }
        info.type = pdb->type;
        info.creator = pdb->creator;
        info.flags = pdb->attributes;
        info.version = pdb->version;
    } else if (container == Container::Stream) {
        info.flags = sync::kDbFlagBackup | sync::kDbFlagStream;
    } else if (container == Container::Slides) {
        info.flags = sync::kDbFlagBackup;
    }
    sync::DbHandle db = 0;
    int32_t e = sync::createDatabase(info, db);
    if (e) return e;
    std::vector<uint32_t> ids;
    switch (container) {
    case Container::Docs: {
        // Docs get a 6-byte app info block whose last four bytes hold the total length, then the
        // pieces. A sort block lists the piece ids in order, and readRamDocument uses it to put
        // the pieces back in sequence.
        uint8_t app[6];
        qv::storeBE16(app, 12);
        qv::storeBE32(app + 2, uint32_t(bytes.size()));
        e = sync::writeAppInfoBlock(db, app, sizeof app);
        if (!e) e = writePieces(db, bytes, false, ids);
        if (!e) {
            std::vector<uint8_t> sort(ids.size() * 4);
            for (size_t i = 0; i < ids.size(); ++i) qv::storeBE32(sort.data() + 4 * i, ids[i]);
            e = sync::writeSortInfoBlock(db, sort.data(), uint32_t(sort.size()));
        }
        break;
    }
    case Container::Slides: e = writePieces(db, bytes, false, ids); break;
    case Container::Pdb:
        if (pdb->appInfo) e = sync::writeAppInfoBlock(db, pdb->appInfo->data(), uint32_t(pdb->appInfo->size()));
        if (!e && pdb->sortInfo) e = sync::writeSortInfoBlock(db, pdb->sortInfo->data(), uint32_t(pdb->sortInfo->size()));
        for (const PdbRecord &r : pdb->records) {
            if (e) break;
            uint32_t id = 0;
            // The stored attribute byte holds the record attributes in its high four bits and the
            // category in the bits kPdbRecCategoryMask selects.
            e = sync::writeRecord(db, 0, uint8_t(r.attributes >> 4), r.attributes & kPdbRecCategoryMask, r.data.data(),
                                  uint32_t(r.data.size()), id);
        }
        break;
    // Stream, and any container not named above, gets pieces with the 8-byte header.
    default: e = writePieces(db, bytes, true, ids); break;
    }
    const int32_t closed = sync::closeDatabase(db);
    if (!e) e = closed;
    // On any failure, including a failed close, the new database is deleted again.
    if (e) sync::deleteDatabase(name, 0);
    return e;
}

int32_t readRamDocument(const std::string &name, Container container, std::vector<uint8_t> &out) {
    sync::DbHandle db = 0;
    // Secret records are read too, so a private document comes out whole.
    if (int32_t e = sync::openDatabase(name, 0, sync::kModeRead | sync::kModeShowSecret, db)) return e;
    sync::DbInfo info;
    sync::readOpenDatabaseInfo(db, info);
    if (container == Container::Auto) container = detect(info, db);
    std::vector<std::pair<sync::RecordInfo, std::vector<uint8_t>>> records;
    int32_t e = sync::readAllRecords(db, records);
    out.clear();
    if (!e && container == Container::Docs) {
        uint32_t size = 0;
        // There is room for one 4-byte id per record plus four more. A reported size past the
        // buffer leaves the records in their stored order.
        std::vector<uint8_t> sort(4 * records.size() + 4);
        if (sync::readSortInfoBlock(db, sort.data(), uint32_t(sort.size()), size) == 0 && size <= sort.size()) {
            std::vector<std::pair<sync::RecordInfo, std::vector<uint8_t>>> ordered;
            // Ids with no matching record are skipped, and records the sort block does not list
            // are left out of the document.
            for (uint32_t at = 0; at + 4 <= size; at += 4) {
                const uint32_t id = qv::loadBE32(sort.data() + at);
                auto it = std::find_if(records.begin(), records.end(), [&](const auto &r) { return r.first.uniqueId == id; });
                if (it != records.end()) ordered.push_back(*it);
            }
            records = std::move(ordered);
        }
    }
    if (!e && container == Container::Pdb) {
        // The database itself is the document: hand out its file as stored.
        sync::closeDatabase(db);
        // The database is closed before its file is read from the handheld's folder.
        std::string error;
        auto handheld = Handheld::open(currentHandheldName().value_or(""), error);
        if (!handheld || !readWholeFile(handheld->databaseFile(name), out, error)) {
            problem(error);
            return kSyncErrIo;
        }
        return 0;
    }
    for (const auto &[recordInfo, bytes] : records) {
        if (container == Container::Stream) {
            if (bytes.size() < 8) continue;
            // The piece length is read from bytes 6 and 7, the low half of the big-endian 32-bit
            // length writePieces stores at 4. A piece of at most 4096 bytes fits there, and a
            // length past the record's end is cut to what the record holds.
            const size_t n = std::min<size_t>(qv::loadBE16(bytes.data() + 6), bytes.size() - 8);
            out.insert(out.end(), bytes.begin() + 8, bytes.begin() + 8 + n);
        } else {
            // Docs and Slides pieces are simply joined in record order.
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    sync::closeDatabase(db);
    return e;
}

int32_t deleteCardOrRamDocument(const Location &where, const std::string &name) {
    if (where.ram) return sync::deleteDatabase(name, 0);
    return vfs::fileDelete(where.slot, joinCardPath(where.folder, name));
}

void printItem(const ListItem &item) {
    // The record id prints as lowercase hex, two digits per byte, then the record's fields.
    // "(attribute)" marks a RAM record carrying the deleted attribute.
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (uint8_t b : item.record.recordId) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    std::printf("%s\tstamp %u\tdeleted %u%s\tmode %u\tcategory %u\tflags 0x%02X\t%s\n", id.c_str(),
                item.record.stamp, item.record.deleted, (item.attributes & sync::kRecAttrDeleted) ? " (attribute)" : "",
                item.record.syncMode, item.record.palmCategory, item.record.flags, item.record.name.c_str());
}

}  // namespace

std::optional<Location> parseLocation(const std::string &text) {
    // Only two forms are accepted: "ram", or "card:<slot>:<folder>" with a slot from 1 to 65535
    // and a folder starting "/". For example, "card:1:/Documents" gives slot 1 and folder
    // "/Documents".
    if (text == "ram") return Location{};
    if (text.rfind("card:", 0) != 0) return std::nullopt;
    const size_t colon = text.find(':', 5);
    if (colon == std::string::npos) return std::nullopt;
    const auto slot = parseInteger(text.substr(5, colon - 5));
    const std::string folder = text.substr(colon + 1);
    if (!slot || *slot < 1 || *slot > 0xFFFF || folder.empty() || folder.front() != '/') return std::nullopt;
    return Location{false, uint16_t(*slot), folder};
}

std::optional<Container> parseContainer(const std::string &text) {
    if (text == "auto") return Container::Auto;
    if (text == "stream") return Container::Stream;
    if (text == "docs") return Container::Docs;
    if (text == "slides") return Container::Slides;
    if (text == "pdb") return Container::Pdb;
    return std::nullopt;
}

int listDocuments(const Location &where, const DocumentOptions &o) {
    FileList list;
    if (int32_t e = loadList(where, o, list)) return report("cannot read the file list", e);
    // A missing list prints a note and still succeeds.
    if (!list.exists) std::printf("No file list.\n");
    for (const ListItem &item : list.items) printItem(item);
    return 0;
}

int newDocument(const Location &where, const std::string &name, const std::string &file, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    if (!readDesktopFile(file, bytes)) return 1;
    FileList list;
    if (int32_t e = loadList(where, o, list)) return report("cannot read the file list", e);
    // Names must be unique in the list; on a card the comparison ignores case.
    if (findItem(list, name)) return problem("the file list already has \"" + name + "\"");
    const qv::HandheldList kind = kindOf(where);
    ListItem item;
    item.record.name = name;
    item.record.syncMode = o.syncMode;
    item.record.palmCategory = o.category;
    item.dirty = true;
    std::vector<uint8_t> probe(qv::handheldRecordSize(kind));
    // Encoding a probe record refuses a name too long for the record before anything is written.
    if (!qv::encodeHandheldFileRecord(item.record, kind, probe)) return problem("\"" + name + "\" is too long");
    if (where.ram) {
        Container c = o.container;
        if (c == Container::Auto) {
            // Auto picks Pdb for a file name ending ".pdb" in any case, and a stream otherwise.
            const bool pdb = file.size() > 4 && iequals(file.substr(file.size() - 4), ".pdb");
            c = pdb ? Container::Pdb : Container::Stream;
        }
        // Type and creator default by container; values given in the options always win.
        uint32_t type = o.type.value_or(fourCC("DATA")), creator = o.creator.value_or(fourCC("QVpy"));
        if (c == Container::Docs) {
            type = o.type.value_or(fourCC("QVWD"));
            creator = o.creator.value_or(fourCC("QVMW"));
        } else if (c == Container::Slides) {
            type = o.type.value_or(fourCC("Mppt"));
            creator = o.creator.value_or(fourCC("QVSS"));
        }
        if (int32_t e = writeRamDocument(name, c, type, creator, bytes, file))
            return report("cannot create the database \"" + name + "\"", e);
    } else if (int32_t e = writeCardFile(where.slot, joinCardPath(where.folder, name), bytes)) {
        return report("cannot write " + joinCardPath(where.folder, name), e);
    }
    // The document is written before its list record, so a failed document write leaves the list
    // unchanged.
    list.items.push_back(item);
    if (int32_t e = saveList(list, o)) return report("cannot write the file list", e);
    std::printf("Created \"%s\" (%zu bytes) with its file-list record.\n", name.c_str(), bytes.size());
    return 0;
}

namespace {

// The document's new bytes stored as the handheld application saves an
// edit: the same database or card file with its stamp raised.
int storeEdit(const Location &where, const std::string &name, const std::vector<uint8_t> &bytes,
              const std::string &sourceName, const DocumentOptions &o) {
    FileList list;
    if (int32_t e = loadList(where, o, list)) return report("cannot read the file list", e);
    // The name must already be in the list; the edit keeps its record and only raises the stamp.
    ListItem *item = findItem(list, name);
    if (!item) return problem("the file list has no \"" + name + "\"");
    // In RAM the database is remade. On a card the file is written under the list's spelling of
    // the name, which may differ in case from the one given.
    if (where.ram) {
        sync::DbInfo info;
        if (int32_t e = sync::findDatabase(name, 0, info)) return report("cannot find the database \"" + name + "\"", e);
        Container c = o.container;
        // Auto takes the layout of the existing database, so the edit is stored as the old one
        // was.
        if (c == Container::Auto) {
            sync::DbHandle db = 0;
            if (int32_t e = sync::openDatabase(name, 0, sync::kModeRead, db)) return report("cannot open \"" + name + "\"", e);
            c = detect(info, db);
            sync::closeDatabase(db);
        }
        // The old database is deleted and remade with its own type and creator.
        if (int32_t e = sync::deleteDatabase(name, 0)) return report("cannot replace \"" + name + "\"", e);
        if (int32_t e = writeRamDocument(name, c, info.type, info.creator, bytes, sourceName))
            return report("cannot write the database \"" + name + "\"", e);
    } else if (int32_t e = writeCardFile(where.slot, joinCardPath(where.folder, item->record.name), bytes)) {
        return report("cannot write " + joinCardPath(where.folder, item->record.name), e);
    }
    // For example, a stamp of 4 is saved as 5.
    item->record.stamp += 1;
    item->dirty = true;
    if (int32_t e = saveList(list, o)) return report("cannot write the file list", e);
    std::printf("Replaced \"%s\" (%zu bytes); stamp %u.\n", name.c_str(), bytes.size(), item->record.stamp);
    return 0;
}

int32_t readDocument(const Location &where, const std::string &name, Container container, std::vector<uint8_t> &bytes) {
    return where.ram ? readRamDocument(name, container, bytes)
                     : readCardFile(where.slot, joinCardPath(where.folder, name), bytes);
}

}  // namespace

int editDocument(const Location &where, const std::string &name, const std::string &file, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    if (!readDesktopFile(file, bytes)) return 1;
    return storeEdit(where, name, bytes, file, o);
}

int editSlides(const Location &where, const std::string &name, const SlideEdit &edit, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    // Slides are read as a Slides container whatever o.container says, then decoded, edited and
    // encoded again.
    if (const int32_t e = readDocument(where, name, Container::Slides, bytes))
        return report("cannot read \"" + name + "\"", e);
    qvimage::SlidesFile slides;
    std::string why;
    if (!qvimage::decodeSlidesFile(bytes, slides, why)) return problem("\"" + name + "\" is no Slides file: " + why);
    if (!applySlideEdit(slides, edit, why)) return problem(why);
    return storeEdit(where, name, qvimage::encodeSlidesFile(slides), name, o);
}

int editDocsText(const Location &where, const std::string &name, const DocEdit &edit, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    // The bytes are edited in memory; nothing on the handheld changes unless the edit succeeds.
    if (const int32_t e = readDocument(where, name, o.container, bytes)) return report("cannot read \"" + name + "\"", e);
    std::string why;
    if (!applyDocEdit(bytes, edit, why)) return problem("\"" + name + "\": " + why);
    return storeEdit(where, name, bytes, name, o);
}

int getDocument(const Location &where, const std::string &name, const std::string &file, const DocumentOptions &o) {
    std::vector<uint8_t> bytes;
    const int32_t e = readDocument(where, name, o.container, bytes);
    if (e) return report("cannot read \"" + name + "\"", e);
    if (!writeDesktopFile(file, bytes)) return 1;
    std::printf("Wrote %zu bytes to %s.\n", bytes.size(), file.c_str());
    return 0;
}

int deleteDocument(const Location &where, const std::string &name, const DocumentOptions &o) {
    FileList list;
    if (int32_t e = loadList(where, o, list)) return report("cannot read the file list", e);
    ListItem *item = findItem(list, name);
    if (!item) return problem("the file list has no \"" + name + "\"");
    // There are two ways to mark a deletion: the RAM record's deleted attribute, or the deleted
    // field of the file record itself.
    if (o.attributeDeleted) {
        if (!where.ram) return problem("only RAM records carry the deleted attribute");
        item->attributes |= sync::kRecAttrDeleted;
    } else {
        item->record.deleted = 1;
    }
    item->dirty = true;
    // Removing the document too is optional, and a document already gone is no error; the list is
    // saved either way.
    if (o.removeFile) {
        const int32_t e = deleteCardOrRamDocument(where, name);
        if (e && e != kSyncErrNotFound && e != kVfsErrFileNotFound) return report("cannot delete \"" + name + "\"", e);
    }
    if (int32_t e = saveList(list, o)) return report("cannot write the file list", e);
    std::printf("Marked \"%s\" deleted.\n", name.c_str());
    return 0;
}

int setDocumentFlags(const Location &where, const std::string &name, uint8_t flags, const DocumentOptions &o) {
    FileList list;
    if (int32_t e = loadList(where, o, list)) return report("cannot read the file list", e);
    ListItem *item = findItem(list, name);
    if (!item) return problem("the file list has no \"" + name + "\"");
    // The new flags replace the old ones whole.
    item->record.flags = flags;
    item->dirty = true;
    if (int32_t e = saveList(list, o)) return report("cannot write the file list", e);
    std::printf("Flags of \"%s\": 0x%02X.\n", name.c_str(), flags);
    return 0;
}

}  // namespace palmdevice
