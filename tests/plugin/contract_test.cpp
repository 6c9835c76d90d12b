// The plug-in contract as a host sees it: identity, texts, formats,
// conversions and database templates, through the loaded library.
#include "plugin_fixture.h"

#include <cstdio>
#include <cstring>
#include <set>

using namespace plugintest;

TEST(PluginContract, LibraryLoadsAndStartsUp) {
    // A null handle means the library failed to load, and dlerror() supplies the loader's reason
    // in the failure message. QVDP_Init must answer 0 here. QVDP_Destroy is called after it so
    // that each start-up is paired with a shutdown.
    ASSERT_NE(Plugin::handle(), nullptr) << dlerror();
    auto init = QV_BIND(QVDP_Init);
    auto destroy = QV_BIND(QVDP_Destroy);
    ASSERT_TRUE(init && destroy);
    EXPECT_EQ(init(), 0);
    destroy();
}

// Every export of the contract's list.
TEST(PluginContract, EveryExportOfTheListIsThere) {
// QVDP_PLUGIN_EXPORTS applies its macro argument once per export, passing type, name, parameters
// and hosts. Only the name is used here: it is stringized and looked up as a symbol. The macro is
// undefined right after, so later tests can define their own expansion of the same list.
#define QV_EXPECT_EXPORTED(type, name, parameters, hosts) EXPECT_NE(Plugin::symbol(#name), nullptr) << #name;
    QVDP_PLUGIN_EXPORTS(QV_EXPECT_EXPORTED)
#undef QV_EXPECT_EXPORTED
}

// Nothing but the contract leaves the library: no helper of the static
// libraries linked into it.
TEST(PluginContract, ExportsOnlyTheContract) {
    // nm -D --defined-only lists only the dynamic symbols the library itself defines. The path is
    // single-quoted so that spaces in it survive the shell. stderr is discarded, so a missing nm
    // produces no lines and leads to the skip below instead of a parse failure.
    const std::string command = "nm -D --defined-only '" + pluginPath().string() + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char kind = 0;
        char name[400] = {};
        // Each nm line reads "address kind name". The address is skipped, and at most 399 name
        // characters are read, leaving room for the terminator in name[400]. Lines that fail to
        // parse are ignored, as are lines whose kind is neither T (code) nor W (weak).
        if (std::sscanf(line, "%*s %c %399s", &kind, name) != 2 || (kind != 'T' && kind != 'W')) continue;
        // Weak instantiations of standard library templates that an unoptimised
        // build leaves out of line are the library's, not ours.
        const std::string n = name;
        // _ZNSt, _ZNKSt and _ZSt are mangled prefixes of names in namespace std. Only weak symbols
        // are excused this way; a strong std symbol would still have to be in the list.
        if (kind == 'W' && (n.rfind("_ZNSt", 0) == 0 || n.rfind("_ZNKSt", 0) == 0 || n.rfind("_ZSt", 0) == 0)) continue;
        exported.insert(n);
    }
    pclose(pipe);
    if (exported.empty()) GTEST_SKIP() << "nm is not available";
#define QV_LIST_NAME(type, name, parameters, hosts) #name,
    // The same export list, expanded this time to comma-separated string literals. The trailing
    // comma is accepted in a braced initializer.
    const std::set<std::string> listed = {QVDP_PLUGIN_EXPORTS(QV_LIST_NAME)};
#undef QV_LIST_NAME
    // This checks only that every exported name is listed. That every listed name is exported is
    // checked by EveryExportOfTheListIsThere.
    for (const std::string &name : exported) EXPECT_TRUE(listed.count(name)) << name;
}

