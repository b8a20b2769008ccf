// One 1920 x 1080 frame through CFxEngine::Execute, the call the render library and the
// render server make for every frame, with the frame advancing on every iteration:
// - a gradient-map transition at depth 1 (parameters animated, engine variables written, the
//   gradient map made once and then reused, two sources uploaded, one pass drawn, the picture
//   read back), against the same frame on the bare renderer (two uploads, the draw and the
//   read-back of a plain cross-dissolve), run in turn in the same loop;
// - the transition drawn on the processor at 4, 8 and 16 bytes a pixel, against a copy of the
//   destination's bytes, which every frame of it makes as well.
#include "AlternateTiming.h"
#include "engine/FxEngine.h"
#include "shader/EffectParams.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

const std::string kTarleTransition = R"(<Qivra><Effect><Globals><Type>transition</Type>
<TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps><HostVersion>3</HostVersion></Globals><Parameters>
<Map Type="float"><UIWidget>tarle</UIWidget><Name>Map</Name></Map>
<Softness Type="float"><UIWidget>slider</UIWidget><Name>Softness</Name><Default v0="0.1"/></Softness>
</Parameters><Code>
<Variables><a_fCompletion Type="float"/></Variables>
<Textures><Source1 Semantic="INPUTSTREAM0"/><Source2 Semantic="INPUTSTREAM1"/>
<Grey Semantic="INPUTSTREAM2" type="tarle"/><Result/></Textures>
<Samplers><S1 Texture="Source1" MinFilter="Point" MagFilter="Point"/>
<S2 Texture="Source2" MinFilter="Point" MagFilter="Point"/>
<SG Texture="Grey" MinFilter="Point" MagFilter="Point"/></Samplers>
<Functions><PSWipe><GLSLF>uniform sampler2D _S1; uniform sampler2D _S2; uniform sampler2D _SG;
uniform float _a_fCompletion; uniform float _Softness;
void main() {
    vec2 uv = gl_TexCoord[0].xy;
    float edge = _a_fCompletion * (1.0 + _Softness);
    float k = smoothstep(edge - _Softness, edge, texture2D(_SG, uv).r);
    gl_FragColor = mix(texture2D(_S2, uv), texture2D(_S1, uv), k);
}</GLSLF></PSWipe></Functions>
<Techniques><Wipe output="Result"><P0><PS ID="PSWipe"/></P0></Wipe></Techniques></Code></Effect></Qivra>)";

const std::string kDissolve = R"(<Qivra><Effect><Globals><Type>transition</Type>
<TilingCaps>any</TilingCaps><MediaCaps>video</MediaCaps><HostVersion>3</HostVersion></Globals><Parameters/><Code>
<Variables><a_fCompletion Type="float"><Default v0="0.5"/></a_fCompletion></Variables>
<Textures><Source1 Semantic="INPUTSTREAM0"/><Source2 Semantic="INPUTSTREAM1"/><Result/></Textures>
<Samplers><S1 Texture="Source1" MinFilter="Point" MagFilter="Point"/>
<S2 Texture="Source2" MinFilter="Point" MagFilter="Point"/></Samplers>
<Functions><PSMix><GLSLF>uniform sampler2D _S1; uniform sampler2D _S2; uniform float _a_fCompletion;
void main() { gl_FragColor = mix(texture2D(_S1, gl_TexCoord[0].xy), texture2D(_S2, gl_TexCoord[0].xy),
_a_fCompletion); }</GLSLF></PSMix></Functions>
<Techniques><Mix output="Result"><P0><PS ID="PSMix"/></P0></Mix></Techniques></Code></Effect></Qivra>)";

unsigned FlagsFor(int pixelBytes)
{
    const unsigned format = pixelBytes == 16 ? FX_FRAME_FLOAT | FX_FRAME_16_BYTES
        : pixelBytes == 8                    ? FX_FRAME_8_BYTES
                                             : 0;
    return FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN | format;
}

