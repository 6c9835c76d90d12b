// What a HotSync does to the desktop files and what it tells about them:
// a replaced document keeps its link and its permissions, leftovers of a
// run cut short are cleaned, names near the path limit still travel, a
// handheld list that cannot be written leaves its entries unsynchronized,
// a run that could not read its lists says so and fails, and an entry the
// desktop list holds twice is synchronized once.
#include "sync_test_support.h"

#include "palm_errors.h"

#include <sys/stat.h>

using namespace synctest;

namespace {

mode_t modeOf(const fs::path &p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

bool logHas(const std::vector<std::string> &lines, const std::string &start) {
    for (const auto &line : lines)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST_F(SyncTest, AHandheldEditReplacesTheFileBehindALinkAndKeepsItsMode) {
    struct Case { const char *name; mode_t mode; bool linked; } cases[] = {
        {"private.txt", 0600, false},
        {"readonly.txt", 0444, false},
        {"linked.txt", 0640, true},
    };
    const fs::path elsewhere = home_ / "Elsewhere";
    fs::create_directories(elsewhere);
    for (const Case &c : cases) {
        if (c.linked) {
            writeText(elsewhere / c.name, "desktop 1");
            fs::create_symlink(elsewhere / c.name, docs_ / c.name);
            auto list = readList();
            list.push_back(newRecord(docs_ / c.name, c.name));
            writeList(list);
            fs::permissions(elsewhere / c.name, fs::perms(c.mode));
        } else {
            addFile(c.name, "desktop 1");
            fs::permissions(docs_ / c.name, fs::perms(c.mode));
        }
    }
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    for (const Case &c : cases) editOnHandheld(kRam, c.name, std::string("handheld 2 of ") + c.name);
    ASSERT_EQ(sync(), 0) << lastRun_.output;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.linked ? elsewhere / c.name : docs_ / c.name;
        EXPECT_EQ(readText(file), std::string("handheld 2 of ") + c.name);
        EXPECT_EQ(modeOf(file), c.mode);
        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink(docs_ / c.name)) << "the link stays a link";
            EXPECT_FALSE(fs::exists(elsewhere / (std::string(c.name) + ".TMP")));
        }
        const auto entry = entryAt(docs_ / c.name);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, qv::kSynchronized);
    }
}

TEST_F(SyncTest, LeftoversOfACutShortReplacementAreCleanedAtTheStart) {
    addFile("a.txt", "A 1");
    addFile("b.txt", "B 1");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    // Killed while writing a's handheld version; killed between moving b
    // aside and moving its new version in.
    writeText(docs_ / "a.txt.TMP", "half");
    fs::rename(docs_ / "b.txt", docs_ / "b.txt.$$$");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_FALSE(fs::exists(docs_ / "a.txt.TMP"));
    EXPECT_EQ(readText(docs_ / "b.txt"), "B 1") << "the old file is taken back";
    EXPECT_FALSE(fs::exists(docs_ / "b.txt.$$$"));
    for (const auto &r : readList()) EXPECT_EQ(r.status, qv::kSynchronized) << r.desktopPath;
}

TEST_F(SyncTest, ANameNearThePathLimitComesBackFromTheHandheld) {
    // A name of about 220 bytes leaves no room for the backup folder's path
    // in front of it, and one path fills the limit so that ".TMP" does not fit.
    const std::string longName = std::string(249 - docs_.string().size() - 4, 'n') + ".txt";
    ASSERT_GT(longName.size(), 180u);
    const fs::path deep = docs_ / std::string(248 - docs_.string().size(), 'd');
    fs::create_directories(deep);
    auto list = readList();
    writeText(docs_ / longName, "long 1");
    list.push_back(newRecord(docs_ / longName, "long.txt"));
    const fs::path full = deep / "full1.txt";   // 259 bytes
    ASSERT_EQ(full.string().size(), 259u);
    writeText(full, "full 1");
    list.push_back(newRecord(full, "full.txt"));
    writeList(list);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    editOnHandheld(kRam, "long.txt", "long 2");
    editOnHandheld(kRam, "full.txt", "full 2");
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_TRUE(conduitLines().empty()) << lastRun_.output;
    EXPECT_EQ(readText(docs_ / longName), "long 2");
    EXPECT_EQ(readText(full), "full 2");
    for (const auto &r : readList()) EXPECT_EQ(r.status, qv::kSynchronized) << r.desktopPath;
}

TEST_F(SyncTest, AHandheldListThatCannotBeWrittenLeavesItsEntriesToTheNextHotSync) {
    addFile("a.txt", "A 1");
    // The document's one record goes, the list's records do not.
    device({"fault", "hh", "add", "sync.writeRecord " + std::to_string(palm::kSyncErrIo) + " from 2"});
    EXPECT_EQ(sync(), -1);
    const auto entry = entryAt(docs_ / "a.txt");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_TRUE(logHas(conduitLines(), "Palm File: a.txt")) << lastRun_.output;
    EXPECT_NE(lastRun_.status, 0) << "hotsync tells of the error";

    device({"fault", "hh", "clear"});
    ASSERT_EQ(sync(), 0);
    EXPECT_EQ(entryAt(docs_ / "a.txt")->status, qv::kSynchronized) << lastRun_.output;
    EXPECT_TRUE(itemNamed(kRam, "a.txt"));
    EXPECT_EQ(items(kRam).size(), 1u);
    EXPECT_EQ(lastRun_.status, 0);
}

