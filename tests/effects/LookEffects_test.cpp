// The effect builds' looks, the 3D transition and the browser builds' default effects (one per
// resource file): they compile on the legacy GL level with no error line, put every parameter
// into the parameter table with a help text, and render through the renderer as the engine
// drives it, at every depth. The looks are pinned by what a user sees: a blurred dot spreads
// evenly and keeps its light, a blur looks the same on a frame twice as large, sharpening draws
// no halos, the kaleidoscope is mirror-symmetric, the flow moves with time, the organic blur
// follows its gradient map, and the 3D turn starts and ends on its sources.
#include "common/TemporaryRoot.h"
#include "effect/FxGeometry.h"
#include "engine/FxEngine.h"
#include "foundation/FxErrors.h"
#include "shader/DXEffectRender.h"
#include "shader/EffectParams.h"
#include "shader/MEShaderEffect.h"
#include "support/GLTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// The resource file names of the effect builds, the 3D build and the browser builds; the
// source is the name + ".pqiv".
const char* const kLooks[] = {"MBMV.qiva", "MBFZ.qiva", "MBAU.qiva", "KenloPro.qiva", "HazwitPro.qiva",
                              "MBRL.qiva", "MBMR.qiva", "Cubrix.qivt", "Transcope.qivt", "Effscope.qiva"};

std::string EffectText(const std::string& resource)
{
    return ReadWholeFile(std::string(FX_EFFECTS_DIR) + "/" + resource + ".pqiv");
}

// A picture as float BGRA channels, bottom row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> bgra;

    Picture(int w, int h, float grey = 0.0f) : width(w), height(h), bgra(static_cast<size_t>(w) * h * 4, grey)
    {
        for (size_t i = 3; i < bgra.size(); i += 4)
            bgra[i] = 1.0f;
    }
    float& At(int x, int y, int channel) { return bgra[(static_cast<size_t>(y) * width + x) * 4 + channel]; }
    float At(int x, int y, int channel) const { return bgra[(static_cast<size_t>(y) * width + x) * 4 + channel]; }
    void SetGrey(int x, int y, float level)
    {
        for (int c = 0; c < 3; ++c)
            At(x, y, c) = level;
    }
};

// A picture with detail everywhere: levels that change from pixel to pixel in every channel.
Picture Busy(int width, int height)
{
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.At(x, y, c) = static_cast<float>(((x * 7 + y * 13 + c * 5) % 17) / 16.0);
    return picture;
}

// One level of a depth: the tolerance of a comparison at that depth.
double Level(uint32_t depth)
{
    return depth == 1 ? 1.0 / 255.0 : depth == 2 ? 1.0 / 65535.0 : 1e-5;
}

template <class Channel>
std::vector<Channel> ToDepth(const std::vector<float>& values, uint32_t depth)
{
    std::vector<Channel> out(values.size());
    const double one = depth == 4 ? 1.0 : depth == 2 ? 65535.0 : 255.0;
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = static_cast<Channel>(depth == 4 ? values[i] : std::lround(std::clamp(values[i], 0.0f, 1.0f) * one));
    return out;
}

// An effect file loaded into a renderer, rendered as the engine renders whole frames with
// square pixels: the size variables as the engine computes them, frames into the plain input
// slots, a fixed noise picture into noise slots, the gradient map (a ramp from black at the left
// to white at the right unless given) into map slots, and a flat grid for mesh effects.
class LookRender {
public:
    explicit LookRender(const std::string& resource)
    {
        m_ready = m_renderer.Init() == 0;
        const std::string text = EffectText(resource);
        CErrorsContainer::GetInstance().ClearErrors();
        m_loaded = m_ready && !text.empty() &&
            m_renderer.LoadEffect(text.c_str(), static_cast<uint32_t>(text.size())) == 0;
    }

    bool Loaded() const { return m_loaded; }
    CDXEffectRender& Renderer() { return m_renderer; }

    // A value for an effect variable, written before every frame.
    void Set(const std::string& name, float x, float y = 0, float z = 0, float w = 0)
    {
        m_values[name] = D3DXVECTOR4(x, y, z, w);
    }
    void SetMap(const Picture& map) { m_map = map; }

