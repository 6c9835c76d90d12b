// Every image test program but the one that checks life without it draws
// with a GUI application.
#include "image_test_support.h"

static ::testing::Environment *const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new imagetest::GuiApplicationEnvironment);
