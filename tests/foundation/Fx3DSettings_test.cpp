/*
 * Checks which renderer CFx3DSettings picks for an effect header and image size, and which bits
 * CheckFx reports for the same input. Table cases build their headers from a Block. Tests on the
 * Fx3DSettingsFile fixture first write name and value pairs to lm.reg in a folder below the test
 * root, then pass that folder to SetSettingsPath, which loads them. The last test checks how
 * Renderable turns the CheckFx bits into yes or no.
 */
#include "common/TemporaryRoot.h"
#include "foundation/Fx3DSettings.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The header fields that the cases vary. Designated initialisers must follow the declaration
// order, so moving a field breaks cases that name several.
struct Block {
    uint32_t hostVersion = 3;
    // Under default settings mask 0x8 leads to renderer 2, while 0x48, with bit 0x40 added, leads
    // to renderer 8.
    uint32_t sourceMask = 0x8;
    uint32_t tiling = 1;
    uint32_t effectType = 16;
    uint32_t magic = kFxFileMagic;

    tagFX_FILE_HEADER Header() const
    {
        tagFX_FILE_HEADER header{};
        header.magic = magic;
        header.totalSize = sizeof header;
        header.hostVersion = hostVersion;
        header.effectType = effectType;
        header.tilingCaps = tiling;
        header.sourceMask = sourceMask;
        return header;
    }
};

class Fx3DSettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::string(FxRootPath("/Users/Shared/Velquin/Tavelline/System"));
        std::filesystem::create_directories(m_folder);
    }
    // Removes only the file, so the next test starts without stored settings; create_directories
    // accepts a folder that is still there.
    void TearDown() override { std::filesystem::remove(m_folder + "/lm.reg"); }

    // Writes the given name=value pairs under the render settings key and reads them.
    void Read(CFx3DSettings& settings, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        std::string text;
        for (const auto& [name, value] : values)
            text += std::string("KEY:SOFTWARE\\Velquin Software\\Virtuon\\") + name + "\r\nVAL:" + value + "\r\n";
        // The file has to exist before SetSettingsPath reads it. A failed ASSERT returns from this
        // helper only, which must therefore return void.
        ASSERT_TRUE(WriteWholeFile(m_folder + "/lm.reg", text));
        ASSERT_EQ(settings.SetSettingsPath(m_folder.c_str()), 1u);
    }

    std::string m_folder;
};

TEST(Fx3DSettings, DefaultsPickARendererFromTheSourceMask)
{
    // Renderer 0 means none was found. Check 0x0F is a fit of the whole image and 0x1F one that
    // needs tiles. A width of 9000 passes the default limit of 8192: a tileable effect gets
    // renderer 2 and 0x1F, an untileable one gets 0 and 0x02, the kind bit alone.
    struct Case {
        Block block;
        unsigned width, height, pixelSize;
        unsigned renderer;
        unsigned check; // CheckFx with kind 2
    } cases[] = {
        { { .sourceMask = 0x8 }, 1920, 1080, 4, 2, 0x0F },
        { { .sourceMask = 0x48 }, 1920, 1080, 4, 8, 0x0F },
        { { .sourceMask = 0x48 }, 1920, 1080, 16, 8, 0x0F },
        { { .sourceMask = 0x8 }, 9000, 100, 4, 2, 0x1F },                      // tiled
        { { .sourceMask = 0x8, .tiling = 0 }, 9000, 100, 4, 0, 0x02 },          // untileable, too wide
        { { .sourceMask = 0x8, .tiling = 0, .effectType = 1 }, 9000, 100, 4, 0, 0x00 },
        { { .sourceMask = 0x8, .tiling = 0 }, 8192, 8192, 4, 2, 0x0F },
        { { .hostVersion = 2 }, 1920, 1080, 4, 0, 0x02 },                      // legacy block, D3D9 off
        { { .sourceMask = 0x10 }, 1920, 1080, 4, 0, 0x02 },                    // D3D10 off
        { { .hostVersion = 0x40000001 }, 1920, 1080, 4, 0, 0x00 },
        { { .magic = 0x00584646 }, 1920, 1080, 4, 0, 0x00 },
        { { .sourceMask = 0x8 }, 0, 1080, 4, 2, 0x00 },
    };
    CFx3DSettings settings;
    for (const Case& c : cases) {
        const tagFX_FILE_HEADER header = c.block.Header();
        EXPECT_EQ(settings.GetSrvr(&header, c.width, c.height, c.pixelSize), c.renderer)
            << "mask " << c.block.sourceMask << " at " << c.width << "x" << c.height;
        // The case of width 0 shows why both calls are compared: GetSrvr still answers 2, while
        // CheckFx reports no bits.
        EXPECT_EQ(settings.CheckFx(c.width, c.height, c.pixelSize, 2, &header), c.check)
            << "mask " << c.block.sourceMask << " at " << c.width << "x" << c.height;
    }
    EXPECT_EQ(settings.GetSrvr(nullptr, 1920, 1080, 4), 0u);
    EXPECT_EQ(settings.CheckFx(1920, 1080, 4, 2, nullptr), 0u);
    EXPECT_EQ(settings.GetMode(), 1u);
    EXPECT_TRUE(settings.GetWarnings().GetCount() == 0);
}

