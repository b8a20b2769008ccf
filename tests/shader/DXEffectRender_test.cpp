// The OpenGL back end and the render loop: uploads and read-back at every depth, row
// orientation and pitch, process order and final marking, failures, and the two-sided mesh.
#include "shader/EffectParams.h"
#include "shader/RendererFixture.h"
#include "shader/gl/FxGL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kFail = 0x80004005u;

void SetCompletion(CDXEffectRender& renderer, float completion)
{
    ASSERT_NE(renderer.GetEffectParameters(), nullptr);
    ASSERT_EQ(renderer.GetEffectParameters()->SetVariable("a_fCompletion", D3DXVECTOR4(completion, 0, 0, 0)), 0u);
}

// Renders the dissolve of two plain 3 x 2 pictures at completion 0.5 and reads it back.
template <class Channel>
std::vector<Channel> Dissolve(CDXEffectRender& renderer, uint32_t depth, Channel scale)
{
    const uint32_t w = 3, h = 2, pitch = w * 4 * sizeof(Channel);
    const auto a = Plain<Channel>(w, h, Channel(200 * scale), 0, 0, Channel(255 * scale));
    const auto b = Plain<Channel>(w, h, 0, 0, Channel(100 * scale), Channel(255 * scale));
    std::vector<Channel> out(w * h * 4);
    EXPECT_EQ(renderer.SetOutputDimensions(w, h, depth), 0u);
    EXPECT_EQ(renderer.SetInput(0, w, h, pitch, a.data(), depth), 0u);
    EXPECT_EQ(renderer.SetInput(1, w, h, pitch, b.data(), depth), 0u);
    SetCompletion(renderer, 0.5f);
    EXPECT_EQ(renderer.Render(), 0u);
    EXPECT_EQ(renderer.GetOutput(w, h, pitch, out.data()), 0u);
    return out;
}

} // namespace

using DXEffectRenderTest = RendererTest;

TEST_F(DXEffectRenderTest, CrossDissolveAtEveryDepth)
{
    ASSERT_TRUE(Load(kDissolveEffect)) << Errors();
    {
        SCOPED_TRACE("8-bit");
        ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
    }
    {
        SCOPED_TRACE("16-bit");
        ExpectPixelsNear<uint16_t>(Dissolve<uint16_t>(renderer, 2, 257),
            Plain<uint16_t>(3, 2, 100 * 257, 0, 50 * 257, 255 * 257), 1);
    }
    {
        SCOPED_TRACE("float");
        // Float channels are not normalised: the levels pass through unchanged.
        ExpectPixelsNear<float>(Dissolve<float>(renderer, 4, 1.0f), Plain<float>(3, 2, 100, 0, 50, 255), 0);
    }
    // A depth code of 3 works as 8-bit.
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 3, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
}

TEST_F(DXEffectRenderTest, EightBitFramesAreKeptInTheChannelOrderTheyAreReadBackIn)
{
    // The driver names the order it reads a frame back in without converting pixels: an
    // 8-bit frame kept as B, G, R, A is read back as a plain copy.
    ASSERT_TRUE(Load(kDissolveEffect)) << Errors();
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
    CFxOGLContext::CScope scope(renderer.Context());
    GLint format = 0;
    GLint type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    EXPECT_EQ(format, GL_BGRA);
    EXPECT_EQ(type, GL_UNSIGNED_BYTE);
}

TEST_F(DXEffectRenderTest, OrientationFlipsRowsOnUploadAndReadBack)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    SetCompletion(renderer, 0);
    // Two rows of one pixel: blue on the first, red on the second.
    const std::vector<uint8_t> picture = {255, 0, 0, 255, 0, 0, 255, 255};
    const std::vector<uint8_t> flipped = {0, 0, 255, 255, 255, 0, 0, 255};
    ASSERT_EQ(renderer.SetOutputDimensions(1, 2, 1), 0u);
    struct Row {
        int uploadOrientation, readOrientation;
        const std::vector<uint8_t>& expected;
    } rows[] = {{0, 0, picture}, {1, 1, picture}, {1, 0, flipped}, {0, 1, flipped}};
    for (const Row& row : rows) {
        renderer.SetFrameOrientation(row.uploadOrientation);
        ASSERT_EQ(renderer.SetInput(0, 1, 2, 4, picture.data(), 1), 0u);
        ASSERT_EQ(renderer.SetInput(1, 1, 2, 4, picture.data(), 1), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        renderer.SetFrameOrientation(row.readOrientation);
        EXPECT_EQ(renderer.GetFrameOrientation(), row.readOrientation);
        std::vector<uint8_t> out(8);
        ASSERT_EQ(renderer.GetOutput(1, 2, 4, out.data()), 0u);
        EXPECT_EQ(out, row.expected) << row.uploadOrientation << " " << row.readOrientation;
    }
}

