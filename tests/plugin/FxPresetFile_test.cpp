// Preset files the plug-in writes: the signature field and the block, an extra source block
// left out, refused blocks writing nothing, the shared mode, and a planted link replaced.
#include "support/PanelInstance.h"

#include "common/TemporaryRoot.h"
#include "plugin/helpers/FxPresetFile.h"

#include "foundation/FxBlock.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Makes the folder but not the file: RefusedBlocksWriteNothing takes a file at path as the sign of
// a write, so the name must be free when it starts.
struct PresetFile : testing::Test {
    std::string path = FxRootPrefix() + "/Favorites/Mine.qivt";
    void SetUp() override { std::filesystem::create_directories(FxRootPrefix() + "/Favorites"); }
};

TEST_F(PresetFile, HoldsTheSignatureFieldAndTheBlock)
{
    const std::string block = TestBlock(std::string("<Qivra/>") + '\0');
    // The size passed is 100 more than the block has, yet the file ends with the block: the
    // argument is an upper bound, and the block's own length decides what is written.
    ASSERT_TRUE(FxWritePresetFile(path.c_str(), block.data(), block.size() + 100, 0666));
    EXPECT_EQ(ReadWholeFile(path), PresetSignature() + block);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mode must come out exactly as asked; a umask of 022 applied at creation alone would
    // leave 0644.
    EXPECT_EQ(status.st_mode & 07777, 0666u);
}

TEST_F(PresetFile, LeavesAnExtraSourceBlockOut)
{
    const std::string text = std::string("<Qivra/>") + '\0';
    const std::string block = TestBlock(text, "SOURCES");
    ASSERT_TRUE(FxWritePresetFile(path.c_str(), block.data(), block.size(), 0666));
    const std::string file = ReadWholeFile(path);
    // 32 bytes of signature, 256 of header and 9 of text make 297. The text therefore starts at
    // 288, and the header's total, which leaves the signature out, is 265.
    ASSERT_EQ(file.size(), 32 + 256 + text.size());
    tagFX_FILE_HEADER header{};
    std::memcpy(&header, file.data() + 32, sizeof header);
    EXPECT_EQ(header.totalSize, 256 + text.size());
    EXPECT_EQ(header.flags & FX_BLOCK_HAS_SOURCE, 0u);
    EXPECT_EQ(header.flags, FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT);
    EXPECT_EQ(file.substr(288), text);
}

TEST_F(PresetFile, RefusedBlocksWriteNothing)
{
    std::string wrongMagic = TestBlock("x");
    wrongMagic[0] = 'Q';
    const std::string whole = TestBlock("payload");
    // Besides the wrong magic: a block one byte shorter than its header says, and 100 bytes, too
    // few for the 256-byte header.
    const std::string cases[] = {wrongMagic, whole.substr(0, whole.size() - 1), whole.substr(0, 100)};
    for (const std::string& block : cases) {
        EXPECT_FALSE(FxWritePresetFile(path.c_str(), block.data(), block.size(), 0666));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(FxWritePresetFile(path.c_str(), nullptr, 0, 0666));
    EXPECT_FALSE(FxWritePresetFile("", whole.data(), whole.size(), 0666));
}

TEST_F(PresetFile, ReplacesALinkPlantedAtTheName)
{
    const std::string target = FxRootPrefix() + "/other";
    ASSERT_TRUE(WriteWholeFile(target, "theirs"));
    std::filesystem::create_symlink(target, path);
    const std::string block = TestBlock("x");
    ASSERT_TRUE(FxWritePresetFile(path.c_str(), block.data(), block.size(), 0666));
    // Opening the name for writing would follow the link and overwrite its target, so the link
    // itself has to be replaced.
    EXPECT_EQ(ReadWholeFile(target), "theirs");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadWholeFile(path), PresetSignature() + block);
}

} // namespace
