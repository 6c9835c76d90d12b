// Which desktop format takes a handheld file that comes back: a pure
// function of the entry's two formats, so the whole rule reads (and is
// tested) as one table. The office programs read Lotus 1-2-3, Quattro Pro
// and Word Perfect files but cannot write them: a handheld version of such
// a file is written in the 97 format of its family as a new file beside
// the desktop file, which is left as it was, and the entry follows it.
#pragma once

#include <cstdint>

namespace conduit {

struct WriteBackFormat {
    int32_t desktopFormat = 0;     // the format the handheld's file is written in
    bool besideOriginal = false;   // as a new file; the desktop file stays as it is

    bool operator==(const WriteBackFormat &) const = default;
};

WriteBackFormat writeBackFormat(int32_t desktopFormat, int32_t handheldFormat);

}  // namespace conduit