    // Renders sources 1 and 2 (the second only for transitions) at a depth; false on failure.
    bool Render(const Picture& source1, const Picture& source2, uint32_t depth, Picture& result)
    {
        const int w = source1.width;
        const int h = source1.height;
        const float p = h / 1080.0f;
        const std::map<std::string, D3DXVECTOR4> engine = {
            {"a_f2PixelSize", {1.0f / w, 1.0f / h, 0, 0}},
            {"a_f2AutoPointSize", {p / w, p / h, 0, 0}},
            {"a_fAutoScale", {p, 0, 0, 0}},
            {"a_f2AutoRatio", w > h ? D3DXVECTOR4(float(w) / h, 1, 0, 0) : D3DXVECTOR4(1, float(h) / w, 0, 0)},
            {"a_f2TileOffset", {0, 0, 0, 0}},
            {"a_f2TileSize", {1, 1, 0, 0}},
            {"a_f2SizePixels", {float(w), float(h), 0, 0}},
        };
        CEffectParams* params = m_renderer.GetEffectParameters();
        if (params == nullptr)
            return false;
        for (const auto& [name, value] : engine)
            params->SetVariable(CFxString(name.c_str()), value);
        // As the engine does, a name that the effect does not declare is skipped. Menus and
        // options are integer variables: they take the integer form.
        CMEShaderEffect* effect = m_renderer.GetEffect();
        for (const auto& [name, value] : m_values) {
            XFX3DPARAM* variable = effect->GetParameterByName(nullptr, name.c_str());
            _FX3DXPARAMETER_DESC description;
            if (variable == nullptr || effect->GetParameterDesc(variable, &description) != 0)
                continue;
            const bool integer = description.Type == 2;
            if (integer)
                EXPECT_EQ(params->SetVariable(CFxString(name.c_str()), static_cast<int>(value.x)), 0u) << name;
            else
                EXPECT_EQ(params->SetVariable(CFxString(name.c_str()), value), 0u) << name;
        }
        m_renderer.Prepare();
        for (uint32_t slot = 0; slot < m_renderer.GetMaxInputsCount(); ++slot) {
            if (!m_renderer.IsInputAvailable(slot))
                continue;
            if (m_renderer.GetInputType(slot) == 1)
                Upload(slot, Noise(), 1, true);
            else if (m_renderer.GetInputType(slot) == 2)
                Upload(slot, m_map.width == w ? m_map : Ramp(w, h), depth == 1 ? 2 : depth, true);
            else
                Upload(slot, slot == 0 ? source1 : source2, depth, false);
        }
        if (m_renderer.SetOutputDimensions(w, h, depth) != 0)
            return false;
        if (m_renderer.GetEffectGeometry() == 1) {
            std::vector<FX_POINT_3D> grid = FlatGrid(float(w - 1) / float(h - 1));
            if (m_renderer.SetGeometry(128, 96, 1, grid.data(), 0, 1, 0.5f, 0, 0, 0, 0, 0) != 0)
                return false;
        }
        if (m_renderer.Render() != 0)
            return false;
        result = Picture(w, h);
        return depth == 1 ? Read<uint8_t>(result, depth) : depth == 2 ? Read<uint16_t>(result, depth)
                                                                        : Read<float>(result, depth);
    }

private:
    void Upload(uint32_t slot, const Picture& picture, uint32_t depth, bool generated)
    {
        const uint32_t pitch = picture.width * 4 * depth;
        auto send = [&](const void* data) {
            if (generated)
                m_renderer.SetStaticInput(slot, picture.width, picture.height, pitch, data, 1, depth);
            else
                m_renderer.SetInput(slot, picture.width, picture.height, pitch, data, depth);
        };
        if (depth == 1)
            send(ToDepth<uint8_t>(picture.bgra, depth).data());
        else if (depth == 2)
            send(ToDepth<uint16_t>(picture.bgra, depth).data());
        else
            send(picture.bgra.data());
    }

    template <class Channel>
    bool Read(Picture& result, uint32_t depth)
    {
        std::vector<Channel> pixels(result.bgra.size());
        const uint32_t pitch = result.width * 4 * depth;
        if (m_renderer.GetOutput(result.width, result.height, pitch, pixels.data()) != 0)
            return false;
        const double one = depth == 4 ? 1.0 : depth == 2 ? 65535.0 : 255.0;
        for (size_t i = 0; i < pixels.size(); ++i)
            result.bgra[i] = static_cast<float>(pixels[i] / one);
        return true;
    }

