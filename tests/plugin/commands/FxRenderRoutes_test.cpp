// The render commands through the simulated host with the project's render server program and
// render library: every transition build's frames equal the engine's own rendering of the
// same effect through fxrender at every depth, in both hosts and by both commands; the
// progress shortcut, the second input (scaled, empty), fields, the smart pre-render's
// check-outs, refused formats and a render server killed in the middle of a clip.
#include "RenderSession.h"
#include "common/InvertEffect.h"
#include "common/LoadedLibrary.h"

#include "common/ChildProcesses.h"
#include "fxhost/FxHostPictures.h"
#include "plugin/FxIdentity.h"
#include "plugin/params/FxParamRead.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"
#include "support/WatchedSegment.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>

namespace {

// Every build's frames are compared with the engine's at a quarter of full HD, which keeps the
// comparison of nineteen builds at three depths cheap in the sanitizer build; a frame the
// server must still be drawing when it is killed is a full HD one.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kLargeWidth = 1920;
constexpr int kLargeHeight = 1080;

struct Depth {
    int bits;
    int engineDepth;      // fxrender's bytes a channel
    double tolerance;     // one level of the host's 16-bit range where the host converts
};
constexpr Depth kDepths[] = {{8, 1, 0.0}, {16, 2, 1.01 / 32768}, {32, 4, 0.0}};

// Writes a raw picture below the test root; its path.
std::string WriteRaw(const std::string& name, const std::string& bytes)
{
    const std::string path = FxRootPrefix() + "/raw/" + name;
    WriteWholeFile(path, bytes);
    return path;
}

std::string ResourcePath(const std::string& bundle, const FxBuild& row) { return bundle + row.lpFxResource; }

// The builds whose resource effect is a transition.
std::vector<std::string> TransitionBuilds()
{
    std::vector<std::string> builds;
    for (const FxBuild& row : kFxBuilds) {
        const std::string bytes = ReadWholeFile(ResourcePath(BuiltBundle(row.build), row));
        if (bytes.size() > FX_SIGNATURE_SIZE + sizeof(tagFX_FILE_HEADER) &&
            FxHeaderWord(bytes.data() + FX_SIGNATURE_SIZE, offsetof(tagFX_FILE_HEADER, effectType)) == 16)
            builds.push_back(row.build);
    }
    return builds;
}

// The instance block the build sends for the current frame, made in process by the shell linked
// into this test against the same host, instance and values: the builds that store their block
// send it as stored; the others read the host's values (this test's shell reads angles without
// the 90-degree offset of the builds that add it, so their angles are taken back by it while
// the block is read). Written as a preset file for fxrender; its path.
std::string FrameBlockFile(RenderSession& s, const FxBuild& row)
{
    std::vector<unsigned char> block(FX_SETTINGS_BUFFER);
    PF_InData in = s.host.InDataFor(s.instance);
    int length = 0;
    if (FxStoresBlock(row.kind)) {
        length = FxCopyStoredBlock(&in, block.data());
    } else {
        std::vector<std::pair<int, std::array<double, 4>>> angles;
        for (size_t i = 1; i < s.instance->params.size() && row.addangle; ++i)
            if (s.instance->params[i].def.param_type == PF_Param_ANGLE) {
                angles.emplace_back(int(i), s.host.ValueAt(s.instance, int(i), s.host.CurrentTime()));
                std::array<double, 4> value = angles.back().second;
                value[0] -= 90;
                s.host.SetValue(s.instance, int(i), value);
            }
        length = GetTData(&in, nullptr, block.data(), nullptr, 0);
        for (const auto& [index, value] : angles)
            s.host.SetValue(s.instance, index, value);
    }
    std::string file(FX_SETTINGS_SIGNATURE);
    file.resize(FX_SIGNATURE_SIZE, '\0');
    file.append(reinterpret_cast<const char*>(block.data()), size_t(std::max(length, 0)));
    const std::string path = FxRootPrefix() + "/raw/" + row.build + ".qivt";
    WriteWholeFile(path, file);
    return length > 0 ? path : std::string();
}

// The builds whose resource effect is no transition (the effect builds and the effects browser).
std::vector<std::string> EffectBuilds()
{
    std::vector<std::string> builds;
    const std::vector<std::string> transitions = TransitionBuilds();
    for (const FxBuild& row : kFxBuilds)
        if (std::find(transitions.begin(), transitions.end(), row.build) == transitions.end())
            builds.push_back(row.build);
    return builds;
}

class PluginBuild : public ::testing::TestWithParam<std::string> {};

TEST_P(PluginBuild, RendersEveryDepthInBothHostsByBothCommandsAsTheEngineDoes)
{
    const std::string build = GetParam();
    const FxBuild& row = *FxFindBuild(build);
    const LevelPicture first = PatternPicture(kWidth, kHeight, 1);
    const LevelPicture second = PatternPicture(kWidth, kHeight, 2);
    constexpr int kFrame = 400;
    // After Effects through the render server program, Premiere through the render library.
    const std::tuple<FxHostKind, RenderMode> hosts[] = {{FxHostKind::AfterEffects, RenderMode::server},
        {FxHostKind::PremierePro, RenderMode::library}};
    for (const Depth& depth : kDepths) {
        for (const auto& [kind, mode] : hosts) {
            InstallRendering(mode);
            RenderSession s(kind, BuiltBundle(build));
            s.SetPictures(first, &second, depth.bits);
            ASSERT_EQ(s.SetUp(), PF_Err_NONE) << build;
            // A build whose "Progress" slider is its main progress renders between the ends.
            if (s.Global().progress == 5)
                s.SetProgress(kFrame / 10.0);
            // The builds that store their block carry the progress in the time fields, scaled
            // from the clip's length: a clip of 1000 frames puts the frame at fxrender's time.
            // The engine then sees the completion 4e-8 later than fxrender's 0.4, which float
            // frames may show in their last bit.
            double tolerance = depth.tolerance;
            if (FxStoresBlock(row.kind)) {
                s.host.SetTotalTime(kClipFrames - 1);
                tolerance = std::max(tolerance, depth.bits == 32 ? 1e-6 : 0.0);
            }
            s.host.SetFrame(kFrame);
            const std::string block = FrameBlockFile(s, row);
            ASSERT_FALSE(block.empty()) << build;
            // The engine's frame of that block from the pixels the host hands over.
            const bool ae = kind == FxHostKind::AfterEffects;
            std::string errors;
            const std::vector<uint8_t> engine = EngineFrame(block,
                {WriteRaw("a", RawPicture(first, depth.engineDepth, ae)),
                    WriteRaw("b", RawPicture(second, depth.engineDepth, ae))},
                kWidth, kHeight, depth.engineDepth, kFrame / 1000.0, errors);
            ASSERT_FALSE(engine.empty()) << build << ": " << errors;
            for (const bool smart : {false, true}) {
                FxHostWorld output;
                ASSERT_EQ(s.Render(kFrame, smart, output), PF_Err_NONE) << build << " " << depth.bits << " " << smart;
                EXPECT_LE(LargestDifference(output.World(), engine, depth.engineDepth), tolerance)
                    << build << " in " << FxHostKindName(kind) << " at " << depth.bits << " bits, "
                    << (smart ? "smart render" : "render command");
            }
            EXPECT_EQ(s.host.OutstandingCheckouts(), 0);
            EXPECT_EQ(s.host.OutstandingObjects(), 0u);
            ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
        }
    }
}

TEST(TransitionBuildTiles, ATiledFrameEqualsTheEnginesWholeFrame)
{
    // Whole frames only up to 600 pixels: a 1280 x 720 frame goes in overlapping tiles of 600.
    InstallRenderers();
    WriteRenderSettings({{"RenderServer", 1}, {"D3D9MaxTexSize", 600}, {"CGMaxTexSize", 600}, {"D3D10MaxTexSize", 600},
        {"TileSize8", 600}});
    const LevelPicture first = PatternPicture(1280, 720, 1);
    const LevelPicture second = PatternPicture(1280, 720, 2);
    RenderSession s(FxHostKind::AfterEffects, BuiltBundle("Tessaro"));
    s.SetPictures(first, &second, 8);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.host.SetFrame(400);
    const std::string block = FrameBlockFile(s, *FxFindBuild("Tessaro"));
    std::string errors;
    const std::vector<uint8_t> engine = EngineFrame(block,
        {WriteRaw("a", RawPicture(first, 1)), WriteRaw("b", RawPicture(second, 1))}, 1280, 720, 1, 0.4, errors);
    ASSERT_FALSE(engine.empty()) << errors;
    for (const bool smart : {false, true}) {
        FxHostWorld output;
        ASSERT_EQ(s.Render(400, smart, output), PF_Err_NONE);
        // Each tile resamples the gradient map on its own: a few levels apart from the whole
        // frame along the edge, never a seam.
        EXPECT_LE(LargestDifference(output.World(), engine, 1), 4.0 / 255) << smart;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PluginBuild, ::testing::ValuesIn(TransitionBuilds()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(EffectBuilds, PluginBuild, ::testing::ValuesIn(EffectBuilds()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A transition that shows red from input 1 and green, blue and alpha from input 2, with the
// "Progress" slider as its main progress (host index 5): the shortcut applies.
std::string ShowSecondWithProgress(const char* type)
{
    return std::string("<Qivra><Effect><Globals><TilingCaps>any</TilingCaps><HostVersion>3</HostVersion><Type>") +
           type +
           "</Type><MediaCaps>video</MediaCaps></Globals><Parameters><Progress Type=\"float\"><UIType>slider"
           "</UIType><Name>Progress</Name><UIControl>main_progress</UIControl><Default v0=\"0.5\"/></Progress>"
           "</Parameters><Code><Textures><In1 Semantic=\"INPUTSTREAM0\"/><In2 Semantic=\"INPUTSTREAM1\"/><Result/>"
           "</Textures><Samplers><S1 Texture=\"In1\" AddressU=\"Clamp\" AddressV=\"Clamp\" MinFilter=\"Point\" "
           "MagFilter=\"Point\"/><S2 Texture=\"In2\" AddressU=\"Clamp\" AddressV=\"Clamp\" MinFilter=\"Point\" "
           "MagFilter=\"Point\"/></Samplers><Functions><PSShow><GLSLF>uniform sampler2D _S1;\nuniform sampler2D _S2;\n"
           "void main() { vec4 a = texture2D(_S1, gl_TexCoord[0].xy); vec4 b = texture2D(_S2, gl_TexCoord[0].xy); "
           "gl_FragColor = vec4(a.r, b.g, b.b, b.a); }</GLSLF></PSShow></Functions><Techniques><Show output=\"Result\">"
           "<P0><PS ID=\"PSShow\"/></P0></Show></Techniques></Code></Effect></Qivra>";
}

class RenderCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(library.handle, nullptr) << dlerror();
        InstallRendering(RenderMode::library);
    }

    // A bundle of the transition build whose resource effect is the effect source; the
    // resource file's path in `resource`.
    std::string Bundle(const std::string& source, std::string& resource, const std::string& build = "TessaroG")
    {
        static int made = 0;
        const std::string name = "Show" + std::to_string(++made) + ".pqiv";
        const std::string block = ShippedBlock(library, WriteEffectSource(name, source), source);
        EXPECT_FALSE(block.empty());
        std::string file(FX_SETTINGS_SIGNATURE);
        file.resize(FX_SIGNATURE_SIZE, '\0');
        const std::string bundle = MakeBundle(build, file + block);
        resource = bundle + FxFindBuild(build.c_str())->lpFxResource;
        return bundle;
    }

    // The show-second transition as the resource effect of a transition build, set up in the
    // host with `first` and the layer picture (none: an empty layer) at 8 bits.
    std::unique_ptr<RenderSession> ShowSession(FxHostKind kind, const LevelPicture* layer, std::string& resource)
    {
        auto session = std::make_unique<RenderSession>(kind, Bundle(ShowSecondWithProgress("transition"), resource));
        EXPECT_EQ(session->SetUp(), PF_Err_NONE);
        session->SetPictures(first, layer, 8);
        return session;
    }

    // Both commands fail frame 10 with the host's 512 and leave its output as the host gave it.
    static void ExpectFramesFailUntouched(RenderSession& s)
    {
        for (const bool smart : {false, true}) {
            s.host.SetFrame(10);
            FxHostWorld output = s.host.NewOutput();
            const FxHostWorld before = output;
            EXPECT_EQ(smart ? s.host.SmartRender(s.instance, output) : s.host.RenderCommand(s.instance, output),
                PF_Err_INTERNAL_STRUCT_DAMAGED) << smart;
            EXPECT_EQ(LargestDifference(output.World(), before.World()), 0.0) << smart;
            EXPECT_EQ(s.host.OutstandingObjects(), 0u) << smart;
        }
    }

    // fxrender's 8-bit frame of the resource file from `first` and a second raw picture.
    std::vector<uint8_t> SmallEngineFrame(const std::string& resource, const std::string& secondRaw)
    {
        std::string errors;
        std::vector<uint8_t> frame = EngineFrame(resource, {WriteRaw("a", RawPicture(first, 1)), WriteRaw("b", secondRaw)},
            64, 48, 1, 0.01, errors);
        EXPECT_FALSE(frame.empty()) << errors;
        return frame;
    }

    LoadedLibrary library;
    const LevelPicture first = PatternPicture(64, 48, 3);
    const LevelPicture second = PatternPicture(64, 48, 4);
};

TEST_F(RenderCommands, ProgressShortcutCopiesInputOneAtTheStartAndTheLayerAtTheEndOfATransition)
{
    std::string resource;
    const std::string bundle = Bundle(ShowSecondWithProgress("transition"), resource);
    for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        RenderSession s(kind, bundle);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        ASSERT_EQ(s.Global().progress, 5u);
        s.SetPictures(first, &second, 8);
        // Premiere's progress pop-up follows the slider ("Via Progress Slider").
        if (kind == FxHostKind::PremierePro)
            s.host.SetValue(s.instance, 6, {1, 0, 0, 0});
        const FxHostWorld firstWorld = HostPicture(first, s.host.Format());
        const FxHostWorld secondWorld = HostPicture(second, s.host.Format());
        for (const bool smart : {false, true}) {
            FxHostWorld output;
            s.SetProgress(0);
            ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
            EXPECT_EQ(LargestDifference(output.World(), firstWorld.World()), 0.0) << smart;
            s.SetProgress(100);
            ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
            EXPECT_EQ(LargestDifference(output.World(), secondWorld.World()), 0.0) << smart;
            // Between them the renderer draws the frame.
            s.SetProgress(50);
            ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
            EXPECT_GT(LargestDifference(output.World(), secondWorld.World()), 0.0) << smart;
            EXPECT_GT(LargestDifference(output.World(), firstWorld.World()), 0.0) << smart;
        }
        // Premiere's progress pop-up on a curve of its own: every frame renders.
        if (kind == FxHostKind::PremierePro) {
            s.host.SetValue(s.instance, 6, {2, 0, 0, 0});
            s.SetProgress(0);
            FxHostWorld output;
            ASSERT_EQ(s.Render(10, false, output), PF_Err_NONE);
            EXPECT_GT(LargestDifference(output.World(), firstWorld.World()), 0.0);
        }
    }
}

TEST_F(RenderCommands, ATwoInputFilterAtTheEndIsNoTransitionInEitherCommand)
{
    std::string resource;
    const std::string bundle = Bundle(ShowSecondWithProgress("filter2i"), resource);
    RenderSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    ASSERT_EQ(s.Global().fxtype, 2u);
    s.SetPictures(first, &second, 8);
    s.SetProgress(100);
    // The render settings serve no two-input filter, so both commands give input 1; neither
    // takes the layer for the end of a transition.
    const FxHostWorld firstWorld = HostPicture(first, s.host.Format());
    for (const bool smart : {false, true}) {
        FxHostWorld output;
        ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), firstWorld.World()), 0.0) << smart;
    }
}

