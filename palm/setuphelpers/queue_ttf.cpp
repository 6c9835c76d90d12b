// queue_ttf: finds the face, checks its file's tables, packs the file and
// hands the database to the Install Aide for handheld RAM. The database is
// written to a temporary folder of its own first; the Install Aide keeps its
// own copy.
#include "SetupHelpers.h"
#include "export_guard.h"
#include "font_database.h"
#include "font_faces.h"
#include "home.h"
#include "install_aide.h"
#include "handheld.h"
#include "temp_files.h"
#include "truetype_tables.h"
#include "user_manager.h"

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Limit of a font file read into memory; larger files are no fonts for a handheld.
constexpr uint64_t kMaxFontFile = 64u << 20;

struct Style {
    bool bold = false;
    bool italic = false;
};

std::optional<Style> styleOfFlag(int32_t flag) {
    switch (flag) {
    case QUEUE_TTF_REGULAR: return Style{false, false};
    case QUEUE_TTF_BOLD: return Style{true, false};
    case QUEUE_TTF_BOLD_ITALIC: return Style{true, true};
    case QUEUE_TTF_ITALIC: return Style{false, true};
    default: return std::nullopt;
    }
}

// The database file name: the database name with "/" (no file name
// character) replaced.
std::string fileNameOf(const std::string &databaseName) {
    std::string name = databaseName;
    for (char &c : name)
        if (c == '/') c = '_';
    return name + ".pdb";
}

bool queueDatabase(uint32_t userId, const palm::PalmDatabase &db) {
    std::error_code ec;
    // A folder of our own, so the queued file keeps the database's name.
    const auto created = platform::createTempFolder("ttf", ec);
    if (!created) return false;
    const fs::path folder = *created;
    const fs::path file = folder / fileNameOf(db.name);
    std::string error;
    bool queued = !ec && palm::writeWholeFileAtomically(file, palm::serializePdb(db), error) &&
                  palm::installaide::queueFile(0, userId, file.string()) == 0;
    fs::remove_all(folder, ec);
    return queued;
}

}  // namespace

namespace {

int32_t queueFont(const char *userName, const char *fontName, int32_t style) {
    if (!userName || !fontName || !*fontName) return 0;
    const auto wanted = styleOfFlag(style);
    if (!wanted) return 0;
    uint32_t userId = 0;
    if (palm::users::idFromName(userName, userId) != 0) return 0;
    const auto face = platform::fonts::findFace(fontName, wanted->bold, wanted->italic);
    if (!face) return 0;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!palm::readWholeFile(face->file, bytes, error, kMaxFontFile) || bytes.empty()) return 0;
    // fontconfig lists what it scanned once: the file may be damaged since.
    if (!setuphelpers::trueTypeProblem(bytes).empty()) return 0;
    const std::string name =
        setuphelpers::fontDatabaseName(face->family, platform::fonts::styleText(wanted->bold, wanted->italic));
    return queueDatabase(userId, setuphelpers::packFont(name, bytes)) ? 1 : 0;
}

}  // namespace

int32_t queue_ttf(const char *userName, const char *fontName, int32_t style) {
    return qv::guardExport<int32_t>(0, [&] { return queueFont(userName, fontName, style); });
}
