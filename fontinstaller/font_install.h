// Installing the list: each row's wanted faces are looked up among the
// machine's fonts at that moment; a row for handheld RAM is queued face by
// face through the font library's queue_ttf (files over 6,000,000 bytes are
// left for a card), a row for a card hands its files to the Install Aide for
// the card's slot. A row succeeds only when every wanted face was found and
// queued.
#pragma once

#include "font_rows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace courier {

using QueueTtf = int32_t (*)(const char *userName, const char *fontName, int32_t style);

struct InstallReport {
    std::vector<std::string> failed;   // face names of the rows that failed
    bool anySucceeded = false;
    bool oversizeSkipped = false;      // a RAM row had a file over the limit
};

InstallReport installRows(const std::vector<FontRow> &rows, const std::string &userName, QueueTtf queueTtf);

// "Could not convert: A, B".
std::string couldNotConvertText(const std::vector<std::string> &failed);

}  // namespace courier