TEST_F(RenderCommands, AnEmptyLayerIsTransparentBlackAndALayerOfAnotherSizeIsScaled)
{
    std::string resource;
    const auto session = ShowSession(FxHostKind::AfterEffects, nullptr, resource);
    RenderSession& s = *session;
    const std::vector<uint8_t> engine = SmallEngineFrame(resource, std::string(first.bgra.size(), '\0'));
    const FxHostWorld black(64, 48, s.host.Format(), false);
    for (const bool smart : {false, true}) {
        FxHostWorld output;
        s.SetProgress(50);
        ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), engine, 1), 0.0) << smart;
        s.SetProgress(100);
        ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), black.World()), 0.0) << smart;
    }

    // A layer of half the size reaches the renderer scaled to the output's size by the host.
    const LevelPicture small = PatternPicture(32, 24, 5);
    s.host.SetLayerPicture(2, HostPicture(small, s.host.Format()));
    FxHostWorld scaled(64, 48, s.host.Format(), false);
    FxHostCopyWorld(HostPicture(small, s.host.Format()).World(), scaled.World(), nullptr, nullptr);
    const std::vector<uint8_t> scaledBgra = FxSwapRedBlue(FxPictureOf(scaled).rgba);
    const std::vector<uint8_t> scaledEngine = SmallEngineFrame(resource, std::string(scaledBgra.begin(), scaledBgra.end()));
    s.SetProgress(50);
    for (const bool smart : {false, true}) {
        FxHostWorld output;
        ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), scaledEngine, 1), 0.0) << smart;
    }
    EXPECT_EQ(s.host.OutstandingObjects(), 0u);
}

