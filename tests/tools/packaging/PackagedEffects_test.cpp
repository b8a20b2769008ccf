// Every build's resource file, as packaged: an engine that has never seen the effect source
// (an empty root, no compiled-effect files) takes the block with SetData and renders it. A
// transition starts on source 1, ends on source 2 and differs from both half-way; every block
// renders at every depth through the render server program as it does in the engine. A block
// without its sources loads from the installed compiled-effect file; every preset loads.
#include "effect/FxFrame.h"
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "foundation/Fx3DSettings.h"
#include "pictures/FxToolPictures.h"
#include "shader/EffectParams.h"

#include "common/PackagedResources.h"
#include "common/ServerFrame.h"
#include "common/TemporaryRoot.h"
#include "support/GLTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace FxHostProfile;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;
const char kPlugins[] = FX_PACKAGE_DIR "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp";

using Resource = PackagedResource;

std::vector<Resource> Resources() { return PackagedResources(kPlugins); }

bool IsTransition(const std::string& block) { return block.size() > 20 && block[16] == 16; }

// Two different 8-bit BGRA pictures: a diagonal ramp, and bands across it.
std::vector<uint8_t> Picture(int which)
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = which == 0 ? uint8_t(40 + 3 * x) : uint8_t(200 - 4 * y);
            p[1] = which == 0 ? uint8_t(20 + 5 * y) : uint8_t((x / 6) % 2 ? 230 : 30);
            p[2] = which == 0 ? uint8_t(180) : uint8_t(60 + 2 * x);
            p[3] = 255;
        }
    return bgra;
}

// Largest channel difference between two pictures of the same size.
int Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? most : 256;
}

// An 8-bit BGRA picture with soft detail of many sizes, as a photograph has: waves from a few
// pixels to a few dozen across, different in every channel and in each of the two pictures,
// with bright highlights and deep shadows.
std::vector<uint8_t> Scene(int which, int width, int height)
{
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                const double phase = c + 2.5 * which;
                const double level = 128 + 70 * std::sin(0.9 * x + 0.4 * y + phase) +
                    50 * std::sin(0.35 * x - 0.8 * y + 2 * phase) + 30 * std::sin(0.05 * x + 0.07 * y - phase);
                p[c] = uint8_t(std::clamp(level, 0.0, 255.0));
            }
            p[3] = 255;
        }
    return bgra;
}

// A picture of one grey level at a depth (1, 2 or 4 bytes a channel), BGRA.
std::vector<uint8_t> Flat(int width, int height, int depth, double level)
{
    const std::vector<uint8_t> channels(size_t(width) * size_t(height) * 4, uint8_t(std::lround(level * 255)));
    return FxBgraAtDepth(channels, depth);
}

// Channel 0 of every pixel of a row of a picture at a depth, 0 to 1.
std::vector<double> RowLevels(const std::vector<uint8_t>& picture, int width, int row, int depth)
{
    std::vector<double> levels(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const size_t at = (size_t(row) * size_t(width) + size_t(x)) * 4 * size_t(depth);
        if (depth == 2) {
            uint16_t v;
            std::memcpy(&v, &picture[at], 2);
            levels[size_t(x)] = v / 65535.0;
        } else if (depth == 4) {
            float v;
            std::memcpy(&v, &picture[at], 4);
            levels[size_t(x)] = v;
        } else {
            levels[size_t(x)] = picture[at] / 255.0;
        }
    }
    return levels;
}

// Sets a number parameter of the loaded effect by its variable name; false when it has none.
bool SetNumber(CFxEngine& engine, const char* name, double value)
{
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    for (uint64_t i = 0; table && i < table->GetParamsCount(); ++i)
        if (table->GetParamAt(i).varName.str() == name)
            return engine.SetValue(int(table->GetParamAt(i).id), 0, value) != 0;
    return false;
}

// The share of pixels, in percent, whose colour differs by more than a few levels between two
// 8-bit pictures of the same size: more than 1 % is a change a viewer sees.
double VisibleChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 100.0;
    size_t changed = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 4) {
                ++changed;
                break;
            }
    return 100.0 * double(changed) / double(a.size() / 4);
}

