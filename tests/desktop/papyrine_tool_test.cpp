// The papyrine command line: what people and scripts see, and its exit
// statuses.
#include "desktop_fixture.h"
#include "guid.h"
#include "times.h"


namespace {

using desktoptest::DesktopTest;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class PapyrineToolTest : public DesktopTest {};

TEST_F(PapyrineToolTest, AnInstallationWithoutUsersOrPluginsIsReported) {
    auto r = papyrine({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "incomplete or damaged")) << r.output;
    registerPlugin();
    r = papyrine({"add", makeFile("a.doc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "there is no Palm user")) << r.output;
    addUser("Ann");
    r = papyrine({"list", "--user", "Bob"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "no Palm user named \"Bob\"")) << r.output;
    EXPECT_EQ(papyrine({"list", "--bogus"}).status, 2);
    EXPECT_EQ(papyrine({"frobnicate"}).status, 2);
    r = papyrine({"users"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.output, "Ann *\t")) << r.output;
}

TEST_F(PapyrineToolTest, AddListChangeAndRemove) {
    registerPlugin();
    addUser("Ann");
    const std::string letter = makeFile("Letter.doc"), notes = makeFile("notes.txt");
    auto r = papyrine({"add", "--handheld-format", "tarvoc docs", letter});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "as \"Letter.mwd\" (Palm Device, Tarvoc Docs)")) << r.output;

    r = papyrine({"add", "--handheld-format", "21", notes, letter, makeFile("x.xyz")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "The following files cannot be added:\n"
                                   "  notes.txt\tThe handheld format is not offered for this file\n"
                                   "  Letter.doc\tThe handheld format is not offered for this file\n"
                                   "  x.xyz\tNot supported file format\n"))
        << r.output;
    EXPECT_TRUE(contains(r.output, "Handheld formats offered for Text File files: Text File (2)")) << r.output;

    ASSERT_EQ(papyrine({"add", notes}).status, 0);
    r = papyrine({"list"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Name\tLocation\tFormat\tStatus\tDesktop path\n"
                                   "Letter.mwd\tPalm Device\tTarvoc Docs\tNeed sync\t" + letter + "\n" +
                                   "notes.txt\tPalm Device\tText File\tNeed sync\t" + notes + "\n2 file(s)\n"))
        << r.output;

    r = papyrine({"set-format", "Letter.mwd", "Microsoft Word"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "\"Letter.doc\" goes to the handheld as Microsoft Word.")) << r.output;
    r = papyrine({"set-format", letter, "Text File"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "offered: Microsoft Word (1), Tarvoc Docs (6)")) << r.output;

    std::filesystem::remove(notes);
    r = papyrine({"list"});
    EXPECT_TRUE(contains(r.output, "notes.txt\tPalm Device\tText File\tMissing desktop file\t")) << r.output;

    r = papyrine({"remove", "letter.DOC", "nothing.doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "Removed \"Letter.doc\".")) << r.output;
    EXPECT_TRUE(contains(r.output, "no listed file is called \"nothing.doc\"")) << r.output;
    r = papyrine({"list"});
    EXPECT_TRUE(contains(r.output, "\n1 file(s)\n")) << r.output;
}

TEST_F(PapyrineToolTest, ASynchronizedEntryIsMarkedRemovedUntilTheNextHotSync) {
    registerPlugin();
    const uint32_t ann = addUser("Ann");
    const std::string letter = makeFile("Letter.doc");
    ASSERT_EQ(papyrine({"add", letter}).status, 0);
    {
        desktop::DesktopData data;
        std::string problem;
        ASSERT_TRUE(data.selectUser(ann, problem));
        desktop::TQVDBRecord &e = data.files().at(0);
        e.record.syncedFileTime = platform::fileTimeNow() + 10000000;
        e.record.status = 1;
        ASSERT_EQ(data.files().updateInPlace(e, false), 0);
    }
    EXPECT_TRUE(contains(papyrine({"list"}).output, "\tSynchronized\t"));
    auto r = papyrine({"set-format", "Letter.doc", "6"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "already been synchronized")) << r.output;
    r = papyrine({"remove", letter});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "the next HotSync removes it")) << r.output;
    EXPECT_TRUE(contains(papyrine({"list"}).output, "\n0 file(s)\n"));
    desktop::DesktopData data;
    std::string problem;
    ASSERT_TRUE(data.selectUser(ann, problem));
    ASSERT_EQ(data.files().count(), 1u);
    EXPECT_EQ(data.files().at(0).record.removed, 1);
}