TEST_F(RenderCommands, PremiereFieldsRenderAtHalfHeight)
{
    std::string resource;
    const auto session = ShowSession(FxHostKind::PremierePro, &second, resource);
    RenderSession& s = *session;
    s.SetProgress(50);
    const std::vector<uint8_t> whole = SmallEngineFrame(resource, RawPicture(second, 1));
    ASSERT_FALSE(whole.empty());
    for (const int32_t field : {PF_Field_UPPER, PF_Field_LOWER}) {
        s.host.SetField(field);
        s.host.SetFrame(10);
        FxHostWorld output(64, 24, s.host.Format(), true);
        ASSERT_EQ(s.host.RenderCommand(s.instance, output), PF_Err_NONE) << field;
        // Each row of the field is the row of the whole frame it stands for.
        double largest = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 64; ++x) {
                const int row = 2 * y + (field == PF_Field_LOWER ? 1 : 0);
                const uint8_t* e = &whole[size_t(row * 64 + x) * 4];
                const FxHostColor c = FxHostReadPixel(output.World(), x, y);
                largest = std::max({largest, std::fabs(double(c.blue) - e[0] / 255.0), std::fabs(double(c.green) - e[1] / 255.0),
                    std::fabs(double(c.red) - e[2] / 255.0), std::fabs(double(c.alpha) - e[3] / 255.0)});
            }
        EXPECT_LE(largest, 1e-6) << field;
    }
}