// Sets the gradient-map parameter of the loaded effect to a file text; false when it has none.
bool SetMap(CFxEngine& engine, const std::string& text)
{
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    for (uint64_t i = 0; table && i < table->GetParamsCount(); ++i) {
        const SParamInfo entry = table->GetParamAt(i);
        if (entry.controlKind == kControlKind_CTarle || entry.controlKind == kControlKind_STarle) {
            std::string copy = text;
            return engine.SetValue(int(entry.id), 0, copy.data()) != 0;
        }
    }
    return false;
}

class PackagedEffects : public GLTest {
protected:
    // One frame through a fresh engine at the completion, from sources 1 and 2 of the size and
    // depth (1, 2 or 4 bytes a channel).
    static std::vector<uint8_t> RenderAt(const std::string& block, double completion, int width, int height,
        int depth, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
        const std::function<bool(CFxEngine&)>& adjust = {})
    {
        std::vector<uint8_t> output(first.size(), 7);
        CFxEngine engine;
        std::string copy = block;
        engine.SetData(copy.data(), copy.size(), nullptr, 0);
        if (!engine.IsEffectLoadedOK() || (adjust && !adjust(engine)))
            return {};
        engine.SetDuration(1001);
        engine.SetFPS(25);
        const int frame = int(std::lround(completion * 1000));
        engine.SetActiveFrame(frame);
        const unsigned format = depth == 2 ? FX_FRAME_8_BYTES : depth == 4 ? FX_FRAME_16_BYTES | FX_FRAME_FLOAT : 0;
        const int flags = int(FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN | format);
        const int pitch = width * 4 * depth;
        CFxFrame source1, source2, destination;
        source1.Create(width, height, pitch, const_cast<uint8_t*>(first.data()), flags);
        source2.Create(width, height, pitch, const_cast<uint8_t*>(second.data()), flags);
        destination.Create(width, height, pitch, output.data(), flags);
        engine.SetFrames(&source1, &source2, &destination, frame);
        return engine.Execute(3) == 0 ? output : std::vector<uint8_t>();
    }

    // One 8-bit frame of the small size.
    static std::vector<uint8_t> RenderFresh(const std::string& block, double completion,
        std::vector<uint8_t> first = Picture(0), std::vector<uint8_t> second = Picture(1))
    {
        return RenderAt(block, completion, kWidth, kHeight, 1, first, second);
    }
};

TEST_F(PackagedEffects, EveryBuildHasAResourceFileServedByTheOpenGLRenderer)
{
    const std::vector<Resource> resources = Resources();
    EXPECT_EQ(resources.size(), 19u);
    CFx3DSettings defaults;
    for (const Resource& resource : resources)
        for (unsigned pixelSize : {4u, 8u, 16u})
            EXPECT_EQ(defaults.GetSrvr(resource.block.data(), 1920, 1080, pixelSize), 8u) << resource.name;
}

TEST_F(PackagedEffects, TransitionsEndOnTheirSourcesAndDifferFromBothHalfWay)
{
    ASSERT_TRUE(fs::is_empty(std::getenv("VELQUIN_ROOT")));
    const std::vector<uint8_t> first = Picture(0), second = Picture(1);
    for (const Resource& resource : Resources()) {
        if (!IsTransition(resource.block))
            continue;
        SCOPED_TRACE(resource.name);
        const std::vector<uint8_t> start = RenderFresh(resource.block, 0.0);
        const std::vector<uint8_t> middle = RenderFresh(resource.block, 0.5);
        const std::vector<uint8_t> end = RenderFresh(resource.block, 1.0);
        ASSERT_FALSE(start.empty() || middle.empty() || end.empty()) << "the block does not render";
        EXPECT_LE(Difference(start, first), 1);
        EXPECT_LE(Difference(end, second), 1);
        EXPECT_GT(Difference(middle, first), 16);
        EXPECT_GT(Difference(middle, second), 16);
    }
}

