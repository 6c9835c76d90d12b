/*
 * Implements the plug-in host. TQVPlugin::load takes a fixed order of steps: load the library,
 * bind the desktop exports, call QVDP_Init, then ask for the plug-in's name. A plug-in refused at
 * any step is dropped through its destructor. TQVPluginsList reads the plug-ins' registry subkeys
 * in the order the registry returns them. It answers file questions by asking each plug-in in
 * turn, while categories, settings and FTP accounts come from the first plug-in alone. Tables are
 * read up to their terminating row, and FtpAccounts hands its list back to the plug-in it came
 * from.
 */
#include "plugin_host.h"

#include "desktop_text.h"
#include "log_file.h"
#include "registry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace desktop {

namespace {

// A plug-in's tables end with a terminating row; a table that does not end
// within this many rows is read no further.
constexpr size_t kMaxTableRows = 4096;
// The capacity handed to the folder and name getters; text() allocates one byte more for a
// terminating NUL.
constexpr uint32_t kTextBuffer = QVDP_MAX_PATH;
constexpr size_t kNameBuffer = 64;          // room for the 32-character proposal
constexpr size_t kRamProposalLength = 32;
// Upper bound on the name size a plug-in may report before the name is fetched.
constexpr uint32_t kMaxPluginNameSize = 4096;

// Constructing std::string from a null pointer is undefined, so a null name becomes "".
std::string safeText(const char *text) { return text ? std::string(text) : std::string(); }

// memset zeroes every field, padding included, so only userId reaches the plug-in as non-zero.
HotSyncConfig configOfUser(uint32_t userId) {
    HotSyncConfig config;
    std::memset(&config, 0, sizeof config);
    config.userId = userId;
    return config;
}

}  // namespace

