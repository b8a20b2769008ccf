// One frame through the engine: pixels at every depth, the engine variables an effect sees,
// the generated inputs, what a failing effect and an undrawable destination leave behind, the
// frame arrays and the reset to defaults.
#include "EngineTest.h"
#include "engine/FxTrm.h"
#include "shader/EffectParams.h"
#include "support/GLEffectTester.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The value is too large for a positive int, so the cast turns it into the negative number that
// Execute's int result is compared with.
constexpr int kNotRendered = static_cast<int>(0x80004005u);

// The three strings are pasted in without escaping, so each must already be well-formed XML.
// Shader text inside may use > but not a bare < or &. The caller's `code` brings its own Code
// element, while `parameters` and `globals` are contents without a wrapper.
std::string Document(const std::string& code, const std::string& parameters = "", const std::string& globals = "")
{
    return "<Qivra><Effect><Globals><TilingCaps>any</TilingCaps><HostVersion>3</HostVersion><Type>transition</Type>"
           "<MediaCaps>video</MediaCaps>"
        + globals + "</Globals><Parameters>" + parameters + "</Parameters>" + code + "</Effect></Qivra>";
}

// One input stream drawn through a fragment function; the sampler reads pixel centres.
std::string OneInputCode(const std::string& input, const std::string& body)
{
    // The sampler refers to its texture by the name In, so the element passed as `input` has to be
    // called In. The body finds the sampled pixel in `c`. Point filtering matters for the
    // comparisons: with blending between neighbours the output could not be matched pixel by pixel
    // against the input.
    return "<Code><Textures>" + input + "<Result/></Textures><Samplers><S1 Texture=\"In\" AddressU=\"Clamp\" "
           "AddressV=\"Clamp\" MinFilter=\"Point\" MagFilter=\"Point\"/></Samplers><Functions><PSOne><GLSLF>"
           "uniform sampler2D _S1;\nvoid main() { vec4 c = texture2D(_S1, gl_TexCoord[0].xy); "
        + body
        + " }</GLSLF></PSOne></Functions><Techniques><One output=\"Result\"><P0><PS ID=\"PSOne\"/></P0></One>"
          "</Techniques></Code>";
}

const std::string kInvertEffect
    = Document(OneInputCode(R"(<In Semantic="INPUTSTREAM0"/>)", "gl_FragColor = vec4(1.0 - c.rgb, c.a);"));

// Loads, but has no process to draw: every frame fails.
const std::string kNothingToDraw = Document("<Code><Textures><Result/></Textures></Code>");

// The variables the engine fills, one per output column: column k shows variable k as
// (x, y, z, w) in R, G, B, A. "a_nFullRange" starts at 7 to show when the engine leaves it.
struct Probed {
    const char* name;
    const char* type;
    int columns;
};
// An entry's index is also its column in the picture, and the tests look columns up by name, so
// entries may be added or moved freely as long as the picture stays wide enough.
const Probed kProbed[] = {{"a_fCompletion", "float", 1}, {"a_fTime", "float", 1}, {"a_fTTime", "float", 1},
    {"a_fAspect", "float", 1}, {"a_nTiling", "int", 1}, {"a_f2MaxOffset", "float", 2},
    {"a_f2AutoAspect", "float", 2}, {"a_f2SizePixels", "float", 2}, {"a_f2FullSizePixels", "float", 2},
    {"a_f2TileSizePixels", "float", 2}, {"a_f2FullTileSizePixels", "float", 2}, {"a_f2TileSize", "float", 2},
    {"a_f2TileOffset", "float", 2}, {"a_f2FullPixelSize", "float", 2}, {"a_f2PixelSize", "float", 2},
    {"a_f2PointSize", "float", 2}, {"a_f2AutoPointSize", "float", 2}, {"a_f2AutoRatio", "float", 2},
    {"a_nAlphaMode", "int", 1}, {"a_nFullRange", "int", 1}, {"a_fOGLOne", "float", 4}, {"a_fD3DOne", "float", 4},
    {"a_fAutoScale", "float", 1}};
// There are 23 entries, so a probing picture needs at least 23 columns. The tests use 32 or more.
constexpr int kProbedCount = static_cast<int>(std::size(kProbed));

// Builds three texts side by side from kProbed: the variable declarations, the matching uniforms
// with a leading underscore, and one `if` per variable that picks its value for its column. Pixel
// centres lie at 0.5, 1.5 and so on, so int(gl_FragCoord.x) gives the column counted from 0.
// Columns past the last variable show zeros.
std::string ProbeEffect()
{
    std::string variables, uniforms, body;
    for (int k = 0; k < kProbedCount; ++k) {
        const Probed& p = kProbed[k];
        const std::string name = p.name;
        const std::string def = name == "a_nFullRange" ? "<Default v0=\"7\"/>" : "";
        variables += "<" + name + " Type=\"" + p.type + "\" Columns=\"" + std::to_string(p.columns) + "\">" + def
            + "</" + name + ">";
        // An int is declared as a plain int whatever its column count, which holds because the int
        // entries in the table all have one column.
        const std::string glslType = std::string(p.type) == "int" ? "int"
            : p.columns == 1                                      ? "float"
                                                                  : "vec" + std::to_string(p.columns);
        uniforms += "uniform " + glslType + " _" + name + ";\n";
        // One and two columns are padded with zeros to four components, and anything else is taken
        // as a vec4. A three-column entry would need a case of its own, since a vec3 cannot be
        // assigned to `v`.
        const std::string value = p.columns == 1 ? "vec4(float(_" + name + "), 0.0, 0.0, 0.0)"
            : p.columns == 2                     ? "vec4(_" + name + ", 0.0, 0.0)"
                                                 : "_" + name;
        body += "    if (k == " + std::to_string(k) + ") v = " + value + ";\n";
    }
    return Document("<Code><Variables>" + variables + "</Variables><Textures><Result/></Textures><Functions>"
        "<PSProbe><GLSLF>" + uniforms + "void main()\n{\n    int k = int(gl_FragCoord.x);\n    vec4 v = vec4(0.0);\n"
        + body + "    gl_FragColor = v;\n}</GLSLF></PSProbe></Functions><Techniques><Probe output=\"Result\"><P0>"
        "<PS ID=\"PSProbe\"/></P0></Probe></Techniques></Code>");
}