TEST_F(DXEffectRenderTest, PitchDecidesHowMuchOfEachRowIsCopied)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    SetCompletion(renderer, 0);
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    const std::vector<uint8_t> second = Plain<uint8_t>(2, 2, 0, 0, 0, 0);
    ASSERT_EQ(renderer.SetInput(1, 2, 2, 8, second.data(), 1), 0u);
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        renderer.SetFrameOrientation(orientation);
        // Rows 12 bytes apart: the padding is skipped.
        const std::vector<uint8_t> padded = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 99, 99, 9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_EQ(renderer.SetInput(0, 2, 2, 12, padded.data(), 1), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<uint8_t> out(24, 77);
        ASSERT_EQ(renderer.GetOutput(2, 2, 12, out.data()), 0u);
        EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 77, 77, 77, 77, 9, 10, 11, 12, 13, 14, 15, 16,
                           77, 77, 77, 77}));

        // Rows 4 bytes apart: one pixel a row is copied, the rest of the row is zero.
        const std::vector<uint8_t> short_rows = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(renderer.SetInput(0, 2, 2, 4, short_rows.data(), 1), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<uint8_t> full(16, 77);
        ASSERT_EQ(renderer.GetOutput(2, 2, 8, full.data()), 0u);
        EXPECT_EQ(full, std::vector<uint8_t>({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}));
        // A read-back pitch of one pixel copies the first pixel of each row.
        std::vector<uint8_t> narrow(8, 77);
        ASSERT_EQ(renderer.GetOutput(2, 2, 4, narrow.data()), 0u);
        EXPECT_EQ(narrow, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST_F(DXEffectRenderTest, StaticInputUploadsOnlyWhenNeeded)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    SetCompletion(renderer, 0);
    ASSERT_EQ(renderer.SetOutputDimensions(1, 1, 1), 0u);
    const std::vector<uint8_t> black = {0, 0, 0, 0}, first = {10, 20, 30, 40}, second = {50, 60, 70, 80};
    ASSERT_EQ(renderer.SetInput(1, 1, 1, 4, black.data(), 1), 0u);
    struct Row {
        const std::vector<uint8_t>& data;
        int force;
        uint32_t depth;
        std::vector<uint8_t> expected;
    } rows[] = {
        {first, 0, 1, first},
        {second, 0, 1, first},   // same size and depth: kept
        {second, 1, 1, second},  // forced
        {first, 0, 3, first},    // another depth code: uploaded again
    };
    for (const Row& row : rows) {
        ASSERT_EQ(renderer.SetStaticInput(0, 1, 1, 4, row.data.data(), row.force, row.depth), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<uint8_t> out(4);
        ASSERT_EQ(renderer.GetOutput(1, 1, 4, out.data()), 0u);
        EXPECT_EQ(out, row.expected);
    }
    // Undeclared slots, slots past the last and missing pictures are refused.
    EXPECT_EQ(renderer.SetInput(2, 1, 1, 4, first.data(), 1), kFail);
    EXPECT_EQ(renderer.SetInput(8, 1, 1, 4, first.data(), 1), kFail);
    EXPECT_EQ(renderer.SetInput(0, 1, 1, 4, nullptr, 1), kFail);
}

TEST_F(DXEffectRenderTest, TrueFalseTrueDrawsFirstAndThirdAndMarksThirdFinal)
{
    // The third process reads the first one's picture, so it shows only when the first was
    // drawn before it.
    const std::string code = "<Code><Textures><Out1/><Out2/><Out3/></Textures>"
        R"(<Samplers><First Texture="Out1" MinFilter="Point" MagFilter="Point"/></Samplers><Functions>)" +
        ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") + ColourFunction("PSGreen", "0.0, 1.0, 0.0, 1.0") +
        R"(<PSHalf><GLSLF>uniform sampler2D _First;
void main() { gl_FragColor = texture2D(_First, gl_TexCoord[0].xy) * 0.5; }</GLSLF></PSHalf>
        </Functions><Techniques>
        <One output="Out1" condition="1"><P0><PS ID="PSRed"/></P0></One>
        <Two output="Out2" condition="0"><P0><PS ID="PSGreen"/></P0></Two>
        <Three output="Out3" condition="1"><P0><PS ID="PSHalf"/></P0></Three>
        </Techniques></Code>)";
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code)));
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    ASSERT_EQ(renderer.Render(), 0u);
    std::vector<uint8_t> out(16);
    ASSERT_EQ(renderer.GetOutput(2, 2, 8, out.data()), 0u);
    ExpectPixelsNear<uint8_t>(out, Plain<uint8_t>(2, 2, 0, 0, 128, 128), 1);
    const auto& processes = renderer.GetProcesses();
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes[0].bFinal, 0);
    EXPECT_EQ(processes[1].bFinal, 0);
    EXPECT_EQ(processes[2].bFinal, 1);
}

TEST_F(DXEffectRenderTest, FramesThatDrawNothingOrCannotDrawFail)
{
    const std::string colours = ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0");
    struct Row {
        const char* what;
        std::string code;
    } rows[] = {
        {"every condition false",
            "<Code><Textures><Out/></Textures><Functions>" + colours +
                R"(</Functions><Techniques><A output="Out" condition="0"><P0><PS ID="PSRed"/></P0></A>
                <B output="Out" condition="1 == 2"><P0><PS ID="PSRed"/></P0></B></Techniques></Code>)"},
        {"no technique", "<Code><Textures><Out/></Textures></Code>"},
        {"output names no texture",
            "<Code><Functions>" + colours +
                R"(</Functions><Techniques><A><P0><PS ID="PSRed"/></P0></A></Techniques></Code>)"},
        {"shader does not compile",
            R"(<Code><Textures><Out/></Textures><Functions><PSBad><GLSLF>void main() { nonsense; }</GLSLF></PSBad>
            </Functions><Techniques><A output="Out"><P0><PS ID="PSBad"/></P0></A></Techniques></Code>)"},
        {"mesh without geometry",
            "<Code><Textures><Out/></Textures><Functions>" + colours +
                R"(</Functions><Techniques><A output="Out" FXGeometry="auto_mesh1"><P0><PS ID="PSRed"/></P0></A>
                </Techniques></Code>)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, row.code)));
        renderer.SetOutputDimensions(2, 2, 1);
        EXPECT_EQ(renderer.Render(), kFail);
    }
    // Where no condition holds, no process is final either.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, rows[0].code)));
    renderer.SetOutputDimensions(2, 2, 1);
    renderer.Render();
    for (const auto& process : renderer.GetProcesses())
        EXPECT_EQ(process.bFinal, 0);
}

TEST_F(DXEffectRenderTest, ConditionsOfAFrameShareOneScriptBudget)
{
    // Each evaluation of this condition does about 40% of the frame's work; the technique's
    // condition is evaluated twice per frame (for the final mark and for drawing).
    const std::string busy = "w=function(){for(i=0;i&lt;5;i++)for(j=0;j&lt;2500;j++);return 1;};w()";
    const auto code = [&](const std::string& passCondition) {
        return "<Code><Textures><Out/></Textures><Functions>" + ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") +
            "</Functions><Techniques><A output=\"Out\" condition=\"" + busy + "\"><P0 condition=\"" +
            passCondition + "\"><PS ID=\"PSRed\"/></P0></A></Techniques></Code>";
    };
    const std::string globals = kValidGlobals + "<EffectName>Slow Glow</EffectName>";

    // Within the budget: every frame starts with the whole of it again.
    ASSERT_TRUE(Load(RenderEffect(globals, code("1"))));
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(renderer.Render(), 0u) << frame;

    // A third evaluation uses it up: the frame fails and says which effect.
    ASSERT_TRUE(Load(RenderEffect(globals, code(busy))));
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    std::string printed;
    testing::internal::CaptureStdout();
    EXPECT_EQ(renderer.Render(), kFail);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(Errors().find("Effect 'Slow Glow': its scripts ran too long in this frame"), std::string::npos) << Errors();
    EXPECT_NE(printed.find("Effect 'Slow Glow': its scripts ran too long in this frame\n"), std::string::npos);
    EXPECT_LT(printed.size(), 1000u) << "no variable table";
}