TEST_F(PackagedEffects, EveryBlockRendersAtEveryDepthThroughTheServerAsInTheEngine)
{
    const std::vector<uint8_t> first = Picture(1), second = Picture(0);
    for (const Resource& resource : Resources()) {
        SCOPED_TRACE(resource.name);
        // A server keeps the effect of its first block, as the plug-in's one server per
        // effect does: every effect gets its own.
        RenderClient client;
        ASSERT_TRUE(client.IsReady());
        const std::vector<uint8_t> reference = RenderFresh(resource.block, 0.5, first, second);
        ASSERT_FALSE(reference.empty()) << "the block does not render";
        for (int depth : {1, 2, 4}) {
            const std::vector<uint8_t> source1 = FxBgraAtDepth(first, depth);
            const std::vector<uint8_t> source2 = FxBgraAtDepth(second, depth);
            ServerFrame frame;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.depth = depth;
            frame.sources = {source1.data(), source2.data()};
            std::vector<uint8_t> output;
            ASSERT_TRUE(RenderThroughServer(client, QIVSERVER_PATH, resource.block, frame, output)) << depth;
            // Back to 8 bits, every depth shows the picture the engine renders.
            const std::vector<uint8_t> levels = FxBgraTo8Bit(output, depth);
            EXPECT_LE(Difference(levels, reference), depth == 1 ? 1 : 3) << depth;
        }
    }
}

// The plug-in drops a block's sources when its description grows too large for both: the
// engine then takes the code from the installed compiled-effect file of the effect.
TEST_F(PackagedEffects, BlockWithoutSourcesTakesItsCodeFromTheCompiledEffectFile)
{
    const std::string compiledFile = "/System/Fx/Tavelline/Tessaro.qivt.qivs";
    std::string block;
    for (const Resource& resource : Resources())
        if (resource.name == "Tessaro.qivt")
            block = resource.block;
    ASSERT_FALSE(block.empty());
    // Header + payload only: flag 0x002 cleared, total size and source-area size adjusted.
    uint32_t flags, payload;
    std::memcpy(&flags, &block[8], 4);
    std::memcpy(&payload, &block[44], 4);
    ASSERT_TRUE(flags & 0x002);
    flags &= ~0x002u;
    const uint32_t total = 256 + payload, none = 0;
    std::memcpy(&block[8], &flags, 4);
    std::memcpy(&block[4], &total, 4);
    std::memcpy(&block[52], &none, 4);
    block.resize(total);

    EXPECT_TRUE(RenderFresh(block, 0.5).empty()) << "rendered without any code";
    const std::string installed = std::string(docPath.str()) + compiledFile;
    ASSERT_TRUE(WriteWholeFile(installed,
        ReadWholeFile(FX_PACKAGE_DIR "/Library/Application Support/Velquin/Tavelline" + compiledFile)));
    const std::vector<uint8_t> middle = RenderFresh(block, 0.5);
    std::remove(installed.c_str());
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(Difference(middle, Picture(0)), 16);
    EXPECT_GT(Difference(middle, Picture(1)), 16);
}

TEST_F(PackagedEffects, EngineFindsTheDefaultPresetOfAPackagedEffect)
{
    const std::string folder = "/System/Default Settings/";
    for (const Resource& resource : Resources()) {
        SCOPED_TRACE(resource.name);
        CFxEngine engine;
        std::string block = resource.block;
        engine.SetData(block.data(), block.size(), nullptr, 0);
        ASSERT_TRUE(engine.IsEffectLoadedOK());
        EXPECT_EQ(engine.LoadDefaultPreset(), 0) << "a default preset before any was installed";
        for (const char* extension : {".qivt", ".qiva"}) {
            const std::string name = resource.name + extension;
            ASSERT_TRUE(WriteWholeFile(std::string(docPath.str()) + folder + name,
                ReadWholeFile(FX_PACKAGE_DIR "/Library/Application Support/Velquin/Tavelline" + folder + name)));
        }
        EXPECT_EQ(engine.LoadDefaultPreset(), 1);
    }
}

