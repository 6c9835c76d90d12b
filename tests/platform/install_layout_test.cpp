// How programs and libraries find each other in the build tree and in an
// installed tree, decided from the folders alone.
#include "install_layout.h"
#include "machine_folder.h"
#include "module_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Folder() creates the folder under the machine folder and returns its path with a trailing slash;
// at() only builds that string and creates nothing.
class InstallLayoutTest : public MachineFolderTest {
protected:
    std::string folder(const fs::path &relative) {
        fs::create_directories(home() / relative);
        return (home() / relative).string() + "/";
    }
    std::string at(const char *relative) const { return (home() / relative).string() + "/"; }
};

// With both usr/bin and usr/lib/papyrine present, either folder, given with or without its
// trailing slash, yields the same installed layout with the prefix usr/ and slash-ended program
// and library folders.
TEST_F(InstallLayoutTest, AnInstalledTreeIsFoundFromEitherSide) {
    const std::string programs = folder("usr/bin"), libraries = folder("usr/lib/papyrine");
    for (const platform::InstallLayout &layout :
         {platform::layoutOfProgramFolder(programs), platform::layoutOfLibraryFolder(libraries),
          platform::layoutOfProgramFolder(home().string() + "/usr/bin"),
          platform::layoutOfLibraryFolder(home().string() + "/usr/lib/papyrine")}) {
        EXPECT_TRUE(layout.installed());
        EXPECT_EQ(layout.prefix, at("usr"));
        EXPECT_EQ(layout.programs, programs);
        EXPECT_EQ(layout.libraries, libraries);
    }
}

// A tree missing either half of the usr/bin and lib/papyrine pair is not installed, so programs
// and libraries both fall back to the folder given.
TEST_F(InstallLayoutTest, AnyOtherFolderHoldsEverythingItself) {
    folder("build/lib");          // the build tree's static libraries, not an installation
    folder("half/bin");           // programs without the library folder
    folder("other/lib/papyrine"); // libraries without the program folder
    folder("elsewhere/papyrine");
    struct Case {
        const char *folder;
        bool ofPrograms;
    };
    for (const Case &c : {Case{"build/bin", true}, Case{"build/bin", false}, Case{"half/bin", true},
                          Case{"other/lib/papyrine", false}, Case{"elsewhere/papyrine", false}}) {
        SCOPED_TRACE(c.folder);
        const std::string given = folder(c.folder);
        const auto layout = c.ofPrograms ? platform::layoutOfProgramFolder(given) : platform::layoutOfLibraryFolder(given);
        EXPECT_FALSE(layout.installed());
        EXPECT_EQ(layout.programs, given);
        EXPECT_EQ(layout.libraries, given);
    }
    // An empty folder gives empty program and library folders and no installation.
    const auto unknown = platform::layoutOfProgramFolder("");
    EXPECT_EQ(unknown.programs, "");
    EXPECT_EQ(unknown.libraries, "");
    EXPECT_FALSE(unknown.installed());
}

// The icon path is prefix/share/icons/hicolor/scalable/apps/<name>.svg, returned only once that
// file exists and only for its own name; a build-tree layout names none.
TEST_F(InstallLayoutTest, TheInstalledIconIsNamedOnlyWhenItIsThere) {
    folder("usr/bin");
    const auto layout = platform::layoutOfLibraryFolder(folder("usr/lib/papyrine"));
    EXPECT_EQ(platform::installedIcon(layout, "papyrine-desk"), "");
    const fs::path icon = home() / "usr/share/icons/hicolor/scalable/apps/papyrine-desk.svg";
    fs::create_directories(icon.parent_path());
    std::ofstream(icon) << "<svg/>";
    EXPECT_EQ(platform::installedIcon(layout, "papyrine-desk"), icon.string());
    EXPECT_EQ(platform::installedIcon(layout, "other"), "");
    EXPECT_EQ(platform::installedIcon(platform::layoutOfProgramFolder(folder("build/bin")), "papyrine-desk"), "");
}

// The test binary runs from the build tree, so its layout is not installed and both folders equal
// the executable's folder.
TEST_F(InstallLayoutTest, TheTestProgramRunsFromTheBuildTree) {
    const auto layout = platform::programLayout();
    EXPECT_FALSE(layout.installed());
    EXPECT_EQ(layout.programs, platform::executableFolder());
    EXPECT_EQ(layout.libraries, layout.programs);
}

}  // namespace
