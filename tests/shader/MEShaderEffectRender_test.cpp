// Render time: uniform values of every argument form, samplers on their own textures, real
// pixels at the three depths, conditions, and passes that must not draw.
#include "support/GLEffectTester.h"

#include "EffectTexts.h"
#include "foundation/FxErrors.h"
#include "shader/SamplerStates.h"

#include <cmath>

namespace {

// Runs loaded effects on small render targets and checks the uniforms, texture state and pixels
// that result. Each test builds its own tester, whose last argument is the channel size in bytes,
// then loads a document and registers its inputs by texture name. From there it either calls Run
// for a whole technique, or selects a technique and steps through BeginPass and EndPass by hand to
// look at GL state while a pass is active. The fixture itself only checks for a skipped test and
// empties the shared error container.
class EffectRenderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        CErrorsContainer::GetInstance().ClearErrors();
    }
};

// Looks only at the first program, so it suits effects with a single one; at() throws if none was
// linked. GL gives -1 for a name that is not active.
GLint UniformLocation(CMEShaderEffect& effect, const char* name)
{
    return glGetUniformLocation(effect.Programs().at(0).program, name);
}

float UniformFloat(CMEShaderEffect& effect, const char* name)
{
    // GL writes nothing when the location is -1. NAN then remains and compares unequal to every
    // expected value.
    float value = NAN;
    glGetUniformfv(effect.Programs().at(0).program, UniformLocation(effect, name), &value);
    return value;
}

// Reads the 2D texture bound to the active unit, so the caller has to select the unit with
// glActiveTexture first.
GLint TextureParameter(GLenum parameter)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

// Two pixels of four channels. Multiples of 0.2 become whole numbers at 8 and 16 bits, for example
// 0.8 * 255 = 204; only the last value, 0.5, has to be rounded.
const std::vector<float> kSource = {0.8f, 0.4f, 0.2f, 1.0f, 0.0f, 0.6f, 1.0f, 0.5f};
const std::vector<float> kMask = {0.4f, 0.8f, 0.0f, 0.0f, 1.0f, 0.2f, 0.6f, 0.8f};

// Scales by 255 or 65535 for integer channels and leaves floats as they are: 0.5 becomes
// lround(127.5) = 128 at 8 bits. Nothing is clamped, so values have to lie between 0 and 1.
template <class Channel>
std::vector<Channel> AtDepth(const std::vector<float>& values)
{
    std::vector<Channel> out;
    const double scale = std::is_same_v<Channel, float> ? 1.0 : (1 << (8 * sizeof(Channel))) - 1.0;
    for (float value : values)
        out.push_back(static_cast<Channel>(std::is_same_v<Channel, float> ? value : std::lround(value * scale)));
    return out;
}

template <class Channel>
void ExpectMixAtDepth(double tolerance)
{
    // Adds the channel size to failure messages, since the three depths share these lines.
    SCOPED_TRACE(sizeof(Channel));
    GLEffectTester tester(2, 1, static_cast<int>(sizeof(Channel)));
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(kMixEffect));
    tester.SetInput<Channel>("Source", 2, 1, AtDepth<Channel>(kSource));
    tester.SetInput<Channel>("Mask", 2, 1, AtDepth<Channel>(kMask));
    ASSERT_TRUE(tester.Run());
    std::vector<float> expected;
    // Worked out from the unrounded floats, so integer depths may differ slightly. The first
    // channel is 0.8 / 2 + 0.4 / 8 = 0.45, which is 114.75 and becomes 115 at 8 bits.
    for (size_t i = 0; i < kSource.size(); ++i)
        expected.push_back(kSource[i] / 2 + kMask[i] / 8);
    ExpectPixelsNear<Channel>(tester.Read<Channel>(), AtDepth<Channel>(expected), tolerance);
}

} // namespace