// The error_code overload means an unreadable path gives false instead of throwing.
bool isFile(const std::string &path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// ---- TQVPlugin ---------------------------------------------------------------

std::unique_ptr<TQVPlugin> TQVPlugin::load(const std::string &path, std::string &error) {
    // Built with new because the constructor is private, which make_unique cannot reach.
    std::unique_ptr<TQVPlugin> plugin(new TQVPlugin);
    plugin->path_ = path;
    std::string why;
    if (!plugin->library_.load(path, why)) {
        error = "Cannot load " + path + ": " + why;
        return nullptr;
    }
    std::string missing;
    if (!qvplugin::bindPluginExports(plugin->library_, QVDP_HOST_DESKTOP, plugin->fn_, missing)) {
        error = "The plugin " + path + " is not compatible with this version. Please reinstall the software. (" +
                missing + " is missing)";
        return nullptr;
    }
    // Init runs only after every export is bound. If it fails, the destructor still calls
    // QVDP_Destroy.
    if (plugin->fn_.QVDP_Init() != 0) {
        error = "Cannot initialize the plugin";
        return nullptr;
    }
    uint32_t size = 0;
    // A call with a null buffer asks for the size only. Its status is ignored, and size stays 0 if
    // nothing is written.
    plugin->fn_.QVDP_GetPluginName(nullptr, &size);
    int32_t result = 2;   // "Buffer too small" when the size makes no sense
    if (size > 0 && size <= kMaxPluginNameSize) {
        // The buffer has one byte more than the reported size, and that byte is forced to NUL. The
        // name therefore ends inside the buffer even when the plug-in fills all size bytes.
        std::vector<char> buffer(size + 1, '\0');
        uint32_t given = size;
        result = plugin->fn_.QVDP_GetPluginName(buffer.data(), &given);
        buffer[size] = '\0';
        plugin->name_ = buffer.data();
    }
    // For example, a reported size of 0 or 5000 skips the fetch, leaves result at 2, and refuses
    // the plug-in with "Internal error : 2".
    if (result != 0) {
        error = "Internal error : " + std::to_string(result);
        return nullptr;
    }
    return plugin;
}

TQVPlugin::~TQVPlugin() {
    // QVDP_Destroy lives in the library, so it is called before the library is released and only
    // while it is still loaded.
    if (library_.loaded() && fn_.QVDP_Destroy) fn_.QVDP_Destroy();
    library_.release();
}

int32_t TQVPlugin::pluginId() const {
    int32_t id = -1;
    return fn_.QVDP_GetPluginID(&id) == 0 ? id : -1;
}

const QVDP_Format *TQVPlugin::recognize(const std::string &path) const {
    const QVDP_Format *row = nullptr;
    return fn_.QVDP_RecognizeFile(path.c_str(), &row) == 0 ? row : nullptr;
}

const QVDP_Format *TQVPlugin::format(int32_t formatId) const {
    const QVDP_Format *row = nullptr;
    return fn_.QVDP_GetFormat(formatId, &row) == 0 ? row : nullptr;
}

std::vector<QVDP_Conversion> TQVPlugin::conversions() const {
    std::vector<QVDP_Conversion> pairs;
    const QVDP_Conversion *table = fn_.QVDP_GetPCToHHConversions();
    // Stops at the first pair whose from is 0, or after kMaxTableRows rows. A null table gives an
    // empty list.
    for (size_t i = 0; table && i < kMaxTableRows && table[i].from != 0; ++i) pairs.push_back(table[i]);
    return pairs;
}

std::vector<FormatChoice> TQVPlugin::handheldFormatChoices(int32_t desktopFormat) const {
    std::vector<FormatChoice> choices;
    for (const QVDP_Conversion &c : conversions()) {
        if (c.from != desktopFormat) continue;
        const QVDP_Format *row = format(c.to);
        if (!row) continue;
        // Each target format appears once, under the first name found. For example, pairs 3→10,
        // 3→11, 3→10 give choices 10 and 11.
        const bool seen = std::any_of(choices.begin(), choices.end(), [&](const FormatChoice &f) { return f.id == c.to; });
        if (!seen) choices.push_back({c.to, safeText(row->name)});
    }
    return choices;
}

int32_t TQVPlugin::defaultHandheldFormat(int32_t desktopFormat) const {
    return fn_.QVDP_GetDefaultPCToHHConversion(desktopFormat);
}

int32_t TQVPlugin::desktopFormatOf(const std::string &path) const {
    const QVDP_Format *row = recognize(path);
    return row ? row->id : -1;
}

std::string TQVPlugin::handheldExtension(int32_t formatId) const {
    const QVDP_Format *row = format(formatId);
    if (!row || !row->extensions) return {};
    const std::string list = row->extensions;
    // For "PDB;PRC" this gives "PDB". Without a ';', find returns npos and substr returns the
    // whole list.
    return list.substr(0, list.find(';'));
}

std::string TQVPlugin::text(decltype(&QVDP_GetPluginFolder) getter) const {
    // The buffer is one byte larger than the size handed over, and its last byte is zeroed. A
    // getter that fills all kTextBuffer bytes still yields a terminated string.
    char buffer[kTextBuffer + 1] = {};
    uint32_t size = kTextBuffer;
    if (getter(buffer, &size) != 0) return {};
    buffer[kTextBuffer] = '\0';
    return buffer;
}

std::string TQVPlugin::pluginFolder() const { return text(fn_.QVDP_GetPluginFolder); }
std::string TQVPlugin::databaseName() const { return text(fn_.QVDP_GetPluginDatabaseName); }
std::string TQVPlugin::defaultCardFolder() const { return text(fn_.QVDP_GetPluginDefaultCardFolder); }

uint32_t TQVPlugin::creatorId() const {
    uint32_t creator = 0;
    return fn_.QVDP_GetPluginCreatorID(&creator) == 0 ? creator : 0;
}

std::vector<DesktopCategory> TQVPlugin::desktopCategories() const {
    std::vector<DesktopCategory> list;
    const QVDP_DesktopCategory *table = fn_.QVDP_GetDesktopCategories();
    for (size_t i = 0; table && i < kMaxTableRows && table[i].id != 0; ++i)
        list.push_back({table[i].id, safeText(table[i].name), table[i].bitmap});
    return list;
}

std::string TQVPlugin::bitmapPath(int32_t bitmap) const {
    std::filesystem::path picture(path_);
    // For example, "/opt/p/docs.so" with bitmap 3 gives "/opt/p/docs-3.png".
    picture.replace_extension();
    picture += "-" + std::to_string(bitmap) + ".png";
    return picture.string();
}

std::string TQVPlugin::ramEntryName(const std::string &desktopPath, int32_t handheldFormat) const {
    char buffer[kNameBuffer] = {};
    // The cut proposal goes into a zeroed 64-byte buffer, leaving room for QVDP_ModifyPalmFileName
    // to rewrite it in place.
    const std::string proposal = cutText(fileNameOf(desktopPath), kRamProposalLength);
    std::memcpy(buffer, proposal.data(), proposal.size());
    fn_.QVDP_ModifyPalmFileName(desktopPath.c_str(), buffer);
    // Forces termination in case the plug-in wrote up to the end of the buffer.
    buffer[kNameBuffer - 1] = '\0';
    return replaceExtension(buffer, lowerAscii(handheldExtension(handheldFormat)));
}

std::string TQVPlugin::cardEntryName(const std::string &desktopPath, int32_t handheldFormat) const {
    return replaceExtension(fileNameOf(desktopPath), lowerAscii(handheldExtension(handheldFormat)));
}

// ---- Categories and accounts ------------------------------------------------------

std::vector<QVDP_CategorySlot> defaultPalmCategories() {
    std::vector<QVDP_CategorySlot> slots(QVDP_CATEGORY_SLOTS);
    const char *names[] = {"Unfiled", "Business", "Personal"};
    for (size_t i = 0; i < slots.size(); ++i) {
        // Every slot is zeroed. strncpy copies at most QVDP_CATEGORY_NAME_SIZE - 1 bytes, so the
        // zeroed last byte keeps the three built-in names terminated.
        std::memset(&slots[i], 0, sizeof slots[i]);
        slots[i].index = uint16_t(i);
        if (i < 3) {
            slots[i].inUse = 1;
            std::strncpy(slots[i].name, names[i], QVDP_CATEGORY_NAME_SIZE - 1);
        }
    }
    return slots;
}

FtpAccounts::~FtpAccounts() { release(); }

FtpAccounts::FtpAccounts(FtpAccounts &&other) noexcept : owner_(other.owner_), list_(other.list_) {
    // The source keeps its owner but gets an empty list, so its destructor hands nothing back.
    other.list_ = {0, nullptr};
}

FtpAccounts &FtpAccounts::operator=(FtpAccounts &&other) noexcept {
    // Without the self-check, release() would give back the very list being kept.
    if (this != &other) {
        release();
        owner_ = other.owner_;
        list_ = other.list_;
        other.list_ = {0, nullptr};
    }
    return *this;
}

void FtpAccounts::release() {
    // The list is handed back only when there is an owner and a non-zero count. list_ is then
    // cleared, so a second release does nothing.
    if (owner_ && list_.count != 0) owner_->entries().QVDP_FreeFTPAccounts(&list_);
    list_ = {0, nullptr};
}

// ---- TQVPluginsList -----------------------------------------------------------

TQVPluginsList::TQVPluginsList(TQvLogFile *log) {
    using platform::Hive;
    using platform::Registry;
    // Without the key, the list stays empty and keyFound() reports false.
    keyFound_ = Registry::keyExists(Hive::LocalMachine, QVDP_PLUGINS_KEY);
    if (!keyFound_) return;
    for (const std::string &subkey : Registry::subkeys(Hive::LocalMachine, QVDP_PLUGINS_KEY)) {
        const std::string key = std::string(QVDP_PLUGINS_KEY) + "\\" + subkey;
        std::string error;
        std::unique_ptr<TQVPlugin> plugin;
        if (const auto library = Registry::readString(Hive::LocalMachine, key, QVDP_PLUGIN_LIBRARY_VALUE))
            plugin = TQVPlugin::load(*library, error);
        else
            error = "The plugin " + subkey + " has no \"PluginDLL\" value";
        if (plugin) {
            append(std::move(plugin));
            continue;
        }
        // A refused plug-in is recorded and skipped; the remaining subkeys are still loaded.
        loadErrors_.push_back(error);
        if (log) log->addNow("PluginList", " Plugin error : " + error);
    }
}

void TQVPluginsList::append(std::unique_ptr<TQVPlugin> plugin) {
    // The index is taken before the push, so it always equals the plug-in's position in plugins_.
    plugin->index = int32_t(plugins_.size());
    plugins_.push_back(std::move(plugin));
}

TQVPlugin *TQVPluginsList::pluginForFile(const std::string &path) const {
    for (const auto &p : plugins_) {
        // The first plug-in that recognises the file decides. If its row is not marked onDesktop,
        // the answer is nullptr even when a later plug-in would accept the file.
        if (const QVDP_Format *row = p->recognize(path)) return row->onDesktop ? p.get() : nullptr;
    }
    return nullptr;
}

int32_t TQVPluginsList::pluginIdForFile(const std::string &path) const {
    const TQVPlugin *p = pluginForFile(path);
    return p ? p->pluginId() : -1;
}

bool TQVPluginsList::canBeAdded(const std::string &path) const {
    return isFile(path) && pluginIdForFile(path) != -1;
}

TQVPlugin *TQVPluginsList::pluginById(int32_t id) const {
    for (const auto &p : plugins_)
        if (p->pluginId() == id) return p.get();
    return nullptr;
}

std::string TQVPluginsList::formatName(int32_t pluginId, int32_t formatId) const {
    for (const auto &p : plugins_) {
        if (p->pluginId() != pluginId) continue;
        // A plug-in with the right ID but no row for the format does not end the search; later
        // plug-ins with that ID are still asked.
        if (const QVDP_Format *row = p->format(formatId)) return safeText(row->name);
    }
    return "Unknown format";
}

bool TQVPluginsList::formatCanBeSynchronized(int32_t formatId) const {
    return std::any_of(plugins_.begin(), plugins_.end(), [&](const auto &p) {
        const QVDP_Format *row = p->format(formatId);
        // Every plug-in is asked whatever its ID; one row without QVDP_FORMAT_TRANSFER_ONLY is
        // enough.
        return row && !(row->flags & QVDP_FORMAT_TRANSFER_ONLY);
    });
}

std::vector<QVDP_CategorySlot> TQVPluginsList::palmCategories(const std::string &userDirectory) const {
    if (plugins_.empty()) return defaultPalmCategories();
    std::vector<QVDP_CategorySlot> slots(QVDP_CATEGORY_SLOTS);
    // A failing call gives the built-in table rather than a partly filled one.
    if (first()->entries().QVDP_GetPalmCategories(userDirectory.c_str(), slots.data()) != 0)
        return defaultPalmCategories();
    // Each name's last byte is forced to NUL, because the plug-in filled fixed-size arrays.
    for (auto &slot : slots) slot.name[QVDP_CATEGORY_NAME_SIZE - 1] = '\0';
    return slots;
}

std::optional<QVDP_Settings> TQVPluginsList::loadSettings(uint32_t userId) const {
    if (plugins_.empty()) return std::nullopt;
    const HotSyncConfig config = configOfUser(userId);
    QVDP_Settings settings;
    std::memset(&settings, 0, sizeof settings);
    // The status is ignored, so a failed load still returns the zeroed settings, or whatever the
    // plug-in filled in.
    first()->entries().QVDP_LoadSettings(&config, &settings);
    settings.syncDir[QVDP_MAX_PATH - 1] = '\0';
    return settings;
}

bool TQVPluginsList::saveSettings(uint32_t userId, const QVDP_Settings &settings) const {
    if (plugins_.empty()) return false;
    const HotSyncConfig config = configOfUser(userId);
    // Only a status of 0 counts as saved.
    return first()->entries().QVDP_SaveSettings(&config, &settings) == 0;
}

FtpAccounts TQVPluginsList::loadFtpAccounts(const std::string &userDirectory) const {
    if (plugins_.empty()) return {};
    QVDP_FtpAccounts list{0, nullptr};
    // The list starts empty and the status is ignored, so a failed load gives a count of 0, which
    // release() never hands back.
    first()->entries().QVDP_LoadFTPAccounts(userDirectory.c_str(), &list);
    // The accounts keep a pointer to the first plug-in, so they must be destroyed while this list
    // still holds that plug-in.
    return FtpAccounts(first(), list);
}

}  // namespace desktop
