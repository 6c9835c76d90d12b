// The desktop window on lists of 300 and 3,000 entries: changing to a user
// (loading the lists and filling the view), filling the RAM list again as a
// filter does, sorting by a column, and adding 300 files in one command.
// The HotSync handshake with the window idle: from a conduit's request
// ("QVDP_COND_WANTS_START") to the answer "QVDP_COND_CAN_START" (the budget
// is 1000 ms; the events are polled), and the reload the conduit's message
// WM_USER+14 asks for, on a list of 300 entries.
// Runs on the offscreen platform in a machine folder of its own with the
// built plug-in registered and a Palm user per list size.
#include "cond_comm_thread.h"
#include "desktop_data.h"
#include "desktop_paths.h"
#include "file_adder.h"
#include "hand_over.h"
#include "main_window.h"
#include "offscreen_benchmark_main.h"
#include "registry.h"

#include <QAbstractItemView>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_home;
std::unique_ptr<desktop::DesktopData> g_data;
std::unique_ptr<desk::CondCommThread> g_conduitThread;
std::unique_ptr<desk::TQVPapyrineMainForm> g_window;
std::map<int, uint32_t> g_userOfSize;   // list size -> user
uint32_t g_emptyUser = 0;
int g_addRun = 0;

std::vector<std::string> makeFiles(const std::string &folder, int count) {
    std::vector<std::string> paths;
    const fs::path dir = g_home / "docs" / folder;
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        const fs::path p = dir / ("note " + std::to_string(i) + ".txt");
        std::ofstream(p) << "A short note, number " << i << ".\n";
        paths.push_back(p.string());
    }
    return paths;
}

uint32_t addUser(const std::string &name) {
    if (g_data->palmUsers().addUser(name) != 0) {
        std::fprintf(stderr, "cannot add the Palm user %s\n", name.c_str());
        std::exit(1);
    }
    return *g_data->palmUsers().idFromName(name);
}

// A user whose RAM list holds `count` text documents.
uint32_t userWithEntries(int count) {
    const uint32_t id = addUser("Bench " + std::to_string(count));
    std::string problem;
    if (!g_data->selectUser(id, problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::exit(1);
    }
    desktop::FileAdder adder(*g_data->plugins(), g_data->files(), g_data->settings(), nullptr);
    for (const std::string &path : makeFiles("list" + std::to_string(count), count)) {
        int32_t code = 0;
        if (!adder.createEntry(desktop::AddTarget::ram(), path, code)) {
            std::fprintf(stderr, "cannot add %s: %s\n", path.c_str(), desktop::addResultText(code));
            std::exit(1);
        }
    }
    return id;
}

void setUp() {
    char pattern[] = "/tmp/desk_bench_XXXXXX";
    g_home = mkdtemp(pattern);
    setenv("PAPYRINE_HOME", g_home.c_str(), 1);
    const std::string bin = QV_BIN_DIR;
    platform::Registry::writeString(platform::Hive::CurrentUser, desktop::kPalmCoreKey, "HotSyncPath",
                                    bin + "/hotsync");
    const std::string reg = "'" + bin + "/hotsync' register '" + bin + "/libQVDocsPlugin.so' >/dev/null 2>&1";
    if (std::system(reg.c_str()) != 0) {
        std::fprintf(stderr, "cannot register the plug-in\n");
        std::exit(1);
    }
    g_data = std::make_unique<desktop::DesktopData>();
    g_emptyUser = addUser("Bench Empty");
    for (int size : {300, 3000}) g_userOfSize[size] = userWithEntries(size);
    g_data = std::make_unique<desktop::DesktopData>();
    g_conduitThread = std::make_unique<desk::CondCommThread>();
    g_window = std::make_unique<desk::TQVPapyrineMainForm>(*g_data, std::vector<std::string>{});
    g_window->attachConduitThread(*g_conduitThread);
    g_window->resize(900, 640);
    g_window->show();
    QApplication::processEvents();
}

void paintList() {
    g_window->ramList()->viewport()->repaint();
}

// From an empty user to one with the list: the lists loaded and the view filled.
void BM_UserChange(benchmark::State &state) {
    const uint32_t user = g_userOfSize.at(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        g_window->refreshUsers(g_emptyUser);
        state.ResumeTiming();
        g_window->refreshUsers(user);
        paintList();
    }
    state.counters["rows"] = g_window->ramList()->entries()->rowCount();
}
BENCHMARK(BM_UserChange)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The RAM list built again from the loaded lists, as choosing "All" in the
// Applications panel does.
void BM_ListFill(benchmark::State &state) {
    g_window->refreshUsers(g_userOfSize.at(int(state.range(0))));
    auto *applications = g_window->findChild<QAbstractItemView *>("ApplicationsList");
    const QModelIndex all = applications->model()->index(0, 0);
    const QModelIndex other = applications->model()->index(1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        applications->setCurrentIndex(other);
        state.ResumeTiming();
        applications->setCurrentIndex(all);
        paintList();
    }
    state.counters["rows"] = g_window->ramList()->entries()->rowCount();
}
BENCHMARK(BM_ListFill)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// A header click on each column in turn.
void BM_Sort(benchmark::State &state) {
    g_window->refreshUsers(g_userOfSize.at(int(state.range(0))));
    desk::EntryListModel *model = g_window->ramList()->entries();
    int column = 0;
    for (auto _ : state) {
        model->headerClicked(column);
        paintList();
        column = (column + 1) % desk::kColumnCount;
    }
    model->setSort(-1, desk::kSortNone);
}
BENCHMARK(BM_Sort)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// 300 files added to a user with an empty list, as one add command.
void BM_Add300Files(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string run = std::to_string(++g_addRun);
        const uint32_t user = addUser("Bench Add " + run);
        g_window->refreshUsers(user);
        const auto paths = makeFiles("add" + run, 300);
        state.ResumeTiming();
        g_window->addFilesToRam(paths);
    }
    state.counters["rows"] = g_window->ramList()->entries()->rowCount();
}
BENCHMARK(BM_Add300Files)->Iterations(5)->Unit(benchmark::kMillisecond);