// Float frames need both flags; UndrawableFramesLeaveTheDestinationUntouched shows that either one
// without the other is refused. Eight-bit channels are the case without a flag.
template <class Channel>
constexpr unsigned DepthFlags()
{
    if constexpr (std::is_same_v<Channel, float>)
        return FX_FRAME_FLOAT | FX_FRAME_16_BYTES;
    else if constexpr (std::is_same_v<Channel, uint16_t>)
        return FX_FRAME_8_BYTES;
    else
        return 0;
}

// Two sources and a destination over buffers of their own, all of one shape.
template <class Channel>
struct Frames {
    // `first` and `second` must hold w * h * 4 channels each, as their sizes are not checked here.
    // `fill` is what the destination shows wherever nothing was drawn, so tests choose a value
    // that the drawing would not produce.
    Frames(int w, int h, std::vector<Channel> first, std::vector<Channel> second, Channel fill,
        unsigned flags = DepthFlags<Channel>() | FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN)
        : width(w), height(h), one(std::move(first)), two(std::move(second)), out(size_t(w) * h * 4, fill)
    {
        // Bytes from one row to the next, without padding: for 3 pixels that is 12 at 8 bits, 24
        // at 16 bits and 48 in float.
        const int row = w * 4 * int(sizeof(Channel));
        source1.Create(w, h, row, one.data(), int(flags));
        source2.Create(w, h, row, two.data(), int(flags));
        destination.Create(w, h, row, out.data(), int(flags));
    }
    int Run(CFxEngine& engine, int field = 3)
    {
        // Frames are handed over anew before every Execute, so one engine can serve several Frames
        // objects of different shapes and depths in turn.
        engine.SetFrames(&source1, &source2, &destination, 0);
        return engine.Execute(field);
    }
    // Pixel x of the destination field's first row.
    D3DXVECTOR4 Pixel(int field, int x) const
    {
        int w, h, row;
        void* data = nullptr;
        // No expected value is -99, so a field that cannot be fetched shows up as a plain mismatch
        // in the caller.
        if (!destination.GetField(field, w, h, row, data))
            return D3DXVECTOR4(-99, -99, -99, -99);
        const Channel* p = static_cast<const Channel*>(data) + x * 4;
        // Channels lie in memory as B, G, R, A. Swapping the first and third puts red in x, which
        // matches the order the probe shader writes.
        return D3DXVECTOR4(float(p[2]), float(p[1]), float(p[0]), float(p[3]));
    }

    int width, height;
    // The frames below are created on the storage of these vectors, so the vectors must not be
    // resized before Run. Tests overwrite elements in place; the one that frees `one` does so from
    // the hand-back callback.
    std::vector<Channel> one, two, out;
    CFxFrame source1, source2, destination;
};

// Six distinct pixels of 3 x 2 at the depth's full scale.
template <class Channel>
std::vector<Channel> Picture(int seed)
{
    const double full = std::is_same_v<Channel, float> ? 1.0 : std::is_same_v<Channel, uint16_t> ? 65535.0 : 255.0;
    std::vector<Channel> pixels;
    for (int i = 0; i < 24; ++i) {
        // The step 37 is odd, so the 24 channel values differ from each other before they wrap
        // round 256. With seed 1 the first is 11, the second 48, and the eighth is 270 - 256 = 14.
        const double level = ((i * 37 + seed * 11) % 256) / 255.0;
        // The added 0.5 rounds to the nearest whole step instead of cutting off. Level 11/255
        // becomes 11 at 8 bits and 11 * 257 = 2827 at 16 bits; float keeps the fraction itself.
        pixels.push_back(Channel(std::is_same_v<Channel, float> ? level : level * full + 0.5));
    }
    return pixels;
}

// Draws one 3 x 2 frame with kInvertEffect already loaded and compares all 24 channels. The
// tolerance is in channel units, so 1 means one step of an integer depth, while float frames are
// held to 1e-6.
template <class Channel>
void ExpectInverted(CFxEngine& engine, double tolerance)
{
    Frames<Channel> frames(3, 2, Picture<Channel>(1), Picture<Channel>(2), Channel(0));
    ASSERT_EQ(frames.Run(engine), 0);
    const double full = std::is_same_v<Channel, float> ? 1.0 : std::is_same_v<Channel, uint16_t> ? 65535.0 : 255.0;
    std::vector<Channel> expected = frames.one;
    // Every fourth channel is alpha, which the shader passes through. At 8 bits a colour value of
    // 11 is expected to come back as 244.
    for (size_t i = 0; i < expected.size(); ++i)
        if (i % 4 != 3)
            expected[i] = Channel(full - frames.one[i]);
    ExpectPixelsNear<Channel>(frames.out, expected, tolerance);
}

} // namespace

class EngineExecuteTest : public EngineTest {
protected:
    // A failed load prints the collected errors. The assertion leaves Load alone, so the test body
    // still goes on to its next statement.
    void Load(const std::string& text) { ASSERT_EQ(LoadText(text), 0) << CErrorsContainer::GetInstance().GetString().str(); }
};

// The effect is loaded once and drawn at three depths one after another, so a change of depth
// between frames has to work without a reload.
TEST_F(EngineExecuteTest, InvertsSourceOneAtEveryDepth)
{
    Load(kInvertEffect);
    {
        SCOPED_TRACE("8-bit");
        ExpectInverted<uint8_t>(*engine, 1);
    }
    {
        SCOPED_TRACE("16-bit");
        ExpectInverted<uint16_t>(*engine, 1);
    }
    {
        SCOPED_TRACE("float");
        ExpectInverted<float>(*engine, 1e-6);
    }
    // Rows stored bottom-up come back in the same order.
    Frames<uint8_t> bottomUp(3, 2, Picture<uint8_t>(3), Picture<uint8_t>(4), 0, FX_FRAME_WHOLE);
    ASSERT_EQ(bottomUp.Run(*engine), 0);
    EXPECT_EQ(bottomUp.out[0], 255 - bottomUp.one[0]);
    // Index 12 is the first channel of the second stored row (3 pixels of 4 channels). With seed 3
    // the rows begin with 33 and 221, so 222 and 34 are expected; a flipped picture would swap
    // them.
    EXPECT_EQ(bottomUp.out[12], 255 - bottomUp.one[12]);
}

