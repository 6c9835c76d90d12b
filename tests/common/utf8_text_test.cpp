/*
 * Checks that utf8PrefixLength returns the longest length, up to the limit, that does not split a
 * UTF-8 sequence, and 0 when the bytes are only continuation bytes.
 */
#include "utf8_text.h"

#include <gtest/gtest.h>

TEST(Utf8Text, APrefixNeverEndsInsideACharacter) {
    const std::string text = "a\xC3\xA9" "b\xF0\x9F\x98\x80";  // a, e-acute, b, an emoji
    const struct {
        std::size_t limit, expected;
    } cases[] = {
        {100, text.size()}, {text.size(), text.size()}, {0, 0}, {1, 1}, {2, 1}, {3, 3},
        {4, 4}, {5, 4}, {7, 4}, {8, 8},
    };
    // Here e-acute fills bytes 1-2 and the emoji fills bytes 4-7. So limit 2 gives 1, limits 5 to
    // 7 give 4, and limit 8 gives 8.
    for (const auto &c : cases) EXPECT_EQ(qv::utf8PrefixLength(text, c.limit), c.expected) << c.limit;
    EXPECT_EQ(qv::utf8PrefixLength("\x80\x80\x80", 2), 0u);  // nothing but continuation bytes
}
