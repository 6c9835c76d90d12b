// Names the system derives from a user's file name (temporary, aside and
// backup files): they must fit the path limit even when the user's name
// nearly fills it, so the derived name is shortened, never the user's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Shortens text to at most size bytes without cutting a UTF-8 sequence.
void shortenUtf8(std::string &text, std::size_t size);

// `path` with `suffix` appended when that fits in maxLength bytes; else the
// file name part is shortened until it does. Empty when even one character
// of the name does not fit.
std::string derivedPath(std::string_view path, std::string_view suffix, std::size_t maxLength);

// A file name within `room` bytes: the base shortened, the extension (from
// the last ".") kept. Empty when no base character fits.
std::string fittedFileName(std::string_view name, std::size_t room);

}  // namespace qv
