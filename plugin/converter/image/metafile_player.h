// The metafile player: a placeable Windows metafile or an enhanced metafile
// drawn by our own record player (gdi_canvas.h) at its picture size, on
// white, into a 24-bit Image. The size is the placeable box at 96 dots per
// inch or the enhanced header's frame in reference device pixels (its
// bounds when the frame is empty), cut to 4000 pixels on the longer side
// with the aspect kept.
#pragma once

#include "image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qvimage {

struct MetafileSize {
    int32_t width = 0, height = 0;
};

// The size the metafile is drawn at; nullopt with `error` set when its
// headers are refused ("corrupted WMF", "empty WMF").
std::optional<MetafileSize> metafileSize(std::span<const uint8_t> bytes, std::string &error);

// Draws the metafile into `image`; false with the image's error set. Needs a
// QGuiApplication ("Cancelled" without one).
bool loadMetafile(std::span<const uint8_t> bytes, Image &image);

}  // namespace qvimage
