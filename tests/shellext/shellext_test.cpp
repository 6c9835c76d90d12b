// "Send To Papyrine": the extension's menu item and help texts, the entries
// registration writes for the file managers, each run the way its file
// manager runs it, and what reaches the desktop program.
#include "QVShell.h"
#include "desktop_fixture.h"
#include "dynamic_library.h"
#include "registry.h"
#include "send_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <thread>

// Lets posix_spawn pass on the test's own environment, including the XDG_DATA_HOME and Qt settings
// made in SetUp.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::Registry;

// The class key registration writes under the classes root; the registration tests check that it
// appears and goes away again.
constexpr char kClassKey[] = "CLSID\\{3B7E5A10-6C2D-4F8B-A1E4-92D05C6B7F31}";
constexpr char kApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Reads the whole file as bytes; a file that does not exist reads as an empty string, which the
// polling callers below depend on.
std::string readText(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A desktop entry's string value with its escapes undone.
std::string unescapedString(const std::string &value) {
    // A backslash followed by n, t, r or s becomes a newline, tab, carriage return or space, and
    // any other character after a backslash stands for itself, so "\\\\" becomes one backslash. A
    // lone backslash at the end is kept as it is.
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const char c = value[++i];
        unescaped += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
    }
    return unescaped;
}

