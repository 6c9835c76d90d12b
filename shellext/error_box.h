// The "Error" box of SendToPapyrine, in a library of its own that the
// program loads only when it has something to show: the program itself links
// no Qt. The box borrows no application; it makes one for the call.
#pragma once

#include "qvdp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Shows the UTF-8 text in a modal "Error" box and returns when it is closed;
// 0 when it was shown, 1 when no box can be shown (no display).
QV_EXPORT int32_t QVShell_ShowErrorBox(const char *text);

#ifdef __cplusplus
}
#endif

constexpr char kErrorBoxLibrary[] = "libQVShellErrorBox.so";