TEST(Fx3DSettings, HeaderIsReadAtAnyAlignment)
{
    const tagFX_FILE_HEADER header = Block{ .sourceMask = 0x48 }.Header();
    // One spare byte lets the header start at bytes + 1, where its 32-bit fields need not be
    // aligned. memcpy puts it there because assigning through a cast pointer would itself require
    // alignment.
    unsigned char bytes[sizeof header + 1];
    std::memcpy(bytes + 1, &header, sizeof header);
    CFx3DSettings settings;
    EXPECT_EQ(settings.GetSrvr(bytes + 1, 1920, 1080, 4), 8u);
}

TEST_F(Fx3DSettingsFile, StoredSettingsSteerTheChoice)
{
    // With CGCaps 1 a 16-byte pixel gives 0x2B: the depth bit 0x04 is missing and the half-depth
    // bit 0x20 is set. CGMaxTexSize 1024 is below the width of 1920, so renderer 2 stays but needs
    // tiles.
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> values;
        Block block;
        unsigned pixelSize;
        unsigned renderer;
        unsigned check;
    } cases[] = {
        // CG off: renderer 8 stays enabled through the default bit 0x8, but accepts no size.
        { { { "CGEnabled", "0" } }, { .sourceMask = 0x40 }, 4, 8, 0x0F },
        { { { "CGEnabled", "0" } }, { .sourceMask = 0x40, .tiling = 0 }, 4, 0, 0x02 },
        { { { "D3D9Enabled", "1" } }, { .hostVersion = 2 }, 4, 1, 0x0F },
        { { { "CGCaps", "1" } }, { .sourceMask = 0x8 }, 16, 2, 0x2B },
        { { { "CGCaps", "1" } }, { .sourceMask = 0x8 }, 8, 2, 0x0F },
        { { { "CGCaps", "0" } }, { .sourceMask = 0x8 }, 8, 2, 0x0B },
        { { { "D3D10Enabled", "1" }, { "DefaultRenderer", "16" }, { "D3D10Caps", "3" } }, { .sourceMask = 0x38 }, 4, 32, 0x0F },
        { { { "D3D10Enabled", "1" }, { "DefaultRenderer", "16" }, { "DirectRenderer", "0" } }, { .sourceMask = 0x38 }, 4, 16, 0x0F },
        { { { "DefaultRenderer", "3" } }, { .sourceMask = 0x8 }, 4, 2, 0x0F }, // not a renderer id
        { { { "CGMaxTexSize", "1024" } }, { .sourceMask = 0x8 }, 4, 2, 0x1F },
    };
    for (const Case& c : cases) {
        CFx3DSettings settings;
        Read(settings, c.values);
        const tagFX_FILE_HEADER header = c.block.Header();
        EXPECT_EQ(settings.GetSrvr(&header, 1920, 1080, c.pixelSize), c.renderer) << c.values.begin()->first;
        EXPECT_EQ(settings.CheckFx(1920, 1080, c.pixelSize, 2, &header), c.check) << c.values.begin()->first;
    }
}

TEST_F(Fx3DSettingsFile, TileSizesAndModeComeFromTheStore)
{
    CFx3DSettings settings;
    Read(settings, { { "TileSize8", "1000" }, { "TileSize16", "0x400" }, { "TileSize32", "3000" }, { "RenderServer", "6" } });
    // Rows hold a pixel size in bytes and the tile size expected. 4 uses TileSize8, 8 uses
    // TileSize16 (0x400 is 1024) and 16 uses TileSize32; the odd sizes 0 and 12 get the TileSize8
    // value.
    const unsigned rows[][2] = { { 4, 1000 }, { 0, 1000 }, { 12, 1000 }, { 8, 1024 }, { 16, 3000 } };
    for (const auto& row : rows)
        EXPECT_EQ(settings.GetTileSize(row[0]), row[1]) << row[0];
    EXPECT_EQ(settings.GetMode(), 2u);
}