    static Picture Noise()
    {
        Picture noise(256, 256);
        uint32_t state = 12345;
        for (float& v : noise.bgra) {
            state = state * 1103515245u + 12345u;
            v = static_cast<float>((state >> 16) & 0xFF) / 255.0f;
        }
        return noise;
    }

    static Picture Ramp(int w, int h)
    {
        Picture ramp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    ramp.At(x, y, c) = static_cast<float>(x) / (w - 1);
        return ramp;
    }

    // The engine's flat mesh: 128 x 96 points over the frame in square units, then the per-point
    // values.
    static std::vector<FX_POINT_3D> FlatGrid(float aspect)
    {
        std::vector<FX_POINT_3D> grid(2 * 128 * 96, FX_POINT_3D{0, 0, 0});
        for (int r = 0; r < 96; ++r)
            for (int c = 0; c < 128; ++c)
                grid[r * 128 + c] = {aspect * (c / 127.0f - 0.5f), r / 95.0f - 0.5f, 0.0f};
        return grid;
    }

    CDXEffectRender m_renderer;
    bool m_ready = false;
    bool m_loaded = false;
    std::map<std::string, D3DXVECTOR4> m_values;
    Picture m_map{0, 0};
};

void ExpectPicturesNear(const Picture& actual, const Picture& expected, double tolerance, const std::string& what)
{
    ASSERT_EQ(actual.bgra.size(), expected.bgra.size());
    int reported = 0;
    for (size_t i = 0; i < actual.bgra.size() && reported < 8; ++i)
        if (std::fabs(actual.bgra[i] - expected.bgra[i]) > tolerance) {
            ADD_FAILURE() << what << ": pixel " << i / 4 << " channel " << "BGRA"[i % 4] << " is " << actual.bgra[i]
                          << ", expected " << expected.bgra[i];
            ++reported;
        }
}

class LookEffect : public GLTest, public testing::WithParamInterface<const char*> {};

TEST_P(LookEffect, CompilesWithoutErrorLinesAndBindsEveryUniform)
{
    LookRender look(GetParam());
    ASSERT_TRUE(look.Loaded());
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString().str(), "");
    // Every process draws into a texture the renderer made, with a program for every pass.
    CDXEffectRender& renderer = look.Renderer();
    ASSERT_EQ(renderer.SetOutputDimensions(4, 4, 1), 0u);
    ASSERT_FALSE(renderer.GetProcesses().empty());
    // Textures are made as a frame first draws into or reads them: make what each process needs.
    for (const auto& process : renderer.GetProcesses())
        EXPECT_EQ(renderer.MakeProcessTextures(process), 0u);
    CMEShaderEffect& effect = *renderer.GetEffect();
    for (const STechniqueInfo& technique : effect.Techniques()) {
        EXPECT_GE(effect.GetTextureVarIdx(technique.output), 0) << technique.name << " draws into no texture";
        EXPECT_NE(effect.GetTextureHandle(technique.output), 0u) << technique.name;
        for (const SPassInfo& pass : technique.passes)
            EXPECT_NE(pass.program, FX_NO_PROGRAM) << technique.name << "/" << pass.name;
    }
    // A uniform that no variable or argument feeds is a misspelt name; the vertex function of
    // the mesh effect counts as well.
    for (const SProgramInfo& program : effect.Programs())
        for (const SPParamInfo& uniform : program.uniforms)
            EXPECT_NE(uniform.flags, 0u) << program.vertexId << "+" << program.fragmentId << ": " << uniform.name;
}

