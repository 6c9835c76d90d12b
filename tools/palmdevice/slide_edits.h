// What a person does to a presentation on the handheld: deletes, moves,
// retypes and adds slides. Slides are counted from 1 in the order the
// handheld shows them. The handheld writes the presentation back with its
// slide records in that order and no order list; each record keeps the
// number of the desktop slide it was made from, and a slide made on the
// handheld has none (0).
#pragma once

#include "slides_file.h"

#include <cstddef>
#include <string>

namespace palmdevice {

struct SlideEdit {
    enum class Kind { Delete, Move, Text, Add };
    Kind kind = Kind::Delete;
    size_t slide = 0;  // Delete, Move (from), Text; Add: the slide it follows (0: first)
    size_t to = 0;     // Move: the place it takes
    std::string text;  // Text, Add
};

// Applies the edit; false with `why` when it names no slide (or the file
// keeps a bad order list), leaving the file as it was.
bool applySlideEdit(qvimage::SlidesFile &file, const SlideEdit &edit, std::string &why);

}  // namespace palmdevice