TEST_F(RenderCommands, ASmartRenderIntoALargerOutputDrawsWhereTheLayerLies)
{
    std::string resource;
    const auto session = ShowSession(FxHostKind::AfterEffects, &second, resource);
    RenderSession& s = *session;
    s.SetProgress(50);
    const std::vector<uint8_t> engine = SmallEngineFrame(resource, RawPicture(second, 1));
    ASSERT_FALSE(engine.empty());
    // The output reaches 8 pixels left and 6 above the layer, and as far beyond it.
    FxHostWorld output(80, 60, s.host.Format(), false);
    output.World().origin_x = -8;
    output.World().origin_y = -6;
    s.host.SetFrame(10);
    ASSERT_EQ(s.host.SmartRender(s.instance, output), PF_Err_NONE);
    FxHostWorld inside(64, 48, s.host.Format(), false);
    const PF_LRect area{8, 6, 72, 54};
    ASSERT_EQ(FxHostCopyWorld(output.World(), inside.World(), &area, nullptr), PF_Err_NONE);
    EXPECT_EQ(LargestDifference(inside.World(), engine, 1), 0.0);
    EXPECT_EQ(FxHostReadPixel(output.World(), 2, 2).alpha, 0.0f);
    EXPECT_EQ(s.host.OutstandingObjects(), 0u);
}

