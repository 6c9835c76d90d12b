// Filling the caller's QVDP_Error. A function that fails fills the record;
// one that succeeds leaves it alone, so callers clear it before each call.
#pragma once

#include "qvdp_types.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace qv {

void clearError(QVDP_Error *e);
// Copies text into e->text, cut to fit the 260-byte field.
void setErrorText(QVDP_Error *e, std::string_view text);
void setConduitError(QVDP_Error *e, int32_t code);
void setFileError(QVDP_Error *e, int32_t code, std::string_view path, uint32_t osError);
void setSystemError(QVDP_Error *e, int32_t code, uint32_t osError);
void setSyncError(QVDP_Error *e, int32_t code, int32_t syncError);
void setConversionError(QVDP_Error *e, std::string_view messageOrPath);
// A conversion failure of another code (kind 5), as kNotFromThisDocument.
void setConversionError(QVDP_Error *e, int32_t code, std::string_view messageOrPath);

// What a conversion error says of a file: "<file> (<why>)", or the file
// alone when no reason is known.
std::string fileWithReason(std::string_view file, std::string_view why);
// The reason a conversion error gives for `file`: the text in brackets
// after it; empty when the record names another file or gives no reason.
std::string reasonFor(const QVDP_Error &e, std::string_view file);
// A conversion error that names `from` (alone or with its reason) names
// `to` instead: a temporary file the user never sees gives way to the
// user's file. Other records are left as they are.
void renameConversionFile(QVDP_Error *e, std::string_view from, std::string_view to);

}  // namespace qv
