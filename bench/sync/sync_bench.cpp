// One HotSync of a user with 300 listed Word documents (each a Tarvoc Docs
// file on the handheld), run in this process as the HotSync Manager runs the
// conduit: once when nothing changed, once when all 300 are new. The
// conduit reaches the document plug-in through a timing plug-in, so the
// counters tell the conduit's own time (lists, pairing, handheld calls)
// from the time spent in conversions and copies. A third run lists 300 new
// .docx documents (made by LibreOffice from the corpus files): one
// LibreOffice serves all their conversions, its start counted with them.
#include "QVDPDatabase.h"
#include "QVDocsPlugin.h"
#include "QVPalmConduit.h"
#include "byte_order.h"
#include "connection.h"
#include "corpus_benchmark_main.h"
#include "guid.h"
#include "handheld.h"
#include "registry.h"
#include "sample_word.h"
#include "sync_records.h"
#include "times.h"
#include "user_manager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Nanoseconds the plug-in spent converting and copying; the timing plug-in adds to it.
extern "C" {
// Declared with C linkage and default visibility so that a library loaded into this process can
// find it under its plain name; each benchmark sets it to zero before its loop, so report() gets
// the sum over all of its iterations.
__attribute__((visibility("default"))) uint64_t syncBenchConversionNanos = 0;
}

namespace {

namespace fs = std::filesystem;

// Every benchmark checks that exactly this many records reach status 1 after a HotSync, and aborts
// otherwise.
constexpr int kDocuments = 300;
// Stored little-endian into the HotSync properties, and its hex digits also form the registry key
// of the plug-in below.
constexpr uint32_t kCreator = 0x51567079;   // 'QVpy'
// Format numbers for the records: the desktop format is kWord for .doc and kWordOpenXml for .docx,
// which is also the target format handed to qvoffice; the handheld format is always kDocs.
constexpr int32_t kWord = 1, kDocs = 6, kWordOpenXml = 53;
// The documents cycle through these files: document i is a copy of sources[i % 5], so report007 is
// a copy of 59322.doc, since 7 % 5 is 2.
const char *const kCorpus[] = {"47304.doc", "52420.doc", "59322.doc", "60279.doc", "Bug28627.doc"};

// Aborts rather than skipping, so any failed setup or unsynchronized document ends the whole run.
[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "sync bench: %s\n", what.c_str());
    std::abort();
}

