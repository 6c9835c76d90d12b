#include "error_record.h"

#include "status_codes.h"

#include <cstring>
#include <optional>

namespace qv {

void clearError(QVDP_Error *e) {
    if (e) std::memset(e, 0, sizeof *e);
}

void setErrorText(QVDP_Error *e, std::string_view text) {
    if (!e) return;
    // One byte is kept for the terminating NUL; a longer text loses its tail.
    size_t n = std::min(text.size(), sizeof e->text - 1);
    std::memcpy(e->text, text.data(), n);
    e->text[n] = '\0';
}

void setConduitError(QVDP_Error *e, int32_t code) {
    if (!e) return;
    // Only kind and code are written here; fields used by other kinds keep their earlier values,
    // which is why callers clear the record first.
    e->kind = QVDP_KIND_CONDUIT;
    e->code = code;
}

void setFileError(QVDP_Error *e, int32_t code, std::string_view path, uint32_t osError) {
    if (!e) return;
    e->kind = QVDP_KIND_FILE;
    e->code = code;
    e->win32Error = osError;
    setErrorText(e, path);
}

void setSystemError(QVDP_Error *e, int32_t code, uint32_t osError) {
    if (!e) return;
    e->kind = QVDP_KIND_SYSTEM;
    e->code = code;
    e->win32Error = osError;
}

void setSyncError(QVDP_Error *e, int32_t code, int32_t syncError) {
    if (!e) return;
    e->kind = QVDP_KIND_SYNC;
    e->code = code;
    e->syncError = syncError;
}

void setConversionError(QVDP_Error *e, std::string_view messageOrPath) {
    setConversionError(e, kConversionError, messageOrPath);
}

void setConversionError(QVDP_Error *e, int32_t code, std::string_view messageOrPath) {
    if (!e) return;
    e->kind = QVDP_KIND_CONVERSION;
    e->code = code;
    setErrorText(e, messageOrPath);
}

std::string fileWithReason(std::string_view file, std::string_view why) {
    std::string text(file);
    if (!why.empty()) text.append(" (").append(why).append(")");
    return text;
}

namespace {

// strnlen keeps the read inside the field when a cut text fills it with no NUL.
std::string_view textOf(const QVDP_Error &e) { return std::string_view(e.text, ::strnlen(e.text, sizeof e.text)); }

// The text after `file` in a conversion error naming it: empty, or " (...)"
// (its closing bracket lost when the text was cut to the field).
std::optional<std::string_view> afterFile(const QVDP_Error &e, std::string_view file) {
    if (e.kind != QVDP_KIND_CONVERSION || file.empty()) return std::nullopt;
    std::string_view text = textOf(e);
    if (text.substr(0, file.size()) != file) return std::nullopt;
    text.remove_prefix(file.size());
    // Rejects another file sharing the prefix: file "a.doc" against text "a.docx (x)" leaves "x
    // (x)", which does not start with " (".
    if (!text.empty() && text.substr(0, 2) != " (") return std::nullopt;
    return text;
}

}  // namespace

std::string reasonFor(const QVDP_Error &e, std::string_view file) {
    const auto after = afterFile(e, file);
    if (!after || after->empty()) return {};
    std::string_view why = after->substr(2);
    // The bracket may have been cut away: "a.doc (loc" still gives "loc".
    if (!why.empty() && why.back() == ')') why.remove_suffix(1);
    return std::string(why);
}

void renameConversionFile(QVDP_Error *e, std::string_view from, std::string_view to) {
    if (!e) return;
    const auto after = afterFile(*e, from);
    if (!after) return;
    // Example: "t1 (locked)" renamed from "t1" to "report.doc" becomes "report.doc (locked)", cut
    // again to the field if longer.
    setErrorText(e, std::string(to).append(*after));
}

}  // namespace qv