// Two sources and a destination of one full-HD frame.
struct Frames {
    explicit Frames(int pixelBytes)
        : rowSize(kWidth * pixelBytes), one(size_t(rowSize) * kHeight), two(one.size(), 0x40), out(one.size())
    {
        for (size_t i = 0; i < one.size(); ++i)
            one[i] = static_cast<unsigned char>(i * 7 >> 3);
        if (pixelBytes == 16) // finite floats in 0..1
            for (size_t i = 0; i < one.size(); i += 4) {
                const float level = float(i % 1021) / 1021.0f;
                std::memcpy(&one[i], &level, 4);
            }
        const int flags = int(FlagsFor(pixelBytes));
        source1.Create(kWidth, kHeight, rowSize, one.data(), flags);
        source2.Create(kWidth, kHeight, rowSize, two.data(), flags);
        destination.Create(kWidth, kHeight, rowSize, out.data(), flags);
    }
    int rowSize;
    std::vector<unsigned char> one, two, out;
    CFxFrame source1, source2, destination;
};

bool LoadText(CFxEngine& engine, std::string text)
{
    return engine.LoadEffectFromMemory(text.data(), static_cast<unsigned int>(text.size())) == 0;
}

// The engine at frame 0 of a 100-frame clip over the frames; false when it does not draw.
bool StartClip(CFxEngine& engine, Frames& frames)
{
    engine.SetDuration(100);
    engine.SetFPS(25);
    engine.SetActiveFrame(0);
    engine.SetFrames(&frames.source1, &frames.source2, &frames.destination, 0);
    return engine.Execute(3) == 0;
}

// The bare renderer's frame: two uploads, one dissolve pass, the read-back.
class BareRenderer {
public:
    explicit BareRenderer(Frames& frames) : m_frames(frames)
    {
        m_ok = m_renderer.Init() == 0 && m_renderer.LoadEffect(kDissolve.c_str(), uint32_t(kDissolve.size())) == 0;
        m_renderer.Prepare();
        m_ok = m_ok && m_renderer.SetOutputDimensions(kWidth, kHeight, 1) == 0;
    }
    bool Ok() const { return m_ok; }
    void Run()
    {
        m_renderer.Prepare();
        const uint32_t pitch = uint32_t(m_frames.rowSize);
        m_renderer.SetInput(0, kWidth, kHeight, pitch, m_frames.one.data(), 1);
        m_renderer.SetInput(1, kWidth, kHeight, pitch, m_frames.two.data(), 1);
        m_renderer.Render();
        m_renderer.GetOutput(kWidth, kHeight, pitch, m_output.data());
    }

private:
    Frames& m_frames;
    std::vector<unsigned char> m_output = std::vector<unsigned char>(m_frames.out.size());
    CDXEffectRender m_renderer;
    bool m_ok = false;
};

void ExecuteTarleTransition(benchmark::State& state)
{
    Frames frames(4);
    BareRenderer bare(frames);
    CFxEngine engine;
    if (!bare.Ok() || !LoadText(engine, kTarleTransition) || !StartClip(engine, frames)) {
        state.SkipWithError("the gradient-map transition or the bare renderer did not draw");
        return;
    }
    int frame = 0;
    TimeAgainstBaseline(
        state, [&] { bare.Run(); },
        [&] {
            engine.SetActiveFrame(++frame % 100);
            benchmark::DoNotOptimize(engine.Execute(3));
        },
        "x_bare_renderer");
}

void ExecuteCpuTransition(benchmark::State& state)
{
    const int pixelBytes = int(state.range(0));
    Frames frames(pixelBytes);
    std::ifstream file(FX_EFFECTS_DIR "/Scatter.pqiv", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CFxEngine engine;
    if (text.empty() || !LoadText(engine, text)) {
        state.SkipWithError("the processor-drawn transition did not load");
        return;
    }
    engine.SetValue(0x8010, 0, 0.5);
    if (!StartClip(engine, frames)) {
        state.SkipWithError("the processor-drawn transition did not draw");
        return;
    }
    std::vector<unsigned char> copy(frames.out.size());
    int frame = 0;
    TimeAgainstBaseline(
        state,
        [&] {
            std::memcpy(copy.data(), frames.one.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            engine.SetActiveFrame(++frame % 100);
            benchmark::DoNotOptimize(engine.Execute(3));
            benchmark::ClobberMemory();
        },
        "x_copy");
}

} // namespace

BENCHMARK(ExecuteTarleTransition)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ExecuteCpuTransition)->ArgName("bytes")->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
