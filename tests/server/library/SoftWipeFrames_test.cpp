// The packaged preset "01 Soft Wipe" (the Tessaro build's gradient-map wipe) through the render
// library and through the render server program, at every depth and in both row orders: both
// ways give the same bytes, and those bytes are the ones the renderer has always given (their
// checksums are stored below). One engine and one server render the whole sequence, so a
// gradient map kept from an earlier frame, in the other row order or at another depth, shows.
#include "common/LoadedLibrary.h"

#include "common/RenderClient.h"
#include "common/ServerFrame.h"
#include "common/TemporaryRoot.h"
#include "engine/FxEngine.h"
#include "pictures/FxToolPictures.h"
#include "renderlink/FxAdapter.h"
#include "server/FxFrameEntry.h"
#include "support/GLTest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 157;
constexpr int kHeight = 89;
const char kPreset[]
    = FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt";

// Two different 8-bit BGRA pictures: a diagonal ramp, and bands across it.
std::vector<uint8_t> Picture(int which)
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = which == 0 ? uint8_t(40 + x) : uint8_t(200 - 2 * y);
            p[1] = which == 0 ? uint8_t(20 + 2 * y) : uint8_t((x / 6) % 2 ? 230 : 30);
            p[2] = which == 0 ? uint8_t(180 - y) : uint8_t(60 + x);
            p[3] = which == 0 ? 255 : uint8_t(128 + x / 2);
        }
    return bgra;
}

// The preset's gradient map, "Wipes/Wipe From Left.png" in the shared gradient-map folder: the
// test draws its own (a left-to-right ramp with a little vertical wave), so the checksums do
// not depend on how the stock maps are drawn.
bool WriteWipeMap()
{
    FxToolPicture map;
    map.width = 200;
    map.height = 120;
    map.rgba.resize(size_t(map.width) * map.height * 4);
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const uint8_t level = uint8_t((x * 255) / (map.width - 1) * 7 / 8 + (y % 17) * 2);
            uint8_t* p = &map.rgba[(size_t(y) * map.width + size_t(x)) * 4];
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    const std::string folder = EngineRoot() + "/System/Tf/Wipes";
    return WriteWholeFile(folder + "/.keep", "") && FxWritePng(folder + "/Wipe From Left.png", map);
}

// 64-bit FNV-1a.
uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

struct Step {
    int depth;       // bytes a channel
    bool topDown;    // rows top first
    int frame;       // of a clip of 1001 at 25 a second
    uint64_t checksum;
};

// In the order rendered. Made by the renderer before its upload, read-back and transfer paths
// were reworked; any change to the pictures it draws shows here.
const Step kSteps[] = {
    {1, true, 250, 0x9171a94121244076ull},
    {1, true, 500, 0x9f9091c32aabb104ull},
    {1, false, 500, 0x601772b66fbe6481ull},
    {1, false, 750, 0x9cbc598de7c0402aull},
    {2, false, 250, 0x670c56ed5470b44full},
    {2, true, 250, 0xae478b07913c22c7ull},
    {2, true, 600, 0x8ea4272c093b3c1cull},
    {4, true, 400, 0x04681474370c3c4cull},
    {4, false, 400, 0x857c464277312493ull},
    {4, false, 700, 0xcd9bda3c2840b632ull},
    {1, true, 500, 0x9f9091c32aabb104ull},
};

class SoftWipeFrames : public GLTest {
protected:
    // A request for the step: the preset's block, both pictures at the step's depth.
    static std::vector<uint8_t> Request(const std::string& block, const Step& step)
    {
        const int pixelSize = 4 * step.depth;
        std::vector<uint8_t> request = MakeRenderRequest(kWidth, kHeight, 2, pixelSize, 1);
        const size_t record = offsetof(tagDSADAPTER64, FrameHead);
        PutWord(request, record + offsetof(tagDSADAPTER, FrameRate), 25);
        PutWord(request, record + offsetof(tagDSADAPTER, Duration), 1001);
        PutWord(request, record + offsetof(tagDSADAPTER, Frame), static_cast<uint32_t>(step.frame));
        PutWord(request, record + offsetof(tagDSADAPTER, TopDown), step.topDown ? 1 : 0);
        uint8_t* instance = request.data() + offsetof(tagDSADAPTER64, Instance);
        std::memset(instance, 0, kInstanceBlockSize);
        std::memcpy(instance, block.data(), block.size());
        const size_t plane = size_t(kWidth) * kHeight * size_t(pixelSize);
        for (int source = 0; source < 2; ++source) {
            const std::vector<uint8_t> picture = FxBgraAtDepth(Picture(source), step.depth);
            std::memcpy(request.data() + kRequestPlanesOffset + plane * size_t(source + 1), picture.data(), plane);
        }
        return request;
    }
};