// One conduit run played on a thread of its own while the window runs its
// loop here: the time from its request to the answer that it may start.
void BM_HandshakeAnswer(benchmark::State &state) {
    g_window->refreshUsers(g_userOfSize.at(300));
    int refused = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        double seconds = 0;
        std::thread conduit([&] {
            auto finished = platform::NamedEvent::createOrOpen("QVDP_COND_FINISHED");
            auto wants = platform::NamedEvent::createOrOpen("QVDP_COND_WANTS_START");
            auto can = platform::NamedEvent::createOrOpen("QVDP_COND_CAN_START");
            auto cant = platform::NamedEvent::createOrOpen("QVDP_COND_CANT_START");
            can->reset();
            cant->reset();
            const auto start = std::chrono::steady_clock::now();
            wants->set();
            const auto answer = platform::waitForAny({&*can, &*cant}, 10000);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (answer.status != platform::WaitStatus::Signalled || answer.index != 0) ++refused;
            finished->set();
            done = true;
        });
        while (!done || g_window->conduitWindow()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        conduit.join();
        state.SetIterationTime(seconds);
    }
    state.counters["refused"] = refused;
    state.counters["budget_ms"] = 1000;
}
BENCHMARK(BM_HandshakeAnswer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The reload WM_USER+14 asks for after a HotSync, on a list of 300 entries.
void BM_ReloadAfterHotSync(benchmark::State &state) {
    const uint32_t user = g_userOfSize.at(300);
    g_window->refreshUsers(user);
    for (auto _ : state) {
        g_window->handleMessage({qv::protocol::kReloadUserMessage, 0, intptr_t(user), false});
        paintList();
    }
    state.counters["rows"] = g_window->ramList()->entries()->rowCount();
}
BENCHMARK(BM_ReloadAfterHotSync)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    return qvbench::runOffscreenBenchmarks(argc, argv, setUp, [] {
        g_window.reset();
        g_conduitThread.reset();
        g_data.reset();
    }, g_home);
}