TEST_F(DXEffectRenderTest, UninitialisedRendererRefusesEverything)
{
    CDXEffectRender idle;
    EXPECT_EQ(idle.SetOutputDimensions(2, 2, 1), kFail);
    EXPECT_EQ(idle.IsOutputBufferOk(), 0);
    const std::vector<uint8_t> pixels(16);
    EXPECT_EQ(idle.SetInput(0, 2, 2, 8, pixels.data(), 1), kFail);
    EXPECT_EQ(idle.Render(), kFail);
    std::vector<uint8_t> out(16);
    EXPECT_EQ(idle.GetOutput(2, 2, 8, out.data()), kFail);
    EXPECT_EQ(idle.ReleaseInputStream(0, nullptr), 0x80070057u);
    EXPECT_EQ(idle.ReleaseOutputStream(nullptr), 0x80070057u);
    EXPECT_EQ(idle.GetEffectOutputTexture(nullptr, 2, 2, 8, out.data()), kFail);
    _FX3DCAPS caps;
    EXPECT_EQ(idle.Get3DCaps(&caps), 0u);
}

TEST_F(DXEffectRenderTest, ResetStartsFromAFreshContext)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    ASSERT_EQ(renderer.Reset(), 0u);
    EXPECT_EQ(renderer.GetEffect(), nullptr);
    EXPECT_EQ(renderer.IsOutputBufferOk(), 0);
    ExpectPixelsNear<uint8_t>([&] {
        Load(kDissolveEffect);
        return Dissolve<uint8_t>(renderer, 1, 1);
    }(), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
}

TEST_F(DXEffectRenderTest, MeshDrawsBothSidesTellingThemApartByBlue)
{
    // The vertex colour is drawn as it comes: blue 255 on the front side, 0 on the back.
    const std::string code = R"(<Code><Textures><Out/></Textures><Functions>
        <PSColour><GLSLF>void main() { gl_FragColor = gl_Color; }</GLSLF></PSColour></Functions>
        <Techniques><Mesh output="Out" FXGeometry="auto_mesh1"><P0><PS ID="PSColour"/></P0>
        <P1 condition="0"><PS ID="PSColour"/></P1></Mesh></Techniques></Code>)";
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code)));
    ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
    // A full-frame grid seen from one side, then the same grid mirrored left to right.
    for (float side : {1.0f, -1.0f}) {
        const FX_POINT_3D points[8] = {{-side, -1, 0}, {side, -1, 0}, {-side, 1, 0}, {side, 1, 0}, {1, 0, 0},
            {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        ASSERT_EQ(renderer.SetGeometry(2, 2, 1, points, 0, 0, 0.5f, 0, 0, 0, 0, 0), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<uint8_t> out(16);
        ASSERT_EQ(renderer.GetOutput(2, 2, 8, out.data()), 0u);
        std::vector<uint8_t> blue;
        for (size_t i = 0; i < out.size(); i += 4)
            blue.push_back(out[i]);
        EXPECT_TRUE(blue == std::vector<uint8_t>(4, 255) || blue == std::vector<uint8_t>(4, 0)) << int(blue[0]);
        static uint8_t firstSide = 0;
        if (side > 0)
            firstSide = blue[0];
        else
            EXPECT_NE(blue[0], firstSide);
        // Green and red stay full, alpha comes from the per-point value.
        EXPECT_EQ(out[1], 255);
        EXPECT_EQ(out[2], 255);
        EXPECT_EQ(out[3], 255);
    }
    // The vertices are back on their front side for the next frame.
    EXPECT_EQ(GeometryVertices(renderer.GetGeometryRequest())[0].color >> 16 & 0xFF, 0xFFu);
}

TEST_F(DXEffectRenderTest, GeometryWordPicksTheDrawer)
{
    // Red for a process that draws as a full frame; a failed frame where the geometry word is
    // one this renderer does not draw or a mesh has no geometry to draw (the target would only
    // be cleared).
    const std::pair<std::string, uint32_t> rows[] = {
        {"", 0}, {"auto_particle1", 0}, {"auto_particle2", kFail}, {"auto_cube", kFail}, {"auto_mesh1", kFail}};
    for (const auto& [word, result] : rows) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, "<Code><Textures><Out/></Textures><Functions>" +
                ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") + "</Functions><Techniques><A output=\"Out\" FXGeometry=\"" +
                word + "\"><P0><PS ID=\"PSRed\"/></P0></A></Techniques></Code>")));
        ASSERT_EQ(renderer.SetOutputDimensions(1, 1, 1), 0u);
        ASSERT_EQ(renderer.Render(), result);
        if (result != 0)
            continue;
        std::vector<uint8_t> out(4);
        ASSERT_EQ(renderer.GetOutput(1, 1, 4, out.data()), 0u);
        EXPECT_EQ(out, std::vector<uint8_t>({0, 0, 255, 255}));
    }
}

TEST_F(DXEffectRenderTest, RefusesPicturesLargerThanATexture)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    const std::vector<uint8_t> pixel(4);
    EXPECT_EQ(renderer.SetOutputDimensions(1u << 20, 1, 1), kFail);
    EXPECT_EQ(renderer.IsOutputBufferOk(), 0);
    ASSERT_EQ(renderer.SetOutputDimensions(1, 1, 1), 0u);
    EXPECT_EQ(renderer.SetInput(0, 1, 1u << 20, 4, pixel.data(), 1), kFail);
}

TEST_F(DXEffectRenderTest, RendersFromAnotherThreadOneAtATime)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
    std::vector<uint8_t> out;
    std::thread([&] { out = Dissolve<uint8_t>(renderer, 1, 1); }).join();
    ExpectPixelsNear<uint8_t>(out, Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
}

