// PapyrineDesk in the Palm Desktop launcher: the entry registration writes
// beside the library, what a failing launcher leaves, what unregistration
// removes, and the program started for a user as the launcher starts it.
#include "QVRegApp.h"
#include "desktop_fixture.h"
#include "dynamic_library.h"
#include "launcher_entry.h"
#include "launcher_store.h"
#include "registry.h"
#include "window_endpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <thread>

// Passed to posix_spawn so the started program inherits this process's environment, including
// QT_QPA_PLATFORM set just before.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using palm::launcher::Entry;

// The key registration writes the library path under, and unregistration must remove.
constexpr char kClassKey[] = "CLSID\\{6F0C1B52-3D8E-4A57-9B21-58E4C7A0D913}";
// The code the injected faults make launcher calls fail with; the tests expect the library's
// functions to answer exactly this code.
constexpr int32_t kFault = int32_t(0x8007000E);

class LauncherTest : public desktoptest::DesktopTest {
protected:
    // Only the tool's output text is returned; the tests search it for the answer line.
    std::string hotsync(const std::string &verb, const fs::path &library) {
        return palmtest::runTool("hotsync", {verb, library.string()}).output;
    }
    // findEntry answers 0 on success, and any other answer is taken as no entry.
    std::optional<Entry> papyrineEntry() {
        Entry e;
        return palm::launcher::findEntry("Papyrine", e) == 0 ? std::optional<Entry>(e) : std::nullopt;
    }
    // A folder with a copy of the library and, when asked, a program beside it.
    fs::path installation(const std::string &name, bool withProgram) {
        const fs::path folder = home_ / name;
        fs::create_directories(folder);
        // copy_file throws if the file is already there, so each name can be installed only once
        // within a test.
        fs::copy_file(fs::path(desktoptest::binDir()) / "libQVRegApp.so", folder / "libQVRegApp.so");
        // Only the program's existence matters here; its content is never run.
        if (withProgram) std::ofstream(folder / "PapyrineDesk") << "program";
        return folder;
    }
    // The library loaded into this process, which shares the launcher's faults.
    struct Loaded {
        // Kept alive together with the bound pointers, which point into this library.
        platform::DynamicLibrary library;
        decltype(&DllRegisterServer) registerServer = nullptr;
        decltype(&DllUnregisterServer) unregisterServer = nullptr;
    };
    std::unique_ptr<Loaded> load(const fs::path &folder) {
        auto l = std::make_unique<Loaded>();
        std::string error;
        // ASSERT cannot be used in a function returning a value, so failures are reported and the
        // test goes on.
        EXPECT_TRUE(l->library.load((folder / "libQVRegApp.so").string(), error)) << error;
        EXPECT_TRUE(l->library.bind(l->registerServer, "DllRegisterServer"));
        EXPECT_TRUE(l->library.bind(l->unregisterServer, "DllUnregisterServer"));
        return l;
    }
};

TEST_F(LauncherTest, RegisteringTwiceLeavesOneEntryWithTheProgramsValues) {
    // Resolved, because the expected paths below are built from it and must equal the stored ones.
    const fs::path bin = fs::canonical(desktoptest::binDir());
    // Registering a second time must replace the entry rather than add one, hence exactly one
    // entry below.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(hotsync("register", bin / "libQVRegApp.so").find("DllRegisterServer answered 0."), std::string::npos);
    const auto entries = palm::launcher::listEntries();
    ASSERT_EQ(entries.size(), 1u);
    const Entry &e = entries.front();
    const std::string folder = bin.string() + "/";
    EXPECT_EQ(e.name, "Papyrine");
    EXPECT_EQ(e.id, 0x51564D42u);   // 'QVMB'
    EXPECT_EQ(e.program, folder + "PapyrineDesk");
    EXPECT_EQ(e.shortName, "Papyrine");
    EXPECT_EQ(e.longName, "Papyrine");
    EXPECT_EQ(e.largeColorPicture, folder + "office_32_8bit.bmp");
    EXPECT_EQ(e.largeGrayPicture, folder + "office_32_Gray.bmp");
    EXPECT_EQ(e.smallColorPicture, folder + "office_16_8bit.bmp");
    EXPECT_EQ(e.smallGrayPicture, folder + "office_16_Gray.bmp");
    // The arguments keep a placeholder that is filled with the user name at start, as commandLine
    // checks below.
    EXPECT_EQ(e.arguments, "/u \"USERNAME%\" ");
    // Each picture path must name a real file beginning with the BMP signature.
    for (const std::string *picture : {&e.largeColorPicture, &e.largeGrayPicture, &e.smallColorPicture,
                                       &e.smallGrayPicture}) {
        std::ifstream in(*picture, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), "BM") << *picture;
    }
    EXPECT_EQ(platform::Registry::readString(platform::Hive::ClassesRoot, std::string(kClassKey) + "\\InprocServer32", ""),
              (bin / "libQVRegApp.so").string());
    const std::string listed = palmtest::runTool("hotsync", {"launcher"}).output;
    // A listed line is tab-separated: name, four-character id, program and arguments.
    EXPECT_NE(listed.find("Papyrine\tQVMB\t" + folder + "PapyrineDesk\t/u \"USERNAME%\" \n"), std::string::npos)
        << listed;
}

