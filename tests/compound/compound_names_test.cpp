// Stream names in a compound file are found without regard to case: a
// document whose streams are named "worddocument" or "1TABLE" opens, and a
// created container refuses a name that differs from a taken one only in
// case.
#include "compound_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace conv;

namespace {

// Builds a compound container in memory with one stream per name, the stream at index i holding
// "stream i", and returns its bytes. EXPECT is used instead of ASSERT because gtest's ASSERT
// macros only work in functions returning void.
std::vector<uint8_t> containerWith(const std::vector<std::u16string> &names) {
    MemoryStream file;
    auto storage = createStorage(file);
    EXPECT_TRUE(storage);
    for (size_t i = 0; i < names.size(); ++i) {
        DocumentStream *s = storage->createStream(names[i]);
        EXPECT_TRUE(s);
        std::string body = "stream " + std::to_string(i);
        // The arguments are an element size of 1 and a count of bytes, so each byte of the body is
        // written.
        if (s) s->write(body.data(), 1, body.size());
    }
    // The container must close before its bytes are taken, or the streams would not be in them.
    EXPECT_TRUE(storage->close());
    return file.bytes();
}

// Reads the whole stream into a string. The buffer is sized by size() and then shrunk to the count
// actually read, so a short read gives a shorter string, not trailing zeros.
std::string contents(DocumentStream *s) {
    std::string out(size_t(s->size()), '\0');
    // openStream can hand back the same object for different spellings, so an earlier read may
    // have moved its position; reading starts from 0 again.
    s->seek(0, ByteStream::kBegin);
    out.resize(s->read(out.data(), 1, out.size()));
    return out;
}

}  // namespace

TEST(CompoundNames, StreamsAreFoundByNameInAnyCase) {
    MemoryStream file(containerWith({u"worddocument", u"1TABLE", u"dAtA", u"\u00e9t\u00e9"}));
    auto storage = openStorage(file);
    ASSERT_TRUE(storage);
    struct Case {
        std::u16string asked;
        const char *expected;
    };
    // Each asked name differs from the stored one only in case. The last pair shows that folding
    // reaches beyond ASCII.
    const Case cases[] = {
        {u"WordDocument", "stream 0"},
        {u"WORDDOCUMENT", "stream 0"},
        {u"1Table", "stream 1"},
        {u"1table", "stream 1"},
        {u"Data", "stream 2"},
        {u"\u00c9T\u00c9", "stream 3"},
    };
    for (const Case &c : cases) {
        DocumentStream *s = storage->openStream(c.asked);
        ASSERT_TRUE(s);
        EXPECT_EQ(contents(s), c.expected);
    }
    // The same stream object however it is asked for.
    EXPECT_EQ(storage->openStream(u"WordDocument"), storage->openStream(u"wordDOCUMENT"));
    // A different digit or a missing letter must still fail, so the match is not loose or by
    // prefix.
    EXPECT_FALSE(storage->openStream(u"0Table"));
    EXPECT_FALSE(storage->openStream(u"1Tabl"));
}

TEST(CompoundNames, ANameTakenInAnotherCaseIsRefusedAndTheTreeOrdersByCapitals) {
    MemoryStream file;
    auto storage = createStorage(file);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->createStream(u"Data"));
    // Both spellings clash with "Data" once case is ignored.
    EXPECT_FALSE(storage->createStream(u"DATA"));
    EXPECT_FALSE(storage->createStream(u"data"));
    ASSERT_TRUE(storage->createStream(u"b"));
    ASSERT_TRUE(storage->createStream(u"A"));
    ASSERT_TRUE(storage->createStream(u"C"));
    ASSERT_TRUE(storage->close());
    std::vector<std::u16string> order;
    for (const auto &c : storage->children()) order.push_back(c.name);
    // The streams were created as Data, b, A, C. They come back with the one-letter names first,
    // in letter order regardless of case, and the longer name last.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"b", u"C", u"Data"}));

    // Same length, so letters decide after case is ignored: C before D gives -1.
    EXPECT_EQ(cfb::compareNames(u"abc", u"ABD"), -1);
    // The Cyrillic small and capital letter compare equal, so folding covers Cyrillic too.
    EXPECT_EQ(cfb::compareNames(u"\u0436", u"\u0416"), 0);
    // The shorter name sorts first before any letter is compared, so "zz" comes before "AAA".
    EXPECT_EQ(cfb::compareNames(u"zz", u"AAA"), -1);
}