// The machine folder with the handheld "Bench" of the user "Bench", the
// conduit's plug-in registered, and 300 Word documents on the desktop.
class Machine {
public:
    // The documents are Word files, or with `docx` the .docx files LibreOffice makes of them.
    explicit Machine(bool docx = false) : docx_(docx) {
        // mkdtemp replaces the XXXXXX in place, so pattern names the created folder afterwards.
        std::string pattern = (fs::temp_directory_path() / "papyrine-sync-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fail("no temporary folder");
        home_ = pattern;
        ::setenv("PAPYRINE_HOME", home_.c_str(), 1);
        ::setenv("SYNC_BENCH_PLUGIN", DOCS_PLUGIN_PATH, 1);
        std::string error;
        if (!palm::Handheld::create("Bench", "Bench", 64u << 20, 0, error)) fail(error);
        uint32_t userId = 0;
        if (palm::users::addUser("Bench", userId) != 0 || palm::users::userFolder(userId, userFolder_) != 0)
            fail("cannot add the user");
        // The registered library is the timing plug-in, not the document plug-in;
        // SYNC_BENCH_PLUGIN, set just above, carries the document plug-in's path.
        const std::string key = std::string(QVDP_PLUGINS_KEY) + "\\51567079";
        if (!platform::Registry::writeString(platform::Hive::LocalMachine, key, QVDP_PLUGIN_LIBRARY_VALUE, TIMING_PLUGIN_PATH))
            fail("cannot register the plug-in");
        fs::create_directories(pluginFolder());
        std::ofstream(pluginFolder() / "usersettings.ini")
            << "[Tarvoc Papyrine 7.0]\nSyncDir=" << (home_ / "Inbox").string()
            << "\nMinFreeSpaceOnDevice=0\nBackupType=2\nBackupDays=7\n";
        fs::create_directories(home_ / "Docs");
        std::vector<fs::path> sources;
        // In docx mode only the five corpus files go through LibreOffice, each saved beside them
        // with an x appended (47304.doc to 47304.docx); the 300 documents are plain copies of
        // those.
        for (const char *name : kCorpus) {
            sources.push_back(qvtest::corpusFolder("word") / name);
            if (!docx_) continue;
            const fs::path made = home_ / (std::string(name) + "x");
            if (!qvtest::runProgram({qvtest::builtProgram("qvoffice").string(), "office", sources.back().string(),
                                     made.string(), "1", std::to_string(kWordOpenXml)}))
                fail("LibreOffice could not make " + made.string());
            sources.back() = made;
        }
        // No overwrite option is given; home_ is a fresh folder, so no document exists yet.
        for (int i = 0; i < kDocuments; ++i) fs::copy_file(sources[size_t(i) % sources.size()], document(i));

        // RTLD_NOW resolves every symbol at once, so a broken conduit fails here rather than
        // during a HotSync.
        conduit_ = ::dlopen(CONDUIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!conduit_) fail(::dlerror());
        open_ = reinterpret_cast<OpenFn>(::dlsym(conduit_, "OpenConduit"));
        if (!open_) fail("no OpenConduit");
    }

    // The conduit is unloaded before the folder holding the handheld and the user is removed.
    ~Machine() {
        ::dlclose(conduit_);
        palm::deselectHandheld();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    // A desktop list of new entries, one per document, as the desktop program adds them.
    void listNewDocuments() {
        // The old list is removed first, so each call starts a list holding only the 300 new
        // entries.
        const fs::path list = pluginFolder() / "PapyrineSync.dat";
        fs::remove(list);
        std::array<uint8_t, qv::kDBHeaderSize> header{};
        qv::encodeDBHeader(qv::makeDBHeader(qv::kSyncFileRecordSizeDesktop), header);
        void *db = nullptr;
        if (QVDP_DBOpen(list.c_str(), &db, header.data(), nullptr) != 0) fail("cannot make the desktop list");
        for (int i = 0; i < kDocuments; ++i) {
            // status is left unset; after a HotSync, synchronizedCount() counts the records whose
            // status became 1.
            qv::SyncFileRecord r;
            r.recordId = platform::createGuid();
            r.dateAdded = platform::oleDateNow();
            r.desktopPath = document(i).string();
            r.handheldName = document(i).stem().string() + ".mwd";
            r.cardFolder = "/Documents";
            r.pluginId = 1;
            r.desktopCategory = 1;
            r.desktopFormat = docx_ ? kWordOpenXml : kWord;
            r.handheldFormat = kDocs;
            r.creationMark = qv::kCreatedByDesktop;
            std::array<uint8_t, qv::kSyncFileRecordSizeDesktop> bytes{};
            if (!qv::encodeSyncFileRecord(r, bytes) || QVDP_DBInsertRecord(db, bytes.data()) != 0)
                fail("cannot list a document");
        }
        QVDP_DBClose(db);
    }

    // Empties the handheld's RAM.
    void clearHandheld() {
        palm::deselectHandheld();
        std::string error;
        auto handheld = palm::Handheld::open("Bench", error);
        if (!handheld) fail(error);
        // Removes every file in the RAM folder, so the next HotSync finds none of the documents on
        // the handheld and sends all of them again.
        for (const auto &file : fs::directory_iterator(handheld->ramFolder())) fs::remove(file.path());
    }

    // One HotSync of the conduit, in this process.
    void hotSync() {
        std::string error;
        if (!palm::selectHandheld("Bench", error)) fail(error);
        uint8_t properties[QVC_PROPERTIES_MIN_SIZE] = {};
        // Six bytes copy "Bench" with its terminating zero into the zeroed properties.
        std::memcpy(properties + QVC_PROPERTIES_USER_NAME_OFFSET, "Bench", 6);
        qv::storeLE32(properties + QVC_PROPERTIES_CREATOR_OFFSET, kCreator);
        int progress = 0;
        // A nonzero result from OpenConduit counts as a failed HotSync.
        if (open_(&progress, properties) != 0) fail("the HotSync failed");
        palm::deselectHandheld();
    }

    int synchronizedCount() const {
        void *db = nullptr;
        const fs::path list = pluginFolder() / "PapyrineSync.dat";
        // Opened with no header, so the list written by listNewDocuments() must already exist.
        if (QVDP_DBOpen(list.c_str(), &db, nullptr, nullptr) != 0) fail("cannot read the desktop list");
        int synchronized = 0;
        const int32_t count = QVDP_DBGetNumRecord(db);
        QVDP_DBFirst(db);
        for (int32_t i = 0; i < count; ++i, QVDP_DBNext(db)) {
            std::array<uint8_t, qv::kSyncFileRecordSizeDesktop> bytes{};
            QVDP_DBGetRecord(db, uint32_t(bytes.size()), bytes.data());
            // Records that fail to decode are not counted.
            const auto r = qv::decodeSyncFileRecord(bytes);
            if (r && r->status == 1) ++synchronized;
        }
        QVDP_DBClose(db);
        return synchronized;
    }

private:
    using OpenFn = int32_t (*)(void *, void *);

    fs::path pluginFolder() const { return userFolder_ / "QVPapyrine"; }
    fs::path document(int i) const {
        char name[32];
        // Names run from report000 to report299, with the extension following the mode.
        std::snprintf(name, sizeof name, docx_ ? "report%03d.docx" : "report%03d.doc", i);
        return home_ / "Docs" / name;
    }

    bool docx_ = false;
    fs::path home_;
    fs::path userFolder_;
    void *conduit_ = nullptr;
    OpenFn open_ = nullptr;
};

// Splits the measured wall time into conduit and conversion shares per iteration: with 2
// iterations, 10 s in total and 8e9 ns of conversions, conduit_ms is (10 - 8) / 2 * 1e3 = 1000 and
// conversions_ms is 4000.
void report(benchmark::State &state, double totalSeconds, uint64_t conversionNanos) {
    const double iterations = double(state.iterations());
    const double conversion = double(conversionNanos) / 1e9;
    state.counters["conduit_ms"] = (totalSeconds - conversion) / iterations * 1e3;
    state.counters["conversions_ms"] = conversion / iterations * 1e3;
    state.counters["documents"] = kDocuments;
}

void BM_HotSyncNothingChanged(benchmark::State &state) {
    Machine machine;
    // The first HotSync, outside the loop, sends every document, so each timed HotSync finds
    // nothing changed.
    machine.listNewDocuments();
    machine.hotSync();
    if (machine.synchronizedCount() != kDocuments) fail("not every document was synchronized");
    double total = 0;
    // Reset after that first HotSync so that its conversions are left out of the counters.
    syncBenchConversionNanos = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        machine.hotSync();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, syncBenchConversionNanos);
}
BENCHMARK(BM_HotSyncNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HotSyncAllNewWordDocuments(benchmark::State &state) {
    Machine machine;
    double total = 0;
    syncBenchConversionNanos = 0;
    for (auto _ : state) {
        // Clearing the handheld and relisting are paused, so the library's own time leaves them
        // out; total counts only the HotSync itself.
        state.PauseTiming();
        machine.clearHandheld();
        machine.listNewDocuments();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        machine.hotSync();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (machine.synchronizedCount() != kDocuments) fail("not every document was synchronized");
        state.ResumeTiming();
    }
    report(state, total, syncBenchConversionNanos);
}
BENCHMARK(BM_HotSyncAllNewWordDocuments)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HotSyncAllNewDocxDocuments(benchmark::State &state) {
    Machine machine(true);
    double total = 0;
    syncBenchConversionNanos = 0;
    for (auto _ : state) {
        // The handheld is not cleared here; with the single iteration registered below, it still
        // starts empty from the constructor.
        machine.listNewDocuments();
        const auto start = std::chrono::steady_clock::now();
        machine.hotSync();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (machine.synchronizedCount() != kDocuments) fail("not every .docx document was synchronized");
        state.ResumeTiming();
    }
    report(state, total, syncBenchConversionNanos);
    // With 1 iteration taking 60 s, this is 60 / 1 / 300 * 1e3 = 200 ms per document.
    state.counters["per_document_ms"] = total / double(state.iterations()) / kDocuments * 1e3;
}
BENCHMARK(BM_HotSyncAllNewDocxDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Without the Word corpus, main prints the skip line and exits before any Machine is built, since
// Machine copies its sources from that corpus.
QV_CORPUS_BENCHMARK_MAIN("word");