TEST_F(SoftWipeFrames, LibraryAndServerDrawTheStoredPicturesAtEveryDepthAndRowOrder)
{
    LoadedLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    const std::string preset = ReadWholeFile(kPreset);
    ASSERT_GT(preset.size(), 32u) << kPreset;
    const std::string block = preset.substr(32);
    ASSERT_LE(block.size(), kInstanceBlockSize);
    ASSERT_TRUE(WriteWipeMap());

    void* engine = library.openEffect(2);
    RenderClient client;
    ASSERT_TRUE(client.IsReady());
    for (const Step& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "depth " << step.depth << (step.topDown ? ", top-down" : ", bottom-up")
                                        << ", frame " << step.frame);
        const int pixelSize = 4 * step.depth;
        const size_t plane = size_t(kWidth) * kHeight * size_t(pixelSize);
        const std::vector<uint8_t> request = Request(block, step);

        std::vector<uint8_t> throughLibrary = request;
        tagDSADAPTER record = RecordOverRequest(throughLibrary, 2, pixelSize);
        ASSERT_EQ(library.processFrame(engine, &record, 2), 0);
        PutWord(throughLibrary, offsetof(tagDSADAPTER64, Rendered), 1);  // the server's answer
        std::vector<uint8_t> throughServer = request;
        ASSERT_TRUE(client.Process(QIVSERVER_PATH, RenderCommand(2, pixelSize), throughServer));

        const uint8_t* output = throughLibrary.data() + kRequestPlanesOffset;
        // Drawn: neither the request's own output bytes nor either source.
        EXPECT_NE(std::memcmp(output, request.data() + kRequestPlanesOffset, plane), 0);
        EXPECT_NE(std::memcmp(output, output + plane, plane), 0);
        EXPECT_NE(std::memcmp(output, output + 2 * plane, plane), 0);
        EXPECT_TRUE(throughServer == throughLibrary) << "the server's picture differs from the library's";
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(Checksum(output, plane)));
        char expected[32];
        std::snprintf(expected, sizeof expected, "0x%016llxull", static_cast<unsigned long long>(step.checksum));
        EXPECT_STREQ(text, expected);
    }
    library.closeEffect(engine, 2);
}

// Frames only a few rows high drawn in tiles through the frame entry, as the render library
// and the server draw them: the same bytes every time, and within the seams' tolerance of the
// frame drawn whole.
TEST_F(SoftWipeFrames, ThinFramesInTilesDrawTheSameEveryTimeAndAsWhole)
{
    const std::string preset = ReadWholeFile(kPreset);
    ASSERT_GT(preset.size(), 32u) << kPreset;
    std::vector<uint8_t> block(kInstanceBlockSize, 0);
    ASSERT_LE(preset.size() - 32, block.size());
    std::memcpy(block.data(), preset.data() + 32, preset.size() - 32);
    ASSERT_TRUE(WriteWipeMap());

    // Limits of one pass and tile edges for a case; the built-in ones come back at the end.
    int* const limits[] = {&RendererMaxTexSize, &MaxTSize, &MaxTSizeD, &MaxTSizeF, &TileSize8, &TileSize16, &TileSize32};
    struct Restore {
        int* const (&limits)[7];
        int saved[7];
        ~Restore()
        {
            for (int i = 0; i < 7; ++i)
                *limits[i] = saved[i];
        }
    } restore{limits, {RendererMaxTexSize, MaxTSize, MaxTSizeD, MaxTSizeF, TileSize8, TileSize16, TileSize32}};
    auto setLimits = [&](int pass, int tile) {
        for (int i = 0; i < 7; ++i)
            *limits[i] = i < 4 ? pass : tile;
    };
    auto builtIn = [&] {
        for (int i = 0; i < 7; ++i)
            *limits[i] = restore.saved[i];
    };

    // One frame of the clip's middle through a fresh engine or the given one.
    auto draw = [&](CFxEngine& engine, int width, int height) {
        std::vector<uint8_t> first(size_t(width) * height * 4), second(first.size()), output(first.size(), 0);
        for (size_t i = 0; i < first.size(); ++i) {
            first[i] = uint8_t((i * 7) % 251);
            second[i] = uint8_t(255 - (i * 3) % 241);
        }
        tagDSADAPTER record{};
        record.PixelFormat = 3;
        record.Width = width;
        record.Height = height;
        record.Input1Pitch = record.Input2Pitch = record.OutputPitch = width;
        record.PixelAspect = 1.0;
        record.FrameRate = 25;
        record.Duration = 1001;
        record.Frame = 500;
        record.pInput1 = first.data();
        record.pInput2 = second.data();
        record.pOutput = output.data();
        record.pInstance = block.data();
        EXPECT_EQ(RenderFrameRecord(&engine, &record, 2), 0);
        return output;
    };
    auto largestDifference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        return largest;
    };

    {
        SCOPED_TRACE("8193 x 2 in tiles of 2048, three times");
        builtIn();
        CFxEngine engine;
        const std::vector<uint8_t> first = draw(engine, 8193, 2);
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(largestDifference(draw(engine, 8193, 2), first), 0) << again;
        CFxEngine other;
        EXPECT_EQ(largestDifference(draw(other, 8193, 2), first), 0);
    }
    {
        SCOPED_TRACE("1000 x 2 in tiles of 512 and whole");
        CFxEngine engine;
        builtIn();
        const std::vector<uint8_t> whole = draw(engine, 1000, 2);
        setLimits(600, 512);
        const std::vector<uint8_t> tiled = draw(engine, 1000, 2);
        // A tile reads the gradient map at its own offset, worked out in floats: a level or two
        // apart from the whole frame at a few pixels.
        EXPECT_LE(largestDifference(tiled, whole), 2);
        EXPECT_EQ(largestDifference(draw(engine, 1000, 2), tiled), 0);
    }
}

}  // namespace