TEST_F(EffectRenderTest, UniformsShowEveryArgumentFormAfterBeginPass)
{
    GLEffectTester tester(2, 1, 1);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(kMixEffect));
    tester.SetInput<uint8_t>("Source", 2, 1, AtDepth<uint8_t>(kSource));
    tester.SetInput<uint8_t>("Mask", 2, 1, AtDepth<uint8_t>(kMask));
    CMEShaderEffect& effect = tester.Effect();
    ASSERT_EQ(effect.BeginRender(), FX_OK);
    ASSERT_EQ(effect.SetTechnique(effect.GetTechniqueByIndex(0)), FX_OK);
    uint32_t passes = 0;
    ASSERT_EQ(effect.Begin(&passes, 0), FX_OK);
    ASSERT_EQ(passes, 1u);
    // The uniforms and texture units read below are the ones this call sets, so all checks come
    // before EndPass.
    ASSERT_EQ(effect.BeginPass(0), FX_OK);

    // The argument column only feeds the failure message. An empty argument gives 0, and Gain*2 is
    // worked out from the default: 0.25 * 2 = 0.5.
    const struct {
        const char* uniform;
        const char* argument;
        float value;
    } rows[] = {
        {"xfConst1", "0.5", 0.5f},
        {"xfEmpty1", "", 0.0f},
        {"xfParam1", "Gain", 0.25f},
        {"xfExpr1", "Gain*2", 0.5f},
        {"xfNeg1", "-0.5", -0.5f},
        {"_a_fCompletion", "(variable)", 0.5f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(UniformFloat(effect, row.uniform), row.value) << row.uniform << " = " << row.argument;

    // The two samplers take units 0 and 1 in binding order.
    GLint units[2] = {-1, -1};
    glGetUniformiv(effect.Programs()[0].program, UniformLocation(effect, "xtSource1"), &units[0]);
    glGetUniformiv(effect.Programs()[0].program, UniformLocation(effect, "xtMask1"), &units[1]);
    // For units that are not negative, a sum of 1 means one is 0 and the other 1, whichever way
    // round the driver lists the uniforms.
    EXPECT_EQ(units[0] + units[1], 1);
    EXPECT_NE(units[0], units[1]);

    // Each unit holds its sampler's texture with that sampler's state.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + units[0]));
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + units[1]));
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    // The mask sampler names no AddressV, and an address mode left out ends up as clamp to edge.
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);  // "Anisotropic" filters linearly
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // The parameter belongs to an extension, so it is queried only where anisotropy is available.
    // GL's default is 1, so a larger value shows the sampler has set it.
    if (FxSamplerMaxAnisotropy() > 0) {
        GLfloat anisotropy = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_GT(anisotropy, 1.0f);
    }

    EXPECT_EQ(effect.EndPass(), FX_OK);
    // No pass is open any more, so a second call is refused. The first has already put program 0
    // back.
    EXPECT_EQ(effect.EndPass(), FX_FAIL);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(EffectRenderTest, MixesInputsAtEveryDepth)
{
    // The tolerance counts in channel units: one step of 255, two steps of 65535, and 1e-6 on the
    // float scale.
    ExpectMixAtDepth<uint8_t>(1);
    ExpectMixAtDepth<uint16_t>(2);
    ExpectMixAtDepth<float>(1e-6);
}

TEST_F(EffectRenderTest, SamplerWithoutRegisteredTextureLeavesTheUnitsTextureAlone)
{
    GLEffectTester tester(1, 1, 1);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(kMixEffect));
    tester.SetInput<uint8_t>("Source", 1, 1, {0, 0, 0, 255});  // "Mask" is never registered
    GLuint stranger = 0;
    glGenTextures(1, &stranger);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, stranger);
    // Both values differ from what the mask sampler asks for, border clamping and linear
    // filtering, so a state change meant for the missing texture would be seen here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);

    CMEShaderEffect& effect = tester.Effect();
    effect.SetTechnique(effect.GetTechniqueByIndex(0));
    // Beginning a pass needs a selected technique, but neither BeginRender nor Begin before it.
    ASSERT_EQ(effect.BeginPass(0), FX_OK);
    // Selected again, because the binding query and TextureParameter read the active unit and
    // BeginPass may have changed it.
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), stranger);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(TextureParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    effect.EndPass();
    glDeleteTextures(1, &stranger);
}

