// Test fixture: every test gets its own machine folder (PAPYRINE_HOME) in a
// fresh temporary folder, removed afterwards.
#pragma once

#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class MachineFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        const auto folder =
            platform::createTempFolderIn(std::filesystem::temp_directory_path(), "papyrine-platform-", ec);
        ASSERT_TRUE(folder) << ec.message();
        home_ = *folder;
        ::setenv("PAPYRINE_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("PAPYRINE_HOME");
    }
    const std::filesystem::path &home() const { return home_; }

private:
    std::filesystem::path home_;
};
