// The guard around exported C functions: a body's answer passes, and
// whatever it throws becomes the function's error answer or fills the
// caller's error record, never leaving the call.
#include "export_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// One kind of throw, with what guardReport should record for it; text is checked only when it is
// not empty.
struct Thrown {
    const char *name;
    std::function<void()> raise;
    int32_t kind, code;  // what guardReport fills in
    std::string text;
};

// Covers the three catch paths: bad_alloc, a std::exception with its message, and a thrown value
// that is not an exception.
const Thrown kThrown[] = {
    {"no memory", [] { throw std::bad_alloc(); }, QVDP_KIND_CONDUIT, qv::kNoMemory, ""},
    {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, QVDP_KIND_CONVERSION,
     qv::kConversionError, "disk on fire"},
    {"anything else", [] { throw 42; }, QVDP_KIND_CONVERSION, qv::kConversionError, "unexpected failure"},
};

}  // namespace

TEST(ExportGuard, TheBodysAnswerPassesAndAnExceptionBecomesTheErrorAnswer) {
    EXPECT_EQ(qv::guardExport<int32_t>(-1, [] { return 7; }), 7);
    for (const Thrown &t : kThrown) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(qv::guardExport<int32_t>(-1, [&]() -> int32_t {
                      t.raise();
                      return 7;
                  }),
                  -1);
        bool ended = false;
        // The void overload: the body stops at the throw, and the guard swallows it, so ended
        // stays false.
        qv::guardExport([&] {
            t.raise();
            ended = true;
        });
        EXPECT_FALSE(ended);
    }
}

TEST(ExportGuard, AReportingExportFillsTheRecordFromTheException) {
    // A body that returns normally must leave the record untouched.
    QVDP_Error untouched{};
    EXPECT_EQ(qv::guardReport<int32_t>(&untouched, -1, [] { return 7; }), 7);
    EXPECT_EQ(untouched.code, 0);
    for (const Thrown &t : kThrown) {
        SCOPED_TRACE(t.name);
        QVDP_Error error{};
        EXPECT_EQ(qv::guardReport<int32_t>(&error, -1, [&]() -> int32_t {
                      t.raise();
                      return 7;
                  }),
                  -1);
        EXPECT_EQ(error.kind, t.kind);
        EXPECT_EQ(error.code, t.code);
        if (!t.text.empty()) {
            EXPECT_EQ(std::string(error.text), t.text);
        }
        QVDP_Error quiet{};
        // The overload without an error answer must still fill in the record's code.
        qv::guardReport(&quiet, t.raise);
        EXPECT_EQ(quiet.code, t.code);
    }
}
