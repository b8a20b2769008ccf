// The transition effects every plug-in build carries (one per resource file) compile on the
// legacy GL level with no error line, bind every uniform they declare, and run from source 1
// at completion 0 to source 2 at completion 1, whatever their edge decorations.
#include "common/TemporaryRoot.h"
#include "foundation/FxErrors.h"
#include "shader/DXEffectRender.h"
#include "support/GLEffectTester.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The resource file names of the nine transition builds; the source is the name + ".pqiv".
const char* const kTransitions[] = {"TessaroG.qiva", "TessaroG.qivt", "MBTRL.qivt",    "Tessaro.qivt", "MBTMR.qivt",
                                    "TessaroS.qivt", "MBTMV.qivt",    "TessaroF.qiva", "Brumelo.qivt"};

std::string EffectText(const std::string& resource)
{
    return ReadWholeFile(std::string(FX_EFFECTS_DIR) + "/" + resource + ".pqiv");
}

class TransitionEffect : public GLTest, public testing::WithParamInterface<const char*> {};

TEST_P(TransitionEffect, CompilesWithoutErrorLinesAndBindsEveryUniform)
{
    const std::string text = EffectText(GetParam());
    ASSERT_FALSE(text.empty());
    GLEffectTester tester(4, 4, 1);
    ASSERT_TRUE(tester.Ready());
    CErrorsContainer::GetInstance().ClearErrors();
    ASSERT_TRUE(tester.Load(text));
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString().str(), "");

    CMEShaderEffect& effect = tester.Effect();
    // Every transition lists the stock gradient-map library that the install step lays out.
    XFX3DPARAM* globals = effect.GetParameter(nullptr, 0);
    for (const auto& [annotation, expected] : {std::pair{"Type", "transition"}, std::pair{"TarlesFolder", "Tavelline"}}) {
        std::string value;
        EXPECT_EQ(effect.GetString(effect.GetAnnotationByName(globals, annotation), &value), 0u) << annotation;
        EXPECT_EQ(value, expected) << annotation;
    }

    ASSERT_FALSE(effect.Techniques().empty());
    for (const STechniqueInfo& technique : effect.Techniques())
        for (const SPassInfo& pass : technique.passes)
            EXPECT_NE(pass.program, FX_NO_PROGRAM) << technique.name << "/" << pass.name;
    // A uniform that no variable or argument feeds is a misspelt name.
    for (const SProgramInfo& program : effect.Programs())
        for (const SPParamInfo& uniform : program.uniforms)
            EXPECT_NE(uniform.flags, 0u) << program.fragmentId << ": " << uniform.name;
}

// Every float control at one end of its user range (0 bottom, 1 top), options and menus at
// 0 or 1: the hardest and the widest edges, the weakest and the strongest decorations.
void SetControlsToEnd(CMEShaderEffect& effect, int end)
{
    for (int index = 1; index < effect.ParametersEnd(); ++index) {
        XFX3DPARAM* param = effect.GetParameter(nullptr, static_cast<uint32_t>(index));
        float range[2] = {0, 1};
        if (XFX3DANNOTATION* annotation = effect.GetAnnotationByName(param, "UIRange"))
            effect.GetFloatArray(annotation, range, 2);
        const SVariableInfo& variable = effect.Variables()[static_cast<size_t>(index)];
        if (variable.type == FX_TYPE_INT) {
            effect.SetInt(param, end);
        } else {
            const float value[4] = {range[end], range[end], range[end], range[end]};
            effect.SetFloatArray(param, value, static_cast<uint32_t>(variable.columns));
        }
    }
}

// 8 x 4 literal pictures at one depth: two flat sources, a map that ramps from black at the
// left to white at the right, and a noise picture for the effects that read one.
template <class Channel>
struct Pictures {
    static constexpr int kWidth = 8, kHeight = 4;
    std::vector<Channel> source1, source2, map, noise;

