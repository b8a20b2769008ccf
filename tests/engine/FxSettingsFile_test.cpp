/*
 * Pins down how a settings file is recognised and opened: by the ending of its path, by a 32-byte
 * signature field at its start, and by the block that follows that field. The tests write
 * signatures with FxWriteSignature, read them back with FxSignatureMatches, and pass whole buffers
 * to FxReadSettingsFile.
 */
#include "engine/FxSettingsFile.h"
#include "support/BlockSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FxSettingsFile, SignatureFieldIsTextThenZeros)
{
    unsigned char field[32];
    // A non-zero filler shows that FxWriteSignature clears the rest of the field itself.
    std::memset(field, 0x77, sizeof field);
    FxWriteSignature(field, FX_SETTINGS_SIGNATURE);
    // The text is 18 characters, so comparing 19 bytes takes in its closing zero.
    EXPECT_EQ(std::memcmp(field, "Qivra Setings V1.0", 19), 0);
    for (size_t i = 18; i < 32; ++i)
        EXPECT_EQ(field[i], 0) << i;
    EXPECT_TRUE(FxSignatureMatches(field, FX_SETTINGS_SIGNATURE));
}

TEST(FxSettingsFile, SignatureComparesTextUpToItsZeroByte)
{
    // Explicit lengths keep the zero bytes inside the std::string; each field comes to 32 bytes,
    // for example 19 + 13.
    const struct {
        std::string field;
        bool matches;
    } cases[] = {
        {std::string("Qivra Setings V1.0\0garbage after", 32), true},
        {std::string("Qivra Setings V1.0x", 19) + std::string(13, '\0'), false},
        {std::string("Qivra", 5) + std::string(27, '\0'), false},
        {std::string("Qivra Setings V1.1", 18) + std::string(14, '\0'), false},
        {std::string(32, 'Q'), false},  // no zero byte within the field
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxSignatureMatches(c.field.data(), FX_SETTINGS_SIGNATURE), c.matches) << c.field.c_str();
}

TEST(FxSettingsFile, ExtensionTest)
{
    // The passing endings are .qiv in either case plus one more character, so .qiv alone fails.
    const struct {
        const char* path;
        bool passes;
    } cases[] = {
        {"/presets/Glow.qiva", true}, {"/presets/Wipe.QIVT", true}, {"DefaultQIVSettings.qivs", true},
        {"a.qivx", true}, {"/presets/Glow.txt", false}, {"Glow.qiv", false}, {".qiv", false},
        {"q", false}, {"", false}, {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxHasSettingsExtension(c.path), c.passes) << (c.path ? c.path : "(null)");
}

TEST(FxSettingsFile, ReadsTheBlockBehindTheSignature)
{
    const std::vector<unsigned char> block = TextBlock("<Qivra/>");
    std::vector<unsigned char> file(32);
    FxWriteSignature(file.data(), FX_SETTINGS_SIGNATURE);
    file.insert(file.end(), block.begin(), block.end());

    FxBlockView view;
    ASSERT_EQ(FxReadSettingsFile(file.data(), file.size(), FX_SETTINGS_SIGNATURE, view), FX_BLOCK_OK);
    // The view points into the caller's buffer, so that buffer must outlive it.
    EXPECT_EQ(view.block, file.data() + 32);
    EXPECT_EQ(view.header.nameHash, GetFileNameHash("Sample"));

    const struct {
        size_t length;
        const char* signature;
        FxBlockResult result;
    } cases[] = {
        {20, FX_SETTINGS_SIGNATURE, FX_BLOCK_TOO_SHORT},       // not even the signature
        {32 + 100, FX_SETTINGS_SIGNATURE, FX_BLOCK_TOO_SHORT}, // signature and part of a header
        {file.size() - 1, FX_SETTINGS_SIGNATURE, FX_BLOCK_BAD_SIZE},
        {file.size(), "Other Settings", FX_BLOCK_BAD_SIGNATURE},
    };
    for (const auto& c : cases) {
        // The copy is exactly c.length bytes, so the reader has only the shortened file to work
        // from.
        std::vector<unsigned char> held(file.begin(), file.begin() + c.length);
        EXPECT_EQ(FxReadSettingsFile(held.data(), held.size(), c.signature, view), c.result) << c.length;
    }
}

} // namespace
