// Why a conversion failed, and the result codes the plug-in reports. Every
// reader and writer of the converter core answers with a FailureCode (0 for
// success); a conversion keeps its first failure as a ConversionFailure
// (the code, what failed, where), resultCode turns the code into the result
// code the user sees, and resultText gives that code's message.
#pragma once

#include <cstdint>
#include <string>

namespace conv {

enum FailureCode : int {
    kNoFailure = 0,
    kFailDamagedDocs = 2,       // a Docs record can be neither read nor skipped
    kFailNotCompoundFile = 3,   // the source is no compound file
    kFailWriteFailed = 4,       // a write to the destination failed
    kFailShortRead = 5,         // a part of the source lies past its end
    kFailBadFormat = 6,
    kFailNoMemory = 7,
    kFailEncrypted = 11,
    kFailEndOfText = 14,        // no run lists the text (ends the Word reader's walk)
    kFailProtected = 15,        // the Docs document is protected
    kFailCancelled = 16,
    kFailTooComplex = 19,       // a property group does not fit a disk page
    // Damaged Word documents: the parts the text cannot do without.
    kFailNoWordDocumentStream = 32,
    kFailDamagedFib,            // the file information block is cut short
    kFailNoTableStream,
    kFailDamagedPieceTable,     // the piece table does not parse
    kFailTextOutsidePieces,     // the piece table does not cover the text
    kFailShortPictureData,      // a Docs picture's data ends early
    kFailCannotCreateStorage,   // the destination cannot take a new compound file
    kFailCannotOpenSource,
    kFailCannotCreateDestination,
    kFailUnexpected,            // an exception no converter expects; its text is kept
};

// A failure with what failed (an exception's text, a table's name) and
// where (a byte offset in the source; -1 when it has none).
struct ConversionFailure {
    FailureCode code = kNoFailure;
    std::string what;
    int64_t where = -1;

    explicit operator bool() const { return code != kNoFailure; }
    // Keeps the first failure only.
    void note(FailureCode c, std::string w = {}, int64_t at = -1);
    // The reason in a few words, with what and where when known:
    // "the piece table is damaged: it does not parse at offset 1234".
    std::string describe() const;
};

// Results that bypass the table of internal values.
inline constexpr uint32_t kResultCannotOpenSource = 0xA00206;
inline constexpr uint32_t kResultCannotCreateDestination = 0xA00207;
inline constexpr uint32_t kResultNoError = 0x07000000;

// The result code the plug-in reports for a failure (0 stays 0).
uint32_t resultCode(FailureCode code);
// The reason in a few words: "the piece table is damaged".
const char *failureReason(FailureCode code);
// The message of a result code; "Unknown Error" for codes it does not know.
const char *resultText(uint32_t code);
// A result is a failure when any bit of 0xFFFF00 is set.
inline bool resultFailed(uint32_t code) { return (code & 0xFFFF00) != 0; }

}  // namespace conv