TEST_F(LauncherTest, WithoutTheProgramBesideItNothingIsRegistered) {
    const fs::path folder = installation("no program", false);
    // A missing program still answers 0, but no entry is added.
    EXPECT_NE(hotsync("register", folder / "libQVRegApp.so").find("answered 0."), std::string::npos);
    EXPECT_TRUE(palm::launcher::listEntries().empty());
}

TEST_F(LauncherTest, AFailedSaveAnswersItsCodeAndKeepsTheOldEntry) {
    const fs::path folder = installation("here", true);
    auto lib = load(folder);
    ASSERT_EQ(lib->registerServer(), 0);
    // Giving the entry distinct arguments shows whether a later save overwrote it.
    Entry old = *papyrineEntry();
    old.arguments = "old arguments";
    ASSERT_EQ(palm::launcher::saveEntry(old), 0);
    // Injected after the set-up save, so only the re-registration meets the fault.
    palm::injectFault({"launcher.save", kFault, palm::FaultMode::Once, 1});
    EXPECT_EQ(lib->registerServer(), kFault);
    ASSERT_TRUE(papyrineEntry());
    EXPECT_EQ(papyrineEntry()->arguments, "old arguments");
}

TEST_F(LauncherTest, UnregisteringRemovesTheEntryOfThisFolderOnly) {
    const fs::path here = installation("here", true);
    EXPECT_NE(hotsync("register", here / "libQVRegApp.so").find("answered 0."), std::string::npos);
    ASSERT_TRUE(papyrineEntry());
    EXPECT_NE(hotsync("unregister", here / "libQVRegApp.so").find("DllUnregisterServer answered 0."),
              std::string::npos);
    // Unregistering removes both the launcher entry and the class key.
    EXPECT_FALSE(papyrineEntry());
    EXPECT_FALSE(platform::Registry::keyExists(platform::Hive::ClassesRoot, kClassKey));

    // The program went first: the entry still goes.
    hotsync("register", here / "libQVRegApp.so");
    // Removing the program after registration checks that removal does not need the program to
    // exist.
    fs::remove(here / "PapyrineDesk");
    hotsync("unregister", here / "libQVRegApp.so");
    EXPECT_FALSE(papyrineEntry());

    // Another installation's entry of the same name stays.
    const fs::path other = installation("other", true);
    hotsync("register", other / "libQVRegApp.so");
    // Unregistering from `here` still answers 0 with nothing of its own to remove, and must leave
    // the entry whose program lies in `other`.
    EXPECT_NE(hotsync("unregister", here / "libQVRegApp.so").find("answered 0."), std::string::npos);
    ASSERT_TRUE(papyrineEntry());
    EXPECT_EQ(papyrineEntry()->program, fs::canonical(other).string() + "/PapyrineDesk");

    // A launcher that fails to remove is answered.
    auto lib = load(other);
    palm::injectFault({"launcher.remove", kFault, palm::FaultMode::Once, 1});
    EXPECT_EQ(lib->unregisterServer(), kFault);
    // A failed removal leaves the entry in place.
    EXPECT_TRUE(papyrineEntry());
}