TEST_P(LookEffect, PutsEveryParameterIntoTheTableWithAHelpText)
{
    LookRender look(GetParam());
    ASSERT_TRUE(look.Loaded());
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString().str(), "");
    CMEShaderEffect* effect = look.Renderer().GetEffect();
    _FX3DXEFFECT_DESC description{};
    ASSERT_EQ(effect->GetDesc(&description), 0u);
    uint64_t declared = 0;
    for (uint32_t i = 0; i < description.Parameters; ++i) {
        _FX3DXPARAMETER_DESC parameter;
        if (effect->GetParameterDesc(effect->GetParameter(nullptr, i), &parameter) == 0 && parameter.Semantic == "PARAM")
            ++declared;
    }
    const CEffectParams* table = look.Renderer().GetEffectParameters();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetParamsCount(), declared);
    for (uint64_t i = 0; i < table->GetParamsCount(); ++i) {
        const SParamInfo info = table->GetParamAt(i);
        EXPECT_FALSE(info.help.IsEmpty()) << static_cast<const char*>(info.varName);
        EXPECT_LE(info.range[0], info.defaultValue.x) << static_cast<const char*>(info.varName);
        EXPECT_GE(info.range[1], info.defaultValue.x) << static_cast<const char*>(info.varName);
    }
}

TEST_P(LookEffect, LoadsIntoAFreshEngineWithEveryParameterDefined)
{
    CFxEngine engine;
    std::string text = EffectText(GetParam());
    CErrorsContainer::GetInstance().ClearErrors();
    ASSERT_EQ(engine.LoadEffectFromMemory(text.data(), static_cast<unsigned int>(text.size())), 0);
    EXPECT_NE(engine.IsEffectLoadedOK(), 0);
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString().str(), "");
    // Every entry of the table has its engine parameter: a topic adds a marker before it.
    LookRender look(GetParam());
    ASSERT_TRUE(look.Loaded());
    const CEffectParams* table = look.Renderer().GetEffectParameters();
    for (uint64_t i = 0; i < table->GetParamsCount(); ++i) {
        const SParamInfo info = table->GetParamAt(i);
        bool found = false;
        for (int k = 0; k < engine.GetNumParams() && !found; ++k)
            found = static_cast<uint32_t>(engine.GetParamID(k)) == info.id;
        EXPECT_TRUE(found) << static_cast<const char*>(info.varName);
    }
}

TEST_P(LookEffect, RendersAtEveryDepth)
{
    for (uint32_t depth : {1u, 2u, 4u}) {
        LookRender look(GetParam());
        ASSERT_TRUE(look.Loaded());
        look.Set("a_fCompletion", 0.5f);
        look.Set("a_fTime", 1.5f);
        Picture result(0, 0);
        ASSERT_TRUE(look.Render(Busy(24, 16), Picture(24, 16, 0.75f), depth, result)) << "depth " << depth;
        double sum = 0;
        for (float v : result.bgra) {
            ASSERT_TRUE(std::isfinite(v)) << "depth " << depth;
            sum += v;
        }
        EXPECT_GT(sum, 0.0) << "depth " << depth << ": nothing drawn";
    }
}


class LookRenderTest : public GLTest {};

// Renders one resource at a depth with the given variable values; fails the test when the
// frame does not render.
Picture RenderLook(const std::string& resource, const std::map<std::string, float>& values, const Picture& source1,
    uint32_t depth, const Picture* source2 = nullptr, const Picture* map = nullptr)
{
    LookRender look(resource);
    EXPECT_TRUE(look.Loaded()) << resource;
    for (const auto& [name, value] : values)
        look.Set(name, value);
    if (map != nullptr)
        look.SetMap(*map);
    Picture result(0, 0);
    EXPECT_TRUE(look.Render(source1, source2 != nullptr ? *source2 : source1, depth, result)) << resource;
    return result;
}

// Reference pixels equal to frame pixels, for looks measured in texels on small frames.
void InTexels(LookRender& look, int width, int height)
{
    look.Set("a_f2AutoPointSize", 1.0f / width, 1.0f / height);
    look.Set("a_fAutoScale", 1.0f);
}

