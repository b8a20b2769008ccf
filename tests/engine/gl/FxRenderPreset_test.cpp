// fxrender with a preset: the preset's values, written by an engine as instance data, reach
// the effect that fxrender renders through its own engine.
#include "EngineTest.h"
#include "common/RunProgram.h"
#include "engine/FxSettingsFile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST_F(EngineTest, RenderToolAppliesAPresetToTheEffect)
{
    // Level (animated from 0 to 1 over the clip) in every channel, Gain in alpha.
    const std::string effect = WriteEffect("Fx/Level.pqiv",
        R"(<Qivra><Effect><Globals><Type>transition</Type><TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps>
        <HostVersion>3</HostVersion></Globals><Parameters>
        <Level Type="float"><UIWidget>slider</UIWidget><UIControl>progress</UIControl><Name>Level</Name></Level>
        <Gain Type="float"><UIWidget>slider</UIWidget><Name>Gain</Name><Default v0="0.25"/></Gain></Parameters>
        <Code><Textures><Result/></Textures><Functions><PSLevel><GLSLF>uniform float _Level; uniform float _Gain;
        void main() { gl_FragColor = vec4(_Level, _Level, _Level, _Gain); }</GLSLF></PSLevel></Functions>
        <Techniques><T output="Result"><P0><PS ID="PSLevel"/></P0></T></Techniques></Code></Effect></Qivra>)");
    ASSERT_EQ(engine->LoadEffect(effect), 1);
    ASSERT_EQ(engine->SetValue(0x8020, 0, 0.75), 1);
    std::vector<char> block(0x10000);
    const int size = engine->GetExtData(block.data(), nullptr, 0);
    ASSERT_GT(size, 0);
    std::string preset(FX_SIGNATURE_SIZE, '\0');
    FxWriteSignature(preset.data(), FX_SETTINGS_SIGNATURE);
    preset.append(block.data(), static_cast<size_t>(size));
    const std::string root = std::getenv("VELQUIN_ROOT");
    ASSERT_TRUE(WriteWholeFile(root + "/Gain.qivs", preset));

    const std::string out = root + "/preset.raw";
    struct Row {
        const char* preset;
        float gain;
    } rows[] = {{"", 0.25f}, {"/Gain.qivs", 0.75f}};
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--size", "1x1", "--depth", "32", "--completion", "0.5", "--raw", "--output",
            out, effect};
        if (*row.preset)
            args.insert(args.end(), {"--preset", root + row.preset});
        ASSERT_EQ(RunProgram(FXRENDER_PATH, args), 0) << row.preset;
        const std::string bytes = ReadWholeFile(out);
        ASSERT_EQ(bytes.size(), 16u);
        float pixel[4];
        std::memcpy(pixel, bytes.data(), sizeof pixel);
        EXPECT_NEAR(pixel[0], 0.5f, 1e-6) << row.preset; // blue: Level at the middle of the clip
        EXPECT_NEAR(pixel[3], row.gain, 1e-6) << row.preset; // alpha: Gain
    }

    // A file that is no preset does not load.
    ASSERT_TRUE(WriteWholeFile(root + "/Broken.qivs", preset.substr(0, 40)));
    EXPECT_EQ(RunProgram(FXRENDER_PATH, {"--size", "1x1", "--raw", "--output", out, effect, "--preset", root + "/Broken.qivs"}),
        1);
}
