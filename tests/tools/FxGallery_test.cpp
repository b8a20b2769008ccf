// fxgallery's contact sheet of pictures another program wrote: five across in the order
// given, on the sheet's ground with gaps between them; pictures of different sizes or none
// write no sheet. Blocks that do not render fail naming the effect and the engine's message,
// a missing gradient map is named, a full disk leaves no file or folder, and sheets are named
// after the effect a user knows.
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "pictures/FxToolPictures.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string SolidPicture(const std::string& name, int width, int height, uint8_t red)
{
    const std::string path = FxRootPrefix() + "/" + name + ".png";
    FxToolPicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.rgba.insert(picture.rgba.end(), {red, 0, 0, 255});
    EXPECT_TRUE(FxWritePng(path, picture));
    return path;
}

// A PNG file whose last pixel data byte was changed on the way: its check sum no longer holds.
std::string DamagedPicture()
{
    const std::string path = SolidPicture("damaged", 4, 3, 10);
    std::string bytes = ReadWholeFile(path);
    const size_t end = bytes.find("IEND");
    EXPECT_NE(end, std::string::npos);
    bytes[end - 4 - 4 - 1] ^= 0x01;  // before the data chunk's check sum and the end chunk's length
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

const std::string kSoftWipe = FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt";

// The Soft Wipe preset changed by `change` and written into the root under `name`.
std::string ChangedPreset(const std::string& name, void (*change)(std::string&))
{
    std::string bytes = ReadWholeFile(kSoftWipe);
    EXPECT_GT(bytes.size(), 1000u);
    change(bytes);
    const std::string path = FxRootPrefix() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> FramesArgs(const std::string& folder, const std::string& block)
{
    return {"frames", "--input", SolidPicture("a", 8, 6, 20), "--input", SolidPicture("b", 8, 6, 220), "--frames", "2",
        "--output", folder, block};
}

} // namespace

TEST(FxGalleryPictures, SixPicturesGoFiveAcrossThenOnTheNextRow)
{
    std::vector<std::string> args{"pictures", "--output", FxRootPrefix() + "/sheet.png"};
    for (int n = 0; n < 6; ++n)
        args.push_back(SolidPicture("frame" + std::to_string(n), 4, 3, static_cast<uint8_t>(40 * n)));
    ASSERT_EQ(RunProgram(FX_GALLERY_PROGRAM, args), 0);
    FxToolPicture sheet;
    ASSERT_TRUE(FxReadPicture(FxRootPrefix() + "/sheet.png", sheet));
    // Five columns and two rows of 4 x 3 with 8-pixel gaps around them.
    EXPECT_EQ(sheet.width, 5 * (4 + 8) + 8);
    EXPECT_EQ(sheet.height, 2 * (3 + 8) + 8);
    auto red = [&](int x, int y) { return sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4]; };
    EXPECT_EQ(red(8, 8), 0);                 // the first picture
    EXPECT_EQ(red(8 + 4 * 12 + 3, 8 + 2), 160);  // the fifth, at its bottom right
    EXPECT_EQ(red(8, 8 + 11), 200);          // the sixth opens the second row
    EXPECT_EQ(red(8 + 12, 8 + 11), 32);      // and the ground is left beside it
    EXPECT_EQ(red(4, 4), 32);
}

TEST(FxGalleryPictures, PicturesOfDifferentSizesOrNoneWriteNoSheet)
{
    const std::string sheet = FxRootPrefix() + "/refused.png";
    const struct {
        std::vector<std::string> pictures;
        int status;
    } cases[] = {
        {{SolidPicture("small", 4, 3, 10), SolidPicture("large", 5, 3, 10)}, 1},
        {{FxRootPrefix() + "/missing.png"}, 1},
        {{DamagedPicture()}, 1},
        {{}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"pictures", "--output", sheet};
        args.insert(args.end(), c.pictures.begin(), c.pictures.end());
        EXPECT_EQ(RunProgram(FX_GALLERY_PROGRAM, args), c.status) << c.pictures.size();
        EXPECT_FALSE(std::filesystem::exists(sheet));
    }
}

TEST(FxGalleryBlocks, ABlockThatDoesNotRenderFailsNamingTheEffectAndTheEnginesMessage)
{
    const struct {
        std::string block;
        std::string says;
    } cases[] = {
        {ChangedPreset("Bad Shader.qivt",
             [](std::string& bytes) {
                 for (size_t at; (at = bytes.find("gl_FragColor")) != std::string::npos;)
                     bytes.replace(at, 12, "gl_FragColoX");
             }),
            "Bad Shader (" + FxRootPrefix() + "/Bad Shader.qivt) does not render: "},
        {ChangedPreset("Cut Short.qivt", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }),
            "Cut Short (" + FxRootPrefix() + "/Cut Short.qivt) does not render: "},
    };
    const std::string folder = FxRootPrefix() + "/made/frames";
    for (const auto& c : cases) {
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_GALLERY_PROGRAM, FramesArgs(folder, c.block), errors), 1);
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(FxRootPrefix() + "/made")) << c.block;
    }
    std::string errors;
    RunProgramErrors(FX_GALLERY_PROGRAM, FramesArgs(folder, cases[0].block), errors);
    EXPECT_NE(errors.find("gl_FragColoX"), std::string::npos) << errors;
}

TEST(FxGalleryBlocks, AMissingGradientMapIsNamedInAWarning)
{
    // The test root holds no gradient maps: the preset's stock wipe map is missing.
    std::string errors;
    ASSERT_EQ(RunProgramErrors(FX_GALLERY_PROGRAM, FramesArgs(FxRootPrefix() + "/wipe", kSoftWipe), errors), 0);
    EXPECT_NE(errors.find("warning: gradient map \"" + FxRootPrefix()
                  + "/Library/Application Support/Velquin/Tavelline/System/Tf/Wipes/Wipe From Left.png\" cannot be read"),
        std::string::npos)
        << errors;
    EXPECT_TRUE(std::filesystem::exists(FxRootPrefix() + "/wipe/contact_sheet.png"));
}