TEST_F(LookRenderTest, BlurredDotSpreadsEvenlyAndKeepsItsLight)
{
    constexpr int kSide = 33;
    constexpr int kCentre = 16;
    Picture dot(kSide, kSide);
    dot.SetGrey(kCentre, kCentre, 1.0f);
    for (uint32_t depth : {1u, 2u, 4u}) {
        LookRender look("MBFZ.qiva");
        ASSERT_TRUE(look.Loaded());
        InTexels(look, kSide, kSide);
        look.Set("g_fRadius", 5.0f);  // a sigma of two pixels: all of the blur stays inside the frame
        Picture result(0, 0);
        ASSERT_TRUE(look.Render(dot, dot, depth, result));
        const double level = Level(depth) * 1.01;
        double energy = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int mx = 2 * kCentre - x;
                const int my = 2 * kCentre - y;
                EXPECT_NEAR(result.At(x, y, 2), result.At(mx, y, 2), level) << "depth " << depth << " at " << x << "," << y;
                EXPECT_NEAR(result.At(x, y, 2), result.At(x, my, 2), level) << "depth " << depth << " at " << x << "," << y;
                energy += result.At(x, y, 2);
            }
        EXPECT_GT(result.At(kCentre + 2, kCentre, 2), 0.01) << "depth " << depth << ": the dot did not spread";
        // Below one level per pixel the 8-bit frame rounds the faint rim of the blur away, so
        // the light is counted from 16 bits on.
        if (depth > 1) {
            EXPECT_NEAR(energy, 1.0, 0.02) << "depth " << depth;
        }
    }
}

TEST_F(LookRenderTest, WideBlurOnTheReducedFrameKeepsTheLightAndTheGaussianShape)
{
    // A dot on odd frames (their halves round up) blurred on each level of the reduced chain,
    // against the Gaussian of the blur's sigma; the frame holds the whole blur.
    struct Case {
        float radius;
        int side;
    };
    for (const Case& c : {Case{10, 41}, Case{20, 67}, Case{40, 131}, Case{80, 257}}) {
        const int centre = c.side / 2;
        Picture dot(c.side, c.side);
        dot.SetGrey(centre, centre, 1.0f);
        LookRender look("MBFZ.qiva");
        ASSERT_TRUE(look.Loaded());
        InTexels(look, c.side, c.side);
        look.Set("g_fRadius", c.radius);
        Picture result(0, 0);
        ASSERT_TRUE(look.Render(dot, dot, 4, result));
        const double sigma = c.radius / 2.5;
        const double peak = 1.0 / (2.0 * M_PI * sigma * sigma);
        double energy = 0;
        double worst = 0;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) {
                const double r2 = double(x - centre) * (x - centre) + double(y - centre) * (y - centre);
                worst = std::max(worst, std::abs(result.At(x, y, 2) - peak * std::exp(-0.5 * r2 / (sigma * sigma))));
                energy += result.At(x, y, 2);
            }
        EXPECT_NEAR(energy, 1.0, 0.02) << "radius " << c.radius;
        EXPECT_LT(worst, 0.15 * peak) << "radius " << c.radius;
    }
}

TEST_F(LookRenderTest, BlurLooksAlikeOnAFrameTwiceAsLarge)
{
    // A vertical edge, black to white, on frames of 108 and 216 lines: the radius is in pixels
    // of a 1080-line frame, so the larger frame blurs twice as many pixels.
    auto edge = [](int width, int height) {
        Picture picture(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = width / 2; x < width; ++x)
                picture.SetGrey(x, y, 1.0f);
        return picture;
    };
    const std::map<std::string, float> values = {{"g_fRadius", 40.0f}};
    const Picture small = RenderLook("MBFZ.qiva", values, edge(24, 108), 4);
    const Picture large = RenderLook("MBFZ.qiva", values, edge(48, 216), 4);
    ASSERT_EQ(small.width, 24);
    ASSERT_EQ(large.width, 48);
    for (int x = 0; x < 24; ++x) {
        const double twin = 0.5 * (large.At(2 * x, 108, 1) + large.At(2 * x + 1, 108, 1));
        EXPECT_NEAR(small.At(x, 54, 1), twin, 0.02) << "column " << x;
    }
    EXPECT_GT(small.At(11, 54, 1), 0.1);  // and it did blur
}

