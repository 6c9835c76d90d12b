/*
 * Turns the converter's FailureCode values into the numeric result codes reported outward and
 * gives each a text. ConversionFailure records the first failure of a conversion. resultCode folds
 * many document-damage cases into one format code, while failureReason keeps a detailed reason for
 * describe. resultText looks up the text of an outward code in kTexts.
 */
#include "conversion_results.h"

namespace conv {

namespace {

// The codes resultCode returns; kTexts uses the same constants so resultText finds a text for
// them.
constexpr uint32_t kReadError = 0x07A00206;
constexpr uint32_t kBadFormat = 0x07A00203;
constexpr uint32_t kWriteError = 0x07A00207;
constexpr uint32_t kNoMemory = 0x07000301;
constexpr uint32_t kBadParameters = 0x07000104;
constexpr uint32_t kProtected = 0x07A00202;
constexpr uint32_t kCanceled = 0x07000106;
constexpr uint32_t kTooComplex = 0x07A00204;
constexpr uint32_t kUnknownError = 0x07A002FF;

struct ResultRow {
    uint32_t code;
    const char *text;
};

// Searched in order by resultText; the first row with a matching code wins.
constexpr ResultRow kTexts[] = {
    {kReadError, "Error reading from file"},
    {kBadFormat, "Bad or not supported file format"},
    {kWriteError, "Error writing to file"},
    {kNoMemory, "Not enough memory"},
    {kBadParameters, "Bad parameters for conversion"},
    {kProtected, "The file is protected"},
    {kCanceled, "Canceled"},
    {0x0700021A, "Can not delete File"},
    {0x0700021B, "Can not rename File"},
    {kTooComplex, "Too complex file format"},
    {kUnknownError, "Unknown Error"},
    {kResultNoError, "No error"},
};

}  // namespace

uint32_t resultCode(FailureCode code) {
    // The switch has no default, so a value outside these cases leaves it and reaches the return
    // below.
    switch (code) {
    // Success maps to 0.
    case kNoFailure: return 0;
    case kFailShortRead: return kReadError;
    case kFailDamagedDocs:
    case kFailNotCompoundFile:
    case kFailBadFormat:
    case kFailEndOfText:
    case kFailNoWordDocumentStream:
    case kFailDamagedFib:
    case kFailNoTableStream:
    case kFailDamagedPieceTable:
    case kFailTextOutsidePieces:
    case kFailShortPictureData:
    // All of these give the one bad-format code; which case it was survives only in failureReason
    // and describe.
    case kFailCannotCreateStorage: return kBadFormat;
    case kFailWriteFailed: return kWriteError;
    case kFailNoMemory: return kNoMemory;
    // An encrypted document has always been told as a conversion it cannot
    // be given: peers know it by this code.
    case kFailEncrypted: return kBadParameters;
    case kFailProtected: return kProtected;
    case kFailCancelled: return kCanceled;
    case kFailTooComplex: return kTooComplex;
    // These two pass through result codes declared in the header.
    case kFailCannotOpenSource: return kResultCannotOpenSource;
    case kFailCannotCreateDestination: return kResultCannotCreateDestination;
    case kFailUnexpected: return kUnknownError;
    }
    // Reached only for a value that is none of the enumerators.
    return kUnknownError;
}

const char *failureReason(FailureCode code) {
    switch (code) {
    case kNoFailure: return "no failure";
    case kFailDamagedDocs: return "a record of the Docs file can be neither read nor skipped";
    case kFailNotCompoundFile: return "the file is not a compound file";
    case kFailWriteFailed: return "a write to the destination failed";
    case kFailShortRead: return "a part of the file lies past its end";
    case kFailBadFormat: return "the file is not in a format the converter reads";
    case kFailNoMemory: return "there is not enough memory";
    case kFailEncrypted: return "the document is encrypted";
    case kFailEndOfText: return "no formatting run lists the text";
    case kFailProtected: return "the document is protected";
    case kFailCancelled: return "the conversion was cancelled";
    case kFailTooComplex: return "a group of properties does not fit a disk page";
    case kFailNoWordDocumentStream: return "the file holds no Word document stream";
    case kFailDamagedFib: return "the file information block is damaged";
    case kFailNoTableStream: return "the document's table stream is missing";
    case kFailDamagedPieceTable: return "the piece table is damaged";
    case kFailTextOutsidePieces: return "the piece table does not cover the text";
    case kFailShortPictureData: return "a picture's data ends early";
    case kFailCannotCreateStorage: return "the destination cannot take a new compound file";
    case kFailCannotOpenSource: return "the source cannot be opened";
    case kFailCannotCreateDestination: return "the destination cannot be created";
    case kFailUnexpected: return "an unexpected error";
    }
    return "an unknown failure";
}

void ConversionFailure::note(FailureCode c, std::string w, int64_t at) {
    // Keeps the first failure, and a kNoFailure note never clears one: after a short read and then
    // a failed write, the short read stays.
    if (code != kNoFailure || c == kNoFailure) return;
    code = c;
    what = std::move(w);
    where = at;
}

std::string ConversionFailure::describe() const {
    std::string text = failureReason(code);
    if (!what.empty()) text += ": " + what;
    // A negative where means no offset is known; otherwise the text might read "a write to the
    // destination failed: header at offset 512".
    if (where >= 0) text += " at offset " + std::to_string(where);
    return text;
}

const char *resultText(uint32_t code) {
    for (const ResultRow &row : kTexts)
        if (row.code == code) return row.text;
    // A code with no row gets the same text as the unknown-error row.
    return "Unknown Error";
}

}  // namespace conv