TEST_F(DXEffectRenderTest, PassLoopDrawsOnlyPassesThatHoldAndCanDraw)
{
    // Each pass draws over the one before (no blending): the picture shows the last pass drawn.
    const std::string colours = ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") +
        ColourFunction("PSGreen", "0.0, 1.0, 0.0, 1.0");
    struct Row {
        const char* what;
        std::string passes;
        uint32_t result;
        std::vector<uint8_t> picture;  // when drawn
        const char* error;              // a line the load lists, or empty
    } rows[] = {
        {"second pass condition fails", R"(<P0><PS ID="PSRed"/></P0><P1 condition="0"><PS ID="PSGreen"/></P1>)", 0,
            {0, 0, 255, 255}, ""},
        {"both passes hold", R"(<P0><PS ID="PSRed"/></P0><P1 condition="1"><PS ID="PSGreen"/></P1>)", 0,
            {0, 255, 0, 255}, ""},
        {"no pass holds", R"(<P0 condition="0"><PS ID="PSRed"/></P0><P1 condition="1 == 2"><PS ID="PSGreen"/></P1>)",
            kFail, {}, ""},
        {"misspelt pixel shader after a good pass", R"(<P0><PS ID="PSRed"/></P0><P1><PS ID="PSGren"/></P1>)", kFail,
            {}, "Pixel shader not found: ID=PSGren pass=P1 technique=T"},
        {"pass without pixel shader", R"(<P0><PS ID="PSRed"/></P0><P1/>)", kFail, {},
            "No pixel shader specified for pass=P1 technique=T"},
        {"misspelt vertex shader", R"(<P0><VS ID="VSNone"/><PS ID="PSRed"/></P0>)", kFail, {},
            "Vertex shader not found: ID=VSNone pass=P0 technique=T"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, "<Code><Textures><Out/></Textures><Functions>" + colours +
            "</Functions><Techniques><T output=\"Out\">" + row.passes + "</T></Techniques></Code>")));
        EXPECT_NE(Errors().find(row.error), std::string::npos) << Errors();
        ASSERT_EQ(renderer.SetOutputDimensions(1, 1, 1), 0u);
        ASSERT_EQ(renderer.Render(), row.result);
        if (row.result != 0)
            continue;
        std::vector<uint8_t> out(4);
        ASSERT_EQ(renderer.GetOutput(1, 1, 4, out.data()), 0u);
        EXPECT_EQ(out, row.picture);
    }
}

TEST_F(DXEffectRenderTest, FailedLastProcessFailsTheFrame)
{
    // The first process draws; the last cannot: its empty target must not be read back as the
    // frame.
    const std::string code = "<Code><Textures><Out1/><Out2/></Textures><Functions>" +
        ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") + R"(</Functions><Techniques>
        <One output="Out1"><P0><PS ID="PSRed"/></P0></One>
        <Two output="Out2"><P0><PS ID="PSMissing"/></P0></Two></Techniques></Code>)";
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code)));
    ASSERT_EQ(renderer.SetOutputDimensions(1, 1, 1), 0u);
    EXPECT_EQ(renderer.Render(), kFail);
}

namespace {

// Input stream 0 copied to the output through a sampler with the given filters.
std::string CopyEffect(const std::string& filter)
{
    return RenderEffect(kValidGlobals, R"(<Code><Textures><In Semantic="INPUTSTREAM0"/><Out/></Textures>
        <Samplers><S Texture="In" AddressU="Clamp" AddressV="Clamp" MinFilter=")" + filter + R"(" MagFilter=")" +
        filter + R"("/></Samplers><Functions><PSCopy><GLSLF>uniform sampler2D _S;
void main() { gl_FragColor = texture2D(_S, gl_TexCoord[0].xy); }</GLSLF></PSCopy></Functions>
        <Techniques><Copy output="Out"><P0><PS ID="PSCopy"/></P0></Copy></Techniques></Code>)");
}

// Draws a 2 x 1 input picture of the channel's depth into an output of `width` x 1 and reads
// the output back; empty when a step fails.
template <class Channel>
std::vector<Channel> DrawTwoPixels(CDXEffectRender& renderer, const std::vector<Channel>& in, uint32_t width)
{
    const uint32_t depth = sizeof(Channel);
    std::vector<Channel> out(width * 4);
    if (renderer.SetOutputDimensions(width, 1, depth) != 0 || renderer.SetInput(0, 2, 1, 8 * depth, in.data(), depth) != 0
        || renderer.Render() != 0 || renderer.GetOutput(width, 1, width * 4 * depth, out.data()) != 0)
        out.clear();
    return out;
}

} // namespace

TEST_F(DXEffectRenderTest, SixteenBitLevelsSurviveUploadAndReadBack)
{
    // Levels that 8 bits cannot hold, copied through a point-sampled pass.
    ASSERT_TRUE(Load(CopyEffect("Point")));
    const std::vector<uint16_t> in = {12345, 1, 65534, 32769, 257, 54321, 0, 65535};
    EXPECT_EQ(DrawTwoPixels<uint16_t>(renderer, in, 2), in);
}

TEST_F(DXEffectRenderTest, NoneFilterSamplesLikePoint)
{
    // A fresh input texture keeps GL's mipmapped default filter: left alone it reads black.
    ASSERT_TRUE(Load(CopyEffect("None")));
    const std::vector<uint8_t> in = {10, 20, 30, 40, 200, 150, 100, 50};
    // At its own size, and shrunk to half (one of the two pixels, unfiltered).
    EXPECT_EQ(DrawTwoPixels<uint8_t>(renderer, in, 2), in);
    const std::vector<uint8_t> out = DrawTwoPixels<uint8_t>(renderer, in, 1);
    EXPECT_TRUE(out == std::vector<uint8_t>(in.begin(), in.begin() + 4) || out == std::vector<uint8_t>(in.begin() + 4, in.end()))
        << (out.empty() ? "not drawn" : std::to_string(out[0]) + "," + std::to_string(out[1]));
}

namespace {

// GL objects of each kind that exist in the current context, counted by name.
struct GLObjectCount {
    int textures = 0, buffers = 0, programs = 0, shaders = 0, framebuffers = 0;
    bool operator==(const GLObjectCount&) const = default;
};

GLObjectCount CountGLObjects()
{
    GLObjectCount count;
    for (GLuint name = 1; name < 512; ++name) {
        count.textures += glIsTexture(name) ? 1 : 0;
        count.buffers += glIsBuffer(name) ? 1 : 0;
        count.programs += glIsProgram(name) ? 1 : 0;
        count.shaders += glIsShader(name) ? 1 : 0;
        count.framebuffers += glIsFramebufferEXT(name) ? 1 : 0;
    }
    return count;
}

std::ostream& operator<<(std::ostream& out, const GLObjectCount& c)
{
    return out << c.textures << " textures, " << c.buffers << " buffers, " << c.programs << " programs, " << c.shaders
               << " shaders, " << c.framebuffers << " framebuffers";
}

} // namespace