TEST_F(LookRenderTest, SharpeningDrawsNoHalosUnlessTheLimitIsLifted)
{
    // Soft edges from 0.2 to 0.8 for a wide blur (a ramp over six pixels, drawn in two passes)
    // and for the default radius (one step of 0.1, then the rest, drawn in one pass). Plain
    // sharpening undershoots at the foot and overshoots at the shoulder; the halo limit holds
    // both within 0.2 to 0.8.
    struct Case {
        float radius;
        float haloLimit;
        bool haloes;
    };
    for (const Case& c : {Case{3.0f, 1.0f, false}, Case{3.0f, 0.0f, true}, Case{1.5f, 1.0f, false},
             Case{1.5f, 0.0f, true}}) {
        const bool wide = c.radius > 2.0f;
        Picture soft(24, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 24; ++x)
                soft.SetGrey(x, y,
                    wide ? static_cast<float>(0.2 + 0.6 * std::clamp((x - 8) / 6.0, 0.0, 1.0))
                         : (x <= 8 ? 0.2f : x == 9 ? 0.3f : 0.8f));
        LookRender look("KenloPro.qiva");
        ASSERT_TRUE(look.Loaded());
        InTexels(look, 24, 4);
        look.Set("g_fRadius", c.radius);
        look.Set("g_fHaloLimit", c.haloLimit);
        Picture result(0, 0);
        ASSERT_TRUE(look.Render(soft, soft, 4, result));
        const std::string what = "radius " + std::to_string(c.radius) + ", halo limit " + std::to_string(c.haloLimit);
        float low = 1.0f;
        float high = 0.0f;
        for (int x = 0; x < 24; ++x) {
            low = std::min(low, result.At(x, 1, 1));
            high = std::max(high, result.At(x, 1, 1));
        }
        if (c.haloes) {
            EXPECT_LT(low, 0.19f) << what;
            EXPECT_GT(high, 0.81f) << what;
        } else {
            EXPECT_GE(low, 0.2f - 1e-5f) << what;
            EXPECT_LE(high, 0.8f + 1e-5f) << what;
        }
        // Either way the edge gets steeper: the edge's first step sinks towards the foot.
        EXPECT_LT(result.At(9, 1, 1), soft.At(9, 1, 1) - 0.01f) << what;
    }
}

TEST_F(LookRenderTest, SharpeningLooksAlikeEitherSideOfTheOnePassRadius)
{
    // Blurs that reach two and a half pixels or less (three sigmas) are drawn in one pass, wider
    // ones in two: just below and just above the radius where the two meet, the pictures differ
    // by what the kernel's own change makes on a picture that changes by up to its whole range
    // from pixel to pixel.
    const Picture busy = Busy(24, 16);
    for (uint32_t depth : {1u, 4u}) {
        Picture sides[2] = {Picture(0, 0), Picture(0, 0)};
        for (int side = 0; side < 2; ++side) {
            LookRender look("KenloPro.qiva");
            ASSERT_TRUE(look.Loaded());
            InTexels(look, 24, 16);
            look.Set("g_fRadius", side == 0 ? 2.08f : 2.09f);
            look.Set("g_fAmount", 2.0f);
            look.Set("g_fHaloLimit", 0.0f);
            ASSERT_TRUE(look.Render(busy, busy, depth, sides[side]));
        }
        double change = 0;
        for (size_t i = 0; i < busy.bgra.size(); ++i)
            change += std::fabs(sides[0].bgra[i] - busy.bgra[i]);
        EXPECT_GT(change / busy.bgra.size(), 0.05) << "depth " << depth;  // and it did sharpen
        ExpectPicturesNear(sides[0], sides[1], depth == 1 ? 2.01 / 255 : 1.0 / 255, "depth " + std::to_string(depth));
    }
}

TEST_F(LookRenderTest, GlowRisesAroundHighlightsOnlyInTheGlowColour)
{
    // White at the left, a grey below the threshold at the right, black between.
    Picture picture(64, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            picture.SetGrey(x, y, 1.0f);
        for (int x = 48; x < 56; ++x)
            picture.SetGrey(x, y, 0.4f);
    }
    LookRender look("MBAU.qiva");
    ASSERT_TRUE(look.Loaded());
    InTexels(look, 64, 8);
    look.Set("g_fRadius", 10.0f);
    look.Set("g_fTint", 1.0f);
    look.Set("g_f3Colour", 1.0f, 0.5f, 0.1f);
    Picture result(0, 0);
    ASSERT_TRUE(look.Render(picture, picture, 4, result));
    // Beside the highlight black turns to the glow colour (channels B, G, R).
    EXPECT_GT(result.At(10, 4, 2), 0.05f);
    EXPECT_GT(result.At(10, 4, 2), 1.5f * result.At(10, 4, 1));
    EXPECT_GT(result.At(10, 4, 1), 1.5f * result.At(10, 4, 0));
    // The grey below the threshold neither glows nor changes.
    for (int x = 44; x < 60; ++x)
        EXPECT_NEAR(result.At(x, 4, 1), picture.At(x, 4, 1), 1e-4) << "column " << x;
}