// The convention as tested has three calls. A buffer without a size pointer answers 1. A size
// pointer without a buffer answers 2 and stores the length plus one for the terminator. Both
// together answer 0, copy the text and also store the size.
TEST(PluginContract, TextsFollowTheTwoCallConvention) {
    struct Case {
        // Every text getter shares the signature of QVDP_GetPluginName, so one pointer type holds
        // them all.
        decltype(&QVDP_GetPluginName) get;
        const char *text;
    } cases[] = {
        {QV_BIND(QVDP_GetPluginName), "Tarvoc Papyrine 7.0"},
        {QV_BIND(QVDP_GetPluginBigName), "Tarvoc Papyrine 7.0"},
        {QV_BIND(QVDP_GetPluginFolder), "QVPapyrine"},
        {QV_BIND(QVDP_GetPluginDatabaseName), "PapyrineSync.dat"},
        {QV_BIND(QVDP_GetPluginDefaultCardFolder), "/Documents"},
        {QV_BIND(QVDP_GetPluginCardPathsFileName), "/PapyrineSyncMain.dat"},
        {QV_BIND(QVDP_GetPalmCategoriesFileName), "PapyrineCategories.dat"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.get, nullptr) << c.text;
        char buffer[260];
        EXPECT_EQ(c.get(buffer, nullptr), 1) << c.text;
        uint32_t size = 0;
        EXPECT_EQ(c.get(nullptr, &size), 2) << c.text;
        EXPECT_EQ(size, std::strlen(c.text) + 1) << c.text;
        size = 0;
        // Filling the buffer with 'x' makes EXPECT_STREQ fail unless the getter writes the
        // terminator itself.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.get(buffer, &size), 0) << c.text;
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(size, std::strlen(c.text) + 1);
    }
    uint32_t size = 0;
    EXPECT_EQ(QV_BIND(QVDP_GetPluginName)(nullptr, &size), 2);
    // A hard-coded check: the 19-character plug-in name needs 20 bytes once the terminator is
    // counted.
    EXPECT_EQ(size, 20u);
}

// Each identity getter answers 0 when it fills its out-pointer and 1 when that pointer is null.
TEST(PluginContract, IdentityNumbersAndNullPointers) {
    int32_t id = 0;
    EXPECT_EQ(QV_BIND(QVDP_GetPluginID)(&id), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(QV_BIND(QVDP_GetPluginID)(nullptr), 1);

    uint32_t creator = 0;
    EXPECT_EQ(QV_BIND(QVDP_GetPluginCreatorID)(&creator), 0);
    EXPECT_EQ(creator, 0x51567079u);  // 'QVpy'
    EXPECT_EQ(QV_BIND(QVDP_GetPluginCreatorID)(nullptr), 1);

    auto version = QV_BIND(QVDP_GetPluginVersion);
    int32_t major = 0, minor = 0;
    EXPECT_EQ(version(&major, &minor), 0);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    // Both outputs are preset to 9 so the checks below can show that a call with one null pointer
    // writes neither output, not even the valid one.
    major = minor = 9;
    EXPECT_EQ(version(nullptr, &minor), 1);
    EXPECT_EQ(version(&major, nullptr), 1);
    EXPECT_EQ(major, 9);
    EXPECT_EQ(minor, 9);

    EXPECT_EQ(QV_BIND(QVDP_GetPluginCanChangeCardFolder)(), 1);
    EXPECT_EQ(QV_BIND(QVDP_GetPluginDBHHType)(), 0x44415441u);  // 'DATA'
}

// The three templates share a magic value and format words but differ in record size. Each has no
// blob: blobSize is 0 and the matching data getter answers null.
TEST(PluginContract, DatabaseTemplates) {
    struct Case {
        decltype(&QVDP_GetDBHeader) header;
        decltype(&QVDP_GetDBHeaderData) data;
        uint32_t recordSize;
    } cases[] = {
        {QV_BIND(QVDP_GetDBHeader), QV_BIND(QVDP_GetDBHeaderData), 874},
        {QV_BIND(QVDP_GetPalmDeviceDBHeader), QV_BIND(QVDP_GetPalmDeviceDBHeaderData), 56},
        {QV_BIND(QVDP_GetPalmCardDBHeader), QV_BIND(QVDP_GetPalmCardDBHeaderData), 280},
    };
    for (const Case &c : cases) {
        const QVDP_DBHeader *h = c.header();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->magic, QVDP_DB_MAGIC);
        EXPECT_EQ(h->formatWord1, 1);
        EXPECT_EQ(h->formatWord2, 1);
        EXPECT_EQ(h->recordSize, c.recordSize);
        EXPECT_EQ(h->blobSize, 0u);
        EXPECT_EQ(c.data(), nullptr);
    }
}

TEST(PluginContract, DesktopCategories) {
    // The rows end with a row whose id is 0. Reading rows[3] as that terminator asserts there are
    // exactly three categories.
    const QVDP_DesktopCategory *rows = QV_BIND(QVDP_GetDesktopCategories)();
    ASSERT_NE(rows, nullptr);
    const struct {
        int32_t id;
        const char *name;
        int32_t bitmap;
    } expected[] = {{1, "Docs", 107}, {2, "Spreadsheets", 108}, {3, "Slides", 109}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_STREQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].bitmap, expected[i].bitmap);
    }
    EXPECT_EQ(rows[3].id, 0);
}
