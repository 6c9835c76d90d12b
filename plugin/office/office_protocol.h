// What the plug-in and the office program qvoffice agree on: the command
// line, the exit codes and the environment. The plug-in runs qvoffice as a
// separate program so that it never links LibreOffice's libraries itself.
//
//   qvoffice [--folder DIR] [--timings] office SOURCE DESTINATION FROM TO
//   qvoffice [--folder DIR] [--timings] presentation-to-slides PRESENTATION SLIDES
//   qvoffice [--folder DIR] [--timings] slides-to-presentation SLIDES PRESENTATION
//
// FROM and TO are format ids. DIR is the run's private folder (profile,
// working copy); without it qvoffice makes one in TMPDIR and removes it.
// --timings prints how long each phase took on standard output.
#pragma once

namespace qvoffice {

// Exit codes.
inline constexpr int kExitWritten = 0;      // the destination was written
inline constexpr int kExitFailed = 1;       // the office program could not convert the file
inline constexpr int kExitUsage = 2;        // a malformed command line
inline constexpr int kExitUnavailable = 3;  // LibreOffice missing, not started or not reached

inline constexpr const char *kOfficeCommand = "office";
inline constexpr const char *kPresentationToSlidesCommand = "presentation-to-slides";
// PRESENTATION, when it holds one, is the presentation the slides are
// applied onto; it is replaced only when the conversion succeeds.
inline constexpr const char *kSlidesToPresentationCommand = "slides-to-presentation";

// The pid of the process that started qvoffice: when it is gone before
// qvoffice could ask to die with it, qvoffice ends at once.
inline constexpr const char *kParentEnv = "QV_OFFICE_PARENT";

}  // namespace qvoffice
