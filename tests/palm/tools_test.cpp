// palmdevice and hotsync run as child processes: what one process stores,
// the next one finds.
#include "palm_test_support.h"
#include "pdb_fixture.h"

#include "card_records.h"
#include "conduit_manager.h"
#include "install_aide.h"
#include "pdb_file.h"
#include "registry.h"
#include "sync_manager.h"
#include "sync_records.h"
#include "user_manager.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace palm;
using palmtest::PalmTest;
using palmtest::runTool;

namespace {

// Reads the whole file. A missing file gives empty text, which the polling loop below treats as
// "not started yet".
std::string readText(const std::filesystem::path &p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every test starts with a handheld "hh" for the user Ann with two card slots, made by palmdevice
// in a child process.
class ToolsTest : public PalmTest {
protected:
    void SetUp() override {
        PalmTest::SetUp();
        auto r = runTool("palmdevice", {"create", "hh", "--user", "Ann", "--slots", "2"});
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Shorthand for running palmdevice as a child process with the given arguments.
    palmtest::RunResult device(std::vector<std::string> args) { return runTool("palmdevice", args); }

    // Puts a desktop-side input file under home_/desk and returns its path for the tool commands.
    std::filesystem::path file(const std::string &name, const std::vector<uint8_t> &bytes) {
        const auto p = home_ / "desk" / name;
        palmtest::writeFile(p, bytes);
        return p;
    }
};

// Adds the 'Fake' conduit, pointing at the built test library, and sends its record lines to
// record_.
class HotSyncTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        record_ = home_ / "conduit-record.txt";
        // Set in this process so the hotsync child processes it starts see the variable and record
        // to the same file.
        setenv("FAKE_CONDUIT_RECORD", record_.c_str(), 1);
        creator_ = fourCC("Fake");
        // Registered in this process, before any hotsync child runs, so each sync finds one
        // conduit to call.
        ASSERT_EQ(conduits::install(creator_, conduits::kTypeApplication), 0);
        ASSERT_EQ(conduits::setLibrary(creator_, FAKE_CONDUIT_PATH), 0);
    }
    void TearDown() override {
        // Unset so the variable does not reach later tests in the same process.
        unsetenv("FAKE_CONDUIT_RECORD");
        ToolsTest::TearDown();
    }

    std::filesystem::path record_;
    uint32_t creator_ = 0;
};

}  // namespace