TEST_F(DXEffectRenderTest, ReleaseLeavesNoGLObjectsBehind)
{
    // A mesh process reading two inputs into one effect texture, then a full-frame one.
    const std::string code = R"(<Code><Textures><In1 Semantic="INPUTSTREAM0"/><In2 Semantic="INPUTSTREAM1"/><Mid/><Out/>
        </Textures><Samplers><S1 Texture="In1"/><S2 Texture="In2"/><S3 Texture="Mid"/></Samplers><Functions>
        <PSMix><GLSLF>uniform sampler2D _S1; uniform sampler2D _S2;
void main() { gl_FragColor = texture2D(_S1, gl_TexCoord[0].xy) + texture2D(_S2, gl_TexCoord[0].xy); }</GLSLF></PSMix>
        <PSCopy><GLSLF>uniform sampler2D _S3;
void main() { gl_FragColor = texture2D(_S3, gl_TexCoord[0].xy); }</GLSLF></PSCopy></Functions><Techniques>
        <Mesh output="Mid" FXGeometry="auto_mesh1"><P0><PS ID="PSMix"/></P0></Mesh>
        <Copy output="Out"><P0><PS ID="PSCopy"/></P0></Copy></Techniques></Code>)";
    GLObjectCount before;
    {
        CFxOGLContext::CScope scope(renderer.Context());
        before = CountGLObjects();
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code))) << Errors();
        const std::vector<uint8_t> pixels(16, 100);
        ASSERT_EQ(renderer.SetOutputDimensions(2, 2, 1), 0u);
        ASSERT_EQ(renderer.SetInput(0, 2, 2, 8, pixels.data(), 1), 0u);
        ASSERT_EQ(renderer.SetInput(1, 2, 2, 8, pixels.data(), 1), 0u);
        const FX_POINT_3D points[8] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0},
            {1, 0, 0}, {1, 0, 0}};
        ASSERT_EQ(renderer.SetGeometry(2, 2, 1, points, 0, 0, 0.5f, 0, 0, 0, 0, 0), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        {
            CFxOGLContext::CScope scope(renderer.Context());
            const GLObjectCount loaded = CountGLObjects();
            // Two inputs and two effect textures (the output texture is made only for a
            // read-back that finds nothing drawn); one framebuffer; two programs of one shader
            // each; the mesh buffers are gone after the process.
            EXPECT_EQ(loaded.textures, before.textures + 4);
            EXPECT_EQ(loaded.framebuffers, before.framebuffers + 1);
            EXPECT_EQ(loaded.programs, before.programs + 2);
            EXPECT_EQ(loaded.shaders, before.shaders + 2);
            EXPECT_EQ(loaded.buffers, before.buffers);
        }
        renderer.FreeEffect();
        renderer.ReleaseOutputBuffer();
        CFxOGLContext::CScope scope(renderer.Context());
        EXPECT_EQ(CountGLObjects(), before);
    }
}

TEST_F(DXEffectRenderTest, EntriesFailWhileAnotherThreadHoldsTheContext)
{
    ASSERT_TRUE(Load(kDissolveEffect));
    ASSERT_EQ(renderer.SetOutputDimensions(3, 2, 1), 0u);
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;  // 1: the context is held elsewhere; 2: it may be let go
    std::thread holder([&] {
        const int bound = renderer.Context().MakeCurrent();
        std::unique_lock lock(mutex);
        step = bound ? 1 : -1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        renderer.Context().ReleaseCurrent();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step != 0; });
    }
    ASSERT_EQ(step, 1);
    const auto pixels = Plain<uint8_t>(3, 2, 1, 2, 3, 4);
    std::vector<uint8_t> out(24, 7);
    EXPECT_EQ(renderer.Prepare(), kFail);
    EXPECT_EQ(renderer.SetInput(0, 3, 2, 12, pixels.data(), 1), kFail);
    EXPECT_EQ(renderer.Render(), kFail);
    EXPECT_EQ(renderer.GetOutput(3, 2, 12, out.data()), kFail);
    EXPECT_EQ(out, std::vector<uint8_t>(24, 7));
    {
        std::lock_guard lock(mutex);
        step = 2;
    }
    changed.notify_all();
    holder.join();
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
}

TEST_F(DXEffectRenderTest, ReducedTextureIsDrawnWholeAtItsOwnSize)
{
    // The first process writes each pixel's window position into a texture reduced from the
    // 9 x 5 output; the second shows it across the whole output, nearest texel, so every output
    // pixel tells which small texel it falls on. The reduced sizes are odd, so no output pixel
    // falls on a border between two small texels.
    struct Row {
        const char* reduce;
        uint32_t width, height;  // of the reduced texture
        bool bad;                // the load lists "Bad texture reduction" and keeps the output size
    } rows[] = {
        {"2", 5, 3, false},
        {"3x1", 3, 5, false},
        {"1x2", 9, 3, false},
        {"4x5", 3, 1, false},
        {"64x64", 1, 1, false},
        {"two", 9, 5, true},
        {"2x", 9, 5, true},
        {"x2", 9, 5, true},
        {"0x2", 9, 5, true},
        {"2x65", 9, 5, true},
        {"2x1x1", 9, 5, true},
        {"02x1", 9, 5, true},
        {"2X1", 9, 5, true},
        {"2 x 1", 9, 5, true},
    };
    const uint32_t w = 9, h = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reduce);
        const std::string code = std::string(R"(<Code>
  <Textures><tSmall format="A32B32G32R32F" Reduce=")") + row.reduce + R"("/><Result/></Textures>
  <Samplers><sSmall Texture="tSmall" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/></Samplers>
  <Functions>
    <PSWhere><GLSLF>void main() { gl_FragColor = vec4(gl_FragCoord.xy, 0.0, 1.0); }</GLSLF></PSWhere>
    <PSShow><GLSLF>uniform sampler2D _sSmall;