TEST_F(PackagedEffects, EveryPresetLoadsIntoAFreshEngine)
{
    size_t presets = 0;
    for (const auto& file : fs::recursive_directory_iterator(FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline")) {
        if (!file.is_regular_file())
            continue;
        ++presets;
        CFxEngine engine;
        EXPECT_EQ(engine.LoadPreset(file.path().c_str()), 1) << file.path();
        EXPECT_TRUE(engine.IsEffectLoadedOK()) << file.path();
    }
    EXPECT_GE(presets, 3u * 19u);
}

// A soft wipe over a 4K frame at 16 bits and in floats: the stock map, stretched twice, gives
// an edge that rises pixel by pixel, with no flat steps and no step back.
TEST_F(PackagedEffects, SoftWipeEdgeIsASmoothRampAt4KAt16BitAndInFloat)
{
    const std::string map = "/Wipes/Wipe From Left.png";
    ASSERT_TRUE(WriteWholeFile(std::string(docPath.str()) + lpDataSysTfFolder + map,
        ReadWholeFile(FX_STOCK_DIR "/pictures" + map)));
    const std::string preset = ReadWholeFile(
        FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt");
    ASSERT_GT(preset.size(), 32u);
    // The preset's soft edge without its glow, which lights the edge on purpose.
    auto noGlow = [](CFxEngine& engine) { return SetNumber(engine, "g_fGlow", 0.0); };
    constexpr int kW = 3840, kH = 2160;
    for (int depth : {2, 4}) {
        SCOPED_TRACE(depth);
        // Source 1 white, source 2 black: black spreads from the left, so levels rise across.
        const std::vector<uint8_t> output = RenderAt(preset.substr(32), 0.5, kW, kH, depth,
            Flat(kW, kH, depth, 1.0), Flat(kW, kH, depth, 0.0), noGlow);
        ASSERT_FALSE(output.empty());
        for (int row : {0, kH / 2, kH - 1}) {
            const std::vector<double> levels = RowLevels(output, kW, row, depth);
            // The body of the edge, from 1 % to 99 % of the way (its two ends flatten out by
            // design, as a smooth step does).
            int edge = 0, run = 1, longest = 1;
            for (int x = 1; x < kW; ++x) {
                ASSERT_GE(levels[x], levels[x - 1]) << "x " << x << " row " << row;
                const bool body = levels[x] > 0.01 && levels[x] < 0.99;
                edge += body;
                run = body && levels[x] == levels[x - 1] ? run + 1 : 1;
                longest = std::max(longest, run);
            }
            EXPECT_GT(edge, 300) << "row " << row << ": the edge is not soft";
            EXPECT_LE(longest, 2) << "row " << row << ": the edge has flat steps";
        }
    }
}

// The plug-in lists a build's presets from its library folder by extension: transitions (effect
// type 16 or 2) from "Transitions/<name>" with ".QIVT", every other effect from
// "Effects/<name>" with ".QIVA", the extension compared without regard to case.
TEST_F(PackagedEffects, EveryPresetLiesWhereThePluginsFolderAndExtensionRulesFindIt)
{
    const fs::path shared = FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline";
    std::map<std::string, int> found;  // presets a build's listing finds, by effect name
    for (const auto& file : fs::recursive_directory_iterator(shared)) {
        if (!file.is_regular_file())
            continue;
        const std::string block = ReadWholeFile(file.path().string()).substr(32);
        ASSERT_GE(block.size(), 256u) << file.path();
        const bool transition = block[16] == 16 || block[16] == 2;
        const fs::path relative = fs::relative(file.path(), shared);
        std::string extension = relative.extension().string();
        for (char& c : extension)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(relative.begin()->string(), transition ? "Transitions" : "Effects") << relative;
        // Kind, library, category folder (the folders the browser lists), file.
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 4) << relative;
        EXPECT_EQ(extension, transition ? ".QIVT" : ".QIVA") << relative;
        ++found[block.substr(32, 128).c_str()];
    }
    for (const Resource& resource : Resources())
        EXPECT_GE(found[resource.block.substr(32, 128).c_str()], 3) << resource.name;
}

// Every preset is a look of its own: half-way it differs from the effect at its defaults and
// from its inputs. The stock maps the presets name are installed first.
TEST_F(PackagedEffects, EveryPresetDiffersFromItsDefaultsAndFromItsInputsHalfWay)
{
    const fs::path maps = std::string(docPath.str()) + lpDataSysTfFolder;
    fs::create_directories(maps);
    fs::copy(FX_STOCK_DIR "/pictures", maps, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    constexpr int kW = 640, kH = 360;
    const std::vector<uint8_t> first = Scene(0, kW, kH), second = Scene(1, kW, kH);
    std::map<std::string, std::vector<uint8_t>> defaults;  // by effect name
    for (const Resource& resource : Resources())
        defaults[resource.block.substr(32, 128).c_str()] = RenderAt(resource.block, 0.5, kW, kH, 1, first, second);
    size_t presets = 0;
    for (const auto& file :
        fs::recursive_directory_iterator(FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline")) {
        if (!file.is_regular_file())
            continue;
        ++presets;
        SCOPED_TRACE(file.path().string());
        const std::string block = ReadWholeFile(file.path().string()).substr(32);
        const std::vector<uint8_t>& reference = defaults[block.substr(32, 128).c_str()];
        ASSERT_FALSE(reference.empty()) << "no resource of this effect";
        const std::vector<uint8_t> middle = RenderAt(block, 0.5, kW, kH, 1, first, second);
        ASSERT_FALSE(middle.empty()) << "the preset does not render";
        EXPECT_GT(VisibleChange(middle, reference), 1.0) << "looks like the effect's defaults";
        EXPECT_GT(VisibleChange(middle, first), 1.0) << "looks like its first input";
        if (IsTransition(block)) {
            EXPECT_GT(VisibleChange(middle, second), 1.0) << "looks like its second input";
        }
    }
    EXPECT_GE(presets, 3u * 19u);
}

// Every look changes its picture visibly on a small and on a full-HD frame, at its defaults.
// The effects-browser build's effect is no look of its own: it shows its input unchanged until
// a preset is chosen, and its presets are checked above.
TEST_F(PackagedEffects, EveryLookChangesItsPictureAtSmallAndFullHDSizes)
{
    for (const Resource& resource : Resources()) {
        if (IsTransition(resource.block) || resource.name == "Effscope.qiva")
            continue;
        for (const auto& [w, h] : {std::pair{640, 360}, std::pair{1920, 1080}}) {
            SCOPED_TRACE(resource.name + " at " + std::to_string(w) + " x " + std::to_string(h));
            const std::vector<uint8_t> input = Scene(0, w, h);
            const std::vector<uint8_t> output = RenderAt(resource.block, 0.5, w, h, 1, input, Scene(1, w, h));
            ASSERT_FALSE(output.empty()) << "the block does not render";
            EXPECT_GT(VisibleChange(output, input), 1.0);
        }
    }
}

// The glass transition bends the pictures along the slope of its map. Over a diagonal stock
// map on a full-HD frame at 16 bits, with frost and colour split off, two smooth ramps seen
// through the glass stay smooth: a map stored in steps makes the slope, and so the bend, jump
// from pixel to pixel in stripes.
TEST_F(PackagedEffects, GlassBendsSmoothlyAlongAStockMapsSlope)
{
    const std::string map = "/Wipes/Wipe Diagonal.png";
    ASSERT_TRUE(WriteWholeFile(std::string(docPath.str()) + lpDataSysTfFolder + map,
        ReadWholeFile(FX_STOCK_DIR "/pictures" + map)));
    std::string block;
    for (const Resource& resource : Resources())
        if (resource.name == "TessaroG.qivt")
            block = resource.block;
    ASSERT_FALSE(block.empty());
    auto clearGlass = [&](CFxEngine& engine) {
        return SetMap(engine, "<TFFolder>" + map) && SetNumber(engine, "g_fFrost", 0.0) &&
            SetNumber(engine, "g_fDispersion", 0.0);
    };
    constexpr int kW = 1920, kH = 1080;
    // 16-bit sources: a ramp across and a ramp down.
    std::vector<uint8_t> across(size_t(kW) * kH * 8), down(size_t(kW) * kH * 8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint16_t a = c == 3 ? 65535 : uint16_t(65535.0 * x / (kW - 1));
                const uint16_t d = c == 3 ? 65535 : uint16_t(65535.0 * y / (kH - 1));
                std::memcpy(&across[(size_t(y) * kW + size_t(x)) * 8 + size_t(c) * 2], &a, 2);
                std::memcpy(&down[(size_t(y) * kW + size_t(x)) * 8 + size_t(c) * 2], &d, 2);
            }
    const std::vector<uint8_t> output = RenderAt(block, 0.5, kW, kH, 2, across, down, clearGlass);
    ASSERT_FALSE(output.empty());
    for (int row : {300, 540, 800}) {
        const std::vector<double> levels = RowLevels(output, kW, row, 2);
        double sharpest = 0;
        for (int x = 2; x < kW; ++x)
            sharpest = std::max(sharpest, std::fabs(levels[x] - 2 * levels[x - 1] + levels[x - 2]));
        EXPECT_LT(sharpest, 0.1) << "row " << row << ": the bend jumps";
    }
}

}  // namespace
