#include "foundation/FxDesktopOpen.h"

#include "foundation/FxRegistry.h"
#include "support/OtherUser.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FxDesktopOpen, RunsXdgOpenFromThePathWhateverTheSharedSettingsName)
{
    TemporaryRoot root;
    const std::string bin = root.path() + "/bin";
    ASSERT_TRUE(WriteScript(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(dirname \"$0\")/opened\"\n"));
    ASSERT_TRUE(WriteScript(bin + "/planted", "#!/bin/sh\n: > \"$(dirname \"$0\")/planted-ran\"\n"));
    // Every user may write the shared render settings: a program named there never runs.
    {
        CFxRegistry shared;
        ASSERT_TRUE(shared.SetMode(0, 0, 1, (root.path() + "/Users/Shared/Velquin/Tavelline/System/lm.reg").c_str(),
                                   nullptr));
        std::filesystem::create_directories(root.path() + "/Users/Shared/Velquin/Tavelline/System");
        ASSERT_TRUE(shared.WriteStringLM("SOFTWARE\\Velquin Software\\Virtuon", "Opener", (bin + "/planted").c_str()));
    }
    PathPrefix path(bin);
    EXPECT_TRUE(FxOpenForUser("/Help/page one.htm"));
    EXPECT_FALSE(FxOpenForUser(""));
    EXPECT_EQ(ReadWholeFile(bin + "/opened"), "/Help/page one.htm|");
    EXPECT_FALSE(std::filesystem::exists(bin + "/planted-ran"));
}