// The Exec line of a desktop entry as a file manager reads it: string
// escapes undone, split into arguments by the quoting rules, %F replaced by
// the files and %% by %.
std::vector<std::string> expandExec(const std::string &exec, const std::vector<std::string> &files) {
    // String escapes are undone before quoting is read, so an escaped backslash in the file
    // becomes one backslash, which the quoting then applies.
    const std::string unescaped = unescapedString(exec);
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Inside quotes a backslash takes the next character literally. A closing quote ends the
        // quoting but not the argument, so a"b"c becomes one argument abc.
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size()) current += unescaped[++i];
            else if (c == '"') quoted = false;
            else current += c;
        } else if (c == '"') {
            // An opening quote starts an argument even when nothing follows, so "" gives an empty
            // argument.
            quoted = inArg = true;
        } else if (c == ' ') {
            // Outside quotes a space ends an argument; several spaces in a row make no empty
            // arguments.
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    std::vector<std::string> out;
    for (const std::string &a : args) {
        // Only an argument that is exactly %F becomes the files, one argument each; a %F inside a
        // longer argument is left as text.
        if (a == "%F") {
            out.insert(out.end(), files.begin(), files.end());
            continue;
        }
        std::string plain;
        // Each %% becomes one %, and any other % is kept.
        for (size_t i = 0; i < a.size(); ++i) {
            plain += a[i];
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        out.push_back(plain);
    }
    return out;
}

// The value of the entry's first line for `key` ("Exec", "Icon").
std::string valueOf(const fs::path &entry, const std::string &key) {
    // Returns the rest of the first line that begins with the key and "=", or an empty string when
    // no line does.
    std::istringstream in(readText(entry));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

std::string execLineOf(const fs::path &entry) { return valueOf(entry, "Exec"); }

struct Run {
    pid_t pid = -1;
    int status = -1;      // exit status, -1 while running or when killed
};

// Starts a program in a folder with stderr going to a file.
pid_t start(const std::vector<std::string> &argv, const fs::path &folder, const fs::path &errors) {
    // The child changes into `folder` and opens stderr on `errors`, created or truncated, while
    // stdout stays shared with the test. args[0] is used as the program path without a PATH
    // search, and a failed spawn gives -1.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> args;
    // The pointers borrow the caller's strings, which outlive the spawn call.
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return e == 0 ? pid : -1;
}

// Waits for the program to end; kills it when `done` holds first or time is up.
int finish(pid_t pid, const std::function<bool()> &done = {}) {
    // Polls every 20 ms for up to 20 seconds and answers the exit code of a normal exit, or -1
    // when a signal ended the program. When `done` holds first or time runs out, the program is
    // killed, reaped and -1 is answered. `done` is checked only after the exit check, so a program
    // that has already ended still reports its code.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done && done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // Reaps the killed program so no zombie remains.
    waitpid(pid, nullptr, 0);
    return -1;
}

class SendToTest : public desktoptest::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Registration writes its desktop entries under this folder, which data() names. Qt is set
        // to run without a display so the programs can show their messages.
        setenv("XDG_DATA_HOME", (home_ / "xdg-data").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // An installation folder whose name needs every kind of quoting.
        install_ = home_ / "Tarvoc's \"odd\" $HOME %F `x` \\ folder";
        fs::create_directories(install_);
        // Copies the program and both libraries so that registration from this folder points the
        // entries here.
        for (const char *file : {"SendToPapyrine", "libQVShell.so", "libQVShellErrorBox.so"})
            fs::copy_file(fs::path(desktoptest::binDir()) / file, install_ / file);
        record_ = install_ / "received";
    }
    void TearDown() override {
        // Only XDG_DATA_HOME is restored; QT_QPA_PLATFORM stays set for the rest of the run.
        unsetenv("XDG_DATA_HOME");
        DesktopTest::TearDown();
    }

    // A PapyrineDesk that writes down its arguments, each ended by NUL.
    void recordingDesk() {
        // The script writes its arguments, each ended by NUL, to received.tmp beside itself and
        // then renames it, so `received` only ever appears complete.
        std::ofstream(install_ / "PapyrineDesk")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/received.tmp\"\n"
               "mv \"$(dirname \"$0\")/received.tmp\" \"$(dirname \"$0\")/received\"\n";
        // Replaces the permissions with the owner's read, write and run rights so the script can
        // be started.
        fs::permissions(install_ / "PapyrineDesk", fs::perms::owner_all);
    }
    // What the recording program got; it runs on after SendToPapyrine ends.
    std::vector<std::string> received() {
        // Waits up to 400 × 25 ms = 10 s for the record and splits it at each NUL; an unended last
        // part is dropped, and no record at all gives no arguments.
        for (int i = 0; i < 400 && !fs::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::vector<std::string> args;
        std::string all = readText(record_), current;
        for (char c : all) {
            if (c == '\0') args.push_back(std::exchange(current, {}));
            else current += c;
        }
        return args;
    }
    void registerIn(const fs::path &folder) {
        // Runs the tool's register command on the library in `folder` and requires its report that
        // DllRegisterServer answered 0.
        const auto r = palmtest::runTool("hotsync", {"register", (folder / "libQVShell.so").string()});
        ASSERT_NE(r.output.find("DllRegisterServer answered 0."), std::string::npos) << r.output;
    }
    fs::path data() const { return home_ / "xdg-data"; }

    fs::path install_;
    fs::path record_;
};

TEST_F(SendToTest, TheMenuItemAndItsHelpTexts) {
    platform::DynamicLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.load((install_ / "libQVShell.so").string(), error)) << error;
    decltype(&QVShell_Create) create;
    decltype(&QVShell_Release) release;
    decltype(&QVShell_QueryContextMenu) query;
    decltype(&QVShell_GetCommandString) command;
    decltype(&QVShell_InvokeCommand) invoke;
    ASSERT_TRUE(lib.bind(create, "QVShell_Create") && lib.bind(release, "QVShell_Release") &&
                lib.bind(query, "QVShell_QueryContextMenu") && lib.bind(command, "QVShell_GetCommandString") &&
                lib.bind(invoke, "QVShell_InvokeCommand"));
    QVShellObject *object = create();

    QVShellMenu menu{};
    menu.count = 2;
    std::strcpy(menu.items[0].text, "Open");
    std::strcpy(menu.items[1].text, "Properties");
    // Asking for default items only, or giving a last command id (39) below the first (40), adds
    // nothing and answers 0, which leaves the two items.
    EXPECT_EQ(query(object, &menu, 1, 40, 60, QVSHELL_CMF_DEFAULTONLY), 0);
    EXPECT_EQ(query(object, &menu, 1, 40, 39, 0), 0);
    EXPECT_EQ(menu.count, 2u);
    // With room it answers 1, one command id used, and inserts a separator, the item and another
    // separator at position 1, so two items become five.
    EXPECT_EQ(query(object, &menu, 1, 40, 60, 0), 1);
    ASSERT_EQ(menu.count, 5u);
    EXPECT_STREQ(menu.items[0].text, "Open");
    EXPECT_EQ(menu.items[1].kind, QVSHELL_ITEM_SEPARATOR);
    EXPECT_EQ(menu.items[2].kind, QVSHELL_ITEM_COMMAND);
    EXPECT_STREQ(menu.items[2].text, "Send To Papyrine");
    EXPECT_EQ(menu.items[2].commandId, 40u);
    EXPECT_EQ(menu.items[2].bitmap, 201u);
    EXPECT_EQ(menu.items[2].checkedBitmap, 202u);
    EXPECT_EQ(menu.items[3].kind, QVSHELL_ITEM_SEPARATOR);
    EXPECT_STREQ(menu.items[4].text, "Properties");
    // A position past the end appends.
    EXPECT_EQ(query(object, &menu, 99, 7, 7, 0), 1);
    EXPECT_EQ(menu.items[6].commandId, 7u);

    struct Case {
        uint32_t command, type, size;
        int32_t answer;
        std::string text;
    };
    // Only command 0 has texts. A narrow or wide help text is cut to size - 1 characters plus a
    // terminator: size 5 gives "Send" and size 1 gives "". Size 0, wide validation, the verb and
    // command 1 answer invalid argument and leave the buffer as it was.
    const Case cases[] = {
        {0, QVSHELL_GCS_HELPTEXTA, 64, QVSHELL_S_OK, "Send files to Tarvoc Papyrine"},
        {0, QVSHELL_GCS_HELPTEXTA, 5, QVSHELL_S_OK, "Send"},
        {0, QVSHELL_GCS_HELPTEXTW, 64, QVSHELL_S_OK, "Send files to Tarvoc Papyrine"},
        {0, QVSHELL_GCS_HELPTEXTW, 1, QVSHELL_S_OK, ""},
        {0, QVSHELL_GCS_HELPTEXTA, 0, QVSHELL_E_INVALIDARG, "unchanged"},
        {0, QVSHELL_GCS_HELPTEXTW, 0, QVSHELL_E_INVALIDARG, "unchanged"},
        {0, QVSHELL_GCS_VALIDATEA, 64, QVSHELL_S_OK, "unchanged"},
        {0, QVSHELL_GCS_VALIDATEW, 64, QVSHELL_E_INVALIDARG, "unchanged"},
        {0, QVSHELL_GCS_VERBA, 64, QVSHELL_E_INVALIDARG, "unchanged"},
        {1, QVSHELL_GCS_HELPTEXTA, 64, QVSHELL_E_INVALIDARG, "unchanged"},
    };
    for (const Case &c : cases) {
        char16_t wide[64];
        char narrow[64];
        // Both buffers are filled beforehand so that anything a call leaves unwritten still shows
        // when the result is compared.
        std::fill(std::begin(wide), std::end(wide), u'?');
        std::strcpy(narrow, "unchanged");
        const bool isWide = c.type == QVSHELL_GCS_HELPTEXTW;
        if (isWide) wide[0] = u'u';
        EXPECT_EQ(command(object, c.command, c.type, isWide ? static_cast<void *>(wide) : narrow, c.size), c.answer)
            << c.type << " " << c.size;
        if (isWide && c.answer == QVSHELL_S_OK) {
            std::u16string got(wide);
            // Each char16_t is narrowed to one char to compare with the expected ASCII text, cut
            // like the call to size - 1 characters.
            EXPECT_EQ(std::string(got.begin(), got.end()), c.text.substr(0, c.size - 1));
        } else if (!isWide) {
            EXPECT_EQ(std::string(narrow), c.text) << c.type << " " << c.size;
        }
    }

    // No PapyrineDesk beside the library: the failed start is answered.
    EXPECT_EQ(invoke(object, 0), QVSHELL_FACILITY_SYSTEM | ENOENT);
    EXPECT_EQ(invoke(object, 1), QVSHELL_E_INVALIDARG);
    release(object);
}

TEST_F(SendToTest, ArgumentsBecomeAbsolutePathsOrAreRefused) {
    // Relative names are resolved against the given folder with ".." folded away, file URLs are
    // decoded with localhost allowed, and a trailing slash is dropped. Another host, another
    // scheme, a line break or invalid UTF-8 is refused, while a leading dash stays a plain path;
    // both lists keep the given order.
    const auto r = shellext::prepareArguments(
        {"a.txt", "../b c.txt", "/abs/d.txt", "file:///tmp/with%20space.txt", "file://localhost/x", "sub/",
         "file://otherhost/x", "sftp://host/file", "line\nbreak.txt", std::string("bad\xC3\x28.txt"), "-lead.txt"},
        "/home/ann/docs");
    EXPECT_EQ(r.paths, (std::vector<std::string>{"/home/ann/docs/a.txt", "/home/ann/b c.txt", "/abs/d.txt",
                                                  "/tmp/with space.txt", "/x", "/home/ann/docs/sub",
                                                  "/home/ann/docs/-lead.txt"}));
    EXPECT_EQ(r.refused, (std::vector<std::string>{"file://otherhost/x", "sftp://host/file", "line\nbreak.txt",
                                                    std::string("bad\xC3\x28.txt")}));
}

TEST_F(SendToTest, EveryFileManagerEntryHandsTheFilesOverInOrder) {
    recordingDesk();
    registerIn(install_);
    const fs::path docs = home_ / "docs";
    // The names carry spaces, both quote kinds, $HOME, %F and %%, a leading dash and a folder,
    // each of which an entry could mangle on the way.
    const std::vector<std::string> names = {"Plain.txt", "With space.txt", "Quote \"double\" 'single'.txt",
                                            "Dollar $HOME.txt", "Percent %F %%.txt", "-leading dash.txt",
                                            "Folder"};
    std::vector<std::string> paths;
    for (const std::string &n : names) {
        if (n == "Folder") fs::create_directories(docs / n);
        else makeFile(n);
        paths.push_back((docs / n).string());
    }
    const fs::path errors = home_ / "errors.txt";
    const std::vector<fs::path> desktopEntries = {data() / "file-manager/actions/papyrine-send-to.desktop",
                                                  data() / "kio/servicemenus/papyrine-send-to.desktop",
                                                  data() / "Thunar/sendto/papyrine-send-to.desktop"};
    for (const fs::path &entry : desktopEntries) {
        SCOPED_TRACE(entry.string());
        fs::remove(record_);
        // Each entry is expanded as its file manager would and run from home, and the recording
        // program must get the absolute paths unchanged and in order.
        const auto argv = expandExec(execLineOf(entry), paths);
        ASSERT_EQ(argv.front(), (install_ / "SendToPapyrine").string());
        EXPECT_EQ(finish(start(argv, home_, errors)), 0) << readText(errors);
        EXPECT_EQ(received(), paths);
    }
    // The service menu entry under kio must have the owner's run right: its permissions equal
    // themselves with owner_exec added.
    EXPECT_TRUE(fs::status(desktopEntries[1]).permissions() == (fs::status(desktopEntries[1]).permissions() |
                                                               fs::perms::owner_exec));

    // Nautilus runs its script in the folder shown with the names selected there.
    const fs::path script = data() / "nautilus/scripts/Send To Papyrine";
    fs::remove(record_);
    // The script gets bare names and must resolve them against the folder it runs in, giving the
    // same paths.
    std::vector<std::string> argv = {script.string()};
    argv.insert(argv.end(), names.begin(), names.end());
    EXPECT_EQ(finish(start(argv, docs, errors)), 0) << readText(errors);
    EXPECT_EQ(received(), paths);

    // A name with a line break cannot travel: it is named in the box, the rest go.
    fs::remove(record_);
    makeFile("Two\nlines.txt");
    argv = {script.string(), "Plain.txt", "Two\nlines.txt", "Folder"};
    // The program may stay running while it shows the message, so it is stopped as soon as the
    // record is written and stderr names the file with its line break written as "\n". Only the
    // other two files reach the recording program.
    const pid_t pid = start(argv, docs, errors);
    finish(pid, [&] { return fs::exists(record_) && readText(errors).find("Two\\nlines.txt") != std::string::npos; });
    EXPECT_EQ(received(), (std::vector<std::string>{paths.front(), paths.back()}));
    EXPECT_NE(readText(errors).find("cannot be sent"), std::string::npos) << readText(errors);
}

// Installed under a prefix, the extension in lib/papyrine runs the programs
// in bin and names the icon installed in the hicolor theme; from one folder
// it names the theme's icon.
TEST_F(SendToTest, InAnInstalledTreeTheEntriesRunItsProgramsAndShowItsIcon) {
    const std::vector<fs::path> desktopEntries = {data() / "file-manager/actions/papyrine-send-to.desktop",
                                                  data() / "kio/servicemenus/papyrine-send-to.desktop",
                                                  data() / "Thunar/sendto/papyrine-send-to.desktop"};
    registerIn(install_);
    // Registered from a plain folder, every entry names the icon by its theme name.
    for (const fs::path &entry : desktopEntries) EXPECT_EQ(valueOf(entry, "Icon"), "papyrine-desk") << entry;

    // The prefix holds an apostrophe and a backslash, and the programs, libraries and icon are
    // laid out in bin, lib/papyrine and the hicolor tree under it.
    const fs::path prefix = home_ / "Tarvoc's \\ prefix";
    const fs::path bin = prefix / "bin", libraries = prefix / "lib/papyrine";
    const fs::path icon = prefix / "share/icons/hicolor/scalable/apps/papyrine-desk.svg";
    for (const fs::path &folder : {bin, libraries, icon.parent_path()}) fs::create_directories(folder);
    fs::copy_file(install_ / "SendToPapyrine", bin / "SendToPapyrine");
    for (const char *library : {"libQVShell.so", "libQVShellErrorBox.so"})
        fs::copy_file(install_ / library, libraries / library);
    std::ofstream(icon) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // Points the recording program and its record at bin, where the entries registered from
    // lib/papyrine must look.
    install_ = bin;
    record_ = bin / "received";
    recordingDesk();
    registerIn(libraries);

    const std::string file = makeFile("Plain.txt");
    const fs::path errors = home_ / "errors.txt";
    for (const fs::path &entry : desktopEntries) {
        SCOPED_TRACE(entry.string());
        // The icon path is written with escapes because of the backslash, so it is unescaped
        // before being compared with the canonical icon path.
        EXPECT_EQ(unescapedString(valueOf(entry, "Icon")), fs::canonical(icon).string());
        fs::remove(record_);
        const auto argv = expandExec(execLineOf(entry), {file});
        ASSERT_EQ(argv.front(), fs::canonical(bin / "SendToPapyrine").string());
        EXPECT_EQ(finish(start(argv, home_, errors)), 0) << readText(errors);
        EXPECT_EQ(received(), std::vector<std::string>{file});
    }
}

TEST_F(SendToTest, WithoutTheDesktopProgramTheFailureIsShown) {
    registerIn(install_);
    makeFile("Plain.txt");
    const fs::path errors = home_ / "errors.txt";
    const auto argv = expandExec(execLineOf(data() / "file-manager/actions/papyrine-send-to.desktop"),
                                 {(home_ / "docs/Plain.txt").string()});
    // The program may stay running while it shows the failure, so it is stopped once stderr has
    // any text.
    finish(start(argv, home_, errors), [&] { return !readText(errors).empty(); });
    EXPECT_NE(readText(errors).find("Tarvoc Papyrine could not be started: No such file or directory"),
              std::string::npos)
        << readText(errors);
}

// The PapyrineDesk started by the entry, found by its program file and machine folder.
pid_t runningDesk(const fs::path &program, const fs::path &home) {
    // Looks in /proc for a process whose exe link is the program and whose environment holds
    // PAPYRINE_HOME set to exactly this home; the NUL after the value keeps a longer home from
    // matching. An unreadable exe link reads as an empty path and is skipped.
    for (const auto &p : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(p.path() / "exe", ec) != program) continue;
        if (readText(p.path() / "environ").find("PAPYRINE_HOME=" + home.string() + '\0') == std::string::npos)
            continue;
        return pid_t(std::stol(p.path().filename().string()));
    }
    return -1;
}

