// Where a library and the running program lie, found the one way each.
#include "module_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

// The result is absolute and is the test binary itself, and executableFolder() is its parent with
// a trailing slash.
TEST(ModuleFile, TheRunningProgramIsThisTestWhateverItWasStartedAs) {
    const fs::path self = platform::executableFile();
    ASSERT_TRUE(self.is_absolute()) << self;
    EXPECT_EQ(self.filename(), "platform_tests");
    EXPECT_TRUE(fs::is_regular_file(self));
    EXPECT_EQ(platform::executableFolder(), self.parent_path().string() + "/");
}

// Exists only to give an address inside the program's own code.
int functionOfThisProgram() { return 1; }

TEST(ModuleFile, AnAddressInsideTheProgramNamesTheProgramsFile) {
    const auto address = reinterpret_cast<const void *>(&functionOfThisProgram);
    EXPECT_EQ(platform::moduleFileOf(address), platform::executableFile());
    EXPECT_EQ(platform::moduleFolderOf(address), platform::executableFolder());
}

TEST(ModuleFile, ALibraryIsFoundFromAnAddressInsideIt) {
    // A function of the maths library, loaded beside the program.
    double (*const cosine)(double) = &::cos;
    // Cos lives in the maths library, so its address must resolve to that library's file.
    const fs::path library = platform::moduleFileOf(reinterpret_cast<const void *>(cosine));
    ASSERT_TRUE(library.is_absolute()) << library;
    EXPECT_TRUE(fs::is_regular_file(library));
    // The path comes back canonical, with no symbolic link or relative part left in it.
    EXPECT_EQ(library, fs::canonical(library));
    EXPECT_EQ(platform::moduleFolderOf(reinterpret_cast<const void *>(cosine)), library.parent_path().string() + "/");
    // A null address names no module: both calls give an empty string.
    EXPECT_EQ(platform::moduleFileOf(nullptr), "");
    EXPECT_EQ(platform::moduleFolderOf(nullptr), "");
}
