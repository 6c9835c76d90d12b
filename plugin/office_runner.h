// Runs the office program qvoffice. qvoffice lies beside the plug-in
// library (QV_OFFICE_PROGRAM names another program, for tests); it is
// started without a shell in a process group of its own, with a private
// run folder in the temporary folder (LibreOffice's profile, its temporary
// files, the working copies), and its answers are waited for while the
// HotSync Manager gets one yield cycle every 100 ms. A conversion that
// takes longer than QV_OFFICE_TIMEOUT seconds (300 when unset) has the
// whole group killed. Whatever the outcome, no process of a run stays
// behind once it is over, and the run folder and the pipe sockets of a
// killed LibreOffice are removed.
//
// An OfficeSession keeps one qvoffice in its serve mode, and so one
// LibreOffice, for every command until it is stopped. The plug-in's own
// session (pluginOfficeSession) serves a whole HotSync: it starts at the
// first conversion that needs LibreOffice and is stopped when the host lets
// the plug-in go (QVDP_Destroy, or the library unloaded); a hung conversion
// ends it, and the next one starts afresh.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvplugin {

enum class OfficeOutcome {
    Written,      // qvoffice wrote the destination
    Failed,       // the file could not be converted
    Unavailable,  // qvoffice or LibreOffice missing, not started or not reached
    TimedOut,     // killed at the time-out
    // slides-to-presentation: the Slides file does not come from the
    // presentation it was to be applied onto; nothing written.
    NotThisDocument,
    // docs-merge: the handheld's edits cannot be placed in the desktop
    // document with confidence; nothing written.
    NotPlaced,
};

// What a run answered beside its outcome.
struct OfficeReport {
    std::string why;           // the reason of a failure, as qvoffice or the runner tells it
    double startSeconds = 0;   // LibreOffice started and reached (0 when it was running already)
    double convertSeconds = 0; // load, export and store
};

class OfficeSession {
public:
    OfficeSession();
    ~OfficeSession();
    OfficeSession(const OfficeSession &) = delete;
    OfficeSession &operator=(const OfficeSession &) = delete;

    // Runs one qvoffice command (its name and arguments), starting qvoffice
    // when none serves this session.
    OfficeOutcome run(const std::vector<std::string> &command, OfficeReport *report = nullptr);
    // Ends qvoffice and its LibreOffice (asked first, killed after a while)
    // and removes the run folder. The next run starts afresh.
    void stop();
    bool running() const;

private:
    struct Served;
    std::unique_ptr<Served> served_;
};

// The plug-in's session for the conversions of a HotSync.
OfficeSession &pluginOfficeSession();

}  // namespace qvplugin