TEST_F(EngineExecuteTest, FailingEffectShowsSourceOneAndSaysSo)
{
    Load(kNothingToDraw);
    Frames<uint16_t> frames(3, 2, Picture<uint16_t>(1), Picture<uint16_t>(2), 7);
    // The failure is reported even though the destination is filled, so a caller has to look at
    // the result and not at the pixels to know that the effect did not draw.
    EXPECT_EQ(frames.Run(*engine), kNotRendered);
    EXPECT_EQ(frames.out, frames.one);

    // A source 1 without pixels is not ready: nothing is drawn or copied.
    Frames<uint8_t> empty(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 7);
    CFxFrame noPixels;
    noPixels.Create(3, 2, 12, nullptr, FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN);
    // The frames are set by hand because Run would put the fixture's own source 1, which has
    // pixels, back in place.
    engine->SetFrames(&noPixels, &empty.source2, &empty.destination, 0);
    EXPECT_EQ(engine->Execute(3), kNotRendered);
    EXPECT_EQ(empty.out, std::vector<uint8_t>(24, 7));
}

TEST_F(EngineExecuteTest, AOneShotFrameHandsBackItsPicturesAndInputsYetEveryFrameDraws)
{
    // The caller's pictures are spoilt as soon as they are handed back: the frame still shows
    // source 1 inverted, so nothing read them after. A second frame draws alike.
    Load(kInvertEffect);
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Frames<float> frames(3, 2, Picture<float>(frame), Picture<float>(frame + 1), -1.0f);
        const std::vector<float> first = frames.one;
        int handedBack = 0;
        // The callback refers to this round's `frames` and `handedBack`, so it is set again in
        // each round before the frame is run.
        engine->SetSingleFrame(true, [&] {
            ++handedBack;
            // A read after the hand-back would show as 0.75 in the colour channels, the inverse of
            // 0.25, instead of the inverse of the picture saved in `first`.
            std::fill(frames.one.begin(), frames.one.end(), 0.25f);
            std::fill(frames.two.begin(), frames.two.end(), 0.25f);
        });
        ASSERT_EQ(frames.Run(*engine), 0);
        EXPECT_EQ(handedBack, 1);
        std::vector<float> expected = first;
        for (size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3)
                expected[i] = 1.0f - first[i];
        ExpectPixelsNear<float>(frames.out, expected, 1e-6);
        // After a one-shot frame the renderer holds no texture for the input, which is what makes
        // the second round upload its picture afresh.
        EXPECT_EQ(engine->GetRenderer().GetInputStream(0).hTexture, 0u);
    }
    // Frames of a clip keep their input textures for the next.
    engine->SetSingleFrame(false);
    Frames<float> kept(3, 2, Picture<float>(3), Picture<float>(4), -1.0f);
    ASSERT_EQ(kept.Run(*engine), 0);
    EXPECT_NE(engine->GetRenderer().GetInputStream(0).hTexture, 0u);

    // A gradient map's buffers go once its texture is made, and the texture before the
    // read-back; the next frame makes the map again.
    Load(Document(OneInputCode(R"(<In Semantic="INPUTSTREAM2" type="tarle"/>)", "gl_FragColor = c;")));
    const int w = 8, h = 4;
    CFxTarle reference;
    reference.SetBpp(4);
    int status = 0;
    // Made apart from the engine and read as four floats per pixel, this is what the frames below
    // are compared with. The test does not free the buffer and keeps `reference` in scope while
    // `map` is read.
    const float* map = reinterpret_cast<const float*>(reference.GetTarle(w, h, 1.0, &status));
    ASSERT_NE(map, nullptr);
    engine->SetSingleFrame(true);
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "map frame " << frame);
        // Both sources are all zeros, so the expected picture cannot have come from them.
        std::vector<float> none(size_t(w) * h * 4);
        Frames<float> frames(w, h, none, none, -1.0f);
        ASSERT_EQ(frames.Run(*engine), 0);
        ExpectPixelsNear<float>(frames.out, std::vector<float>(map, map + none.size()), 1e-6);
        EXPECT_EQ(engine->GetRenderer().GetInputStream(2).hTexture, 0u);
    }

    // A frame that fails after its pictures were handed back leaves the destination as it was.
    Load(kNothingToDraw);
    Frames<uint16_t> failed(3, 2, Picture<uint16_t>(1), Picture<uint16_t>(2), 7);
    // Swapping with an empty vector gives the storage back, so source 1 no longer exists when the
    // effect fails. The copy of source 1 that a failing effect otherwise leaves in the destination
    // is not possible here, hence the untouched 7s below.
    engine->SetSingleFrame(true, [&] { std::vector<uint16_t>().swap(failed.one); });
    EXPECT_EQ(failed.Run(*engine), kNotRendered);
    EXPECT_EQ(failed.out, std::vector<uint16_t>(24, 7));
}

TEST_F(EngineExecuteTest, UndrawableFramesLeaveTheDestinationUntouched)
{
    Load(kInvertEffect);
    struct Case {
        const char* what;
        unsigned flags;
        int field;
    } cases[] = {
        {"float channels without 16-byte pixels", FX_FRAME_FLOAT | FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN, 3},
        {"16-byte pixels without float channels", FX_FRAME_16_BYTES | FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN, 3},
        {"a field the frames do not hold", 1u | FX_FRAME_TOP_DOWN, 2},
    };
    for (const Case& c : cases) {
        // Buffers large enough for 16-byte pixels, whatever the flags say.
        Frames<float> frames(3, 2, Picture<float>(1), Picture<float>(2), 5.0f, c.flags);
        EXPECT_EQ(frames.Run(*engine, c.field), kNotRendered) << c.what;
        // Unlike an effect that fails to draw, frames that are refused do not get source 1 copied
        // in: the fill value must survive in all 24 channels.
        EXPECT_EQ(frames.out, std::vector<float>(24, 5.0f)) << c.what;
    }
    // Frames that do not match each other.
    Frames<uint8_t> frames(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 9);
    CFxFrame wider;
    std::vector<uint8_t> wide(32);
    // Four pixels of 4 bytes make a row of 16, and two rows fill the 32 bytes. Only the width
    // differs from the other two frames, which is enough for a refusal.
    wider.Create(4, 2, 16, wide.data(), FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN);
    engine->SetFrames(&frames.source1, &wider, &frames.destination, 0);
    EXPECT_EQ(engine->Execute(3), kNotRendered);
    EXPECT_EQ(frames.out, std::vector<uint8_t>(24, 9));
}