    explicit Pictures(double one)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                for (double c : {0.15, 0.3, 0.6, 1.0})
                    source1.push_back(static_cast<Channel>(c * one));
                for (double c : {0.8, 0.5, 0.1, 1.0})
                    source2.push_back(static_cast<Channel>(c * one));
                for (int k = 0; k < 4; ++k) {
                    map.push_back(static_cast<Channel>(x / double(kWidth - 1) * one));
                    noise.push_back(static_cast<Channel>(((x * 5 + y * 3 + k) % 7) / 6.0 * one));
                }
            }
    }

    // Controls at their defaults, or with `controlsAtEnd` 0 or 1 at that end of their ranges.
    // Drawn by the renderer the engine holds, so every process of the effect runs in its order.
    std::vector<Channel> RunAt(const std::string& text, float completion, int controlsAtEnd = -1) const
    {
        constexpr uint32_t kDepth = sizeof(Channel);
        constexpr uint32_t kPitch = kWidth * 4 * kDepth;
        std::vector<Channel> out(kWidth * kHeight * 4);
        CDXEffectRender renderer;
        EXPECT_EQ(renderer.Init(), 0u);
        EXPECT_EQ(renderer.LoadEffect(text.c_str(), static_cast<uint32_t>(text.size())), 0u);
        CMEShaderEffect* effect = renderer.GetEffect();
        if (!effect) {
            ADD_FAILURE() << "the effect did not load";
            return out;
        }
        if (controlsAtEnd >= 0)
            SetControlsToEnd(*effect, controlsAtEnd);
        EXPECT_EQ(effect->SetFloat(effect->GetParameterByName(nullptr, "a_fCompletion"), completion), 0u);
        EXPECT_EQ(renderer.SetOutputDimensions(kWidth, kHeight, kDepth), 0u);
        // Slots by kind: 1 noise, 2 the gradient map, else the sources in their order.
        for (uint32_t slot = 0; slot < renderer.GetMaxInputsCount(); ++slot) {
            if (!renderer.IsInputAvailable(slot))
                continue;
            const uint32_t kind = renderer.GetInputType(slot);
            const std::vector<Channel>& picture = kind == 1 ? noise : kind == 2 ? map : slot == 0 ? source1 : source2;
            EXPECT_EQ(renderer.SetInput(slot, kWidth, kHeight, kPitch, picture.data(), kDepth), 0u) << slot;
        }
        EXPECT_EQ(renderer.Render(), 0u);
        EXPECT_EQ(renderer.GetOutput(kWidth, kHeight, kPitch, out.data()), 0u);
        return out;
    }
};

// Within one 8-bit level of each source at the ends; different from both half-way.
template <class Channel>
void ExpectEndsOnSourcesAndMixesMidway(const std::string& text, double one)
{
    const Pictures<Channel> pictures(one);
    ExpectPixelsNear<Channel>(pictures.RunAt(text, 0.0f), pictures.source1, one / 255.0);
    ExpectPixelsNear<Channel>(pictures.RunAt(text, 1.0f), pictures.source2, one / 255.0);
    const std::vector<Channel> middle = pictures.RunAt(text, 0.5f);
    EXPECT_NE(middle, pictures.source1);
    EXPECT_NE(middle, pictures.source2);
}

TEST_P(TransitionEffect, EndsOnEachSourceWithEveryControlAtEitherEndOfItsRange)
{
    const Pictures<uint8_t> pictures(255.0);
    const std::string text = EffectText(GetParam());
    for (int end : {0, 1}) {
        ExpectPixelsNear<uint8_t>(pictures.RunAt(text, 0.0f, end), pictures.source1, 1.0);
        ExpectPixelsNear<uint8_t>(pictures.RunAt(text, 1.0f, end), pictures.source2, 1.0);
    }
}

TEST_P(TransitionEffect, EndsOnEachSourceAndMixesMidwayAt8Bit)
{
    ExpectEndsOnSourcesAndMixesMidway<uint8_t>(EffectText(GetParam()), 255.0);
}

TEST_P(TransitionEffect, EndsOnEachSourceAndMixesMidwayAt16Bit)
{
    ExpectEndsOnSourcesAndMixesMidway<uint16_t>(EffectText(GetParam()), 65535.0);
}

TEST_P(TransitionEffect, EndsOnEachSourceAndMixesMidwayInFloat)
{
    ExpectEndsOnSourcesAndMixesMidway<float>(EffectText(GetParam()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Drafts, TransitionEffect, testing::ValuesIn(kTransitions),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

}  // namespace
