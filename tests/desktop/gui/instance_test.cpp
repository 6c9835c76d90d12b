// Starting PapyrineDesk while a window runs: the second start hands its
// files (or "/I") to the window and ends; blocks that are not the program's
// are ignored.
#include "gui_fixture.h"

#include "demo_files.h"
#include "home.h"
#include "hand_over.h"
#include "named_objects.h"

#include <QProcess>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

// The process environment, passed on unchanged to posix_spawn.
extern char **environ;

namespace {

using namespace guitest;
namespace fs = std::filesystem;

class InstanceTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        registerPlugin();
        // A user is needed for requestDemoFiles to name.
        ann_ = addUser("Ann");
    }
    // A second start of the program, running while the window works.
    int startAgain(const QStringList &args, const QString &folder = {}) {
        QProcess second;
        // With no folder given, the second start runs from home_, so its relative paths resolve
        // there.
        second.setWorkingDirectory(folder.isEmpty() ? QString::fromStdString(home_.string()) : folder);
        second.start(QString::fromStdString(desktoptest::binDir() + "/PapyrineDesk"), args);
        EXPECT_TRUE(second.waitForStarted());
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
        output_ = second.readAllStandardError();
        // A crash gives -1, so it cannot pass as exit code 0; the second start's stderr stays in
        // output_.
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    // Writes each named file into the demo folder and records Ann as the user under
    // kDemoFilesUserValue, which a "/I" start acts on.
    void requestDemoFiles(std::vector<std::string> names) {
        const auto folder = desktop::demoFilesFolder();
        std::filesystem::create_directories(folder);
        for (const std::string &n : names) std::ofstream(folder / n) << "demo";
        platform::Registry::writeDword(platform::Hive::CurrentUser, desktop::kProgramKey,
                                       desktop::kDemoFilesUserValue, ann_);
    }
    uint32_t ann_ = 0;
    QByteArray output_;
};

TEST_F(InstanceTest, ASecondStartHandsItsFilesToTheRunningWindow) {
    // The instance mutex is held for the whole test, so a later start sees a running instance and
    // hands over instead of opening a window.
    auto mutex = platform::NamedMutex::create(qv::protocol::kDesktopInstanceMutex);
    auto &w = open();
    std::string error;
    ASSERT_TRUE(w.listenForMessages(error)) << error;
    // A start with no files still ends with 0 and adds nothing.
    EXPECT_EQ(startAgain({}), 0);
    EXPECT_EQ(w.ramList()->entries()->rowCount(), 0);

    // Relative paths are taken from the second start's folder.
    makeFile("other/One.txt");
    makeFile("other/Two.txt");
    // Started in docs/other: "One.txt" and "./Two.txt" must become absolute paths under that
    // folder.
    EXPECT_EQ(startAgain({"One.txt", "./Two.txt"}, QString::fromStdString((home_ / "docs" / "other").string())), 0);
    ASSERT_TRUE(waitFor([&] { return w.ramList()->entries()->rowCount() == 2; }));
    // The row shows the absolute path, with no "./" left in it.
    EXPECT_EQ(w.ramList()->entries()->row(0).entry->record.desktopPath, (home_ / "docs/other/One.txt").string());

    requestDemoFiles({"Demo.txt"});
    // "/I" installs the one requested demo file, making the third row.
    EXPECT_EQ(startAgain({"/I"}), 0);
    ASSERT_TRUE(waitFor([&] { return w.ramList()->entries()->rowCount() == 3; }));
    // The request is removed once served, so it runs only once.
    EXPECT_FALSE(platform::Registry::readDword(platform::Hive::CurrentUser, desktop::kProgramKey,
                                               desktop::kDemoFilesUserValue));
}

