// The one guard around every exported C function: nothing thrown inside a
// library may cross its C boundary, so an escaping exception becomes the
// function's error answer (guardExport), or fills the caller's error record
// (guardReport). Bodies that only answer a constant cannot throw and need
// none. exceptionText() gives the text of the exception being handled, for
// logs that keep it beside their fixed messages.
#pragma once

#include "error_record.h"
#include "qvdp_types.h"
#include "status_codes.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace qv {

// The body's answer, or `onException` when the body throws.
template <class Answer, class Body>
Answer guardExport(Answer onException, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onException;
    }
}

// For functions without an answer: an exception ends the call quietly.
template <class Body>
void guardExport(Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// Inside a catch block: what() of a standard exception, "" for anything else.
inline std::string exceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception &e) {
        try {
            return e.what();
        } catch (...) {
            return {};
        }
    } catch (...) {
        return {};
    }
}

// Inside a catch block: fills the error record for the exception.
inline void reportException(QVDP_Error *error) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        setConduitError(error, kNoMemory);
    } catch (...) {
        const std::string text = exceptionText();
        setConversionError(error, text.empty() ? std::string_view("unexpected failure") : std::string_view(text));
    }
}

// For exports that report through the caller's error record: an exception
// fills the record (no memory, or else the exception's text as a conversion
// error, the one kind whose text a host shows) and `onException` is answered.
template <class Answer, class Body>
Answer guardReport(QVDP_Error *error, Answer onException, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        reportException(error);
        return onException;
    }
}

template <class Body>
void guardReport(QVDP_Error *error, Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        reportException(error);
    }
}

}  // namespace qv
