/*
 * Checks the file through which a choice is handed back: its bytes, its permissions, its removal
 * and its treatment of links. Each write replaces the whole earlier file, and deleting may be
 * repeated.
 */
#include "menu_helper/FxResultFile.h"

#include "support/MenuHelperFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using FxResultFile = MenuHelperFolders;

TEST_F(FxResultFile, HoldsTheTextAndOneZeroByteForItsUserOnly)
{
    EXPECT_EQ(FxResultFilePath().str(), ResultFile());
    ASSERT_TRUE(FxWriteResultFile("Command:0103"));
    EXPECT_EQ(ReadWholeFile(ResultFile()), std::string("Command:0103\0", 13));
    EXPECT_EQ(fs::status(ResultFile()).permissions() & fs::perms::all, fs::perms(0600));

    // The second text is shorter, 10 bytes against 13, so anything left of the first would show.
    ASSERT_TRUE(FxWriteResultFile("/a/b.qivt"));
    EXPECT_EQ(ReadWholeFile(ResultFile()), std::string("/a/b.qivt\0", 10));
    FxDeleteResultFile();
    EXPECT_FALSE(fs::exists(ResultFile()));
    FxDeleteResultFile();
    // Nothing else is left in the folder.
    EXPECT_TRUE(fs::is_empty(fs::path(ResultFile()).parent_path()));
}

// Writing and deleting act on the name itself, so the link goes and its target keeps its text.
TEST_F(FxResultFile, ReplacesALinkAtItsNameWithoutWritingThroughIt)
{
    const std::string target = m_presets + "/target";
    ASSERT_TRUE(WriteWholeFile(target, "kept"));
    fs::create_symlink(target, ResultFile());
    ASSERT_TRUE(FxWriteResultFile("/a/b.qivt"));
    EXPECT_FALSE(fs::is_symlink(ResultFile()));
    EXPECT_EQ(ReadWholeFile(ResultFile()), std::string("/a/b.qivt\0", 10));
    EXPECT_EQ(ReadWholeFile(target), "kept");

    fs::remove(ResultFile());
    fs::create_symlink(target, ResultFile());
    FxDeleteResultFile();
    // exists on the plain path would follow a link; symlink_status looks at the name itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ResultFile())));
    EXPECT_EQ(ReadWholeFile(target), "kept");
}

TEST_F(FxResultFile, MissingFolderWritesNothing)
{
    // Without the shared System folder there is no folder of the user's to answer in.
    const std::string system = Rooted("/Users/Shared/Velquin/Tavelline/System");
    fs::remove_all(system);
    EXPECT_FALSE(FxWriteResultFile("/a/b.qivt"));
    EXPECT_FALSE(fs::exists(system));
}

} // namespace