TEST_F(InstanceTest, NamesThatCannotTravelAreNamedAndTheRestHandedOver) {
    auto mutex = platform::NamedMutex::create(qv::protocol::kDesktopInstanceMutex);
    auto &w = open();
    std::string error;
    ASSERT_TRUE(w.listenForMessages(error)) << error;
    const fs::path docs = home_ / "docs";
    makeFile("A.doc");
    makeFile("bad\xFF.doc");
    makeFile("Two\nlines.doc");
    // Started as a shell starts it: the names as bytes, from the documents folder.
    const fs::path errors = home_ / "errors.txt";
    const std::string program = desktoptest::binDir() + "/PapyrineDesk";
    // Names passed as raw bytes; argv keeps them exactly, with no conversion through QString as
    // QProcess would do.
    std::vector<std::string> argv = {program, "A.doc", "bad\xFF.doc", "Two\nlines.doc"};
    std::vector<char *> pointers;
    for (std::string &a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Run from the documents folder so the relative names resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, docs.c_str());
    // The second start's stderr goes to errors.txt, truncated first.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t second = -1;
    ASSERT_EQ(posix_spawn(&second, program.c_str(), &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // It names what it could not hand over and shows that in a box, which is not answered here.
    auto reported = [&] {
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("cannot be handed") != std::string::npos &&
               text.find((docs / "bad\\xFF.doc").string()) != std::string::npos &&
               text.find((docs / "Two\\nlines.doc").string()) != std::string::npos;
    };
    EXPECT_TRUE(waitFor([&] { return reported() && w.ramList()->entries()->rowCount() >= 1; }));
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
    // Exactly one row: A.doc went through, and neither refused name was added.
    ASSERT_EQ(w.ramList()->entries()->rowCount(), 1);
    EXPECT_EQ(w.ramList()->entries()->row(0).entry->record.desktopPath, (docs / "A.doc").string());
}

TEST_F(InstanceTest, FilesHandedOverBeforeTheWindowListensAreNotLost) {
    auto mutex = platform::NamedMutex::create(qv::protocol::kDesktopInstanceMutex);
    makeFile("Late.txt");
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString((home_ / "docs").string()));
    // Started before the window exists or listens; the hand-over must wait until it does.
    second.start(QString::fromStdString(desktoptest::binDir() + "/PapyrineDesk"), {"Late.txt"});
    ASSERT_TRUE(second.waitForStarted());
    auto &w = open();
    std::string error;
    ASSERT_TRUE(w.listenForMessages(error)) << error;
    // Once the window listens, the waiting start gets through and ends with 0.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return w.ramList()->entries()->rowCount() == 1; }));
}

TEST_F(InstanceTest, BlocksThatAreNotTheProgramsAddNothing) {
    auto &w = open();
    std::string error;
    ASSERT_TRUE(w.listenForMessages(error)) << error;
    const std::string file = makeFile("Hostile.txt");
    const std::string good = desk::encodeHandOver({file});
    // Variants of a valid block: first byte flipped, last byte dropped, two bytes or a NUL
    // inserted at offset 16; a 10-byte prefix is also sent below.
    std::string noMarker = good, noNul = good.substr(0, good.size() - 1), badUtf8 = good, innerNul = good;
    noMarker[0] ^= 1;
    badUtf8.insert(16, "\xC3\x28");
    innerNul.insert(16, std::string(1, '\0'));
    // Atomic, since the sender thread sets it while the main thread polls it.
    std::atomic<bool> sent{false};
    std::vector<std::optional<intptr_t>> answers;
    // Sent from another thread so that the main thread's event loop, running in waitFor, can
    // answer each send while it waits.
    std::thread sender([&] {
        for (const std::string &block : {noMarker, noNul, badUtf8, innerNul, good.substr(0, 10)})
            answers.push_back(platform::sendCopyData(qv::protocol::kDesktopWindowClass, 0, block, 10000));
        // The good block itself, sent with 7 instead of 0, must be ignored as well.
        answers.push_back(platform::sendCopyData(qv::protocol::kDesktopWindowClass, 7, good, 10000));
        answers.push_back(platform::sendMessage(qv::protocol::kDesktopWindowClass, qv::protocol::kAddFileListMessage, 0, 0x1234, 10000));
        sent = true;
    });
    ASSERT_TRUE(waitFor([&] { return sent.load(); }));
    sender.join();
    // Every send must be answered 0; value_or(-1) makes a send without an answer fail.
    for (const auto &a : answers) EXPECT_EQ(a.value_or(-1), 0);
    // Gives any add queued by these messages a chance to run before the list is checked.
    QTest::qWait(20);
    EXPECT_EQ(w.ramList()->entries()->rowCount(), 0);
}

TEST_F(InstanceTest, FilesHandedOverWhileAModalWindowIsUpWaitForItToClose) {
    auto &w = open();
    const std::string file = makeFile("Waiting.txt");
    auto *modal = new QMessageBox(QMessageBox::Information, "Tarvoc Papyrine", "busy", QMessageBox::Ok, &w);
    modal->setAttribute(Qt::WA_DeleteOnClose);
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    // The hand-over is accepted (1) while the box is up, but the files wait for it to close.
    EXPECT_EQ(w.handleCopyData({0, desk::encodeHandOver({file})}), 1);
    // Several rounds of looking again, all while the box is up.
    QTest::qWait(400);
    // Still nothing after 400 ms with the box up.
    EXPECT_EQ(w.ramList()->entries()->rowCount(), 0);
    modal->close();
    ASSERT_TRUE(waitFor([&] { return w.ramList()->entries()->rowCount() == 1; }));
    EXPECT_EQ(w.ramList()->entries()->row(0).name, "Waiting.txt");
}

TEST_F(InstanceTest, ASecondStartWithoutAWindowReportsTheFilesItCouldNotHandOver) {
    auto mutex = platform::NamedMutex::create(qv::protocol::kDesktopInstanceMutex);
    QProcess second;
    // ReadOnly: no stdin is written, only stderr is read.
    second.start(QString::fromStdString(desktoptest::binDir() + "/PapyrineDesk"), {"/tmp/a.txt"},
                 QIODevice::ReadOnly);
    ASSERT_TRUE(second.waitForStarted());
    QByteArray err;
    // It waits for the window a while, then says so and shows a box, which is not answered here.
    ASSERT_TRUE(waitFor([&] {
        // Each read drains the channel, so the text is accumulated across polls.
        err += second.readAllStandardError();
        return err.contains("not handed over") && err.contains("/tmp/a.txt");
    }));
    // Killed, since the box it shows is never answered.
    second.kill();
    second.waitForFinished();
}

TEST_F(InstanceTest, AFirstStartWithSlashIInstallsTheDemoFilesAndEnds) {
    requestDemoFiles({"Demo.txt", "Guide.rtf"});
    // Runs with no window and no mutex held, so this is a first start.
    const auto r = palmtest::runTool("PapyrineDesk", {"/I"});
    EXPECT_EQ(r.status, 0) << r.output;
    desktop::DesktopData data;
    std::string problem;
    ASSERT_TRUE(data.selectUser(ann_, problem));
    EXPECT_EQ(data.files().count(), 2u);
    // The installing start also stored Ann as the last user.
    EXPECT_EQ(data.lastUser(), int64_t(ann_));
    // It ended without leaving a window behind.
    EXPECT_FALSE(platform::findWindow(qv::protocol::kDesktopWindowClass));
}

TEST_F(InstanceTest, SigtermClosesTheWindowThroughTheShutdownAndStoresTheLastUser) {
    const uint32_t bob = addUser("Bob");
    // Bob is stored as the last user, which the started program takes up.
    platform::Registry::writeDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User", bob);
    QProcess first;
    first.start(QString::fromStdString(desktoptest::binDir() + "/PapyrineDesk"), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitFor([] { return platform::findWindow(qv::protocol::kDesktopWindowClass); }));
    // The running program has created this named event.
    EXPECT_TRUE(platform::NamedEvent::exists("QVDP_COND_WANTS_START"));
    // Deleted so that only the shutdown can bring it back.
    platform::Registry::deleteValue(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User");
    first.terminate();
    ASSERT_TRUE(waitFor([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The shutdown wrote Bob back, the user the program was showing.
    EXPECT_EQ(platform::Registry::readDword(platform::Hive::CurrentUser, desktop::kProgramKey, "Last User"), bob);
    // The instance mutex is released once the program has ended.
    EXPECT_FALSE(platform::NamedMutex::isHeld(qv::protocol::kDesktopInstanceMutex));
}

}  // namespace