TEST_F(RenderCommands, SmartPreRenderChecksOutInputOneAndTheLayerAtItsOwnSize)
{
    std::string resource;
    const auto session = ShowSession(FxHostKind::AfterEffects, nullptr, resource);
    RenderSession& s = *session;
    s.host.SetLayerPicture(2, HostPicture(PatternPicture(32, 24, 5), s.host.Format()));
    FxHostWorld output;
    ASSERT_EQ(s.Render(10, true, output), PF_Err_NONE);
    const auto checkouts = s.host.Log().Of("checkout_layer");
    ASSERT_EQ(checkouts.size(), 3u);
    const int64_t expected[3][3] = {{0, 0, 64}, {4, 998, 0}, {4, 4, 32}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(checkouts[i].Number("index"), expected[i][0]);
        EXPECT_EQ(checkouts[i].Number("checkout_id"), expected[i][1]);
        EXPECT_EQ(checkouts[i].Number("request_right"), expected[i][2]);
    }
    const auto result = s.host.Log().Of("pre_render_output");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Number("right"), 64);
    EXPECT_EQ(result[0].Number("bottom"), 48);
    EXPECT_EQ(result[0].Number("flags"), PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(RenderCommands, AnEffectNoRendererServesBecomesACopyOfInputOne)
{
    const std::string bundle = MakeBundle("TessaroG",
        ResourceFile(Description(R"(<A Type="float"><Name>A</Name><UIType>slider</UIType></A>)")));
    RenderSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.SetPictures(first, &second, 8);
    const FxHostWorld firstWorld = HostPicture(first, s.host.Format());
    for (const bool smart : {false, true}) {
        FxHostWorld output;
        ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), firstWorld.World()), 0.0) << smart;
    }
}

TEST_F(RenderCommands, AFrameWithoutABlockFailsAndLeavesTheOutputAlone)
{
    // A description that does not parse gives no block with the instance's values.
    const std::string bundle = MakeBundle("TessaroG", ResourceFile("<Qivra><Effect>"));
    RenderSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    ASSERT_EQ(s.Global().loaded, 1);
    s.SetPictures(first, &second, 8);
    ExpectFramesFailUntouched(s);
}

// A host that renders the second layer's own effect through the same plug-in, on the same
// thread, from inside the check-out of that layer: the render command holds no lock across its
// host callbacks, so the inner frame renders and the outer one takes its result.
TEST_F(RenderCommands, ALayerEffectRenderedFromInsideTheLayersCheckOutRendersBothFrames)
{
    std::string resource;
    const auto session = ShowSession(FxHostKind::PremierePro, &second, resource);
    RenderSession& s = *session;
    const LevelPicture third = PatternPicture(64, 48, 6);
    s.host.SetLayerPicture(3, HostPicture(third, s.host.Format()));
    s.SetProgress(50);
    s.host.SetValue(s.instance, 6, {1, 0, 0, 0});
    // The same build on layer 2, with layer 3 as its second input.
    FxHostInstance* onLayer = s.host.NewInstance();
    ASSERT_EQ(s.host.ParamsSetup(onLayer), PF_Err_NONE);
    ASSERT_EQ(s.host.SequenceSetup(onLayer), PF_Err_NONE);
    onLayer->params[FX_LAYER_PARAM].stream.layerId = 3;
    s.host.SetValue(onLayer, 5, {50, 0, 0, 0});
    s.host.SetValue(onLayer, 6, {1, 0, 0, 0});
    s.host.SetLayerEffect(2, onLayer);

    FxHostWorld output;
    ASSERT_EQ(s.Render(10, false, output), PF_Err_NONE);
    EXPECT_EQ(s.host.Log().Count("layer_effect"), 1u);
    // Red from layer 1; green, blue and alpha from layer 2 as its effect drew it, which took
    // them from layer 3.
    LevelPicture expected = third;
    for (size_t i = 2; i < expected.bgra.size(); i += 4)
        expected.bgra[i] = first.bgra[i];
    EXPECT_EQ(LargestDifference(output.World(), HostPicture(expected, s.host.Format()).World()), 0.0);
    EXPECT_EQ(s.host.OutstandingCheckouts(), 0);
}

// Without the resource effect, or without global data, there is nothing to render with: both
// commands fail the frame in both hosts and leave the output as the host gave it.
TEST_F(RenderCommands, AFrameWithoutResourceOrGlobalDataFailsAlikeAndLeavesTheOutputAlone)
{
    const std::string withoutResource = MakeBundle("TessaroG", "");
    for (const bool globalData : {true, false}) {
        for (const FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
            SCOPED_TRACE(testing::Message() << (globalData ? "no resource" : "no global data") << " in "
                                            << FxHostKindName(kind));
            RenderSession s(kind, globalData ? withoutResource : BuiltBundle("TessaroG"));
            if (!globalData)
                s.host.Faults().missingSuites.insert(kPFHandleSuite);
            s.host.GlobalSetup();
            s.host.Faults().missingSuites.clear();
            ASSERT_EQ(s.host.GlobalData() != nullptr, globalData);
            if (globalData) {
                ASSERT_EQ(s.Global().loaded, 0);
            }
            s.instance = s.host.NewInstance();
            s.host.ParamsSetup(s.instance);
            s.host.SequenceSetup(s.instance);
            s.SetPictures(first, &second, 8);
            ExpectFramesFailUntouched(s);
        }
    }
}

