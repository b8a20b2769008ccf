// Preview frames: the reduction steps and file headers by frame size, the channel conversions
// of every host pixel format with and without the byte swap, the black second file, refused
// frames, and a written file that an image reader loads.
#include "common/TemporaryRoot.h"
#include "plugin/helpers/FxPreview.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "plugin/FxLocations.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

std::string SystemFolder() { return FxRootPrefix() + "/Users/Shared/Velquin/Tavelline/System"; }
// Where the previews go: the user's own folder below it.
std::string PreviewFolder() { return FxUserExchangeFolder(); }

// Copies the bytes because header fields sit at offsets such as 2 and 10, which are not aligned
// for a 32-bit read. The value comes out in machine order, which matches the file on a
// little-endian machine.
uint32_t Word(const std::string& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

// A frame of the given pixel size; `pixel` fills every pixel's bytes.
struct Frame {
    // world.data points into bytes, so a copied Frame would still refer to the pixels of the first
    // one. The buffer starts zeroed.
    Frame(int width, int height, int pixelSize, uint32_t tag = 0, int padding = 0)
        : bytes(static_cast<size_t>(width * pixelSize + padding) * static_cast<size_t>(height))
    {
        world.data = bytes.data();
        world.width = width;
        world.height = height;
        world.rowbytes = width * pixelSize + padding;
        // The Premiere pixel format travels in the reserved field; 0 stands for an After Effects
        // frame.
        world.reserved = tag;
    }
    // Gets the pixel size back by dividing the row length by the width: 32 / 8 = 4. The division
    // drops padding smaller than the width, but 8 bytes of padding on that row would give 40 / 8 =
    // 5.
    uint8_t* Pixel(int x, int y) { return bytes.data() + static_cast<size_t>(y) * world.rowbytes + static_cast<size_t>(x) * (world.rowbytes / world.width); }
    std::vector<uint8_t> bytes;
    PF_EffectWorld world{};
};

struct Preview : testing::Test {
    // Creates the shared folder; the user's own folder below it is not made here.
    void SetUp() override { std::filesystem::create_directories(SystemFolder()); }
    std::string File(const char* name) { return ReadWholeFile(PreviewFolder() + "/" + name); }
};

TEST_F(Preview, ReducesByTheAspectAndWidthSteps)
{
    struct Case {
        int width, height, outWidth, outHeight;
    };
    // Columns and rows can shrink by different steps. 3840 x 1600 has aspect step 2 and width step
    // 3, so it keeps each sixth column but each third row: 640 x 533. The step changes between
    // widths 958 and 959, and odd sizes round down: 959 / 2 = 479.
    const Case cases[] = {
        {1920, 1080, 640, 360},
        {3840, 1600, 640, 533},
        {720, 480, 720, 480},
        {959, 540, 479, 270},
        {958, 540, 958, 540},
    };
    for (const Case& c : cases) {
        Frame frame(c.width, c.height, 4);
        ASSERT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &frame.world, nullptr, 0), 1);
        for (const char* name : {"hp1.bmp", "hp2.bmp"}) {
            const std::string file = File(name);
            // Four-byte pixels need no row padding, so 640 x 360 gives 54 + 921600 bytes. The
            // second file has the same size even though no second frame was passed.
            ASSERT_EQ(file.size(), FX_BMP_HEADER_SIZE + size_t(c.outWidth) * c.outHeight * 4) << c.width;
            EXPECT_EQ(file.substr(0, FX_BMP_HEADER_SIZE), FxPreviewHeader(c.outWidth, c.outHeight));
        }
    }
}