TEST_F(LookRenderTest, KaleidoscopeIsMirrorSymmetricAboutItsCentre)
{
    for (uint32_t depth : {1u, 4u}) {
        const Picture result = RenderLook("MBMR.qiva", {{"g_fSegments", 4.0f}}, Busy(32, 32), depth);
        ASSERT_EQ(result.width, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                EXPECT_NEAR(result.At(x, y, 2), result.At(31 - x, y, 2), 1.01 / 255) << x << "," << y;
                EXPECT_NEAR(result.At(x, y, 2), result.At(x, 31 - y, 2), 1.01 / 255) << x << "," << y;
            }
    }
}

TEST_F(LookRenderTest, FlowMovesThePictureWithTime)
{
    const Picture first = RenderLook("MBRL.qiva", {{"a_fTime", 0.0f}}, Busy(32, 18), 4);
    const Picture later = RenderLook("MBRL.qiva", {{"a_fTime", 2.0f}}, Busy(32, 18), 4);
    const Picture again = RenderLook("MBRL.qiva", {{"a_fTime", 2.0f}}, Busy(32, 18), 4);
    double change = 0;
    for (size_t i = 0; i < first.bgra.size(); ++i)
        change += std::fabs(first.bgra[i] - later.bgra[i]);
    EXPECT_GT(change / first.bgra.size(), 0.02);
    ExpectPicturesNear(again, later, 1e-6, "the same time twice");
}

TEST_F(LookRenderTest, OrganicBlurFollowsTheGradientMap)
{
    // The default map runs from black at the left to white at the right: the left stays sharp,
    // the right blurs.
    LookRender look("MBMV.qiva");
    ASSERT_TRUE(look.Loaded());
    InTexels(look, 32, 8);
    look.Set("g_nShape", 1.0f);
    look.Set("g_fRadius", 6.0f);
    look.Set("g_fSoftness", 0.2f);
    const Picture busy = Busy(32, 8);
    Picture result(0, 0);
    ASSERT_TRUE(look.Render(busy, busy, 4, result));
    double leftChange = 0;
    double rightChange = 0;
    for (int x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) {
            leftChange += std::fabs(result.At(x, 4, c) - busy.At(x, 4, c));
            rightChange += std::fabs(result.At(31 - x, 4, c) - busy.At(31 - x, 4, c));
        }
    EXPECT_LT(leftChange, 1e-3);
    EXPECT_GT(rightChange, 1.0);
}

TEST_F(LookRenderTest, OrganicBlurBlursAsTheBlurWhereTheMapIsWhiteAndKeepsTheBlackSharp)
{
    // A horizontal edge, dark above and light below, under a map black on the left and white on
    // the right: the right blurs as the blur of the same radius does (a narrow radius at the
    // frame's size, wide ones on the reduced frames, up to the sixth), the left stays as it is.
    constexpr int kWidth = 64;
    constexpr int kHeight = 160;
    Picture edge(kWidth, kHeight);
    Picture map(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            edge.SetGrey(x, y, y < kHeight / 2 ? 0.2f : 0.8f);
            map.SetGrey(x, y, x < kWidth / 2 ? 0.0f : 1.0f);
        }
    LookRender organic("MBMV.qiva");
    LookRender blur("MBFZ.qiva");
    ASSERT_TRUE(organic.Loaded());
    ASSERT_TRUE(blur.Loaded());
    InTexels(organic, kWidth, kHeight);
    InTexels(blur, kWidth, kHeight);
    organic.Set("g_nShape", 1.0f);
    organic.Set("g_fSoftness", 0.02f);
    organic.SetMap(map);
    for (float radius : {5.0f, 20.0f, 40.0f, 130.0f})
        for (uint32_t depth : {1u, 4u}) {
            const std::string what = "radius " + std::to_string(radius) + " depth " + std::to_string(depth);
            organic.Set("g_fRadius", radius);
            blur.Set("g_fRadius", radius);
            Picture result(0, 0);
            Picture blurred(0, 0);
            ASSERT_TRUE(organic.Render(edge, edge, depth, result)) << what;
            ASSERT_TRUE(blur.Render(edge, edge, depth, blurred)) << what;
            double worst = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth / 2 - 8; ++x)
                    ASSERT_NEAR(result.At(x, y, 1), edge.At(x, y, 1), Level(depth) * 1.01) << what << " at " << x << "," << y;
                for (int x = kWidth / 2 + 8; x < kWidth; ++x)
                    worst = std::max(worst, double(std::fabs(result.At(x, y, 1) - blurred.At(x, y, 1))));
            }
            EXPECT_LT(worst, 0.03) << what;
            EXPECT_GT(result.At(kWidth - 8, kHeight / 2 - 2, 1), 0.3) << what << ": the right did not blur";
        }
}