TEST_F(EffectRenderTest, ConditionsDecideWhichPassesDraw)
{
    // Pass 0 paints red, pass 1 (only while Level > 0.5) paints green over it.
    const std::string code = "<Code><Functions>" + FlatFunction("PSFlat") + R"(</Functions><Techniques>
        <T condition="Level > 0"><Red><PS ID="PSFlat" Parameters="0"/></Red>
           <Green condition="Level > 0.5"><PS ID="PSFlat" Parameters="1"/></Green></T>
        <Always condition=""><P><PS ID="PSFlat"/></P></Always></Techniques></Code>)";
    GLEffectTester tester(1, 1, 1);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(EffectDocument(R"(<Level Type="float"><Default v0="0.25"/></Level>)", code)));
    CMEShaderEffect& effect = tester.Effect();
    XFX3DTECHNIQUE* technique = effect.GetTechniqueByIndex(0);
    XFX3DPASS* green = effect.GetPass(technique, 1);
    // With the default Level of 0.25 the technique holds (0.25 > 0) and the green pass does not
    // (0.25 > 0.5). CheckCondition takes technique and pass handles alike, and an empty condition
    // counts as true.
    EXPECT_EQ(effect.CheckCondition(nullptr, technique), 1);
    EXPECT_EQ(effect.CheckCondition(nullptr, effect.GetPass(technique, 0)), 1);
    EXPECT_EQ(effect.CheckCondition(nullptr, green), 0);
    EXPECT_EQ(effect.CheckCondition(nullptr, effect.GetTechniqueByIndex(1)), 1);

    ASSERT_TRUE(tester.Run());
    ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), {0, 0, 0, 0}, 0);  // "0" sets all four to 0

    // A new value reaches conditions only after the next BeginRender.
    XFX3DPARAM* level = effect.GetParameterByName(nullptr, "Level");
    ASSERT_EQ(effect.SetFloat(level, 0.75f), FX_OK);
    // Still 0 although Level is now 0.75: conditions work on the values taken over by the last
    // BeginRender.
    EXPECT_EQ(effect.CheckCondition(nullptr, green), 0);
    ASSERT_EQ(effect.BeginRender(), FX_OK);
    EXPECT_EQ(effect.CheckCondition(nullptr, green), 1);
    ASSERT_TRUE(tester.Run());
    // Red is the third byte of a pixel in memory, so the first shader component shows up there.
    ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), {0, 0, 255, 0}, 0);  // first component only

    ASSERT_EQ(effect.SetFloat(level, -1.0f), FX_OK);
    effect.BeginRender();
    // -1 > 0 is false, so now the technique as a whole is ruled out, not just one of its passes.
    EXPECT_EQ(effect.CheckCondition(nullptr, technique), 0);
}

TEST_F(EffectRenderTest, PassesWithoutProgramCannotBeginAndDrawNothing)
{
    // Two ways to end up without a program: PSBroken fails to compile, PSUnresolved compiles but
    // does not link. The load itself still succeeds.
    const std::string code = R"(<Code><Functions>
        <PSBroken><GLSLF>void main() { gl_FragColor = nope; }</GLSLF></PSBroken>
        <PSUnresolved><GLSLF>vec4 f(); void main() { gl_FragColor = f(); }</GLSLF></PSUnresolved>)" +
        FlatFunction("PSFlat") + R"(</Functions><Techniques>
        <Broken><P><PS ID="PSBroken"/></P></Broken>
        <Unlinked><P><PS ID="PSUnresolved"/></P></Unlinked>
        <Good><P><PS ID="PSFlat" Parameters="1"/></P></Good></Techniques></Code>)";
    GLEffectTester tester(1, 1, 1);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(EffectDocument("", code)));
    const std::string errors = CErrorsContainer::GetInstance().GetString().str();
    EXPECT_NE(errors.find("nope"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" - Shader link Error!\n"), std::string::npos) << errors;

    tester.SetClearColour(0.2f, 0.4f, 0.6f, 0.8f);
    // The clear colour times 255, in the order the arguments were given: 0.2 gives 51, 0.4 gives
    // 102, 0.6 gives 153 and 0.8 gives 204.
    const std::vector<uint8_t> cleared = {51, 102, 153, 204};
    for (uint32_t technique : {0u, 1u}) {
        SCOPED_TRACE(technique);
        // Run reports failure but the target is cleared all the same, so reading back the clear
        // colour proves that nothing was drawn.
        EXPECT_FALSE(tester.Run(technique));
        ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), cleared, 1);
    }
    // The failed BeginPass leaves the previous program current and no pass begun.
    CMEShaderEffect& effect = tester.Effect();
    EXPECT_EQ(effect.EndPass(), FX_FAIL);
    // The failed techniques leave the effect usable: a good one draws right after them.
    EXPECT_TRUE(tester.Run(2));
    ExpectPixelsNear<uint8_t>(tester.Read<uint8_t>(), {0, 0, 255, 0}, 0);
}