TEST_F(PapyrineToolTest, EveryCommandRefusesAFileListItCannotRead) {
    registerPlugin();
    const uint32_t ann = addUser("Ann");
    const std::string first = makeFile("first.txt");
    ASSERT_EQ(papyrine({"add", first}).status, 0);
    const auto database = userFolder(ann) / "QVPapyrine" / "PapyrineSync.dat";
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"remove", "first.txt"}, {"add", makeFile("a.txt")}, {"set-format", "first.txt", "2"}};

    {
        desktoptest::FileHolder holder(database.string());
        ASSERT_TRUE(holder.holding());
        for (const auto &command : commands) {
            const auto r = papyrine(command);
            EXPECT_EQ(r.status, 1) << command[0];
            EXPECT_TRUE(contains(r.output, "papyrine: the file list is in use by a HotSync\n")) << r.output;
            EXPECT_FALSE(contains(r.output, "file(s)")) << r.output;
        }
    }
    const auto intact = palmtest::readFile(database);
    auto damaged = intact;
    damaged[0] ^= 0xFF;   // no longer a record database
    palmtest::writeFile(database, damaged);
    for (const auto &command : commands) {
        const auto r = papyrine(command);
        EXPECT_EQ(r.status, 1) << command[0];
        EXPECT_TRUE(contains(r.output, "papyrine: the file list cannot be read: " + database.string() +
                                           ": Read file error")) << r.output;
        EXPECT_FALSE(contains(r.output, "not listed")) << r.output;
    }
    EXPECT_EQ(palmtest::readFile(database), damaged);

    palmtest::writeFile(database, intact);
    const auto r = papyrine({"list"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "\n1 file(s)\n")) << r.output;
}

TEST_F(PapyrineToolTest, KeepingTheDesktopFormattingIsShownAndSetPerUser) {
    registerPlugin();
    const uint32_t ann = addUser("Ann");
    addUser("Bob");
    const auto shown = [&](const std::vector<std::string> &args) {
        const auto r = papyrine(args);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    };
    EXPECT_TRUE(contains(shown({"keep-formatting", "--user", "Ann"}), "Keep the desktop document's formatting: on\n"));
    EXPECT_TRUE(contains(shown({"keep-formatting", "--user", "Ann", "off"}), "formatting: off\n"));
    EXPECT_TRUE(contains(shown({"status", "--user", "Ann"}), "Keep the desktop document's formatting: off\n"));
    EXPECT_TRUE(contains(shown({"keep-formatting", "--user", "Bob"}), "formatting: on\n")) << "per user";
    const auto settings = palmtest::readFile(userFolder(ann) / "QVPapyrine" / "usersettings.ini");
    EXPECT_TRUE(contains(std::string(settings.begin(), settings.end()), "KeepDesktopFormatting=0"));
    EXPECT_TRUE(contains(shown({"keep-formatting", "--user", "Ann", "on"}), "formatting: on\n"));
    const auto wrong = papyrine({"keep-formatting", "--user", "Ann", "maybe"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(contains(wrong.output, "keep-formatting takes on or off")) << wrong.output;
}

// The record ids of a file list, read from its bytes in file order.
std::vector<qv::Guid> storedIds(const std::filesystem::path &database) {
    const auto bytes = palmtest::readFile(database);
    std::vector<qv::Guid> ids;
    if (bytes.size() < qv::kDBHeaderSize) return ids;
    const QVDP_DBHeader header = qv::decodeDBHeader(std::span<const uint8_t, qv::kDBHeaderSize>(bytes.data(), 16));
    for (size_t at = 16 + header.blobSize; at + header.recordSize <= bytes.size(); at += header.recordSize) {
        qv::Guid id;
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), id.size(), id.begin());
        ids.push_back(id);
    }
    return ids;
}

class ListWithFourEntries : public PapyrineToolTest {
protected:
    void SetUp() override {
        PapyrineToolTest::SetUp();
        registerPlugin();
        const uint32_t ann = addUser("Ann");
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            ASSERT_EQ(papyrine({"add", makeFile(name)}).status, 0);
        database_ = userFolder(ann) / "QVPapyrine" / "PapyrineSync.dat";
        ids_ = storedIds(database_);
        ASSERT_EQ(ids_.size(), 4u);
    }
    std::filesystem::path database_;
    std::vector<qv::Guid> ids_;
};

