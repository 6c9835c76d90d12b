// The "office" command of qvoffice: one file converted by LibreOffice
// between two formats of the same family (spreadsheets, word-processor
// documents). The source is loaded from a working copy in the run folder
// with the import filter that belongs to its format, once LibreOffice's
// detection agreed that it is a file of that format; the export is written
// in the run folder and then moved into the destination, so that a failed
// run never leaves part of a destination. LibreOffice is started when the
// instance given is not running yet, and left running for the caller to
// stop or to use again. The steps every command takes around LibreOffice's
// work (a fresh working folder with the working copy, the delivery) are
// here too.
#pragma once

#include "office_instance.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qvoffice {

// How long each phase of a run took, in seconds.
struct PhaseTimes {
    double start = 0;   // LibreOffice started and reached
    double load = 0;    // the source loaded
    double exportStep = 0;  // the export written in the run folder
    double store = 0;   // the destination written
};

struct OfficeRequest {
    std::filesystem::path source;
    std::filesystem::path destination;
    int32_t sourceFormat = 0;
    int32_t destinationFormat = 0;
};

class Stopwatch;

// An exit code of office_protocol.h; `why` says what failed.
int runOfficeCommand(const std::filesystem::path &runFolder, OfficeInstance &office, const OfficeRequest &request,
                     PhaseTimes &times, std::string &why);

// The run folder's work folder, emptied: an earlier command of the same
// run may have left files there.
std::filesystem::path freshWorkFolder(const std::filesystem::path &runFolder);
// What every command does around LibreOffice's work. The source copied into
// a fresh work folder as `name`: LibreOffice never opens the source itself,
// and its lock files stay in the run folder. false with `why` when it
// cannot be read.
bool copyIntoRun(const std::filesystem::path &runFolder, const std::filesystem::path &source, const std::string &name,
                 std::filesystem::path &copy, std::string &why);
// The finished file moved into the destination and the work folder
// emptied (LibreOffice stays running); the exit code of the command.
int deliverResult(Stopwatch &clock, PhaseTimes &times, const std::filesystem::path &finished,
                  const std::filesystem::path &destination, std::string &why);

}  // namespace qvoffice