TEST_F(RenderCommands, AKilledRenderServerFailsItsFrameAndTheNextFramesRender)
{
    InstallRendering(RenderMode::server);
    std::string resource;
    const std::string bundle = Bundle(ShowSecondWithProgress("transition"), resource);
    RenderSession s(FxHostKind::AfterEffects, bundle);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const LevelPicture large1 = PatternPicture(kLargeWidth, kLargeHeight, 1);
    const LevelPicture large2 = PatternPicture(kLargeWidth, kLargeHeight, 2);
    s.SetPictures(large1, &large2, 32);
    s.SetProgress(50);
    std::string errors;
    const std::vector<uint8_t> engine = EngineFrame(resource,
        {WriteRaw("a", RawPicture(large1, 4)), WriteRaw("b", RawPicture(large2, 4))}, kLargeWidth, kLargeHeight, 4,
        0.01, errors);
    ASSERT_FALSE(engine.empty()) << errors;
    FxHostWorld output;
    ASSERT_EQ(s.Render(10, true, output), PF_Err_NONE);
    std::vector<pid_t> servers = ChildProcesses("QivServer");
    ASSERT_EQ(servers.size(), 1u);

    // The server dies while it holds a frame's render command: that frame fails and leaves its
    // output alone. A frame the server answered before the watch caught it (a busy machine may
    // hold this thread up past a whole frame) renders as any other, and the next frame is tried.
    int frame = 11;
    bool killedInTime = false;
    for (; frame < 20 && !killedInTime; ++frame) {
        FxHostWorld killed = s.host.NewOutput();
        const FxHostWorld untouched = killed;
        std::atomic<bool> done = false;
        PF_Err result = PF_Err_NONE;
        s.host.SetFrame(frame);
        const WatchedSegment segment(servers[0]);
        ASSERT_TRUE(segment.IsOpen());
        std::thread render([&] {
            result = s.host.SmartRender(s.instance, killed);
            done = true;
        });
        killedInTime = segment.SignalDuringRenderCommand(servers[0], SIGKILL, [&] { return done.load(); });
        render.join();
        if (killedInTime && result == PF_Err_NONE) {
            // Done just before the kill: a frame renders to start the next server.
            killedInTime = false;
            ++frame;
            ASSERT_EQ(s.Render(frame, true, output), PF_Err_NONE) << frame;
            servers = ChildProcesses("QivServer");
            ASSERT_EQ(servers.size(), 1u);
        }
        if (killedInTime) {
            EXPECT_EQ(result, PF_Err_INTERNAL_STRUCT_DAMAGED);
            EXPECT_EQ(LargestDifference(killed.World(), untouched.World()), 0.0);
        } else {
            ASSERT_EQ(result, PF_Err_NONE) << frame;
            EXPECT_EQ(LargestDifference(killed.World(), engine, 4), 0.0) << frame;
        }
    }
    ASSERT_TRUE(killedInTime) << "every frame was done before the server could be killed";

    for (const int last = frame + 2; frame < last; ++frame) {
        ASSERT_EQ(s.Render(frame, frame % 2 == 0, output), PF_Err_NONE) << frame;
        EXPECT_EQ(LargestDifference(output.World(), engine, 4), 0.0) << frame;
    }
    ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
}

// The installed render server program of both renderer bundles, replaced by a script (none:
// removed); an empty mode leaves the file not executable.
void ReplaceServerProgram(const std::string& script, mode_t mode)
{
    const std::string base = InstallRenderers();
    for (const char* renderer : {"/CG", "/OGL"}) {
        const std::string program = base + renderer + "/QivServer.bundle/Contents/MacOS/QivServer";
        std::filesystem::remove(program);
        if (script.empty())
            continue;
        ASSERT_TRUE(WriteWholeFile(program, script));
        ASSERT_EQ(chmod(program.c_str(), mode), 0);
    }
}