// Checks both halves of the array form of SetFrames: bad arguments return 0 and change nothing,
// while an accepted pair of arrays returns 1 and makes Execute fail from then on.
TEST_F(EngineExecuteTest, RegisteredFrameArraysStopDrawing)
{
    Load(kInvertEffect);
    Frames<uint8_t> frames(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 9);
    CFxFrame* sources[2] = {&frames.source1, &frames.source2};
    CFxFrame* destinations[1] = {&frames.destination};
    // One row per reason to refuse: no source array, no destination array, one source where two
    // are needed, and no destinations.
    struct Refused {
        CFxFrame** sources;
        unsigned long long sourceCount;
        CFxFrame** destinations;
        unsigned long long destinationCount;
    } refused[] = {{nullptr, 2, destinations, 1}, {sources, 2, nullptr, 1}, {sources, 1, destinations, 1},
        {sources, 2, destinations, 0}};
    for (const Refused& r : refused)
        EXPECT_EQ(engine->SetFrames(r.sources, r.sourceCount, r.destinations, r.destinationCount, 0), 0);
    // Nothing was registered: the frame draws.
    ASSERT_EQ(frames.Run(*engine), 0);
    EXPECT_EQ(frames.out[0], 255 - frames.one[0]);

    // The successful frame above has overwritten the destination, so it is filled again; otherwise
    // the last check could not tell an untouched buffer from a drawn one.
    std::fill(frames.out.begin(), frames.out.end(), 9);
    ASSERT_EQ(engine->SetFrames(sources, 2, destinations, 1, 0), 1);
    EXPECT_EQ(engine->Execute(3), kNotRendered);
    EXPECT_EQ(frames.out, std::vector<uint8_t>(24, 9));
}

TEST_F(EngineExecuteTest, ReentryReturnsAtOnce)
{
    Load(kInvertEffect);
    Frames<uint8_t> frames(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 9);
    struct Context {
        CFxEngine* engine;
        // Starts at 0, the success value, so the check for kNotRendered cannot pass unless the
        // nested call really ran and was turned away.
        int nested = 0;
        int calls = 0;
    } context {engine.get()};
    // The host's frame callback runs inside Execute; a nested Execute from it draws nothing.
    FxFrameCallBack callback = [](int, int, CFxEffect*, void* data) {
        auto* c = static_cast<Context*>(data);
        ++c->calls;
        c->nested = c->engine->Execute(3);
        return 0;
    };
    engine->SetCallBack(reinterpret_cast<void*>(callback), &context);
    // The callback runs once for each new active frame.
    engine->SetDuration(5);
    engine->SetActiveFrame(1);
    ASSERT_EQ(frames.Run(*engine), 0);
    EXPECT_EQ(context.calls, 1);
    EXPECT_EQ(context.nested, kNotRendered);
    // The refused inner call must not disturb the outer frame, which still returns 0 and draws its
    // picture.
    EXPECT_EQ(frames.out[0], 255 - frames.one[0]);
}

