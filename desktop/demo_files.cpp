/*
 * Carries out a demo-install request found in the program's registry key. It reads the requested
 * user id, collects the demo folder's files in sorted path order, and adds them to that user's RAM
 * list through FileAdder. A question object takes each proposed name when it is valid. The request
 * value is deleted in every case that gets past reading it.
 */
#include "demo_files.h"

#include "desktop_data.h"
#include "file_adder.h"
#include "handheld_names.h"
#include "home.h"
#include "registry.h"

#include <algorithm>

namespace desktop {

namespace {

// Takes the numbered proposal as it is, when the handheld can take it.
class ProposalTaken : public FileNameQuestion {
public:
    std::optional<std::string> askFileName(const std::string &proposed) override {
        // Returns nullopt for a proposal that is not a valid handheld RAM name.
        if (!validHandheldName(proposed, kMaxRamNameLength)) return std::nullopt;
        return proposed;
    }
};

}  // namespace

std::filesystem::path demoFilesFolder() { return platform::programFolder().parent_path() / kDemoFilesFolder; }

std::optional<uint32_t> installDemoFiles(DesktopData &data) {
    using platform::Hive;
    using platform::Registry;
    if (!Registry::keyExists(Hive::CurrentUser, kProgramKey)) return std::nullopt;
    const auto userId = Registry::readDword(Hive::CurrentUser, kProgramKey, kDemoFilesUserValue);
    if (!userId) return std::nullopt;
    std::vector<std::string> paths;
    std::error_code ec;
    // An iteration error stops collecting and keeps the paths found so far. A missing folder gives
    // none.
    for (std::filesystem::directory_iterator it(demoFilesFolder(), ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    std::string problem;
    std::optional<uint32_t> installed;
    // The user is only selected when there are files and plug-ins, so otherwise data keeps its
    // current user.
    if (!paths.empty() && data.plugins() && data.selectUser(*userId, problem)) {
        ProposalTaken question;
        FileAdder adder(*data.plugins(), data.files(), data.settings(), &question);
        adder.addFiles(AddTarget::ram(), paths);
        installed = *userId;
    }
    // Deleted even when nothing was installed, so the same request is acted on at most once.
    Registry::deleteValue(Hive::CurrentUser, kProgramKey, kDemoFilesUserValue);
    return installed;
}

}  // namespace desktop
