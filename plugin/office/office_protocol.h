// What the plug-in and the office program qvoffice agree on: the command
// line, the exit codes, the environment and the serve mode's lines. The
// plug-in runs qvoffice as a separate program so that it never links
// LibreOffice's libraries itself.
//
//   qvoffice [--folder DIR] [--timings] office SOURCE DESTINATION FROM TO
//   qvoffice [--folder DIR] [--timings] presentation-to-slides PRESENTATION SLIDES
//   qvoffice [--folder DIR] [--timings] slides-to-presentation SLIDES PRESENTATION
//   qvoffice [--folder DIR] [--timings] docs-merge EDITED BASE DOCUMENT FORMAT
//   qvoffice [--folder DIR] serve
//
// FROM and TO are format ids. DIR is the run's private folder (profile,
// working copy); without it qvoffice makes one in TMPDIR and removes it.
// --timings prints how long each phase took on standard output.
//
// serve keeps one LibreOffice for many commands: it reads one request a
// line on standard input (a command of the table and its arguments) and
// answers each with one line on standard output. It ends, stopping
// LibreOffice, when its input ends or no request came for kServeIdleSeconds.
#pragma once

#include <string>
#include <vector>

namespace qvoffice {

// Exit codes, and the answer codes of the serve mode.
inline constexpr int kExitWritten = 0;      // the destination was written
inline constexpr int kExitFailed = 1;       // the office program could not convert the file
inline constexpr int kExitUsage = 2;        // a malformed command line
inline constexpr int kExitUnavailable = 3;  // LibreOffice missing, not started or not reached
// slides-to-presentation: the Slides file does not come from PRESENTATION
// (its slide numbers and texts match none of its slides); nothing written.
inline constexpr int kExitNotThisDocument = 4;
// docs-merge: the handheld's edits cannot be placed in the desktop document
// with confidence; nothing written.
inline constexpr int kExitNotPlaced = 5;

inline constexpr const char *kOfficeCommand = "office";
inline constexpr const char *kPresentationToSlidesCommand = "presentation-to-slides";
// PRESENTATION, when it holds one, is the presentation the slides are
// applied onto; it is replaced only when the conversion succeeds.
inline constexpr const char *kSlidesToPresentationCommand = "slides-to-presentation";
// EDITED and BASE are Docs files, DOCUMENT the desktop document of format
// FORMAT the edits are applied onto; it is replaced only when they are.
inline constexpr const char *kDocsMergeCommand = "docs-merge";
inline constexpr const char *kServeCommand = "serve";
inline constexpr int kServeIdleSeconds = 60;

// The pid of the process that started qvoffice: when it is gone before
// qvoffice could ask to die with it, qvoffice ends at once.
inline constexpr const char *kParentEnv = "QV_OFFICE_PARENT";

// One serve-mode line: fields separated by tabs, each field with "\\",
// "\t" and "\n" escaped, so that a path may hold any character but NUL.
// A request's fields are the command and its arguments; an answer's are
// the code, the four phase times in seconds and the reason.
std::string encodeLine(const std::vector<std::string> &fields);
// The fields of a line without its end; false for a malformed escape.
bool decodeLine(const std::string &line, std::vector<std::string> &fields);

}  // namespace qvoffice