// Settings under which a look leaves the picture as it is.
struct NeutralCase {
    const char* resource;
    std::map<std::string, float> values;
};

TEST_F(LookRenderTest, NeutralSettingsLeaveThePictureUnchangedAtEveryDepth)
{
    const NeutralCase cases[] = {
        {"Effscope.qiva", {}},
        {"MBFZ.qiva", {{"g_fRadius", 0.0f}}},
        {"MBFZ.qiva", {{"g_fMix", 0.0f}}},
        {"MBMV.qiva", {{"g_fRadius", 0.0f}}},
        {"MBAU.qiva", {{"g_fIntensity", 0.0f}}},
        {"KenloPro.qiva", {{"g_fAmount", 0.0f}}},
        {"HazwitPro.qiva", {{"g_fDiffusion", 0.0f}, {"g_fVeil", 0.0f}}},
        {"MBRL.qiva", {{"g_fStrength", 0.0f}, {"g_fSheen", 0.0f}}},
    };
    const Picture busy = Busy(24, 16);
    for (const NeutralCase& c : cases)
        for (uint32_t depth : {1u, 2u, 4u})
            ExpectPicturesNear(RenderLook(c.resource, c.values, busy, depth), busy, Level(depth) * 1.01,
                std::string(c.resource) + " at depth " + std::to_string(depth));
}

// Transitions under various settings: completion 0 shows source 1, completion 1 source 2.
TEST_F(LookRenderTest, TransitionsEndOnTheirSourcesAtEveryDepth)
{
    const NeutralCase cases[] = {
        {"Cubrix.qivt", {}},
        {"Cubrix.qivt", {{"g_nAxis", 1.0f}, {"g_nReverse", 1.0f}, {"g_fBend", 1.0f}, {"g_fPerspective", 1.0f}}},
        {"Transcope.qivt", {}},
        {"Transcope.qivt", {{"g_nStyle", 1.0f}}},
        {"Transcope.qivt", {{"g_nStyle", 2.0f}}},
    };
    const Picture from = Busy(32, 18);
    Picture to(32, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
                to.At(x, y, c) = static_cast<float>(((x * 3 + y * 5 + c) % 11) / 10.0);
    for (const NeutralCase& c : cases)
        for (uint32_t depth : {1u, 2u, 4u}) {
            const std::string what = std::string(c.resource) + " at depth " + std::to_string(depth);
            std::map<std::string, float> values = c.values;
            values["a_fCompletion"] = 0.0f;
            ExpectPicturesNear(RenderLook(c.resource, values, from, depth, &to), from, Level(depth) * 1.01,
                what + ", completion 0");
            values["a_fCompletion"] = 1.0f;
            ExpectPicturesNear(RenderLook(c.resource, values, from, depth, &to), to, Level(depth) * 1.01,
                what + ", completion 1");
            values["a_fCompletion"] = 0.5f;
            const Picture middle = RenderLook(c.resource, values, from, depth, &to);
            EXPECT_NE(middle.bgra, from.bgra) << what;
            EXPECT_NE(middle.bgra, to.bgra) << what;
        }
}

// Test names from resource names: "MBFZ.qiva" runs as MBFZ_qiva.
std::string ResourceTestName(const testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Looks, LookEffect, testing::ValuesIn(kLooks), ResourceTestName);

}  // namespace