TEST_F(ToolsTest, APdbFromAnotherProgramImportsAndExportsByteForByte) {
    // The fixture bytes are kept, so the exported file can be compared with them byte for byte.
    const auto fixture = palmtest::memoPdbFixture();
    const auto source = file("memo.pdb", fixture);
    auto r = device({"import", "hh", source.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    r = device({"list", "hh"});
    EXPECT_NE(r.output.find("MemoDB"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("memo"), std::string::npos);
    r = device({"dump", "hh", "MemoDB"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("id 43777, attributes 0x40, category 3, 3 bytes"), std::string::npos) << r.output;
    // A second import under a taken name fails with status 1 unless --replace is given.
    EXPECT_EQ(device({"import", "hh", source.string()}).status, 1);   // the name is taken
    EXPECT_EQ(device({"import", "hh", source.string(), "--replace"}).status, 0);

    const auto exported = home_ / "out.pdb";
    r = device({"export", "hh", "MemoDB", exported.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // The exported file equals the fixture exactly, so import and storage neither lose nor reorder
    // anything.
    EXPECT_EQ(palmtest::readFile(exported), fixture);

    // The Sync Manager of this process sees what the other process stored.
    std::string error;
    // Points this process's Sync Manager at hh, so it reads the files palmdevice stored there.
    ASSERT_TRUE(selectHandheld("hh", error));
    sync::DbHandle h = 0;
    ASSERT_EQ(sync::openDatabase("MemoDB", 0, sync::kModeRead, h), 0);
    char buffer[16];
    sync::RecordInfo info;
    // Record 1 comes back with its data and the deleted attribute. Record 0 has category 3 and is
    // marked dirty.
    ASSERT_EQ(sync::readRecordByIndex(h, 1, buffer, sizeof buffer, info), 0);
    EXPECT_EQ(std::string(buffer, info.size), "second");
    EXPECT_EQ(info.attributes, sync::kRecAttrDeleted);
    ASSERT_EQ(sync::readRecordByIndex(h, 0, buffer, sizeof buffer, info), 0);
    EXPECT_EQ(info.category, 3);
    EXPECT_EQ(info.attributes, sync::kRecAttrDirty);
    sync::closeDatabase(h);
}

TEST_F(ToolsTest, DamagedInputsAreClearErrors) {
    auto bad = palmtest::memoPdbFixture();
    bad[79] = 0x7F;   // first record offset far past the end
    const auto source = file("bad.pdb", bad);
    // The damaged import must fail with status 1 and name the source file.
    auto r = device({"import", "hh", source.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("bad.pdb"), std::string::npos) << r.output;

    // A database file damaged on the handheld.
    const auto stored = home_ / "handhelds" / "hh" / "ram" / "MemoDB.pdb";
    // Only the first 90 bytes are kept, cutting the stored database short. Both list and export
    // must then fail and name the stored file.
    palmtest::writeFile(stored, std::vector<uint8_t>(bad.begin(), bad.begin() + 90));
    r = device({"list", "hh"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("MemoDB.pdb"), std::string::npos) << r.output;
    r = device({"export", "hh", "MemoDB", (home_ / "x.pdb").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("MemoDB.pdb"), std::string::npos) << r.output;

    // A damaged device file.
    const auto deviceFile = home_ / "handhelds" / "hh" / "device.ini";
    // The device file ends inside an unterminated section header. Both tools must fail naming
    // device.ini; only a nonzero status is required of each.
    palmtest::writeFile(deviceFile, {'[', 'D', 'e', 'v', '\n', 'x'});
    for (const auto &args : {std::vector<std::string>{"palmdevice", "info", "hh"},
                             std::vector<std::string>{"hotsync", "sync", "hh"}}) {
        // args[0] is the tool, and the rest are its arguments.
        r = runTool(args[0], {args.begin() + 1, args.end()});
        EXPECT_NE(r.status, 0) << args[0];
        EXPECT_NE(r.output.find("device.ini"), std::string::npos) << r.output;
    }
    // Damaged stores of the HotSync installation.
    for (const char *store : {"users.ini", "conduits.ini"}) {
        const auto path = home_ / "Palm" / store;
        // Text with neither a section nor an '=' is refused by the strict store reader, so
        // "hotsync user list" exits with 2 naming the store. The file is removed afterwards, so
        // the next store is tested alone.
        palmtest::writeFile(path, {'n', 'o', 't', ' ', 'i', 'n', 'i'});
        r = runTool("hotsync", {"user", "list"});
        EXPECT_EQ(r.status, 2) << store;
        EXPECT_NE(r.output.find(store), std::string::npos) << r.output;
        std::filesystem::remove(path);
    }
    r = device({"info", "no-such-handheld"});
    EXPECT_NE(r.status, 0);
    // A handheld name containing ".." is refused with 1. An unknown command gives 2.
    EXPECT_EQ(device({"info", "../escape"}).status, 1);
    EXPECT_EQ(device({"nonsense"}).status, 2);
}

TEST_F(ToolsTest, CardsAreInsertedLabelledProtectedAndRemoved) {
    EXPECT_EQ(device({"card-insert", "hh", "1", "--label", "Memory", "--capacity", "4096"}).status, 0);
    EXPECT_EQ(device({"card-insert", "hh", "1"}).status, 1);   // occupied
    EXPECT_EQ(device({"card-insert", "hh", "3"}).status, 1);   // no such slot
    EXPECT_EQ(device({"card-label", "hh", "1", "Renamed"}).status, 0);
    const auto desktop = file("a.txt", {'a', 'b', 'c'});
    // This file is put before the card is protected, so it stays and counts toward the used bytes.
    EXPECT_EQ(device({"card-put", "hh", "1", desktop.string(), "/Docs/a.txt"}).status, 0);
    EXPECT_EQ(device({"card-protect", "hh", "1", "on"}).status, 0);
    auto r = device({"card-put", "hh", "1", desktop.string(), "/Docs/b.txt"});
    EXPECT_EQ(r.status, 1);
    // The refusal on a protected card carries the code 10503 in its output.
    EXPECT_NE(r.output.find("10503"), std::string::npos) << r.output;
    r = device({"info", "hh"});
    // "3 used" is the three bytes of a.txt; the label is the renamed one.
    EXPECT_NE(r.output.find("card \"Renamed\", 4096 bytes, 3 used, write-protected"), std::string::npos) << r.output;
    EXPECT_EQ(device({"card-remove", "hh", "1"}).status, 0);
    r = device({"info", "hh"});
    EXPECT_NE(r.output.find("removed"), std::string::npos) << r.output;
    // The removed card keeps its files and comes back with them.
    EXPECT_EQ(device({"card-insert", "hh", "1"}).status, 0);
    r = device({"card-ls", "hh", "1"});
    // card-ls prints each path and its size separated by a tab.
    EXPECT_NE(r.output.find("/Docs/a.txt\t3"), std::string::npos) << r.output;
}

TEST_F(ToolsTest, ACardPathTheCardCannotHoldIsRefusedBeforeAnyFolderIsMade) {
    ASSERT_EQ(device({"card-insert", "hh", "1"}).status, 0);
    const auto desktop = file("a.txt", {'a'});
    // The card's files live under this desktop folder. The test checks that no "made" folder
    // appears in it.
    const auto volume = home_ / "handhelds" / "hh" / "cards" / "1" / "volume";
    const auto before = device({"card-ls", "hh", "1"}).output;
    // Refused shapes: a "." or ".." part, a path ending in a folder or a slash, a backslash, a
    // relative path, and a 253-character file name, to which the ".tmp" suffix would add 4 more.
    const std::vector<std::string> refused = {"/made/./a.txt", "/made/../a.txt", "/made/sub/..",
                                              "/made/sub/", "/made/b\\c/a.txt", "made/a.txt",
                                              "/made/" + std::string(249, 'x') + ".txt"};   // no room for ".tmp"
    for (const std::string &path : refused) {
        const auto r = device({"card-put", "hh", "1", desktop.string(), path});
        EXPECT_EQ(r.status, 1) << path << ": " << r.output;
        // Every refusal carries the code 10766.
        EXPECT_NE(r.output.find("10766"), std::string::npos) << path << ": " << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(volume / "made"));
    // The listing is unchanged, so no refused path left a file behind either.
    EXPECT_EQ(device({"card-ls", "hh", "1"}).output, before);
    // The same nested folders are accepted for a valid path, so the refusals above come from the
    // path's shape, not from its depth.
    EXPECT_EQ(device({"card-put", "hh", "1", desktop.string(), "/made/sub/a.txt"}).status, 0);
}

TEST_F(ToolsTest, TheHandheldEditsADocsDocumentsParagraphsOnACardAndRaisesItsStamp) {
    using Bytes = std::vector<uint8_t>;
    // Concatenates byte pieces, so each expected document can be built from the same parts as the
    // original.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    const Bytes header = {0x4D, 0x57, 0x51, 0x56, 0, 0x10, 0, 3, 0, 0, 0, 0, 0, 0, 0x0C, 0};
    const Bytes section = {0, 0x0D, 1}, sectionEnd = {0, 8}, end = {0, 0x1B};
    const Bytes left = {0, 0x0E, 2, 3}, centred = {0, 0x0E, 2, 6}, paragraphEnd = {0, 9};
    const Bytes bold = {0, 5, 2, 1};
    // A bold "Title", then "one" and "two" centred.
    const Bytes original = join({header, section, left, bold, text("Title"), paragraphEnd, centred, text("one"),
                                 paragraphEnd, centred, text("two"), paragraphEnd, sectionEnd, end});
    ASSERT_EQ(device({"card-insert", "hh", "1"}).status, 0);
    const std::string where = "card:1:/Documents";
    auto r = device({"doc-new", "hh", where, "Memo.mwd", file("memo.mwd", original).string()});
    ASSERT_EQ(r.status, 0) << r.output;

    // Each edit rewrites its paragraph only; a new one is centred like the last.
    const Bytes fullFormat = join({{0, 5, 18, 0, 12}, text("Times New Roman")});
    struct Step {
        std::vector<std::string> command;
        Bytes after;
    } steps[] = {
        {{"doc-replace", "hh", where, "Memo.mwd", "1", "Summary"},
         join({header, section, left, bold, text("Summary"), paragraphEnd, centred, text("one"), paragraphEnd,
               centred, text("two"), paragraphEnd, sectionEnd, end})},
        {{"doc-append", "hh", where, "Memo.mwd", "three"},
         join({header, section, left, bold, text("Summary"), paragraphEnd, centred, text("one"), paragraphEnd,
               centred, text("two"), paragraphEnd, centred, fullFormat, text("three"), paragraphEnd, sectionEnd,
               end})},
        {{"doc-remove-paragraph", "hh", where, "Memo.mwd", "2"},
         join({header, section, left, bold, text("Summary"), paragraphEnd, centred, text("two"), paragraphEnd,
               centred, fullFormat, text("three"), paragraphEnd, sectionEnd, end})},
    };
    const auto back = home_ / "back.mwd";
    // Each step works on the file the previous step left and reads the whole document back through
    // doc-get.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command.front());
        r = device(step.command);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(device({"doc-get", "hh", where, "Memo.mwd", back.string()}).status, 0);
        EXPECT_EQ(palmtest::readFile(back), step.after);
    }
    const std::string listed = device({"docs", "hh", where}).output;
    // Three edits leave stamp 3, one per edit. In the next test a single edit leaves stamp 1.
    EXPECT_NE(listed.find("stamp 3\t"), std::string::npos) << listed;

    // A document that is no Docs file, and a locked one, stay as they were.
    r = device({"doc-new", "hh", where, "Plain.txt", file("plain.txt", text("plain words")).string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // The locked copy differs from the original by the changed header byte and 18 inserted bytes.
    // It must read back unchanged after the refused append.
    Bytes locked = original;
    locked[5] = 18 + 16;
    locked.insert(locked.begin() + 16, {0, 16});
    locked.insert(locked.begin() + 18, 16, 0xAB);
    r = device({"doc-new", "hh", where, "Locked.mwd", file("locked.mwd", locked).string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // Each refusal quotes the document's name and gives the reason after a colon.
    for (const auto &[name, why] : {std::pair<std::string, std::string>{"Plain.txt", "not a Docs file"},
                                    {"Locked.mwd", "the document is protected"}}) {
        r = device({"doc-append", "hh", where, name, "x"});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("\"" + name + "\": " + why), std::string::npos) << r.output;
    }
    ASSERT_EQ(device({"doc-get", "hh", where, "Locked.mwd", back.string()}).status, 0);
    EXPECT_EQ(palmtest::readFile(back), locked);
}

TEST_F(ToolsTest, TheHandheldApplicationEditsTheSuitesDocuments) {
    ASSERT_EQ(device({"card-insert", "hh", "1"}).status, 0);
    // 5000 bytes of a to z repeating: more than one 4096-byte record, so the Docs container needs
    // two records.
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t('a' + i % 26);
    const auto desktop = file("report.txt", text);
    auto r = device({"doc-new", "hh", "ram", "Report", desktop.string(), "--container", "docs", "--category", "2"});
    ASSERT_EQ(r.status, 0) << r.output;
    r = device({"doc-new", "hh", "card:1:/Documents", "report.txt", desktop.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    r = device({"doc-new", "hh", "ram", "Notes", desktop.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // A second document under the name Notes in RAM is refused with 1.
    EXPECT_EQ(device({"doc-new", "hh", "ram", "Notes", desktop.string()}).status, 1);

    ASSERT_EQ(device({"doc-edit", "hh", "ram", "Report", desktop.string()}).status, 0);
    // The card file is found as "REPORT.TXT" although it was created as report.txt, so card names
    // match without case.
    ASSERT_EQ(device({"doc-edit", "hh", "card:1:/Documents", "REPORT.TXT", desktop.string()}).status, 0);
    // --attribute marks Notes deleted without removing it, so the RAM list still holds two records
    // and the second carries the attribute.
    ASSERT_EQ(device({"doc-delete", "hh", "ram", "Notes", "--attribute"}).status, 0);
    ASSERT_EQ(device({"doc-flags", "hh", "card:1:/Documents", "report.txt", "1"}).status, 0);
    const auto back = home_ / "back.txt";
    ASSERT_EQ(device({"doc-get", "hh", "ram", "Report", back.string()}).status, 0);
    EXPECT_EQ(palmtest::readFile(back), text);

    std::string error;
    ASSERT_TRUE(selectHandheld("hh", error));
    // The Docs container: application info (12, length), 4096-byte records, sort info of their ids.
    sync::DbHandle h = 0;
    ASSERT_EQ(sync::openDatabase("Report", 0, sync::kModeRead, h), 0);
    uint8_t app[6];
    uint32_t size = 0;
    ASSERT_EQ(sync::readAppInfoBlock(h, app, sizeof app, size), 0);
    EXPECT_EQ(app[1], 12);
    // Bytes 4 and 5, high byte first, hold the text length, 5000.
    EXPECT_EQ((app[4] << 8) | app[5], 5000);
    uint16_t count = 0;
    sync::getRecordCount(h, count);
    EXPECT_EQ(count, 2);
    // A null buffer of size 0 only asks for the block's size, which must be 8.
    ASSERT_EQ(sync::readSortInfoBlock(h, nullptr, 0, size), 0);
    EXPECT_EQ(size, 8u);
    sync::closeDatabase(h);

    // The RAM list: the edited document's stamp was raised, the deleted one carries the attribute.
    ASSERT_EQ(sync::openDatabase("PapyrineSync.dat", 0, sync::kModeRead, h), 0);
    std::vector<std::pair<sync::RecordInfo, std::vector<uint8_t>>> records;
    ASSERT_EQ(sync::readAllRecords(h, records), 0);
    sync::closeDatabase(h);
    ASSERT_EQ(records.size(), 2u);
    // records[0] is Report: stamp 1 from its single edit, category 2 from doc-new, and a 56-byte
    // record.
    auto report = qv::decodeHandheldFileRecord(records[0].second, qv::HandheldList::Ram);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "Report");
    EXPECT_EQ(report->stamp, 1u);
    EXPECT_EQ(report->palmCategory, 2);
    EXPECT_EQ(records[0].second.size(), 56u);
    EXPECT_EQ(records[1].first.attributes & sync::kRecAttrDeleted, sync::kRecAttrDeleted);

    // The card list: mixed-order header, 280-byte record; the folder is in the paths file.
    const auto volume = home_ / "handhelds" / "hh" / "cards" / "1" / "volume";
    const auto list = palmtest::readFile(volume / "Documents" / "PapyrineSync.dat");
    // A 16-byte header plus one 280-byte record, for the one document in the card folder.
    ASSERT_EQ(list.size(), 16u + 280u);
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 16),
              (std::vector<uint8_t>{0xDC, 0x91, 0x2E, 0x6B, 0, 1, 0, 1, 0, 0, 1, 0x18, 0, 0, 0, 0}));
    auto card = qv::decodeHandheldFileRecord(std::span(list).subspan(16), qv::HandheldList::Card);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->stamp, 1u);
    EXPECT_EQ(card->flags, 1);
    // The card's paths file lists the single folder that holds a document list.
    EXPECT_EQ(qv::readCardPaths(palmtest::readFile(volume / "PapyrineSyncMain.dat")),
              std::vector<std::string>{"/Documents"});
    EXPECT_EQ(palmtest::readFile(volume / "Documents" / "report.txt"), text);
}

// Counts overlapping matches too, because each search resumes one character past the previous hit.
size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(HotSyncTest, ASecondHotSyncOfTheSameHandheldOrUserIsRefusedAtOnce) {
    // The first run's conduit stops at its first record until the test opens
    // the pipe it records to.
    ASSERT_EQ(device({"create", "hh2", "--user", "Ann"}).status, 0);
    const auto pipe = home_ / "conduit-pipe";
    // The pipe takes the place of the record file, so the first run's conduit blocks at its first
    // record line.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    setenv("FAKE_CONDUIT_RECORD", pipe.c_str(), 1);
    palmtest::RunResult first;
    // The first sync runs on a thread so this test can start competing runs while it is held.
    std::thread firstRun([&] { first = runTool("hotsync", {"sync", "hh"}); });
    // The first run has started once its opening log entry is written; it
    // cannot end before the pipe is opened below.
    bool started = false;
    // Polls up to 3000 times at 10 ms, about 30 seconds. The user id and folder can only be found
    // once the first run has made them.
    for (int wait = 0; wait < 3000 && !started; ++wait) {
        uint32_t id = 0;
        std::filesystem::path folder;
        started = users::idFromName("Ann", id) == 0 && users::userFolder(id, folder) == 0 &&
                  readText(folder / "HotSync.log").find("HotSync started for Ann.") != std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Unset before the later runs start, so neither the refused runs nor the third run ever open
    // the pipe.
    unsetenv("FAKE_CONDUIT_RECORD");

    // Must be refused at once while the first run of hh is still held in its conduit.
    const auto second = runTool("hotsync", {"sync", "hh"});
    // Another handheld of the same user would share the user's lists and log.
    const auto sameUser = runTool("hotsync", {"sync", "hh2"});
    // Reading and writing, so that the first run's conduit never waits again.
    const int pipeEnd = open(pipe.c_str(), O_RDWR);
    // The pipe end is closed only after the first run ends, so that run's later record lines never
    // find the pipe without a reader.
    firstRun.join();
    close(pipeEnd);
    // Checked only after join: returning from the test with the thread still joinable would end
    // the program.
    ASSERT_TRUE(started);
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.output.find("hotsync: a HotSync is already running for \"hh\""), std::string::npos)
        << second.output;
    // The refused run prints no HotSync log, so it stopped before a sync began.
    EXPECT_EQ(second.output.find("HotSync log:"), std::string::npos) << second.output;
    EXPECT_NE(sameUser.status, 0);
    EXPECT_NE(sameUser.output.find("hotsync: a HotSync is already running for the user \"Ann\""), std::string::npos)
        << sameUser.output;
    EXPECT_EQ(first.status, 0) << first.output;
    // The start line appears once in the first run's output, so the refused runs added nothing to
    // it.
    EXPECT_EQ(occurrences(first.output, "HotSync started for Ann."), 1u) << first.output;
    EXPECT_EQ(first.output.find("Desktop application is active."), std::string::npos) << first.output;

    // Once the first has ended, the next one runs.
    const auto third = runTool("hotsync", {"sync", "hh"});
    // The third sync runs with FAKE_CONDUIT_RECORD unset, so its conduit records nothing.
    EXPECT_EQ(third.status, 0) << third.output;
}

TEST_F(HotSyncTest, ASyncRunsEachRegisteredConduitWithTheSyncProperties) {
    auto r = runTool("hotsync", {"sync", "hh"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Fake conduit ran."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[20] Tarvoc Papyrine."), std::string::npos) << r.output;
    // Exactly one open line and one write line. With no action set for the user, the sync type is
    // 0.
    EXPECT_EQ(readText(record_), "open type=0 user=Ann creator=Fake\nwrite=0\n");
    uint32_t id = 0;
    // The sync made the user Ann from the handheld's user name.
    ASSERT_EQ(users::idFromName("Ann", id), 0);   // the handheld's user was made
    uint16_t slots = 0;
    users::slotCount(id, slots);
    // The user's slot count comes from the handheld's two slots.
    EXPECT_EQ(slots, 2);
    EXPECT_EQ(platform::Registry::readString(platform::Hive::CurrentUser,
                                             "Software\\U.S. Robotics\\Pilot Desktop\\Preferences", "LastUserName"),
              "Ann");
    const auto hotSyncPath = platform::Registry::readString(
        platform::Hive::CurrentUser, "Software\\U.S. Robotics\\Pilot Desktop\\Core", "HotSyncPath");
    ASSERT_TRUE(hotSyncPath);
    // The desktop's HotSync path is the hotsync tool itself.
    EXPECT_EQ(std::filesystem::path(*hotSyncPath).filename(), "hotsync");

    // What the conduit wrote is on the handheld for the next process.
    r = runTool("palmdevice", {"dump", "hh", "FakeConduitDB"});
    // The database the conduit created holds the one record it wrote.
    EXPECT_NE(r.output.find("Records: 1"), std::string::npos) << r.output;
    std::filesystem::path folder;
    users::userFolder(id, folder);
    // The user's log file keeps the conduit's message as a tab-separated line.
    EXPECT_NE(readText(folder / "HotSync.log").find("\t22\tFake conduit ran."), std::string::npos);
}

TEST_F(HotSyncTest, TheUsersActionChoosesTheSyncType) {
    uint32_t id = 0;
    ASSERT_EQ(users::addUser("Ann", id), 0);
    ASSERT_EQ(users::setPermanentAction(id, creator_, users::kActionDoNothing), 0);
    ASSERT_EQ(users::setTemporaryAction(id, creator_, users::kActionDesktopOverwritesHandheld), 0);
    ASSERT_EQ(runTool("hotsync", {"sync", "hh"}).status, 0);     // next-only action: type 3, then gone
    ASSERT_EQ(runTool("hotsync", {"sync", "hh"}).status, 0);     // permanent: do nothing = type 6
    ASSERT_EQ(runTool("hotsync", {"sync", "hh", "--type", "2"}).status, 0);
    const std::string text = readText(record_);
    EXPECT_NE(text.find("open type=3 user=Ann"), std::string::npos) << text;
    EXPECT_NE(text.find("open type=6 user=Ann"), std::string::npos) << text;
    EXPECT_NE(text.find("open type=2 user=Ann"), std::string::npos) << text;
    // The temporary action is used before the permanent one and then removed, so no temporary
    // preference is left.
    EXPECT_LT(text.find("type=3"), text.find("type=6"));
    int32_t action = 0;
    EXPECT_EQ(users::getTemporaryAction(id, creator_, action), kUmErrNoPreference);
}

TEST_F(HotSyncTest, ConfigureHandsTheConduitTheConfigurationRecord) {
    uint32_t id = 0;
    ASSERT_EQ(users::addUser("Ann", id), 0);
    ASSERT_EQ(users::setPermanentAction(id, creator_, users::kActionDesktopOverwritesHandheld), 0);
    auto r = runTool("hotsync", {"configure", "Ann", "Fake"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The record is 352 bytes. new=3 shows the permanent action copied in when no temporary one
    // exists; these values are recorded before the conduit changes them.
    EXPECT_EQ(readText(record_), "configure kind=0 size=352 version=1 creator=Fake user=Ann permanent=3 new=3\n");
    int32_t action = -1;
    // The conduit's write of 2 at offsets 344 and 348 comes back as a temporary
    // HandheldOverwritesDesktop action.
    ASSERT_EQ(users::getTemporaryAction(id, creator_, action), 0);
    EXPECT_EQ(action, users::kActionHandheldOverwritesDesktop);
    // An unknown user or an unknown creator is refused with 1.
    EXPECT_EQ(runTool("hotsync", {"configure", "Nobody", "Fake"}).status, 1);
    EXPECT_EQ(runTool("hotsync", {"configure", "Ann", "Nope"}).status, 1);
}

TEST_F(HotSyncTest, QueuedFilesReachTheCardAtTheNextHotSync) {
    ASSERT_EQ(runTool("palmdevice", {"card-insert", "hh", "1"}).status, 0);
    // The first sync makes the user Ann and records the slots, so "install Ann 1" has a slot to
    // aim at.
    ASSERT_EQ(runTool("hotsync", {"sync", "hh"}).status, 0);   // makes the user and records the slots
    const auto font = file("Serif.ttf", {0, 1, 0, 0});
    auto r = runTool("hotsync", {"install", "Ann", "1", font.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(runTool("hotsync", {"queue", "Ann"}).output.find("Serif.ttf"), std::string::npos);
    r = runTool("hotsync", {"sync", "hh"});
    EXPECT_NE(r.output.find("Installed \"Serif.ttf\" on the card in slot 1"), std::string::npos) << r.output;
    r = runTool("palmdevice", {"card-ls", "hh", "1"});
    // The queued file lands under /PALM/Launcher on the card with its four bytes.
    EXPECT_NE(r.output.find("/PALM/Launcher/Serif.ttf\t4"), std::string::npos) << r.output;
    // The queue is empty once the file has been installed.
    EXPECT_EQ(runTool("hotsync", {"queue", "Ann"}).output, "");
}

TEST_F(HotSyncTest, UsersAndRegistrationFromTheCommandLine) {
    EXPECT_EQ(runTool("hotsync", {"user", "add", "Bob"}).status, 0);
    EXPECT_EQ(runTool("hotsync", {"user", "add", "Carl"}).status, 0);
    // "bob" differs from Bob only by case, so renaming Carl to it is refused with the code -523.
    auto r = runTool("hotsync", {"user", "rename", "Carl", "bob"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("-523"), std::string::npos) << r.output;
    EXPECT_EQ(runTool("hotsync", {"user", "delete", "Carl"}).status, 0);
    r = runTool("hotsync", {"user", "list"});
    EXPECT_NE(r.output.find("\tBob\t"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Carl"), std::string::npos);

    // remove answers 1 for an entry that existed, which clears the way for registration through
    // the library itself.
    ASSERT_EQ(conduits::remove(creator_), 1);
    r = runTool("hotsync", {"register", FAKE_CONDUIT_PATH});
    EXPECT_NE(r.output.find("DllRegisterServer answered 1."), std::string::npos) << r.output;
    conduits::Conduit c;
    ASSERT_EQ(conduits::find(creator_, c), 0);
    EXPECT_EQ(c.title, "Fake conduit");
    // After unregister, the creator is no longer found.
    r = runTool("hotsync", {"unregister", FAKE_CONDUIT_PATH});
    EXPECT_EQ(conduits::find(creator_, c), kCondErrNotFound);
    // An unknown hotsync command gives status 1.
    EXPECT_EQ(runTool("hotsync", {"bogus"}).status, 1);
}