TEST(FxGalleryBlocks, AFullDiskNamesTheFileAndLeavesNoFileOrFolder)
{
    // Pictures of noise, whose frames do not fit the room left on the disk; the render server's
    // shared memory (260 KB) does.
    FxToolPicture noise{300, 300, {}};
    uint32_t state = 12345;
    for (int i = 0; i < 300 * 300 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.rgba.push_back(static_cast<uint8_t>(state >> 24));
    }
    ASSERT_TRUE(FxWritePng(FxRootPrefix() + "/noise.png", noise));
    std::vector<std::string> args = FramesArgs(FxRootPrefix() + "/full/frames", kSoftWipe);
    args[2] = args[4] = FxRootPrefix() + "/noise.png";
    std::string errors;
    EXPECT_EQ(RunProgramOnFullDisk(FX_GALLERY_PROGRAM, args, 300000, errors), 1);
    EXPECT_NE(errors.find("cannot write " + FxRootPrefix() + "/full/frames/frame_0000.png: File too large"),
        std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(FxRootPrefix() + "/full"));
}

TEST(FxGalleryBlocks, ASheetIsNamedAfterThePluginOfAResourceFileOrThePreset)
{
    const std::string bundle = FxRootPrefix() + "/Aubrel.plugin/Contents/Resources";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(kSoftWipe, bundle + "/MBAU.qivt");
    std::string output;
    ASSERT_EQ(RunProgram(FX_GALLERY_PROGRAM,
                  {"sheets", "--input", SolidPicture("a", 8, 6, 20), "--output", FxRootPrefix() + "/sheets",
                      bundle + "/MBAU.qivt", kSoftWipe},
                  output),
        0);
    EXPECT_NE(output.find(FxRootPrefix() + "/sheets/Aubrel.png\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(FxRootPrefix() + "/sheets/Aubrel.png"));
    EXPECT_TRUE(std::filesystem::exists(FxRootPrefix() + "/sheets/01 Soft Wipe.png"));
}

TEST(FxGalleryBlocks, SheetsAreLabelledAndAtMost2048PixelsWideUnlessFull)
{
    // Five frames of 640 x 32 pixels: 3248 pixels across at full size.
    const std::string a = SolidPicture("wide_a", 640, 32, 20);
    const std::string b = SolidPicture("wide_b", 640, 32, 220);
    const struct {
        bool full;
        int width, frameWidth;
    } rows[] = {{false, 2048, 400}, {true, 3248, 640}};
    for (const auto& row : rows) {
        const std::string folder = FxRootPrefix() + (row.full ? "/full" : "/small");
        std::vector<std::string> args{"frames", "--input", a, "--input", b, "--frames", "5", "--output", folder, kSoftWipe};
        if (row.full)
            args.insert(args.begin() + 1, "--full");
        std::string errors;
        ASSERT_EQ(RunProgramErrors(FX_GALLERY_PROGRAM, args, errors), 0) << errors;
        FxToolPicture sheet;
        ASSERT_TRUE(FxReadPicture(folder + "/contact_sheet.png", sheet));
        EXPECT_EQ(sheet.width, row.width) << row.full;
        // A label band of 22 rows above each frame: its text's bright pixels, different for
        // each completion; the frame below it at its scale.
        const int frameHeight = 32 * row.frameWidth / 640;
        EXPECT_EQ(sheet.height, 8 + 22 + frameHeight + 8) << row.full;
        const auto band = [&](int column) {
            std::string pixels;
            for (int y = 8; y < 8 + 22; ++y)
                for (int x = 8 + column * (row.frameWidth + 8); x < 8 + column * (row.frameWidth + 8) + 80; ++x)
                    pixels += char(sheet.rgba[(size_t(y) * sheet.width + x) * 4]);
            return pixels;
        };
        for (int column = 0; column < 5; ++column) {
            EXPECT_NE(band(column).find(char(224)), std::string::npos) << column;
            if (column > 0) {
                EXPECT_NE(band(column), band(column - 1)) << column;
            }
        }
        // The first frame shows the first picture, the last the second, edge to edge.
        const auto red = [&](int column, int x) {
            return sheet.rgba[(size_t(8 + 22 + frameHeight / 2) * sheet.width + 8 + column * (row.frameWidth + 8) + x) * 4];
        };
        EXPECT_EQ(red(0, 0), 20);
        EXPECT_EQ(red(0, row.frameWidth - 1), 20);
        EXPECT_EQ(red(4, row.frameWidth - 1), 220);
    }
}

TEST(FxGalleryBlocks, AWrongValueOrAMissingFileIsNamed)
{
    std::string errors;
    std::vector<std::string> args = FramesArgs(FxRootPrefix() + "/never", kSoftWipe);
    args[6] = "101";
    EXPECT_EQ(RunProgramErrors(FX_GALLERY_PROGRAM, args, errors), 2);
    EXPECT_NE(errors.find("fxgallery: bad value --frames 101: give 2 to 100 frames"), std::string::npos) << errors;
    EXPECT_EQ(RunProgramErrors(FX_GALLERY_PROGRAM, FramesArgs(FxRootPrefix() + "/never", FxRootPrefix() + "/missing.qivt"), errors),
        1);
    EXPECT_NE(errors.find("cannot read " + FxRootPrefix() + "/missing.qivt: no such file"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(FxRootPrefix() + "/never"));
}