// A render server program that cannot serve fails the frame that finds out, with the host's
// error message naming it, once; every later frame is drawn by the render library.
TEST_F(RenderCommands, AServerThatCannotRunFailsOneFrameSaysSoOnceAndTheLibraryDrawsTheRest)
{
    InstallRendering(RenderMode::server);
    struct Case {
        const char* name;
        std::string script;
        mode_t mode;
    };
    const Case cases[] = {
        {"missing", "", 0},
        {"not executable", "#!/bin/sh\nexec \"" QIVSERVER_PATH "\" \"$@\"\n", 0644},
        {"crashes at start", "#!/bin/sh\nkill -SEGV $$\n", 0755},
        {"exits at once", "#!/bin/sh\nexit 0\n", 0755},
    };
    for (const Case& c : cases) {
        ReplaceServerProgram(c.script, c.mode);
        std::string resource;
        RenderSession s(FxHostKind::AfterEffects, Bundle(ShowSecondWithProgress("transition"), resource));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE) << c.name;
        s.SetPictures(first, &second, 8);
        s.SetProgress(50);
        const std::vector<uint8_t> engine = SmallEngineFrame(resource, RawPicture(second, 1));

        s.host.SetFrame(10);
        FxHostWorld failed = s.host.NewOutput();
        const FxHostWorld untouched = failed;
        EXPECT_EQ(s.host.RenderCommand(s.instance, failed), PF_Err_INTERNAL_STRUCT_DAMAGED) << c.name;
        EXPECT_EQ(LargestDifference(failed.World(), untouched.World()), 0.0) << c.name;
        ASSERT_TRUE(s.host.LastOut().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << c.name;
        const std::string message = s.host.LastOut().return_msg;
        EXPECT_NE(message.find("QivServer\" could not be run"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("render library"), std::string::npos) << c.name << ": " << message;

        for (int frame = 11; frame < 14; ++frame) {
            FxHostWorld output;
            ASSERT_EQ(s.Render(frame, frame % 2 == 0, output), PF_Err_NONE) << c.name << " " << frame;
            EXPECT_EQ(LargestDifference(output.World(), engine, 1), 0.0) << c.name << " " << frame;
            EXPECT_FALSE(s.host.LastOut().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << c.name << " " << frame;
        }
        EXPECT_TRUE(ChildProcesses("QivServer").empty()) << c.name;
        ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE) << c.name;
    }
}

// A render server that never answers: the user cancels in the host, and the frame ends as
// cancelled long before the ping's limit, with its output as the host gave it and no server
// left running.
TEST_F(RenderCommands, AFrameWaitingForAServerThatNeverAnswersEndsWhenTheUserCancels)
{
    InstallRendering(RenderMode::server);
    ReplaceServerProgram("#!/bin/sh\nexec /bin/sleep 600\n", 0755);
    for (const bool smart : {false, true}) {
        std::string resource;
        RenderSession s(FxHostKind::AfterEffects, Bundle(ShowSecondWithProgress("transition"), resource));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.SetPictures(first, &second, 8);
        s.SetProgress(50);
        // The user cancels once the server has been started.
        s.host.SetAbort([] { return !ChildProcesses("sleep").empty(); });
        s.host.SetFrame(10);
        FxHostWorld output = s.host.NewOutput();
        const FxHostWorld untouched = output;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(smart ? s.host.SmartRender(s.instance, output) : s.host.RenderCommand(s.instance, output),
            PF_Interrupt_CANCEL) << smart;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << smart;
        EXPECT_GE(s.host.Log().Count("abort"), 1u) << smart;
        EXPECT_EQ(LargestDifference(output.World(), untouched.World()), 0.0) << smart;
        EXPECT_TRUE(ChildProcesses("sleep").empty()) << smart;
        s.host.SetAbort(nullptr);
        ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE) << smart;
    }
}

// The transitions browser: a library whose name holds "Fondelle" lets the first layer stand in
// for a missing second one (its alpha cleared); any other name leaves transparent black there.
TEST_F(RenderCommands, AFondelleLibraryLetsTheFirstLayerStandInForAMissingSecond)
{
    std::string resource;
    const std::string bundle = Bundle(ShowSecondWithProgress("transition"), resource, "Transcope");
    std::string cleared = RawPicture(first, 1);
    for (size_t i = 3; i < cleared.size(); i += 4)
        cleared[i] = 0;
    const std::pair<std::string, std::string> cases[] = {
        {"Fondelle AP", cleared}, {"fondelle ap", std::string(first.bgra.size(), '\0')}};
    for (const auto& [name, secondRaw] : cases) {
        RenderSession s(FxHostKind::AfterEffects, bundle);
        s.SetPictures(first, nullptr, 8);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.SetProgress(50);
        auto* bytes = static_cast<char*>(s.host.LockHandle(s.instance->sequenceData));
        std::memset(bytes + FX_LIBRARY_NAME_OFFSET, 0, FX_LIBRARY_NAME_SIZE);
        std::memcpy(bytes + FX_LIBRARY_NAME_OFFSET, name.data(), name.size());
        s.host.UnlockHandle(s.instance->sequenceData);
        const std::vector<uint8_t> engine = SmallEngineFrame(resource, secondRaw);
        for (const bool smart : {false, true}) {
            FxHostWorld output;
            ASSERT_EQ(s.Render(10, smart, output), PF_Err_NONE) << name;
            EXPECT_EQ(LargestDifference(output.World(), engine, 1), 0.0) << name << (smart ? ", smart render" : "");
        }
    }
}

