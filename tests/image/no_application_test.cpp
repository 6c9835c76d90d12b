// A program that draws a metafile without a GUI application gets
// "Cancelled" instead of Qt aborting the process over missing fonts.
#include "image_test_support.h"

using namespace qvimage;

TEST(MetafileWithoutApplication, IsCancelled) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Image image;
    EXPECT_FALSE(image.loadFromMemory(imagetest::placeableWmf(0, 0, 100, 100, 96, 0, {}), kTypeMetafile));
    EXPECT_EQ(image.error(), text::kCancelled);
    // Bitmaps need no application.
    EXPECT_TRUE(image.loadFromMemory(imagetest::bmpFile({1, 1, 24, 0, 0, false, {}, {1, 2, 3, 0}}), kTypeDetect));
}
