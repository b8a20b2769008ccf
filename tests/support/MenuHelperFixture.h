#pragma once
// Test folders for the menu helper: preset trees, recent lists and product bundles made at
// run time below the test program's temporary root.
#include "common/TemporaryRoot.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class MenuHelperFolders : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_presets = Rooted("/Users/Shared/Velquin/Tavelline/Transitions/") + test;
        std::filesystem::create_directories(m_presets);
        std::filesystem::create_directories(Rooted("/Users/Shared/Velquin/Tavelline/System"));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_presets, ignored);
        std::filesystem::remove(ResultFile(), ignored);
    }

    static std::string Rooted(const char* absolute) { return FxRootPath(absolute).str(); }
    static std::string ResultFile() { return FxUserExchangeFile("sel.qivo"); }

    // Creates an empty preset file (and its folders) below the preset folder.
    std::string Touch(const std::string& relative) const
    {
        const std::string path = m_presets + "/" + relative;
        EXPECT_TRUE(WriteWholeFile(path, ""));
        return path;
    }

    std::string m_presets;
};
