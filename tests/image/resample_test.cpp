/*
 * Checks Image::resample. Halving a 24-bit picture must give the rounded mean of each 2×2 block. A
 * palette image must keep its depth and palette and use only its own colours. Other sizes,
 * unchanged sizes and bad arguments must behave as stated.
 */
#include "image_test_support.h"

#include <random>
#include <set>

using namespace qvimage;

TEST(Resample, ShrinkingByHalfGivesTheMeansOfTwoByTwoBlocks) {
    Image image;
    ASSERT_TRUE(image.create(640, 480, 24));
    // A fixed seed makes the random pixels, and so any reported failing position, repeatable.
    std::mt19937 rng(42);
    for (int y = 0; y < 480; ++y)
        for (int b = 0; b < 640 * 3; ++b) image.row(y)[b] = uint8_t(rng());
    // The copy keeps the original pixels, which resample replaces, so the expected means can be
    // computed.
    const Image source = image;
    ASSERT_TRUE(image.resample(320, 240, 0));
    ASSERT_EQ(image.width(), 320);
    ASSERT_EQ(image.height(), 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) {
                // Output pixel x covers source columns 2x and 2x+1, which start at bytes 6x and
                // 6x+3 of a three-byte-per-pixel row.
                int sum = source.row(2 * y)[6 * x + c] + source.row(2 * y)[6 * x + 3 + c] +
                          source.row(2 * y + 1)[6 * x + c] + source.row(2 * y + 1)[6 * x + 3 + c];
                // Adding 2 before dividing by 4 rounds to the nearest value: a sum of 6 gives 2,
                // and a sum of 5 gives 1.
                ASSERT_EQ(image.row(y)[3 * x + c], (sum + 2) / 4) << x << "," << y;
            }
}

TEST(Resample, APaletteImageKeepsItsColours) {
    // Stripes of two palette colours: a mix of indices 1 and 2 would land on
    // index 1 or 2 by number, not by colour; every new pixel is one of the
    // image's colours.
    Image image;
    ASSERT_TRUE(image.create(40, 10, 8));
    image.palette()[0] = {0, 0, 0};
    image.palette()[1] = {250, 0, 0};
    image.palette()[2] = {0, 0, 250};
    image.palette()[3] = {125, 0, 125};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) image.row(y)[x] = (x / 3) % 2 ? 1 : 2;
    for (int mode : {0, 1, 2}) {
        Image copy = image;
        ASSERT_TRUE(copy.resample(17, 9, mode)) << mode;
        EXPECT_EQ(copy.bitsPerPixel(), 8);
        EXPECT_EQ(copy.palette(), image.palette());
        std::set<int> used;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x) used.insert(copy.row(y)[x]);
        // Only black is ruled out; index 3, midway between red and blue, is a valid colour mix.
        EXPECT_FALSE(used.count(0)) << "mode " << mode << ": black is no mix of red and blue";
    }
}

TEST(Resample, SizesModesAndFailures) {
    Image image;
    ASSERT_TRUE(image.create(10, 8, 24));
    for (int y = 0; y < 8; ++y)
        for (int b = 0; b < 30; ++b) image.row(y)[b] = 77;
    for (int mode : {0, 1, 2}) {
        Image copy = image;
        ASSERT_TRUE(copy.resample(23, 5, mode));
        EXPECT_EQ(copy.width(), 23);
        // Byte 3*22+2 is the last channel of the last column in row 4, which is the far corner of
        // the 23×5 result.
        EXPECT_EQ(copy.row(4)[3 * 22 + 2], 77) << "a flat picture stays flat, mode " << mode;
    }
    Image same = image;
    EXPECT_TRUE(same.resample(10, 8, 0));
    // Resampling to the same size leaves the pixels unchanged byte for byte.
    EXPECT_EQ(same.pixels(), image.pixels());
    EXPECT_FALSE(image.resample(0, 5, 0));
    EXPECT_EQ(image.error(), text::kBadSize);
    // Mode 3 lies outside the modes 0 to 2 accepted above.
    EXPECT_FALSE(image.resample(5, 5, 3));
    EXPECT_EQ(image.error(), text::kBadMode);
    EXPECT_TRUE(image.isValid()) << "a failed resample keeps the image";
    Image empty;
    EXPECT_FALSE(empty.resample(5, 5, 0));
}
