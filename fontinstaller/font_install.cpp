/*
 * Turns the list's rows into queued installs. Each row's face files are looked up first, and a row
 * with a missing file fails without queuing anything. A RAM row is checked for size and then
 * queued face by face through the library function. A card row's files go to the install helper
 * for its slot. The report collects failed names and the success and oversize flags.
 */
#include "font_install.h"

#include "courier_texts.h"
#include "font_faces.h"
#include "install_aide.h"
#include "user_manager.h"

#include <filesystem>
#include <optional>

namespace courier {

namespace {

enum class RowResult { Done, Failed, Oversize };

// The files of the row's wanted faces; nullopt when one is missing.
std::optional<std::vector<std::string>> filesOf(const FontRow &row) {
    std::vector<std::string> files;
    // A row always wants its regular face, so a family without a regular face on the machine can
    // never be installed.
    for (const WantedFace &w : wantedFaces(row)) {
        const auto face = platform::fonts::findFace(row.faceName, w.bold, w.italic);
        std::error_code ec;
        if (!face || !std::filesystem::is_regular_file(face->file, ec)) return std::nullopt;
        files.push_back(face->file);
    }
    return files;
}

bool oversize(const std::vector<std::string> &files) {
    for (const std::string &f : files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        // A size that cannot be read also counts as oversize. With the limit at 6,000,000 bytes, a
        // 6,000,001-byte file is skipped.
        if (ec || size > kMaxRamFontSize) return true;
    }
    return false;
}

RowResult installToRam(const FontRow &row, const std::vector<std::string> &files, const std::string &userName,
                       QueueTtf queueTtf) {
    if (oversize(files)) return RowResult::Oversize;
    // The family's name travels with the style flag: the library finds the
    // face itself, so no face name has to be cut into a family.
    bool all = true;
    // The call comes before the && so every face is queued even after one fails. A non-zero return
    // counts as success here.
    for (const WantedFace &w : wantedFaces(row))
        all = queueTtf(userName.c_str(), row.faceName.c_str(), w.styleFlag) != 0 && all;
    return all ? RowResult::Done : RowResult::Failed;
}

// The size limit is not checked for card rows.
RowResult installToCard(const FontRow &row, const std::vector<std::string> &files, const std::string &userName) {
    uint32_t userId = 0;
    if (palm::users::idFromName(userName, userId) != 0) return RowResult::Failed;
    bool all = true;
    // Unlike queue_ttf, zero means success here. The row's destination is passed as the slot
    // reference.
    for (const std::string &file : files)
        all = palm::installaide::queueFile(uint32_t(row.destination), userId, file) == 0 && all;
    return all ? RowResult::Done : RowResult::Failed;
}

}  // namespace

InstallReport installRows(const std::vector<FontRow> &rows, const std::string &userName, QueueTtf queueTtf) {
    InstallReport report;
    for (const FontRow &row : rows) {
        const auto files = filesOf(row);
        RowResult result = RowResult::Failed;
        // A row whose files could not all be found is reported as failed.
        if (files)
            result = row.destination == kHandheldDestination ? installToRam(row, *files, userName, queueTtf)
                                                             : installToCard(row, *files, userName);
        switch (result) {
        case RowResult::Done: report.anySucceeded = true; break;
        case RowResult::Failed: report.failed.push_back(row.faceName); break;
        case RowResult::Oversize: report.oversizeSkipped = true; break;
        }
    }
    return report;
}

// An empty list gives the prefix alone.
std::string couldNotConvertText(const std::vector<std::string> &failed) {
    std::string text = kCouldNotConvert;
    for (size_t i = 0; i < failed.size(); ++i) text += (i == 0 ? " " : ", ") + failed[i];
    return text;
}

}  // namespace courier