TEST_F(EffectRenderTest, EachPassStartsItsSamplersAtUnitZero)
{
    // In PSHalf the sampler is the second argument, after fAmount, so its argument position is 1
    // while its texture unit has to be 0.
    const std::string code = R"(<Code><Textures><Source/></Textures>
      <Samplers><Near Texture="Source" MinFilter="Point" MagFilter="Point"/></Samplers>
      <Functions><PSCopy Parameters="tIn"><GLSLF>uniform sampler2D xtIn1;
        void main() { gl_FragColor = texture2D(xtIn1, gl_TexCoord[0].xy); }</GLSLF></PSCopy>
      <PSHalf Parameters="fAmount,tIn"><GLSLF>uniform float xfAmount1; uniform sampler2D xtIn1;
        void main() { gl_FragColor = texture2D(xtIn1, gl_TexCoord[0].xy) * xfAmount1; }</GLSLF></PSHalf>
      </Functions><Techniques><T>
        <Copy><PS ID="PSCopy" Parameters="Near"/></Copy>
        <Half><PS ID="PSHalf" Parameters="0.5,Near"/></Half></T></Techniques></Code>)";
    GLEffectTester tester(2, 1, 4);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(EffectDocument("", code)));
    tester.SetInput<float>("Source", 2, 1, {1, 0.5f, 0.25f, 1, 0, 1, 0, 1});
    CMEShaderEffect& effect = tester.Effect();
    effect.SetTechnique(effect.GetTechniqueByIndex(0));
    for (uint32_t pass : {0u, 1u}) {
        ASSERT_EQ(effect.BeginPass(pass), FX_OK);
        GLint unit = -1;
        // The two passes use different functions and so different programs; the pass's index picks
        // the one to query.
        const GLuint program = effect.Programs()[static_cast<size_t>(effect.Techniques()[0].passes[pass].program)].program;
        glGetUniformiv(program, glGetUniformLocation(program, "xtIn1"), &unit);
        EXPECT_EQ(unit, 0) << "pass " << pass;
        effect.EndPass();
    }
    ASSERT_TRUE(tester.Run());
    // The last pass draws over the first: half of the source.
    ExpectPixelsNear<float>(tester.Read<float>(), {0.5f, 0.25f, 0.125f, 0.5f, 0, 0.5f, 0, 0.5f}, 1e-6);
}

TEST_F(EffectRenderTest, AnisotropicSamplerCopiesAPictureAtItsOwnSizeExactly)
{
    // Source and target are both 4x4, so each pixel samples the centre of one texel, where linear
    // and anisotropic filtering should return that texel unchanged.
    const std::string code = R"(<Code><Textures><Source/></Textures>
      <Samplers><S Texture="Source" MinFilter="Anisotropic" MagFilter="Anisotropic" MaxAnisotropy="16"/></Samplers>
      <Functions><PSCopy Parameters="tIn"><GLSLF>uniform sampler2D xtIn1;
        void main() { gl_FragColor = texture2D(xtIn1, gl_TexCoord[0].xy); }</GLSLF></PSCopy></Functions>
      <Techniques><T><Copy><PS ID="PSCopy" Parameters="S"/></Copy></T></Techniques></Code>)";
    GLEffectTester tester(4, 4, 4);
    ASSERT_TRUE(tester.Ready());
    ASSERT_TRUE(tester.Load(EffectDocument("", code)));
    std::vector<float> picture;
    // 37 and 101 share no factor, so all 64 values differ and lie between 0 and 1; i = 3 gives 111
    // % 101 = 10, or 0.1. Swapped pixels or channels would therefore show.
    for (int i = 0; i < 4 * 4 * 4; ++i)
        picture.push_back(static_cast<float>(i * 37 % 101) / 100.0f);
    tester.SetInput<float>("Source", 4, 4, picture);
    ASSERT_TRUE(tester.Run());
    ExpectPixelsNear<float>(tester.Read<float>(), picture, 1e-6);
}