// A "Fondelle" transition without a second layer fades input 1 out over the clip: its middle
// is the engine's frame with input 1 standing in (alpha cleared), and its last frame is
// transparent black in both commands, at every depth.
TEST_F(RenderCommands, AFondelleTransitionWithoutASecondLayerEndsTransparentAtEveryDepth)
{
    std::string resource;
    const std::string bundle = Bundle(ShowSecondWithProgress("transition"), resource, "Transcope");
    const std::string name = "Fondelle AP";
    for (const Depth& depth : kDepths) {
        RenderSession s(FxHostKind::AfterEffects, bundle);
        s.SetPictures(first, nullptr, depth.bits);
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        auto* bytes = static_cast<char*>(s.host.LockHandle(s.instance->sequenceData));
        std::memcpy(bytes + FX_LIBRARY_NAME_OFFSET, name.c_str(), name.size() + 1);
        s.host.UnlockHandle(s.instance->sequenceData);

        const std::string input = RawPicture(first, depth.engineDepth, true);
        std::string cleared = input;
        const size_t channel = size_t(depth.engineDepth);
        for (size_t pixel = 0; pixel < cleared.size(); pixel += 4 * channel)
            std::memset(&cleared[pixel + 3 * channel], 0, channel);
        std::string errors;
        const std::vector<uint8_t> engine =
            EngineFrame(resource, {WriteRaw("a", input), WriteRaw("b", cleared)}, 64, 48, depth.engineDepth, 0.5, errors);
        ASSERT_FALSE(engine.empty()) << errors;
        const FxHostWorld transparent(64, 48, s.host.Format(), false);
        for (const bool smart : {false, true}) {
            const std::string where = std::to_string(depth.bits) + " bits, " + (smart ? "smart render" : "render command");
            FxHostWorld output;
            s.SetProgress(50);
            ASSERT_EQ(s.Render(kClipFrames / 2, smart, output), PF_Err_NONE) << where;
            EXPECT_LE(LargestDifference(output.World(), engine, depth.engineDepth), depth.tolerance) << where;
            s.SetProgress(100);
            ASSERT_EQ(s.Render(kClipFrames - 1, smart, output), PF_Err_NONE) << where;
            EXPECT_EQ(LargestDifference(output.World(), transparent.World()), 0.0) << where;
        }
    }
}

// The transitions browser draws nothing for an instance without sequence data, and says nothing.
TEST_F(RenderCommands, TheTransitionsBrowserLeavesAFrameWithoutSequenceDataAlone)
{
    std::string resource;
    RenderSession s(FxHostKind::AfterEffects, Bundle(ShowSecondWithProgress("transition"), resource, "Transcope"));
    s.SetPictures(first, &second, 8);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    s.SetProgress(50);
    ASSERT_EQ(s.host.SequenceSetdown(s.instance), PF_Err_NONE);
    for (const bool smart : {false, true}) {
        s.host.SetFrame(10);
        FxHostWorld output = s.host.NewOutput();
        const FxHostWorld before = output;
        ASSERT_EQ(smart ? s.host.SmartRender(s.instance, output) : s.host.RenderCommand(s.instance, output), PF_Err_NONE);
        EXPECT_EQ(LargestDifference(output.World(), before.World()), 0.0) << smart;
    }
}

// The effects browser carries the progress in the time fields: the clip's time in the render
// command, the middle in the smart render (here with a stored effect that moves with time).
TEST_F(RenderCommands, TheEffectsBrowserRendersAtTheClipsTimeAndTheSmartRenderAtItsMiddle)
{
    const FxBuild& mossivo = *FxFindBuild("Mossivo");
    const std::string moving = BuiltBundle("Mossivo") + mossivo.lpFxResource;
    const std::string file = ReadWholeFile(moving);
    ASSERT_GT(file.size(), FX_SIGNATURE_SIZE + sizeof(tagFX_FILE_HEADER));
    std::string errors;
    const std::string a = WriteRaw("a", RawPicture(first, 1));
    const std::vector<uint8_t> quarter = EngineFrame(moving, {a}, 64, 48, 1, 0.25, errors);
    const std::vector<uint8_t> middle = EngineFrame(moving, {a}, 64, 48, 1, 0.5, errors);
    ASSERT_FALSE(quarter.empty()) << errors;
    ASSERT_NE(quarter, middle);

    RenderSession s(FxHostKind::AfterEffects, BuiltBundle("Effscope"));
    s.SetPictures(first, nullptr, 8);
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    EXPECT_EQ(s.Global().progress, 0u);
    auto* bytes = static_cast<char*>(s.host.LockHandle(s.instance->sequenceData));
    std::memcpy(bytes + FX_STORED_BLOCK_OFFSET, file.data() + FX_SIGNATURE_SIZE, file.size() - FX_SIGNATURE_SIZE);
    s.host.UnlockHandle(s.instance->sequenceData);
    s.host.SetTotalTime(1000);  // frame 250 lies at a quarter, 10 s in as in fxrender's clip
    FxHostWorld output;
    ASSERT_EQ(s.Render(250, false, output), PF_Err_NONE);
    EXPECT_EQ(LargestDifference(output.World(), quarter, 1), 0.0);
    ASSERT_EQ(s.Render(250, true, output), PF_Err_NONE);
    EXPECT_EQ(LargestDifference(output.World(), middle, 1), 0.0);
}

} // namespace