void main() { gl_FragColor = texture2D(_sSmall, gl_TexCoord[0].xy); }</GLSLF></PSShow>
  </Functions>
  <Techniques>
    <Where output="tSmall"><P0><PS ID="PSWhere"/></P0></Where>
    <Show output="Result"><P0><PS ID="PSShow"/></P0></Show>
  </Techniques>
</Code>)";
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code))) << Errors();
        const std::string error = std::string("Bad texture reduction. (") + row.reduce + ") paramName=tSmall";
        EXPECT_EQ(Errors().find(error) != std::string::npos, row.bad) << Errors();
        ASSERT_EQ(renderer.SetOutputDimensions(w, h, 4), 0u);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<float> out(w * h * 4);
        ASSERT_EQ(renderer.GetOutput(w, h, w * 16, out.data()), 0u);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The small texel under the output pixel's centre, and that texel's centre.
                const float column = float((2 * x + 1) * row.width / (2 * w)) + 0.5f;
                const float line = float((2 * y + 1) * row.height / (2 * h)) + 0.5f;
                const float* pixel = &out[(y * w + x) * 4];  // B, G, R, A
                EXPECT_EQ(pixel[2], column) << x << "," << y;
                EXPECT_EQ(pixel[1], line) << x << "," << y;
            }
    }
}

namespace {

// The first process is kept: source 1 times a gain into tKept. The second is drawn every frame:
// tKept mixed with source 2. A third, also kept, draws source 1's blue level scaled by the gain
// into tLast when g_nLast is set; it is then the last process drawn, else the second is.
const std::string kKeptCode = R"(<Code>
  <Variables>
    <g_fGain Type="float"><Default v0="0.5"/></g_fGain>
    <g_fMix Type="float"><Default v0="0"/></g_fMix>
    <g_nLast Type="int"><Default v0="0"/></g_nLast>
  </Variables>
  <Textures><Source1 Semantic="INPUTSTREAM0"/><Source2 Semantic="INPUTSTREAM1"/><tKept/><Result/><tLast/></Textures>
  <Samplers>
    <S1 Texture="Source1" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
    <S2 Texture="Source2" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
    <SKept Texture="tKept" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
  </Samplers>
  <Functions>
    <PSKeep><GLSLF>uniform sampler2D _S1;
uniform float _g_fGain;
void main() { gl_FragColor = texture2D(_S1, gl_TexCoord[0].xy) * _g_fGain; }</GLSLF></PSKeep>
    <PSShow><GLSLF>uniform sampler2D _SKept;
uniform sampler2D _S2;
uniform float _g_fMix;
void main() { gl_FragColor = mix(texture2D(_SKept, gl_TexCoord[0].xy), texture2D(_S2, gl_TexCoord[0].xy), _g_fMix); }</GLSLF></PSShow>
    <PSLast><GLSLF>uniform sampler2D _S1;
uniform float _g_fGain;
void main() { gl_FragColor = vec4(texture2D(_S1, gl_TexCoord[0].xy).b * _g_fGain, 0.0, 0.0, 1.0); }</GLSLF></PSLast>
  </Functions>
  <Techniques>
    <Keep output="tKept" redraw="changes"><P0><PS ID="PSKeep"/></P0></Keep>
    <Show output="Result"><P0><PS ID="PSShow"/></P0></Show>
    <Last output="tLast" redraw="changes" condition="g_nLast == 1"><P0><PS ID="PSLast"/></P0></Last>
  </Techniques>
</Code>)";

} // namespace

TEST_F(DXEffectRenderTest, KeptProcessIsDrawnAgainOnlyWhenWhatItReadsChanges)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kKeptCode))) << Errors();
    CEffectParams* table = renderer.GetEffectParameters();
    const uint32_t w = 3, h = 2;
    const std::vector<uint8_t> first = Plain<uint8_t>(w, h, 200, 100, 40, 255);
    const std::vector<uint8_t> second = Plain<uint8_t>(w, h, 60, 140, 220, 255);
    const std::vector<uint8_t> black = Plain<uint8_t>(w, h, 0, 0, 0, 255);
    ASSERT_EQ(renderer.SetOutputDimensions(w, h, 1), 0u);
    ASSERT_EQ(renderer.SetStaticInput(0, w, h, w * 4, first.data(), 0, 1), 0u);
    // Each step: what changes, then the passes it draws and the picture that results.
    struct Step {
        const char* what;
        std::function<void()> change;
        uint64_t passes;
        std::vector<uint8_t> picture;
    };
    const Step steps[] = {
        {"first frame", [] {}, 2, Plain<uint8_t>(w, h, 100, 50, 20, 127)},
        {"nothing", [] {}, 1, Plain<uint8_t>(w, h, 100, 50, 20, 127)},
        {"a value only the second process reads",
            [&] { table->SetVariable("g_fMix", D3DXVECTOR4(0.25f, 0, 0, 0)); }, 1,
            Plain<uint8_t>(w, h, 75, 37, 15, 159)},
        {"a value the kept process reads", [&] { table->SetVariable("g_fGain", D3DXVECTOR4(0.75f, 0, 0, 0)); }, 2,
            Plain<uint8_t>(w, h, 112, 56, 22, 207)},
        {"the same map handed over again, not uploaded",
            [&] { renderer.SetStaticInput(0, w, h, w * 4, second.data(), 0, 1); }, 1,
            Plain<uint8_t>(w, h, 112, 56, 22, 207)},
        {"a new map uploaded", [&] { renderer.SetStaticInput(0, w, h, w * 4, second.data(), 1, 1); }, 2,
            Plain<uint8_t>(w, h, 34, 79, 124, 207)},
        {"another output depth", [&] { renderer.SetOutputDimensions(w, h, 4); }, 2, {}},
        {"the kept process last, then kept", [&] {
            renderer.SetOutputDimensions(w, h, 1);
            table->SetVariable("g_nLast", 1);
        }, 3, Plain<uint8_t>(w, h, 0, 0, 45, 255)},
        {"nothing, with the kept process last", [] {}, 1, Plain<uint8_t>(w, h, 0, 0, 45, 255)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_EQ(renderer.SetInput(1, w, h, w * 4, black.data(), 1), 0u);
        const uint64_t before = renderer.GetPassesDrawn();
        ASSERT_EQ(renderer.Render(), 0u);
        EXPECT_EQ(renderer.GetPassesDrawn() - before, step.passes);
        if (step.picture.empty())
            continue;
        std::vector<uint8_t> out(w * h * 4);
        ASSERT_EQ(renderer.GetOutput(w, h, w * 4, out.data()), 0u);
        ExpectPixelsNear<uint8_t>(out, step.picture, 1);
    }
}

