/*
 * Tests temporary files and folders, atomic whole-file replacement and renaming that refuses to
 * overwrite, each inside the fresh machine folder that MachineFolderTest sets up and removes. New
 * files and folders appear under tempFolder() with the given prefix, are empty and are distinct
 * from one another. AtomicFile must leave either the old content or the new, never a leftover
 * temporary.
 */
#include "temp_files.h"

#include "home.h"
#include "machine_folder.h"

#include <fstream>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Reads the whole file, byte for byte, into a string.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

class TempFilesTest : public MachineFolderTest {};

// Two files made with the same prefix get different names, both starting with the prefix, ending
// in .tmp and empty; a missing parent folder is a failure with ec set rather than being made.
TEST_F(TempFilesTest, TempFilesAreNewEmptyAndDistinct) {
    std::error_code ec;
    auto a = createTempFile("QVPD", ec);
    auto b = createTempFile("QVPD", ec);
    ASSERT_TRUE(a && b) << ec.message();
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), tempFolder());
    EXPECT_EQ(a->filename().string().rfind("QVPD", 0), 0u);
    EXPECT_EQ(a->extension(), ".tmp");
    EXPECT_EQ(fs::file_size(*a), 0u);
    EXPECT_FALSE(createTempFileIn(home() / "missing", "X", ec));
    EXPECT_TRUE(ec);
}

TEST_F(TempFilesTest, TempFoldersAreNewEmptyDistinctAndPrivate) {
    std::error_code ec;
    auto a = createTempFolder("qvrun-", ec);
    auto b = createTempFolder("qvrun-", ec);
    ASSERT_TRUE(a && b) << ec.message();
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), tempFolder());
    EXPECT_EQ(a->filename().string().rfind("qvrun-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(*a));
    EXPECT_TRUE(fs::is_empty(*a));
    // Only the owner's read, write and search bits may be set.
    EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
    // A missing parent is made; one that cannot be is a failure.
    auto nested = createTempFolderIn(home() / "new" / "parent", "x", ec);
    ASSERT_TRUE(nested) << ec.message();
    EXPECT_EQ(nested->parent_path(), home() / "new" / "parent");
    // A regular file in the parent's place cannot become a folder, so creation fails and sets ec.
    std::ofstream(home() / "file") << "not a folder";
    EXPECT_FALSE(createTempFolderIn(home() / "file", "x", ec));
    EXPECT_TRUE(ec);
}

TEST_F(TempFilesTest, AtomicReplacementLeavesOldOrNewContent) {
    const fs::path target = home() / "settings.ini";
    std::error_code ec;
    ASSERT_TRUE(writeFileAtomically(target, "first", ec));
    ASSERT_TRUE(writeFileAtomically(target, "second", ec));
    EXPECT_EQ(readFile(target), "second");
    {
        // Open and write go to a temporary beside the target; without a commit the object's
        // destruction leaves the target as it was.
        AtomicFile file(target);
        ASSERT_TRUE(file.open(ec));
        ASSERT_TRUE(file.write("third", 5, ec));
        // Dropped without commit: the target keeps its content.
    }
    EXPECT_EQ(readFile(target), "second");
    // No temporary file is left behind.
    int entries = 0;
    // The only regular file left must be settings.ini itself.
    for (auto &e : fs::directory_iterator(home())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(writeFileAtomically(home() / "missing" / "x", "y", ec));
}

TEST_F(TempFilesTest, RenamingWithoutReplacingNeverTakesANameInUse) {
    const fs::path finished = home() / "new.tmp", free = home() / "new.xls", taken = home() / "taken.xls";
    std::ofstream(finished) << "new";
    std::ofstream(taken) << "someone's";
    std::error_code ec;
    // A taken name is refused with file_exists, and both files keep their content.
    EXPECT_FALSE(renameWithoutReplacing(finished, taken, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(readFile(taken), "someone's");
    EXPECT_EQ(readFile(finished), "new");
    // Renaming onto a free name moves the file, so the source no longer exists.
    ASSERT_TRUE(renameWithoutReplacing(finished, free, ec)) << ec.message();
    EXPECT_EQ(readFile(free), "new");
    EXPECT_FALSE(fs::exists(finished));
}
