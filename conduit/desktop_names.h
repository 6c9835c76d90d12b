// Names of desktop files the conduit makes: the extension a file of a
// format gets, and whether a desktop path is taken (by a file or folder,
// or by an entry of the list whose file is missing for now).
#pragma once

#include "conduit_context.h"

#include <string>

namespace conduit {

// The extension a new desktop file gets: the first one of its format, in
// lower case; without a format, the one of `fallbackName`.
std::string desktopExtension(const QVDP_Format *format, const std::string &fallbackName);

// The path is taken on the desktop or by an entry of the list (case ignored).
bool desktopPathTaken(const ConduitContext &context, const std::string &path);

}  // namespace conduit