TEST_F(DXEffectRenderTest, ATargetHoldsNothingOfTheLastFrameWhereAPassDoesNotDraw)
{
    // The pass draws red left of the completion only; the other pixels keep what the target
    // held before the pass, which must be nothing, at every frame.
    const std::string code = R"(<Code>
      <Variables><a_fCompletion Type="float"><Default v0="1.0"/></a_fCompletion></Variables>
      <Textures><Out/></Textures><Functions><PSPart><GLSLF>
uniform float _a_fCompletion;
void main()
{
    if (gl_TexCoord[0].x > _a_fCompletion)
        discard;
    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
</GLSLF></PSPart></Functions>
      <Techniques><Part output="Out"><P0><PS ID="PSPart"/></P0></Part></Techniques></Code>)";
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code))) << Errors();
    ASSERT_EQ(renderer.SetOutputDimensions(4, 1, 1), 0u);
    const struct {
        float completion;
        int drawn;  // pixels from the left that are red; the rest are cleared
    } frames[] = {{1.0f, 4}, {0.3f, 1}, {0.6f, 2}, {0.3f, 1}, {1.0f, 4}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(testing::Message() << "completion " << frame.completion);
        SetCompletion(renderer, frame.completion);
        ASSERT_EQ(renderer.Render(), 0u);
        std::vector<uint8_t> out(16, 7);
        ASSERT_EQ(renderer.GetOutput(4, 1, 16, out.data()), 0u);
        std::vector<uint8_t> expected;
        for (int x = 0; x < 4; ++x) {
            const std::vector<uint8_t> pixel = x < frame.drawn ? std::vector<uint8_t>{0, 0, 255, 255}
                                                               : std::vector<uint8_t>{0, 0, 0, 0};
            expected.insert(expected.end(), pixel.begin(), pixel.end());
        }
        EXPECT_EQ(out, expected);
    }
}

TEST_F(DXEffectRenderTest, AFrameWhoseShaderNeverEndsFailsAtTheFrameLimit)
{
    // A loop whose end the compiler cannot see: only the driver's own loop limits end it, far
    // later than the frame's limit (shortened here).
    const std::string code = R"(<Code>
      <Variables><a_fCompletion Type="float"><Default v0="0.5"/></a_fCompletion></Variables>
      <Textures><Out/></Textures><Functions><PSEndless><GLSLF>
uniform float _a_fCompletion;
void main()
{
    float level = 0.0;
    for (float i = 0.0; i >= 0.0; i += _a_fCompletion)
        level = fract(level + sin(i) * 0.5);
    gl_FragColor = vec4(level, 0.0, 0.0, 1.0);
}
</GLSLF></PSEndless></Functions>
      <Techniques><Endless output="Out"><P0><PS ID="PSEndless"/></P0></Endless></Techniques></Code>)";
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, code))) << Errors();
    renderer.SetFrameLimit(std::chrono::milliseconds(100));
    ASSERT_EQ(renderer.SetOutputDimensions(320, 240, 1), 0u);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    EXPECT_NE(renderer.Render(), 0u);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    EXPECT_NE(printed.find("its frame ran past the limit"), std::string::npos) << printed;
    EXPECT_NE(Errors().find("its frame ran past the limit"), std::string::npos) << Errors();

    // The renderer draws the next frame of another effect.
    ASSERT_TRUE(Load(kDissolveEffect)) << Errors();
    renderer.SetFrameLimit(CDXEffectRender::kFrameLimit);
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
}

namespace {

// tSkipped is drawn only while g_nOn is set; tHalf (half size each way) is drawn and then read
// with tNever, which nothing draws, into Result.
const std::string kMadeWhenNeededCode = R"(<Code>
  <Variables><g_nOn Type="int"><Default v0="0"/></g_nOn></Variables>
  <Textures><tSkipped/><tHalf Reduce="2"/><tNever/><Result/></Textures>
  <Samplers>
    <SHalf Texture="tHalf" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
    <SNever Texture="tNever" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
  </Samplers>
  <Functions>)" + ColourFunction("PSGreen", "0.0, 1.0, 0.0, 1.0") + R"(
    <PSShow><GLSLF>uniform sampler2D _SHalf;
uniform sampler2D _SNever;
void main()
{
    // tNever holds levels of 0 to 1: the minimum is tHalf's picture.
    gl_FragColor = min(texture2D(_SHalf, gl_TexCoord[0].xy), texture2D(_SNever, gl_TexCoord[0].xy) + 1.0);
}</GLSLF></PSShow>
  </Functions>
  <Techniques>
    <Skipped output="tSkipped" condition="g_nOn == 1"><P0><PS ID="PSGreen"/></P0></Skipped>
    <Half output="tHalf"><P0><PS ID="PSGreen"/></P0></Half>
    <Show output="Result"><P0><PS ID="PSShow"/></P0></Show>
  </Techniques>
</Code>)";

} // namespace

TEST_F(DXEffectRenderTest, EffectTexturesAreMadeWhenAPassFirstDrawsIntoOrReadsThem)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kMadeWhenNeededCode))) << Errors();
    CEffectParams* table = renderer.GetEffectParameters();
    const uint32_t w = 9, h = 5;
    // Pixels of the whole frame and of tHalf (5 x 3).
    const uint64_t whole = w * h, half = 5 * 3;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool render;
        size_t textures;
        uint64_t bytes;
    } steps[] = {
        {"size set, nothing drawn: no texture", [&] { renderer.SetOutputDimensions(w, h, 1); }, false, 0, 0},
        {"a frame with tSkipped's condition false", [] {}, true, 3, (2 * whole + half) * 4},
        {"tSkipped drawn", [&] { table->SetVariable("g_nOn", 1); }, true, 4, (3 * whole + half) * 4},
        {"the same size again keeps them", [&] { renderer.SetOutputDimensions(w, h, 1); }, true, 4,
            (3 * whole + half) * 4},
        {"another depth puts them aside", [&] {
            table->SetVariable("g_nOn", 0);
            renderer.SetOutputDimensions(w, h, 4);
        }, false, 4, (3 * whole + half) * 4},
        {"and makes them again as drawn", [] {}, true, 7, (3 * whole + half) * 4 + (2 * whole + half) * 16},
        {"frame memory given back", [&] { renderer.ReleaseFrameMemory(); }, false, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.render) {
            ASSERT_EQ(renderer.Render(), 0u) << Errors();
        }
        EXPECT_EQ(renderer.GetLiveTextures(), step.textures);
        EXPECT_EQ(renderer.GetLiveTextureBytes(), step.bytes);
    }
    // The next frame makes what it needs again and draws the same picture.
    ASSERT_EQ(renderer.SetOutputDimensions(w, h, 1), 0u);
    ASSERT_EQ(renderer.Render(), 0u);
    std::vector<uint8_t> out(w * h * 4);
    ASSERT_EQ(renderer.GetOutput(w, h, w * 4, out.data()), 0u);
    ExpectPixelsNear<uint8_t>(out, Plain<uint8_t>(w, h, 0, 255, 0, 255), 1);
}