TEST_F(SendToTest, FilesSentToTheRealProgramReachTheHandheldList) {
    // The real program needs the registered plug-in and a user before the files it is sent can be
    // listed.
    registerPlugin();
    addUser("Ann");
    const fs::path bin = desktoptest::binDir();
    registerIn(bin);
    const std::string one = makeFile("One.txt"), two = makeFile("Two words.txt");
    const fs::path errors = home_ / "errors.txt";
    const auto argv = expandExec(execLineOf(data() / "kio/servicemenus/papyrine-send-to.desktop"), {one, two});
    EXPECT_EQ(finish(start(argv, home_, errors)), 0) << readText(errors);
    std::string listed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The files are handed over after SendToPapyrine has ended, so the list is polled every 100 ms
    // for up to 20 seconds until both names show.
    while (std::chrono::steady_clock::now() < deadline) {
        listed = papyrine({"list"}).output;
        if (listed.find("Two words") != std::string::npos && listed.find("One") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(listed.find("One"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Two words"), std::string::npos) << listed;
    const pid_t desk = runningDesk(fs::canonical(bin / "PapyrineDesk"), home_);
    ASSERT_GT(desk, 0);
    // Stops the program started by the entry and waits up to 200 × 50 ms = 10 s for it to end.
    kill(desk, SIGTERM);
    for (int i = 0; i < 200 && kill(desk, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(SendToTest, AFailingRegistrationLeavesNothing) {
    fs::create_directories(data());
    // A plain file named kio where registration needs a folder makes registration fail.
    std::ofstream(data() / "kio") << "a file where a folder goes";
    const auto r = palmtest::runTool("hotsync", {"register", (install_ / "libQVShell.so").string()});
    // Afterwards none of the class, handler or ProgID keys, approved values, desktop entries or
    // Nautilus script remain, so the parts written before the failure are taken back.
    EXPECT_EQ(r.output.find("answered 0."), std::string::npos) << r.output;
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, kClassKey));
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\SendToPapyrine"));
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, "QVShell.SendToPapyrine"));
    EXPECT_TRUE(Registry::valueNames(Hive::LocalMachine, kApprovedKey).empty());
    EXPECT_FALSE(fs::exists(data() / "file-manager/actions/papyrine-send-to.desktop"));
    EXPECT_FALSE(fs::exists(data() / "nautilus/scripts/Send To Papyrine"));
}

TEST_F(SendToTest, RegistrationWritesItsKeysAndUnregistrationRemovesOnlyThem) {
    // Someone else's entries, Thunar's uca.xml and registry keys are put in place first, so
    // unregistration can be shown to leave them.
    std::vector<fs::path> others = {data() / "file-manager/actions/other.desktop", data() / "nautilus/scripts/Other",
                                    data() / "kio/servicemenus/other.desktop", data() / "Thunar/sendto/other.desktop",
                                    data() / "Thunar/uca.xml"};
    for (const fs::path &o : others) {
        fs::create_directories(o.parent_path());
        std::ofstream(o) << "someone else's";
    }
    Registry::writeString(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Other", "", "{other}");
    Registry::writeString(Hive::LocalMachine, kApprovedKey, "{other}", "Other");

    registerIn(install_);
    // The server path is the canonical library path with the Apartment threading model, and no
    // TypeLib key is written.
    EXPECT_EQ(Registry::readString(Hive::ClassesRoot, std::string(kClassKey) + "\\InprocServer32", ""),
              fs::canonical(install_ / "libQVShell.so").string());
    EXPECT_EQ(Registry::readString(Hive::ClassesRoot, std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"),
              "Apartment");
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, std::string(kClassKey) + "\\TypeLib"));
    for (const char *owner : {"*", "Directory", "Drive"})
        EXPECT_EQ(Registry::readString(Hive::ClassesRoot,
                                       std::string(owner) + "\\shellex\\ContextMenuHandlers\\SendToPapyrine", ""),
                  "{3B7E5A10-6C2D-4F8B-A1E4-92D05C6B7F31}");
    EXPECT_EQ(Registry::readString(Hive::LocalMachine, kApprovedKey, "{3B7E5A10-6C2D-4F8B-A1E4-92D05C6B7F31}"),
              "Send To Papyrine");
    EXPECT_EQ(Registry::readString(Hive::ClassesRoot, "QVShell.SendToPapyrine\\CurVer", ""),
              "QVShell.SendToPapyrine.1");
    // The Nautilus script runs the program by its canonical path quoted for the shell and passes
    // on all its arguments.
    EXPECT_EQ(readText(data() / "nautilus/scripts/Send To Papyrine"),
              "#!/bin/sh\n# Send files to Tarvoc Papyrine: Nautilus runs this script in the folder shown, with the "
              "selected files as arguments.\nexec " +
                  palmtest::quote((fs::canonical(install_) / "SendToPapyrine").string()) + " \"$@\"\n");

    // Unregistration removes the class, versioned ProgID, handler keys, its approved value and its
    // desktop entries, and keeps the other handler, the other approved value and every other file.
    const auto r = palmtest::runTool("hotsync", {"unregister", (install_ / "libQVShell.so").string()});
    EXPECT_NE(r.output.find("DllUnregisterServer answered 0."), std::string::npos) << r.output;
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, kClassKey));
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, "QVShell.SendToPapyrine.1"));
    EXPECT_FALSE(Registry::keyExists(Hive::ClassesRoot, "Drive\\shellex\\ContextMenuHandlers\\SendToPapyrine"));
    EXPECT_TRUE(Registry::keyExists(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Other"));
    EXPECT_EQ(Registry::valueNames(Hive::LocalMachine, kApprovedKey), std::vector<std::string>{"{other}"});
    for (const fs::path &o : others) EXPECT_EQ(readText(o), "someone else's") << o;
    EXPECT_FALSE(fs::exists(data() / "kio/servicemenus/papyrine-send-to.desktop"));
    EXPECT_FALSE(fs::exists(data() / "Thunar/sendto/papyrine-send-to.desktop"));
}

}  // namespace