TEST_F(LauncherTest, TheProgramStartedForAUserShowsThatUserAndAddsNothing) {
    registerPlugin();
    addUser("Ann");
    const uint32_t bob = addUser("Bob");
    // Ann is the last user, so starting with /u Bob shows that the argument wins over the stored
    // last user.
    platform::Registry::writeString(platform::Hive::CurrentUser, desktop::kPalmPreferencesKey, "LastUserName", "Ann");
    // The offscreen platform lets the program create its window without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = desktoptest::binDir() + "/PapyrineDesk";
    std::vector<char *> argv = {const_cast<char *>(program.c_str()), const_cast<char *>("/u"),
                                const_cast<char *>("Bob"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Polls up to 400 times at 25 ms, about ten seconds, for the main window to appear.
    for (int i = 0; i < 400 && !platform::findWindow("TQVPapyrineMainForm"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(platform::findWindow("TQVPapyrineMainForm"));
    // The program must handle SIGTERM and exit normally; WIFEXITED below fails if the signal
    // killed it.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // The started user is recorded by id, so Last User must hold Bob's.
    EXPECT_EQ(platform::Registry::readDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User"), bob);
    for (const char *user : {"Ann", "Bob"}) {
        const auto listed = papyrine({"list", "--user", user});
        EXPECT_EQ(listed.status, 0) << listed.output;
        // Neither user's list may show the launcher argument or a line for Bob, so starting added
        // nothing.
        EXPECT_EQ(listed.output.find("/u"), std::string::npos) << listed.output;
        EXPECT_EQ(listed.output.find("Bob\n"), std::string::npos) << listed.output;
    }
}

}  // namespace

TEST(LauncherCommandLine, TheUserNameFillsInTheMarkerAndStaysOneArgument) {
    Entry e;
    e.program = "/opt/PapyrineDesk";
    // The quotes keep the filled-in name as one argument, and the trailing space adds no empty
    // argument.
    e.arguments = "/u \"USERNAME%\" ";
    const struct {
        std::string user;
        std::vector<std::string> expected;
    } cases[] = {
        {"Ann", {"/opt/PapyrineDesk", "/u", "Ann"}},
        {"Ann Smith", {"/opt/PapyrineDesk", "/u", "Ann Smith"}},
        {"O\"Brien USERNAME%", {"/opt/PapyrineDesk", "/u", "O\"Brien USERNAME%"}},
        {"", {"/opt/PapyrineDesk", "/u", ""}},
    };
    for (const auto &c : cases) EXPECT_EQ(palm::launcher::commandLine(e, c.user), c.expected) << c.user;
    // The marker is filled in here with a leading % as well, even inside a word, and a quoted
    // phrase stays one argument.
    e.arguments = "-x %USERNAME%.txt \"two words\"";
    EXPECT_EQ(palm::launcher::commandLine(e, "Bob"),
              (std::vector<std::string>{"/opt/PapyrineDesk", "-x", "Bob.txt", "two words"}));
}

TEST_F(LauncherTest, HotSyncStartsTheRegisteredEntryForTheLastOrTheNamedUser) {
    addUser("Ann Smith");
    addUser("Bob");
    platform::Registry::writeString(platform::Hive::CurrentUser, desktop::kPalmPreferencesKey, "LastUserName",
                                    "Ann Smith");
    const fs::path here = installation("here", false);
    const fs::path seen = home_ / "arguments.txt";
    // The program is a shell script that writes each argument on its own line to a .part file and
    // then renames it, so the test never reads a half-written file.
    std::ofstream(here / "PapyrineDesk") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << seen.string() << ".part'\n"
                                         << "mv '" << seen.string() << ".part' '" << seen.string() << "'\n";
    fs::permissions(here / "PapyrineDesk", fs::perms::owner_all);
    hotsync("register", here / "libQVRegApp.so");
    const std::string listed = palmtest::runTool("hotsync", {"launcher"}).output;
    // The listing shows the command the launcher would run for the last user, with the name quoted
    // because it contains a space.
    EXPECT_NE(listed.find("  starts for Ann Smith\t" + fs::canonical(here).string() + "/PapyrineDesk /u \"Ann Smith\""),
              std::string::npos)
        << listed;

    const auto startedWith = [&](const std::vector<std::string> &args) {
        // Removed first so a file from the previous start is not taken as this start's arguments.
        fs::remove(seen);
        const auto r = palmtest::runTool("hotsync", args);
        EXPECT_EQ(r.status, 0) << r.output;
        // The started program can finish after the tool returns, so the file is awaited for up to
        // about ten seconds.
        for (int i = 0; i < 400 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(seen);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(startedWith({"launcher", "start", "Papyrine"}), (std::vector<std::string>{"/u", "Ann Smith"}));
    EXPECT_EQ(startedWith({"launcher", "start", "Papyrine", "Bob"}), (std::vector<std::string>{"/u", "Bob"}));

    // No such entry or user: said, nothing started.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"launcher", "start", "Nothing"}, {"launcher", "start", "Papyrine", "Cy"}}) {
        const auto r = palmtest::runTool("hotsync", args);
        // An unknown entry or an unknown user makes the tool answer a nonzero status.
        EXPECT_NE(r.status, 0) << r.output;
    }
}