TEST_F(Fx3DSettingsFile, SettingsPathNeedsAFolderNamingVelquin)
{
    // Stores mode 0 because the default is 1, so each GetMode below tells whether the file or the
    // defaults are in force.
    ASSERT_TRUE(WriteWholeFile(m_folder + "/lm.reg", "KEY:SOFTWARE\\Velquin Software\\Virtuon\\RenderServer\r\nVAL:0\r\n"));
    CFx3DSettings settings;
    EXPECT_EQ(settings.SetSettingsPath((m_folder + "/").c_str()), 1u);
    EXPECT_EQ(settings.GetMode(), 0u);
    // A refused folder puts the defaults back, so the good path is set again before the empty and
    // null calls.
    EXPECT_EQ(settings.SetSettingsPath("/tmp/elsewhere"), 0u);
    EXPECT_EQ(settings.GetMode(), 1u);
    EXPECT_EQ(settings.SetSettingsPath(m_folder.c_str()), 1u);
    EXPECT_EQ(settings.GetMode(), 0u);
    EXPECT_EQ(settings.SetSettingsPath(""), 0u);
    EXPECT_EQ(settings.SetSettingsPath(nullptr), 0u);
    EXPECT_EQ(settings.GetMode(), 0u) << "no folder changes nothing";
}

TEST_F(Fx3DSettingsFile, SizesThatWouldOverflowOrStallTilingFallBack)
{
    // A refused value leaves the default in place. The limits are exact: 513 leaves a tile step of
    // 513 - 512 = 1, and at 48 bytes a pixel 9460 x 9460 takes 4295596800 bytes, just over 2^32,
    // while 9459 x 9459 takes 4294688688.
    struct Case {
        const char* name;
        const char* value;
        unsigned pixelSize; // GetTileSize argument, or 0 for CheckFx at 9000 x 100 with this tiling
        unsigned expected;
        bool refused;
        uint32_t tiling = 0;
    } cases[] = {
        { "TileSize8", "512", 4, 2048, true },          // step T - 2 x 256 would be 0
        { "TileSize8", "513", 4, 513, false },
        { "TileSize16", "0", 8, 2048, true },
        { "TileSize32", "9460", 16, 2048, true },       // planes would pass 4 GiB
        { "TileSize32", "9459", 16, 9459, false },
        { "CGMaxTexSize", "9460", 0, 0x1F, true, 1 },   // the default 8192 stands: tiles needed
        { "CGMaxTexSize", "9000", 0, 0x0F, false, 1 },
        { "_CGMaxTexSize", "4294967295", 0, 0x02, true },
        { "_CGMaxTexSize", "9000", 0, 0x0F, false },
    };
    for (const Case& c : cases) {
        CFx3DSettings settings;
        // Warnings are printed while the settings are read, so the capture has to start before
        // Read. googletest allows one stderr capture at a time, so it ends before the next case.
        testing::internal::CaptureStderr();
        Read(settings, { { c.name, c.value } });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.GetWarnings().GetCount(), c.refused ? 1 : 0) << c.name << "=" << c.value;
        EXPECT_EQ(said.find(c.name) != std::string::npos, c.refused) << said;
        if (c.pixelSize) {
            EXPECT_EQ(settings.GetTileSize(c.pixelSize), c.expected) << c.name << "=" << c.value;
        } else {
            const tagFX_FILE_HEADER header = Block{ .tiling = c.tiling }.Header();
            EXPECT_EQ(settings.CheckFx(9000, 100, 4, 2, &header), c.expected) << c.name << "=" << c.value;
        }
    }
}

} // namespace

// A frame is rendered only with a renderer, an effect of the kind asked for and a size that fits
// whole or in tiles; depth alone decides nothing.
TEST(Fx3DSettings, AFrameIsRenderableWithARendererTheKindAndAFit)
{
    // Bits 0x01 and 0x02 are both required, plus at least one of 0x08 and 0x10. 0x39 has a
    // renderer and a fit but lacks 0x02.
    const struct {
        unsigned bits;
        bool renderable;
    } cases[] = {
        {0x0B, true},   // found, kind, fits
        {0x1B, true},   // and tiled
        {0x13, true},   // tiled alone
        {0x07, false},  // nothing fits
        {0x39, false},  // not the kind
        {0x0A, false},  // no renderer
        {0x3F, true},
        {0x00, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFx3DSettings::Renderable(c.bits), c.renderable) << std::hex << c.bits;
    // Ties the numbers in the table to the named constants, which together cover exactly the low
    // six bits.
    EXPECT_EQ(CFx3DSettings::kCheckFound | CFx3DSettings::kCheckKind | CFx3DSettings::kCheckDepth |
                  CFx3DSettings::kCheckFits | CFx3DSettings::kCheckTiled | CFx3DSettings::kCheckHalfDepth,
        0x3Fu);
}
