// The stand-in plug-ins of the host tests against the contract's list: each
// has every export its host binds, bound the way the host binds it, except
// the one a variant leaves out on purpose to be refused.
#include "plugin_exports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StandIn {
    const char *library;
    unsigned host;
    std::string leftOut;   // the export the variant lacks, "" for none
};

}  // namespace

TEST(PluginStandIns, HaveWhatTheirHostBinds) {
    const StandIn standIns[] = {
        {CONDUIT_FAKE_PLUGIN_PATH, QVDP_HOST_CONDUIT, ""},
        {CONDUIT_FAKE_PLUGIN_WITHOUT_PREPARE_PATH, QVDP_HOST_CONDUIT, "QVDP_PrepareDestPCFile"},
        {SYNC_COPY_PLUGIN_PATH, QVDP_HOST_CONDUIT, ""},
        {DESKTOP_STUB_PLUGIN_PATH, QVDP_HOST_DESKTOP, ""},
        {DESKTOP_STUB_INCOMPLETE_PATH, QVDP_HOST_DESKTOP, "QVDP_FreeFTP1Accounts"},
        {QV_BIN_DIR "/libQVDocsPlugin.so", QVDP_HOST_BOTH, ""},
    };
    for (const StandIn &s : standIns) {
        platform::DynamicLibrary library;
        std::string why;
        ASSERT_TRUE(library.load(s.library, why)) << why;
        qvplugin::PluginExports exports;
        std::string missing;
        const bool bound = qvplugin::bindPluginExports(library, s.host, exports, missing);
        EXPECT_EQ(bound, s.leftOut.empty()) << s.library;
        EXPECT_EQ(missing, s.leftOut) << s.library;
    }
}