TEST_F(SyncTest, ARunThatCannotReadItsListsSaysWhatAndFails) {
    addFile("a.txt", "A 1");
    const std::string list = readText(listPath());
    // The desktop list cut short.
    std::ofstream(listPath(), std::ios::binary | std::ios::trunc) << list.substr(0, list.size() - 100);
    EXPECT_EQ(sync(), -1);
    EXPECT_TRUE(logHas(conduitLines(), "Can not read file list on PC: " + listPath().string())) << lastRun_.output;
    EXPECT_NE(lastRun_.status, 0);

    // A RAM list that is not a file list.
    std::ofstream(listPath(), std::ios::binary | std::ios::trunc) << list;
    const fs::path text = home_ / "not-a-list";
    std::ofstream(text) << "text";
    device({"doc-new", "hh", kRam, kListName, text.string(), "--container", "stream", "--type", "DATA",
            "--creator", "QVMW", "--list", "OtherList.dat"});
    EXPECT_EQ(sync(), -1);
    EXPECT_TRUE(logHas(conduitLines(), std::string("Can not read file list on palm: ") + kListName))
        << lastRun_.output;
    EXPECT_NE(lastRun_.status, 0);
    EXPECT_EQ(entryAt(docs_ / "a.txt")->status, qv::kNeedSync);

    // The user folder replaced by a file: not even the log can be written.
    fs::rename(userFolder_, userFolder_.string() + ".away");
    std::ofstream(userFolder_) << "not a folder";
    EXPECT_EQ(sync(), -1);
    EXPECT_NE(lastRun_.status, 0) << lastRun_.output;
    EXPECT_NE(lastRun_.output.find("hotsync: the HotSync log cannot be written: "), std::string::npos)
        << lastRun_.output;
    EXPECT_NE(lastRun_.output.find("hotsync: the conduit for QVpy reported an error"), std::string::npos)
        << lastRun_.output;
}

TEST_F(SyncTest, ABothSidesChangeOnAFullDiskLeavesNoHalfMadeCopy) {
    const fs::path small = docs_ / "small";
    const std::string desktop(40000, 'd'), handheld(40000, 'h');
    writeText(small / "big.txt", std::string(40000, 'a'));
    auto list = readList();
    list.push_back(newRecord(small / "big.txt", "big.txt"));
    writeList(list);
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    writeText(small / "big.txt", desktop);
    editOnHandheld(kRam, "big.txt", handheld);

    if (!syncOnSmallDisk(small, 8192)) GTEST_SKIP() << "no small file system here: " << lastRun_.output;
    EXPECT_FALSE(fs::exists(small / "big(1).txt")) << lastRun_.output;
    EXPECT_EQ(readText(small / "big.txt"), desktop);
    EXPECT_EQ(entryAt(small / "big.txt")->status, qv::kFileErrorStatus) << lastRun_.output;
    EXPECT_EQ(readList().size(), 1u);

    // Once there is room again the first number is free.
    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_EQ(readText(small / "big(1).txt"), desktop);
    EXPECT_EQ(readText(small / "big.txt"), handheld);
}

TEST_F(SyncTest, ARunCutShortBeforeTheDesktopListIsTakenUpUnlessTheEntryWasRemovedSince) {
    const auto kept = addFile("kept.txt", "kept 1");
    const auto gone = addFile("gone.txt", "gone 1");
    // The documents move and the handheld list is written; the desktop list
    // cannot be replaced.
    const fs::path blocker = listPath().string() + ".tmp";
    fs::create_directories(blocker / "held");
    sync();
    fs::remove_all(blocker);
    for (const auto &r : readList()) EXPECT_EQ(r.syncedFileTime, 0u) << "the list as it was";

    // The desktop program removes the entry that was never synchronized.
    auto list = readList();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &r) { return r.recordId == gone.recordId; }),
               list.end());
    platform::setLastWriteFileTime(listPath(), platform::fileTimeNow());
    writeList(list);

    ASSERT_EQ(sync(), 0) << lastRun_.output;
    EXPECT_FALSE(entryOf(gone.recordId)) << "not brought back";
    ASSERT_TRUE(entryOf(kept.recordId));
    EXPECT_EQ(entryOf(kept.recordId)->status, qv::kSynchronized);
    EXPECT_EQ(items(kRam).size(), 2u);
    EXPECT_TRUE(itemNamed(kRam, "kept.txt"));
    EXPECT_FALSE(itemNamed(kRam, "kept(1).txt")) << "no second copy";
}

TEST_F(SyncTest, ADesktopListHoldingAnEntryTwiceIsSyncedWithItOnceAndSaysSo) {
    const auto entry = addFile("twice.txt", "one document");
    auto list = readList();
    list.push_back(entry);  // as a removal cut short leaves it
    writeList(list);

    EXPECT_EQ(sync(), -1) << lastRun_.output;
    EXPECT_TRUE(logHas(conduitLines(), "1 record(s) of " + listPath().string() + " repeat the record id"))
        << lastRun_.output;
    ASSERT_EQ(readList().size(), 1u);
    EXPECT_EQ(readList().front().status, qv::kSynchronized) << lastRun_.output;
    EXPECT_EQ(items(kRam).size(), 1u) << "one handheld item for the document";

    // Written back once, the list syncs cleanly.
    EXPECT_EQ(sync(), 0) << lastRun_.output;
}
