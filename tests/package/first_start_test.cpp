// The first start of an installed program registers the installed plug-in
// and its conduit once, when no plug-in is registered, and never from the
// build tree.
#include "QVDocsPlugin.h"
#include "conduit_manager.h"
#include "first_start.h"
#include "palm_test_support.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::Registry;
using qvplugin::FirstStart;

// The plug-in's own key beneath QVDP_PLUGINS_KEY. registeredPlugin reads the library value from
// it, and the test for a vanished file writes a value there directly to fake an old registration.
const std::string kCreatorKey = std::string(QVDP_PLUGINS_KEY) + "\\51567079";

// The tests expect no plug-in key and no conduit at their start: the build-tree test checks that
// the plug-ins key does not exist at all.
class FirstStartTest : public palmtest::PalmTest {
protected:
    // A tree installed under `prefix`: the plug-in and the libraries it
    // links in lib/papyrine, an empty bin.
    platform::InstallLayout installedTree(const fs::path &prefix, bool withPlugin = true) {
        // bin stays empty. Only its path goes to layoutOfProgramFolder at the end, and the
        // libraries are placed under lib/papyrine beside it.
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "lib/papyrine");
        // With withPlugin false, only the plug-in library is skipped. Its two companion libraries
        // are still copied, so the missing plug-in is the only thing wrong with the tree.
        for (const char *library : {QVDP_PLUGIN_LIBRARY_FILE, "libQVDPCommon.so", "libQVPalm.so"})
            if (withPlugin || std::string(library) != QVDP_PLUGIN_LIBRARY_FILE)
                fs::copy_file(fs::path(QV_BIN_DIR) / library, prefix / "lib/papyrine" / library);
        // The layout is derived from the bin folder, the same way the build-tree test derives one
        // from QV_BIN_DIR.
        return platform::layoutOfProgramFolder((prefix / "bin").string());
    }
    // An empty optional means the creator key has no library value. Tests compare a present value
    // with the canonical path in result.plugin.
    std::optional<std::string> registeredPlugin() const {
        return Registry::readString(Hive::LocalMachine, kCreatorKey, QVDP_PLUGIN_LIBRARY_VALUE);
    }
    // Scans every registered conduit for the plug-in's creator, whatever library it points at.
    bool conduitRegistered() const {
        for (const auto &c : palm::conduits::list())
            if (c.creator == QVDP_PLUGIN_CREATOR) return true;
        return false;
    }
};

TEST_F(FirstStartTest, TheBuildTreeRegistersNothing) {
    // The build folder's own layout is refused with NotInstalled. Neither the plug-ins key nor a
    // conduit may appear afterwards.
    const auto result = qvplugin::registerInstalledPlugin(platform::layoutOfProgramFolder(QV_BIN_DIR));
    EXPECT_EQ(result.outcome, FirstStart::NotInstalled);
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, QVDP_PLUGINS_KEY));
    EXPECT_FALSE(conduitRegistered());
}

TEST_F(FirstStartTest, TheFirstStartRegistersThePluginAndConduitOnce) {
    const auto layout = installedTree(home_ / "usr");
    // The expected path is canonical, because both result.plugin and the registry value are
    // compared with it.
    const std::string plugin = fs::canonical(home_ / "usr/lib/papyrine" / QVDP_PLUGIN_LIBRARY_FILE).string();

    auto result = qvplugin::registerInstalledPlugin(layout);
    ASSERT_EQ(result.outcome, FirstStart::Registered) << result.problem;
    EXPECT_EQ(result.plugin, plugin);
    EXPECT_EQ(registeredPlugin(), plugin);
    EXPECT_TRUE(conduitRegistered());

    // A second call on the same layout finds the registration in place and answers
    // AlreadyRegistered instead of writing it again.
    EXPECT_EQ(qvplugin::registerInstalledPlugin(layout).outcome, FirstStart::AlreadyRegistered);

    // Unregistered on purpose afterwards, it stays unregistered.
    const auto r = palmtest::runTool("hotsync", {"unregister", plugin});
    // The hotsync tool runs as a child process, so the unregistration goes through the same stores
    // a user's command would change.
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(registeredPlugin());
    // DoneBefore: a first start was already recorded, so nothing is registered again even though
    // no plug-in is registered now. The conduit stays away too.
    EXPECT_EQ(qvplugin::registerInstalledPlugin(layout).outcome, FirstStart::DoneBefore);
    EXPECT_FALSE(registeredPlugin());
    EXPECT_FALSE(conduitRegistered());
}

TEST_F(FirstStartTest, ARegistrationWhoseFileIsGoneDoesNotCount) {
    // This path names a file that does not exist. Registration treats it as absent and writes the
    // installed plug-in over it.
    Registry::writeString(Hive::LocalMachine, kCreatorKey, QVDP_PLUGIN_LIBRARY_VALUE,
                          (home_ / "removed build/bin" / QVDP_PLUGIN_LIBRARY_FILE).string());
    const auto result = qvplugin::registerInstalledPlugin(installedTree(home_ / "usr"));
    ASSERT_EQ(result.outcome, FirstStart::Registered) << result.problem;
    EXPECT_EQ(registeredPlugin(), result.plugin);

    // A plug-in whose file is there is left as it is.
    const auto other = qvplugin::registerInstalledPlugin(installedTree(home_ / "opt"));
    EXPECT_EQ(other.outcome, FirstStart::AlreadyRegistered);
    EXPECT_EQ(registeredPlugin(), result.plugin);
}

TEST_F(FirstStartTest, AMissingPluginFailsWithoutWritingAnything) {
    const auto result = qvplugin::registerInstalledPlugin(installedTree(home_ / "usr", false));
    EXPECT_EQ(result.outcome, FirstStart::Failed);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_FALSE(registeredPlugin());
    // A failure writes neither the plug-in value nor the first-start value.
    EXPECT_FALSE(Registry::readString(Hive::LocalMachine, QVDP_FIRST_START_KEY, QVDP_FIRST_START_VALUE));
}

}  // namespace