TEST(PreviewHeader, HoldsTheFixedFieldsAndTheSize)
{
    const std::string header = FxPreviewHeader(640, 360);
    ASSERT_EQ(header.size(), 54u);
    EXPECT_EQ(header.substr(0, 2), "BM");
    // The word at 26 covers two 16-bit fields, 1 plane and 32 bits per pixel. Pixels start at 54,
    // the info header is 40 bytes long, and the positive height means bottom-up rows. The file
    // size at 2 and the image size at 34 stay 0.
    const std::pair<size_t, uint32_t> words[] = {{2, 0}, {6, 0}, {10, 54}, {14, 40}, {18, 640}, {22, 360},
        {26, 1 | (32u << 16)}, {30, 0}, {34, 0}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    for (const auto& [at, value] : words)
        EXPECT_EQ(Word(header, at), value) << at;
}

TEST_F(Preview, ConvertsEveryPixelFormatInItsMemoryOrder)
{
    // For Premiere's 16-bit and float frames the caller still passes 4 while a pixel takes 8 or 16
    // bytes, so the tag has to decide the format. Without a tag, the caller's size does.
    struct Case {
        const char* name;
        int pixelSize;       // the caller's
        uint32_t tag;        // the Premiere tag
        int frameSize;       // the frame's pixels
        std::vector<uint8_t> pixel;
        std::vector<uint8_t> expected;  // unswapped
    };
    auto floats = [](float a, float b, float c, float d) {
        std::vector<uint8_t> bytes(16);
        const float values[4] = {a, b, c, d};
        std::memcpy(bytes.data(), values, 16);
        return bytes;
    };
    auto shorts = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        std::vector<uint8_t> bytes(8);
        const uint16_t values[4] = {a, b, c, d};
        std::memcpy(bytes.data(), values, 8);
        return bytes;
    };
    // The 16-bit scales differ. After Effects has 32768 as full value and truncates: 16384 * 255 /
    // 32768 = 127.5 gives 127, and 128 gives 0. Premiere uses the full 16 bits and keeps the high
    // byte: 32768 gives 128 and 511 gives 1. Floats are clamped to 0 to 1, then truncated: 0.25 *
    // 255 = 63.75 gives 63.
    const Case cases[] = {
        {"argb", 4, 0, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"bgra", 4, PrPixelFormat_BGRA_4444_8u, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"ae16", 8, 0, 8, shorts(32768, 16384, 0, 128), {255, 127, 0, 0}},
        {"Bgra", 4, PrPixelFormat_BGRA_4444_16u, 8, shorts(65535, 32768, 0, 511), {255, 128, 0, 1}},
        {"ae32", 16, 0, 16, floats(1.0f, 1.5f, -0.2f, 0.5f), {255, 255, 0, 127}},
        {"BGra", 4, PrPixelFormat_BGRA_4444_32f, 16, floats(0.25f, 1.0f, 0.0f, 2.0f), {63, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        for (const int swap : {0, 1}) {
            Frame frame(2, 2, c.frameSize, c.tag);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    std::memcpy(frame.Pixel(x, y), c.pixel.data(), c.pixel.size());
            // The same frame serves as both pictures, so both files must show the same conversion.
            ASSERT_EQ(GetPreview(FX_PREVIEW_WIDTH, c.pixelSize, &frame.world, &frame.world, swap), 1) << c.name;
            std::vector<uint8_t> expected = c.expected;
            // The swap reverses the four bytes after conversion, so 1, 2, 3, 4 becomes 4, 3, 2, 1
            // whatever the source format.
            if (swap)
                std::reverse(expected.begin(), expected.end());
            for (const char* name : {"hp1.bmp", "hp2.bmp"}) {
                const std::string file = File(name);
                ASSERT_EQ(file.size(), 54u + 16u) << c.name;
                for (size_t p = 0; p < 4; ++p)
                    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54 + 4 * p, file.begin() + 58 + 4 * p), expected)
                        << c.name << " swap " << swap << " " << name;
            }
        }
    }
}

TEST_F(Preview, RowsRunBottomUpAndColumnsAreSampledNotFiltered)
{
    Frame frame(4000, 4, 4);  // aspect step 2, width step 3: 666 x 1
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4000; ++x)
            frame.Pixel(x, y)[0] = static_cast<uint8_t>(y * 10 + x % 7);
    ASSERT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &frame.world, nullptr, 0), 1);
    const std::string file = File("hp1.bmp");
    ASSERT_EQ(Word(file, 18), 666u);
    ASSERT_EQ(Word(file, 22), 1u);
    // The single output row comes from the bottom source row, y = 3, which gives the 30. Output
    // column j reads source column 6 * j: j = 2 reads column 12 and expects 30 + 12 % 7 = 35.
    // Averaging neighbours would give other values.
    for (int j = 0; j < 666; ++j)
        EXPECT_EQ(static_cast<uint8_t>(file[54 + 4 * j]), 30 + (j * 6) % 7) << j;
}

TEST_F(Preview, WritesABlackSecondFileWithoutAUsableSecondFrame)
{
    Frame first(8, 4, 4);
    std::memset(first.bytes.data(), 0x80, first.bytes.size());
    Frame other(4, 4, 4);
    std::memset(other.bytes.data(), 0x40, other.bytes.size());
    // A missing second frame and one of another size are treated alike: the call succeeds and the
    // second file takes the first frame's size. Both frames hold non-zero bytes, so pixels copied
    // from either would show up in the black file.
    for (const PF_EffectWorld* second : std::vector<const PF_EffectWorld*>{nullptr, &other.world}) {
        ASSERT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &first.world, second, 0), 1);
        const std::string file = File("hp2.bmp");
        EXPECT_EQ(file.substr(0, 54), FxPreviewHeader(8, 4));
        EXPECT_EQ(file.substr(54), std::string(8 * 4 * 4, '\0'));
    }
}

