// Reading preset and compiled-effect files: regular files only, whole files up to a limit,
// and paths that would leave the folder they are built in.
#include "common/TemporaryRoot.h"
#include "engine/FxEngineFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

TEST(FxEngineFiles, TellsPathsThatLeaveTheirFolder)
{
    const struct {
        const char* path;
        bool leaves;
    } rows[] = {
        {"/a/System/Fx/xFx/Name.qivs", false},
        {"/a/System/Fx/../x.qivs", true},
        {"/a/System/Fx/xFx\\..\\..\\x.qivs", true},
        {"..", true},
        {"/a/..b/c../x.qivs", false},
        {"/a/.../x.qivs", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FxPathLeavesFolder(row.path), row.leaves) << row.path;
}

TEST(FxEngineFiles, ReadsOnlyWholeRegularFilesWithinTheLimit)
{
    const std::string folder = std::string(std::getenv("VELQUIN_ROOT")) + "/files";
    ASSERT_TRUE(WriteWholeFile(folder + "/five", "12345"));
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(FxReadContainerFile((folder + "/five").c_str(), 5, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
    EXPECT_FALSE(FxReadContainerFile((folder + "/five").c_str(), 4, bytes));
    EXPECT_FALSE(FxReadContainerFile(folder.c_str(), 1 << 20, bytes));
    EXPECT_FALSE(FxReadContainerFile((folder + "/missing").c_str(), 1 << 20, bytes));
    EXPECT_FALSE(FxReadContainerFile("/dev/zero", 1 << 20, bytes));
    EXPECT_FALSE(FxReadContainerFile(nullptr, 1 << 20, bytes));
    // Never through a link: the name may be another user's.
    std::filesystem::create_symlink(folder + "/five", folder + "/link");
    EXPECT_FALSE(FxReadContainerFile((folder + "/link").c_str(), 1 << 20, bytes));
    std::filesystem::remove(folder + "/link");
}
