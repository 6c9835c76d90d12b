// What the handheld shows first of a listed document, for the window's
// preview: a Docs file's first screen as paragraphs of styled text, or the
// first slide's picture of a Slides file. It is taken from the handheld's
// copy when the entry has been sent (the Docs or Slides database in
// handheld RAM, the file on a card), else from a fresh conversion of the
// desktop file that reads only as much as one screen needs. Nothing here
// draws: handheld_screen.h turns a page into pixels.
#pragma once

#include "sync_records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace preview {

// Characters enough to fill a handheld screen and some; a document's text
// is not read past them.
inline constexpr size_t kScreenCharacters = 800;

struct PageRun {
    std::string text;   // UTF-8
    bool bold = false;
    bool large = false;  // a heading-sized font
};

struct PageParagraph {
    std::vector<PageRun> runs;
    uint8_t alignment = 0;  // 0 left, 1 right, 2 justified, 3 centred
};

struct HandheldPage {
    enum class Kind { Nothing, Text, Picture };
    Kind kind = Kind::Nothing;
    bool fromHandheld = false;            // the sent copy, not a fresh conversion
    std::vector<PageParagraph> paragraphs;  // Text
    uint32_t width = 0, height = 0;       // Picture
    std::vector<uint8_t> rgb;             // Picture: top row first, red, green, blue
    std::string reason;                   // Nothing: why there is nothing to show
};

// The page of an entry of the Palm user's list.
HandheldPage handheldPage(const qv::SyncFileRecord &entry, const std::string &userName);

// The file sent for the entry, read from the user's handheld: a RAM Docs or
// Slides database put back together, or the card file; nullopt when the
// entry was never sent or the handheld no longer has it.
std::optional<std::vector<uint8_t>> sentCopy(const qv::SyncFileRecord &entry, const std::string &userName);

// The pieces, each over one file's content.
HandheldPage pageOfDocs(std::span<const uint8_t> docsFile);
HandheldPage pageOfWord(const std::string &path);
HandheldPage pageOfText(std::span<const uint8_t> bytes);
HandheldPage pageOfSlides(std::span<const uint8_t> slidesFile);

}  // namespace preview