TEST_F(Preview, RefusesFramesWithoutPixelsOrWithShortRows)
{
    Frame frame(8, 4, 4);
    PF_EffectWorld empty = frame.world;
    empty.data = nullptr;
    EXPECT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &empty, nullptr, 0), 0);
    // Eight pixels of 8 bytes need rows of 64 bytes, but this frame has 32.
    EXPECT_EQ(GetPreview(FX_PREVIEW_WIDTH, 8, &frame.world, nullptr, 0), 0);
    PF_EffectWorld flat = frame.world;
    flat.height = 0;
    EXPECT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &flat, nullptr, 0), 0);
    // A refused first frame must be caught before anything is written, so the file must not be
    // there when the test starts either.
    EXPECT_FALSE(std::filesystem::exists(PreviewFolder() + "/hp1.bmp"));
    // A second frame of the right size with short rows: the first file stays written.
    Frame second(8, 4, 2);
    second.world.rowbytes = 16;
    // The size matches, so this frame is not replaced by black. Its 16-byte rows are half the 32
    // needed, and the call fails after the first file is already out.
    EXPECT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &frame.world, &second.world, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(PreviewFolder() + "/hp1.bmp"));
}

TEST_F(Preview, FilesAreTheUsersOwnWhateverTheOverrideReplaceALinkAndLoadAsImages)
{
    // An install override of the shared data folder does not move them: the browser reads
    // them from the user's own folder.
    const std::string moved = FxRootPrefix() + "/Moved";
    const std::string store = FxRootPrefix() + "/Library/Application Support/Velquin/Tavelline/System/lm.reg";
    std::filesystem::create_directories(moved + "/System");
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    {
        // A separate registry object writes the override and goes out of scope before FxReg opens
        // the same store; the two share nothing here but that path.
        CFxRegistry install;
        ASSERT_EQ(install.SetMode(0, 0, 1, store.c_str(), nullptr), 1u);
        ASSERT_EQ(install.WriteStringLM(FxShellHost::lpSubKeyF, "TempLocation", moved.c_str()), 1u);
    }
    ASSERT_EQ(FxShellHost::FxReg.SetMode(0, 1, 1, store.c_str(), nullptr), 1u);
    const std::string target = FxRootPrefix() + "/elsewhere";
    ASSERT_TRUE(WriteWholeFile(target, "keep"));
    // The link sits at the very name the preview is written to, so a write that followed it would
    // change the "keep" file.
    std::filesystem::create_symlink(target, PreviewFolder() + "/hp1.bmp");
    Frame frame(6, 3, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // Red grows with x and green with y, up to 200 and 160, so a mirrored, flipped or
            // channel-swapped picture would fail the comparison below.
            uint8_t* p = frame.Pixel(x, y);
            p[0] = 255;                       // alpha
            p[1] = static_cast<uint8_t>(40 * x);  // red
            p[2] = static_cast<uint8_t>(80 * y);  // green
            p[3] = 7;                         // blue
        }
    // After Effects order swapped into the file's blue, green, red, alpha.
    ASSERT_EQ(GetPreview(FX_PREVIEW_WIDTH, 4, &frame.world, nullptr, 1), 1);
    // FxReg is shared by the whole process; clearing it keeps the override from reaching tests
    // that run later.
    FxShellHost::FxReg.Clear();
    EXPECT_FALSE(std::filesystem::exists(moved + "/System/hp1.bmp"));
    EXPECT_EQ(ReadWholeFile(target), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(PreviewFolder() + "/hp1.bmp"));
    struct stat status {};
    ASSERT_EQ(stat((PreviewFolder() + "/hp1.bmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // lstat does not follow links, so a link standing in for the folder would fail the directory
    // check.
    ASSERT_EQ(lstat(PreviewFolder().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(PreviewFolder() + "/hp1.bmp")));
    ASSERT_EQ(image.width(), 6);
    ASSERT_EQ(image.height(), 3);
    // The image reader turns the bottom-up rows of the file upright again, so image row y matches
    // frame row y.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const QRgb rgb = image.pixel(x, y);
            EXPECT_EQ(qRed(rgb), 40 * x);
            EXPECT_EQ(qGreen(rgb), 80 * y);
            EXPECT_EQ(qBlue(rgb), 7);
        }
}

} // namespace