// Each case sets the clip, tile and aspect, draws the probe effect into a float frame and reads
// the variables back as pixels. Float is needed because values such as 1920 or -1 have to come
// through unscaled.
TEST_F(EngineExecuteTest, EngineVariablesFollowClipTileAndAspect)
{
    Load(ProbeEffect());
    struct Case {
        const char* what;
        int duration, frame, fps;
        double aspect;
        int width, height, field;
        // Left empty, the sizes follow the frame itself, as in the 1920 x 1080 case. When given,
        // it is the size of the whole picture of which the frame is a tile: 32 pixels of 1000 give
        // a_f2TileSize.x = 0.032.
        CSize image;
        CPoint tile;
        // Divides the maximum offset: with 2 the 256 pixels become 128. With 0 the offset stays
        // 256 pixels and a_f2TileOffset is expected to be zero despite the tile's position.
        unsigned scale;
        int filterMode;
        // Lists just the variables a case is about; the others are not compared. All four
        // components are checked, so the unused ones must be zero.
        std::vector<std::pair<const char*, D3DXVECTOR4>> expected;
    };
    // Completion is frame / (duration - 1), so frame 50 of 101 gives 0.5, and a one-frame clip,
    // where that would divide by zero, gives 0.5 as well. Time is frame / fps: 50 / 25 = 2, with a
    // total of 101 / 25 = 4.04. Frame rate 0 gives 0.5 for both times. A single field of 486 rows
    // counts 243 in a_f2SizePixels. The tile offset divides by size minus one, 512 / 2047.
    const Case cases[] = {
        {"one-frame clip", 1, 0, 25, 1.0, 32, 2, 3, {}, {}, 1, 0,
            {{"a_fCompletion", {0.5f, 0, 0, 0}}, {"a_fTime", {0, 0, 0, 0}}, {"a_fTTime", {0.04f, 0, 0, 0}}}},
        {"middle of 101 frames", 101, 50, 25, 1.0, 32, 2, 3, {}, {}, 1, 0,
            {{"a_fCompletion", {0.5f, 0, 0, 0}}, {"a_fTime", {2.0f, 0, 0, 0}}, {"a_fTTime", {4.04f, 0, 0, 0}}}},
        {"last of 101 frames, frame rate 0", 101, 100, 0, 1.0, 32, 2, 3, {}, {}, 1, 0,
            {{"a_fCompletion", {1.0f, 0, 0, 0}}, {"a_fTime", {0.5f, 0, 0, 0}}, {"a_fTTime", {0.5f, 0, 0, 0}}}},
        {"one field of 720 x 243", 10, 0, 30, 0.9, 720, 486, 1, {}, {}, 1, 0,
            {{"a_f2TileSizePixels", {720, 486, 0, 0}}, {"a_f2FullTileSizePixels", {720, 486, 0, 0}},
                {"a_f2AutoAspect", {0.9f, 2.0f, 0, 0}}, {"a_f2SizePixels", {720, 243, 0, 0}},
                {"a_f2PixelSize", {1.0f / 720, 1.0f / 486, 0, 0}}}},
        {"whole 1920 x 1080 frame", 10, 0, 30, 0.9, 1920, 1080, 3, {}, {}, 1, 0,
            {{"a_f2SizePixels", {1920, 1080, 0, 0}}, {"a_f2FullSizePixels", {1920, 1080, 0, 0}},
                {"a_f2TileSize", {1, 1, 0, 0}}, {"a_f2TileOffset", {0, 0, 0, 0}},
                {"a_f2AutoPointSize", {(1.0f / 0.9f) / 1920, 1.0f / 1080, 0, 0}},
                {"a_f2MaxOffset", {256.0f / 1920, 256.0f / 1080, 0, 0}}, {"a_f2AutoAspect", {0.9f, 1, 0, 0}},
                {"a_f2AutoRatio", {0.9f * 1920 / 1080, 1, 0, 0}}, {"a_fAspect", {0.9f, 0, 0, 0}},
                {"a_nTiling", {0, 0, 0, 0}}, {"a_nAlphaMode", {0, 0, 0, 0}}, {"a_nFullRange", {7, 0, 0, 0}},
                {"a_fOGLOne", {-1, -1, -1, -1}}, {"a_fD3DOne", {1, 1, 1, 1}},
                {"a_f2PointSize", {1.0f / 1920, 1.0f / 1080, 0, 0}}, {"a_fAutoScale", {1, 0, 0, 0}}}},
        {"wide image", 10, 0, 30, 1.0, 32, 2, 3, {1000, 500}, {0, 0}, 1, 0,
            {{"a_f2AutoRatio", {2, 1, 0, 0}}, {"a_f2SizePixels", {1000, 500, 0, 0}},
                {"a_f2TileSize", {32.0f / 1000, 2.0f / 500, 0, 0}}, {"a_f2AutoPointSize", {(500.0f / 1080) / 32,
                    (500.0f / 1080) / 2, 0, 0}}, {"a_fAutoScale", {500.0f / 1080, 0, 0, 0}}}},
        {"tall image", 10, 0, 30, 1.0, 32, 2, 3, {500, 1000}, {0, 0}, 1, 0, {{"a_f2AutoRatio", {1, 2, 0, 0}}}},
        {"tile of a tiled frame", 10, 0, 30, 1.0, 32, 2, 3, {2048, 1024}, {512, 256}, 2, 0x200,
            {{"a_f2TileOffset", {512.0f / 2047, 256.0f / 1023, 0, 0}}, {"a_nTiling", {1, 0, 0, 0}},
                {"a_f2MaxOffset", {128.0f / 32, 128.0f / 2, 0, 0}}}},
        {"tile with scale word 0", 10, 0, 30, 1.0, 32, 2, 3, {2048, 1024}, {512, 256}, 0, 0,
            {{"a_f2TileOffset", {0, 0, 0, 0}}, {"a_f2MaxOffset", {256.0f / 32, 256.0f / 2, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These settings stay in the engine between frames, so every case sets all of them, even
        // to neutral values; a skipped one would carry over from the case before.
        engine->SetDuration(c.duration);
        engine->SetActiveFrame(c.frame);
        engine->SetFPS(c.fps);
        engine->SetAspect(c.aspect);
        engine->SetFilterMode(c.filterMode);
        engine->SetTileInfo(CSize(c.width, c.height), c.image, CPoint(0, 0), c.tile, c.scale);
        const size_t values = size_t(c.width) * c.height * 4;
        Frames<float> frames(c.width, c.height, std::vector<float>(values), std::vector<float>(values), -5.0f);
        ASSERT_EQ(frames.Run(*engine, c.field), 0);
        for (const auto& [name, value] : c.expected) {
            int k = 0;
            // The search has no end check, so a name used in a case must be present in kProbed,
            // spelled the same way.
            while (std::string(kProbed[k].name) != name)
                ++k;
            // Read from the field that was drawn, since with field 1 the first row in memory need
            // not be one the engine wrote.
            const D3DXVECTOR4 got = frames.Pixel(c.field, k);
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(static_cast<const float*>(got)[i], static_cast<const float*>(value)[i])
                    << name << " component " << i;
        }
    }
}

TEST_F(EngineExecuteTest, FullRangeSettingIsWrittenOnlyWhenOn)
{
    // The setting is reached through a derived class, as the test writes the member directly.
    class FullRangeEngine : public CFxEngine {
    public:
        void SetFullRange(int value) { m_nFullRange = value; }
    };
    // With 1 the engine's value replaces the shader variable; with 0 the variable keeps the
    // default 7 from the effect text. A fresh engine for each pair keeps the first setting from
    // showing in the second.
    for (const auto& [setting, shown] : {std::pair(1, 1.0f), std::pair(0, 7.0f)}) {
        FullRangeEngine fullRange;
        std::string text = ProbeEffect();
        ASSERT_EQ(fullRange.LoadEffectFromMemory(text.data(), static_cast<unsigned int>(text.size())), 0);
        fullRange.SetFullRange(setting);
        Frames<float> frames(32, 2, std::vector<float>(256), std::vector<float>(256), 0.0f);
        ASSERT_EQ(frames.Run(fullRange), 0);
        int k = 0;
        while (std::string(kProbed[k].name) != "a_nFullRange")
            ++k;
        EXPECT_EQ(frames.Pixel(3, k).x, shown) << setting;
    }
}

// Every part compares the engine's output with a map made directly by a CFxTarle: first the whole
// frame, then one field, then the size limit, and last tiles cut from a larger image.
TEST_F(EngineExecuteTest, GradientMapsAreMadeAtTheImageSizeAndCutToTheTile)
{
    // The first map fills the frame; the second is the tile's window of a map of the image.
    Load(Document(OneInputCode(R"(<In Semantic="INPUTSTREAM2" type="tarle"/>)", "gl_FragColor = c;")));
    const int w = 8, h = 4;
    std::vector<float> none(size_t(w) * h * 4);
    Frames<float> whole(w, h, none, none, -1.0f);
    ASSERT_EQ(whole.Run(*engine), 0);
    CFxTarle reference;
    reference.SetBpp(4);
    int status = 0;
    const float* map = reinterpret_cast<const float*>(reference.GetTarle(w, h, 1.0, &status));
    ASSERT_NE(map, nullptr);
    ExpectPixelsNear<float>(whole.out, std::vector<float>(map, map + none.size()), 1e-6);

    // One field of an interlaced frame takes every other row of a map made at the frame's
    // height: field 1 of a top-down frame is its rows 1 and 3.
    engine->SetTileInfo(CSize(w, h), CSize(w, h), CPoint(0, 0), CPoint(0, 0), 1);
    // The fill of -1 marks the rows the field does not own, so a map written to rows 0 or 2 by
    // mistake would show.
    Frames<float> field(w, h, none, none, -1.0f);
    ASSERT_EQ(field.Run(*engine, 1), 0);
    for (int row = 0; row < h; ++row) {
        const auto begin = size_t(row) * w * 4;
        const std::vector<float> got(field.out.begin() + begin, field.out.begin() + begin + w * 4);
        const std::vector<float> expected = row % 2 ? std::vector<float>(map + begin, map + begin + w * 4)
                                                    : std::vector<float>(w * 4, -1.0f);
        SCOPED_TRACE(testing::Message() << "row " << row);
        ExpectPixelsNear<float>(got, expected, 1e-6);
    }

    // Tiled rendering makes the map at most 2048 on its larger side.
    engine->SetFilterMode(0x200);
    // The longer side goes from 4000 to 2048 and the shorter follows in proportion: 1000 * 2048 /
    // 4000 = 512.
    engine->SetTileInfo(CSize(w, h), CSize(4000, 1000), CPoint(0, 0), CPoint(0, 0), 1);
    ASSERT_EQ(whole.Run(*engine), 0);
    EXPECT_EQ(engine->GetRenderer().GetInputStream(2).nWidth, 2048u);
    EXPECT_EQ(engine->GetRenderer().GetInputStream(2).nHeight, 512u);

    Load(Document(OneInputCode(R"(<In Semantic="INPUTSTREAM1" type="starle"/>)", "gl_FragColor = c;")));
    const int W = 20, H = 10;
    CFxTarle second;
    second.SetBpp(4);
    const float* image = reinterpret_cast<const float*>(second.GetTarle(W, H, 1.0, &status));
    ASSERT_NE(image, nullptr);
    // Tiles inside the image, and edge tiles reaching past it, which see its edge pixels there.
    const std::pair<int, int> tiles[] = {{4, 3}, {0, 0}, {15, 8}, {-3, -2}};
    for (const auto& [x, y] : tiles) {
        // Clears the tiled-rendering mode that the size check above left in the engine.
        engine->SetFilterMode(0);
        engine->SetTileInfo(CSize(w, h), CSize(W, H), CPoint(0, 0), CPoint(x, y), 1);
        Frames<float> frames(w, h, none, none, -1.0f);
        ASSERT_EQ(frames.Run(*engine), 0);
        std::vector<float> expected;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Clamping repeats the edge pixels. In the tile at (15, 8), c = 7 asks for column
                // 22 and gets 19, and r = 3 asks for row 11 and gets 9. In the tile at (-3, -2)
                // the first four columns all read column 0.
                const float* pixel = image + (size_t(std::clamp(y + r, 0, H - 1)) * W + std::clamp(x + c, 0, W - 1)) * 4;
                expected.insert(expected.end(), pixel, pixel + 4);
            }
        SCOPED_TRACE(testing::Message() << "tile at " << x << "," << y);
        ExpectPixelsNear<float>(frames.out, expected, 1e-6);
    }
}

TEST_F(EngineExecuteTest, NoiseInputIsTheSeededPicture)
{
    Load(Document(OneInputCode(R"(<In Semantic="INPUTSTREAM3" type="noise"/>)", "gl_FragColor = c;")));
    std::vector<uint8_t> none(256 * 256 * 4);
    Frames<uint8_t> frames(256, 256, none, none, 0);
    ASSERT_EQ(frames.Run(*engine), 0);
    CFxNoise noise;
    // Made by a separate generator object. The two pictures can match only because the same
    // arguments give the same noise every time.
    const unsigned char* expected = noise.GetNoise(256, 256, 1, 4);
    ASSERT_NE(expected, nullptr);
    // Compared byte for byte without a tolerance, so the 8-bit noise must pass through texture and
    // read-back unchanged.
    EXPECT_EQ(frames.out, std::vector<uint8_t>(expected, expected + none.size()));
}

TEST_F(EngineExecuteTest, GeometryEffectsHandTheirGridToTheRenderer)
{
    struct Case {
        const char* geometry;
        unsigned columns, rows, kind;
    } cases[] = {{"auto_mesh1", 128, 96, 1},
        // Column choice 0 and an automatic row count: one column, rows from the picture's shape.
        {"auto_particle1", 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        Load(Document(std::string("<Code><Textures><Result/></Textures><Functions><PSWhite><GLSLF>void main() { "
                                  "gl_FragColor = vec4(1.0); }</GLSLF></PSWhite></Functions><Techniques>"
                                  "<T output=\"Result\" FXGeometry=\"")
            + c.geometry + "\"><P0><PS ID=\"PSWhite\"/></P0></T></Techniques></Code>"));
        // The kind is already known once the effect is loaded, before any frame has been drawn.
        ASSERT_EQ(engine->GetRenderer().GetEffectGeometry(), c.kind);
        std::vector<uint8_t> none(4 * 2 * 4);
        Frames<uint8_t> frames(4, 2, none, none, 0);
        // The result is ignored on purpose: what counts here is the grid request the engine leaves
        // with the renderer, which depends on the frame's shape.
        frames.Run(*engine);
        const SGeometry& request = engine->GetRenderer().GetGeometryRequest();
        EXPECT_EQ(request.nKind, c.kind);
        EXPECT_EQ(request.nColumns, c.columns);
        EXPECT_EQ(request.nRows, c.rows);
    }
}

// The effect has no technique, so drawing it through the renderer would fail as kNothingToDraw
// does. A result of 0 with the right picture therefore shows that the transition was drawn by the
// other path.
TEST_F(EngineExecuteTest, CpuTransitionDrawsInsteadOfTheRenderer)
{
    Load(Document("<Code><Textures><Result/></Textures></Code>",
        R"(<Progress Type="float"><ID>32784</ID><UIWidget>slider</UIWidget><Name>Progress</Name></Progress>
           <Direction Type="int"><ID>32800</ID><UIWidget>menu</UIWidget><Name>Direction</Name>
               <UIItems v0="Break Up" v1="Assemble"/></Direction>)",
        "<EffectID>327937</EffectID>"));
    ASSERT_EQ(engine->GetRenderer().GetEffectID(), FX_TRM_EFFECT_ID);
    struct Case {
        // The two ends of the transition, one per direction. Progress 0 must give source 1 exactly
        // and progress 1 source 2 exactly, which allows a comparison without tolerance.
        double progress;
        int direction;
        bool showsSourceOne;
    } cases[] = {{0.0, 0, true}, {1.0, 1, false}};
    for (const Case& c : cases) {
        engine->SetValue(FX_TRM_ID_COMPLETION, 0, c.progress);
        // The cast picks the integer form of SetValue, where the progress above goes through the
        // double form.
        engine->SetValue(FX_TRM_ID_DIRECTION, 0, static_cast<unsigned int>(c.direction));
        Frames<uint8_t> frames(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 0);
        ASSERT_EQ(frames.Run(*engine), 0) << c.progress;
        EXPECT_EQ(frames.out, c.showsSourceOne ? frames.one : frames.two) << c.progress;
    }
    // Registered frame arrays stop the transition too.
    Frames<uint8_t> frames(3, 2, Picture<uint8_t>(1), Picture<uint8_t>(2), 0);
    CFxFrame* sources[2] = {&frames.source1, &frames.source2};
    CFxFrame* destinations[1] = {&frames.destination};
    ASSERT_EQ(engine->SetFrames(sources, 2, destinations, 1, 0), 1);
    // Called directly rather than through Execute, so the transition's own refusal is what gets
    // tested.
    EXPECT_EQ(engine->FxTrm(3), kNotRendered);
    EXPECT_EQ(frames.out, std::vector<uint8_t>(24, 0));
}

TEST_F(EngineExecuteTest, LoadDefaultsResetsListedEffectParametersOnly)
{
    Load(Document("<Code><Textures><Result/></Textures></Code>",
        R"(<A Type="float"><ID>16</ID><UIWidget>slider</UIWidget><Default v0="0.25"/></A>
           <B Type="float"><ID>40</ID><UIWidget>slider</UIWidget><Default v0="0.5"/></B>
           <C Type="float"><ID>48</ID><UIWidget>slider</UIWidget><Default v0="0.75"/></C>)"));
    // Copies the bytes out, so nothing is assumed about the type or alignment behind the pointer.
    // The -1 is overwritten by the copy.
    auto value = [&](int id) {
        double v = -1;
        std::memcpy(&v, engine->GetValuePtr(id), sizeof v);
        return v;
    };
    // Moves every value away from its default. The 0.125 differs from all three defaults, so a
    // reset and an untouched value cannot be confused.
    auto changeAll = [&] {
        for (int id : {16, 40, 48})
            engine->SetValue(id, 0, 0.125);
        engine->SetValue(FX_PARAM_CHECKSUM, 0, 3.0);
    };
    // The first list also names 2, which the effect does not declare; 16 and 40 are still reset
    // and 48, not listed, keeps 0.125. A count of 0 and a count of 128 are both refused.
    struct Case {
        std::vector<int> ids;
        int count;
        double expected16, expected40, expected48;
    } cases[] = {
        {{2, 16, 40}, 3, 0.25, 0.5, 0.125},
        {{48}, 1, 0.125, 0.125, 0.75},
        // Refused lists reset nothing.
        {{16, 40, 48}, 0, 0.125, 0.125, 0.125},
        {std::vector<int>(128, 16), 128, 0.125, 0.125, 0.125},
    };
    for (Case& c : cases) {
        changeAll();
        // LoadDefaults returns 0 for accepted and refused lists alike, so the values read back are
        // the only evidence of what it did.
        EXPECT_EQ(engine->LoadDefaults(c.ids.data(), c.count), 0);
        EXPECT_EQ(value(16), c.expected16) << c.ids.size();
        EXPECT_EQ(value(40), c.expected40) << c.ids.size();
        EXPECT_EQ(value(48), c.expected48) << c.ids.size();
        // The checksum must keep the 3.0 from changeAll in every case: resetting effect parameters
        // leaves it alone.
        EXPECT_EQ(value(FX_PARAM_CHECKSUM), 3.0);
    }
    changeAll();
    EXPECT_EQ(engine->LoadDefaults(nullptr, 3), 0);
    EXPECT_EQ(value(16), 0.125);
}

TEST_F(EngineExecuteTest, ParameterListRefusesMoreThan128Parameters)
{
    // The set never stores more than 128; an engine reporting more answers with nothing.
    class Reporting : public CFxEngine {
    public:
        // Overriding the count lets the limit be tested without building an effect of that size.
        int GetNumParams() override { return count; }
        int count = 0;
    };
    Reporting reporting;
    int ids[128];
    for (const auto& [count, written] : {std::pair(129, 0), std::pair(2, 2)}) {
        reporting.count = count;
        // Starts at -1 so that a refusal has to store 0 in it; a call that left the count alone
        // would fail.
        int got = -1;
        EXPECT_EQ(reporting.GetParamList(ids, got, 8), written) << count;
        EXPECT_EQ(got, written) << count;
    }
    // The renderer keeps no capabilities: the record stays as it was.
    _FX3DCAPS caps;
    EXPECT_EQ(engine->Get3DCaps(caps), 0);
}

TEST_F(EngineExecuteTest, RendersFromAnyThreadOneAtATime)
{
    // Three threads take turns twice over, then the main thread renders after all of them
    // have ended: no thread keeps the context once its frame is done.
    Load(kInvertEffect);
    std::mutex mutex;
    std::condition_variable turnChanged;
    int turn = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                std::unique_lock lock(mutex);
                // Turns run from 0 to 5, so thread 0 renders at 0 and 3, thread 1 at 1 and 4, and
                // thread 2 at 2 and 5. Each frame therefore follows one from a different thread.
                turnChanged.wait(lock, [&] { return turn % 3 == t; });
                SCOPED_TRACE("thread " + std::to_string(t) + ", round " + std::to_string(round));
                // Rendering happens with the mutex held, so no two threads are inside the engine
                // at once.
                ExpectInverted<uint8_t>(*engine, 1);
                ++turn;
                // All waiters are woken because each waits for its own turn number; waking a
                // single one could pick a thread whose turn it is not, and the rest would sleep
                // on.
                turnChanged.notify_all();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(turn, 6);
    ExpectInverted<uint8_t>(*engine, 1);
    // A new thread started after the main thread has rendered checks that the main thread gives
    // the context up as well.
    std::thread([&] { ExpectInverted<uint16_t>(*engine, 1); }).join();
}

TEST_F(EngineExecuteTest, IntVectorBoolAndNegativeIntParametersReachTheirUniforms)
{
    // An int vector without a control keeps its default; an option of type bool and one of
    // type int go through the engine's parameters. Each value shows in one output channel.
    const std::string parameters = R"(<Steps Type="int" Columns="2"><Default v0="3" v1="-4"/></Steps>
        <Corner Type="int" Columns="4"><Default v0="5" v1="6" v2="7" v3="-8"/></Corner>
        <Flip Type="bool"><UIWidget>option</UIWidget><Default v0="true"/></Flip>
        <Shift Type="int"><UIWidget>option</UIWidget><Default v0="-1"/></Shift>)";
    const std::string code = R"(<Code><Textures><Result/></Textures><Functions><PSShow><GLSLF>
uniform ivec2 _Steps; uniform ivec4 _Corner; uniform bool _Flip; uniform int _Shift;
void main()
{
    if (gl_FragCoord.x > 1.0)
        gl_FragColor = vec4(_Corner);
    else
        gl_FragColor = vec4(float(_Steps.x), float(_Steps.y), _Flip ? 1.0 : 0.0, float(_Shift));
}</GLSLF></PSShow></Functions><Techniques><Show output="Result"><P0><PS ID="PSShow"/></P0></Show></Techniques>
</Code>)";
    Load(Document(code, parameters));
    std::vector<float> none(2 * 1 * 4);
    // Float channels carry negative numbers and values above 1 unchanged. The two pixel centres
    // are at 0.5 and 1.5, so the shader's test against 1.0 sends _Corner to the second pixel.
    Frames<float> frames(2, 1, none, none, 0.0f);
    ASSERT_EQ(frames.Run(*engine), 0);
    // Destination pixels are B, G, R, A.
    EXPECT_EQ(frames.out, (std::vector<float>{1, -4, 3, -1, 7, 6, 5, -8}));
}

TEST_F(EngineExecuteTest, ValuesFromOutsideAreHeldInsideTheirBoundsBeforeTheShader)
{
    const std::string parameters = R"(
        <Gain Type="float"><UIWidget>slider</UIWidget><ID>100</ID><UIMin>-2</UIMin><UIMax>2</UIMax>
            <Default v0="0.25"/></Gain>
        <Mode Type="int"><UIWidget>menu</UIWidget><ID>120</ID><UIItems v0="A" v1="B" v2="C"/><Default v0="1"/></Mode>)";
    const std::string code = R"(<Code><Textures><Result/></Textures><Functions><PSShow><GLSLF>
uniform float _Gain; uniform int _Mode;
void main() { gl_FragColor = vec4(_Gain, float(_Mode), 0.0, 1.0); }</GLSLF></PSShow></Functions>
<Techniques><Show output="Result"><P0><PS ID="PSShow"/></P0></Show></Techniques></Code>)";
    Load(Document(code, parameters));
    // Gain is held to -2..2 and Mode to 0..2, the indices of its three items. So 7 and 9 both
    // become 2, and -1e300 and -5 become -2 and 0. Infinity is cut to the upper bound, while nan
    // has no nearest bound and gives the default 0.25.
    const struct {
        const char* gain;
        const char* mode;
        float expectedGain;
        float expectedMode;
    } rows[] = {
        {"1.5", "2", 1.5f, 2}, {"7", "9", 2, 2}, {"-1e300", "-5", -2, 0}, {"nan", "1", 0.25f, 1}, {"inf", "0", 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.gain) + ", " + row.mode);
        std::string document = std::string("<Qivra><Effect><Parameters>") +
            "<Gain><ID>100</ID><Data><v0 HaveKeys=\"false\"><Key0 V=\"" + row.gain + "\"/></v0></Data></Gain>" +
            "<Mode><ID>120</ID><Data><v0 HaveKeys=\"false\"><Key0 V=\"" + row.mode + "\"/></v0></Data></Mode>" +
            "</Parameters></Effect></Qivra>";
        // The same engine takes every row, so values persist between them. The nan row follows one
        // that left Gain at -2, which shows that the fallback is the default and not the last
        // value.
        engine->SetXMLData(document.data(), nullptr, 0);
        std::vector<float> none(4);
        Frames<float> frames(1, 1, none, none, 0.0f);
        ASSERT_EQ(frames.Run(*engine), 0);
        // In memory order: blue is the constant 0, green the mode, red the gain and alpha 1.
        EXPECT_EQ(frames.out, (std::vector<float>{0, row.expectedMode, row.expectedGain, 1}));
    }
}