TEST_F(DXEffectRenderTest, FramesSwitchingDepthDrawIntoTexturesMadeOnce)
{
    ASSERT_TRUE(Load(kDissolveEffect)) << Errors();
    // Two inputs and Result (3 x 2) at 8 bits and in floats.
    const uint64_t eightBitSet = 3 * 6 * 4, floatSet = 3 * 6 * 16;
    uint64_t madeInFirstRound = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ExpectPixelsNear<float>(Dissolve<float>(renderer, 4, 1.0f), Plain<float>(3, 2, 100, 0, 50, 255), 0);
        ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
        // The textures of the depth left are put aside and drawn into again when it comes
        // back: after the first round nothing is made, and both sets are all that is held.
        if (round == 0)
            madeInFirstRound = renderer.GetTexturesMade();
        EXPECT_EQ(renderer.GetTexturesMade(), madeInFirstRound);
        EXPECT_EQ(renderer.GetLiveTextures(), 6u);
        EXPECT_EQ(renderer.GetLiveTextureBytes(), eightBitSet + floatSet);
    }
    EXPECT_EQ(madeInFirstRound, 6u);
    // A third shape lets the oldest set go once its first frame is drawn.
    ExpectPixelsNear<uint16_t>(Dissolve<uint16_t>(renderer, 2, 257),
        Plain<uint16_t>(3, 2, 100 * 257, 0, 50 * 257, 255 * 257), 1);
    EXPECT_EQ(renderer.GetLiveTextures(), 6u);
    EXPECT_EQ(renderer.GetLiveTextureBytes(), eightBitSet + 3 * 6 * 8);
    renderer.ReleaseFrameMemory();
    EXPECT_EQ(renderer.GetLiveTextures(), 0u);
}

TEST_F(DXEffectRenderTest, TheOutputTextureIsMadeOnlyForAReadBackOfNothingDrawn)
{
    ASSERT_TRUE(Load(kDissolveEffect)) << Errors();
    const uint32_t w = 5, h = 3;
    ASSERT_EQ(renderer.SetOutputDimensions(w, h, 4), 0u);
    EXPECT_EQ(renderer.IsOutputBufferOk(), 1);
    EXPECT_EQ(renderer.GetLiveTextures(), 0u);
    // Read back before any process drew: the output texture is made for it, and given back
    // with the frame memory.
    std::vector<float> out(w * h * 4);
    ASSERT_EQ(renderer.GetOutput(w, h, w * 16, out.data()), 0u);
    EXPECT_EQ(renderer.GetLiveTextures(), 1u);
    EXPECT_EQ(renderer.GetLiveTextureBytes(), uint64_t(w) * h * 16);
    renderer.ReleaseFrameMemory();
    EXPECT_EQ(renderer.GetLiveTextures(), 0u);
    EXPECT_EQ(renderer.GetLiveTextureBytes(), 0u);
    // A drawn frame reads back its own picture and makes no output texture.
    ExpectPixelsNear<uint8_t>(Dissolve<uint8_t>(renderer, 1, 1), Plain<uint8_t>(3, 2, 100, 0, 50, 255), 1);
    EXPECT_EQ(renderer.GetLiveTextures(), 3u);
    EXPECT_EQ(renderer.GetLiveTextureBytes(), 3u * 6 * 4);
}

TEST_F(DXEffectRenderTest, FrameMemoryGivenBackKeepsTheKeptPictureOnly)
{
    // The kept process reads a frame input, or a gradient map handed over as the engine hands
    // it every frame: kept as it is unless its texture is gone.
    std::string mapCode = kKeptCode;
    const std::string source = "Semantic=\"INPUTSTREAM0\"";
    mapCode.replace(mapCode.find(source), source.size(), source + " type=\"tarle\"");
    const struct {
        const char* what;
        const std::string& code;
        bool map;
    } cases[] = {{"a frame input", kKeptCode, false}, {"a gradient map", mapCode, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals, c.code))) << Errors();
        const uint32_t w = 3, h = 2;
        const std::vector<uint8_t> first = Plain<uint8_t>(w, h, 200, 100, 40, 255);
        const std::vector<uint8_t> black = Plain<uint8_t>(w, h, 0, 0, 0, 255);
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(renderer.SetOutputDimensions(w, h, 1), 0u);
            ASSERT_EQ(c.map ? renderer.SetStaticInput(0, w, h, w * 4, first.data(), 0, 1)
                            : renderer.SetInput(0, w, h, w * 4, first.data(), 1),
                0u);
            ASSERT_EQ(renderer.SetInput(1, w, h, w * 4, black.data(), 1), 0u);
            ASSERT_EQ(renderer.Render(), 0u);
            std::vector<uint8_t> out(w * h * 4);
            ASSERT_EQ(renderer.GetOutput(w, h, w * 4, out.data()), 0u);
            ExpectPixelsNear<uint8_t>(out, Plain<uint8_t>(w, h, 100, 50, 20, 127), 1);
            // Two inputs, tKept and Result.
            EXPECT_EQ(renderer.GetLiveTextures(), 4u);
            renderer.ReleaseFrameMemory();
            EXPECT_EQ(renderer.GetLiveTextures(), 1u);
            EXPECT_EQ(renderer.GetLiveTextureBytes(), uint64_t(w) * h * 4);
            EXPECT_EQ(renderer.IsOutputBufferOk(), 0);
        }
    }
}