TEST_F(ListWithFourEntries, ARecordIdListedTwiceIsKeptOnceAndRemovedEverywhere) {
    // What a removal cut short by an older version left: the second entry's
    // record once more further on.
    auto bytes = palmtest::readFile(database_);
    const size_t recordSize = (bytes.size() - 16) / 4;
    bytes.insert(bytes.end() - std::ptrdiff_t(recordSize), bytes.begin() + std::ptrdiff_t(16 + recordSize),
                 bytes.begin() + std::ptrdiff_t(16 + 2 * recordSize));
    palmtest::writeFile(database_, bytes);
    ASSERT_EQ(storedIds(database_).size(), 5u);

    auto r = papyrine({"list"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "papyrine: warning: 1 record(s) of " + database_.string() +
                                       " repeat the record id of an entry before them")) << r.output;
    EXPECT_TRUE(contains(r.output, "\n4 file(s)\n")) << r.output;

    r = papyrine({"remove", platform::formatGuid(ids_[1])});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Removed \"b.txt\".")) << r.output;
    EXPECT_EQ(storedIds(database_), (std::vector<qv::Guid>{ids_[0], ids_[2], ids_[3]}));
    r = papyrine({"list"});
    EXPECT_FALSE(contains(r.output, "warning")) << r.output;
    EXPECT_TRUE(contains(r.output, "\n3 file(s)\n")) << r.output;
}

TEST_F(ListWithFourEntries, ARemovalKilledAtAnyWriteLeavesTheListWholeOrWithoutTheEntry) {
    const auto original = palmtest::readFile(database_);
    const std::vector<qv::Guid> without = {ids_[1], ids_[2], ids_[3]};
    // A sanitized build wants its runtime first; the preloaded library comes first here.
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", KILL_AT_WRITE_PATH, 1);
    bool completed = false;
    for (int n = 1; n <= 200 && !completed; ++n) {
        palmtest::writeFile(database_, original);
        setenv("PAPYRINE_KILL_AT_WRITE", std::to_string(n).c_str(), 1);
        const auto r = papyrine({"remove", "a.txt"});
        completed = r.status == 0;
        const auto ids = storedIds(database_);
        EXPECT_TRUE(ids == ids_ || ids == without) << "killed at write " << n << ": " << ids.size() << " records";
    }
    unsetenv("PAPYRINE_KILL_AT_WRITE");
    unsetenv("LD_PRELOAD");
    if (asan) setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    EXPECT_TRUE(completed);
    EXPECT_EQ(storedIds(database_), without);
}

TEST_F(PapyrineToolTest, FilesGoToANamedCard) {
    registerPlugin();
    const uint32_t ann = addUser("Ann");
    palm::users::setSlots(ann, {{1, "SD Slot"}});
    auto r = papyrine({"add", "--card", "Nope", makeFile("a.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "known: \"SD Slot\" (slot)")) << r.output;
    r = papyrine({"add", "--card", "sd slot", makeFile("a.txt")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "(SD Slot:/Documents, Text File)")) << r.output;
    r = papyrine({"list", "--card", "SD Slot"});
    EXPECT_TRUE(contains(r.output, "a.txt\tSD Slot:/Documents\tText File\tNeed sync\t")) << r.output;

    // Names a card's lists cannot keep, and paths an entry cannot hold, are
    // refused with the reason.
    const std::string deep = makeFile(std::string(130, 'd') + "/" + std::string(130, 'e') + ".txt");
    r = papyrine({"add", "--card", "SD Slot", makeFile("back\\slash.txt"), makeFile("line\nbreak.txt"), deep});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "  back\\slash.txt\tThe name cannot be used on a memory card")) << r.output;
    EXPECT_TRUE(contains(r.output, "  line\nbreak.txt\tThe name cannot be used on a memory card")) << r.output;
    EXPECT_TRUE(contains(r.output, "\tThe path is too long (259 characters at most)")) << r.output;
    EXPECT_TRUE(contains(papyrine({"list"}).output, "\n1 file(s)\n"));
}

}  // namespace
