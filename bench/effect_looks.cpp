// One 1920 x 1080 frame of every effect look, the 3D transition and the browser builds' default
// effects through the renderer, at depths 1 and 4, with their default settings: the inputs set
// (frames, the noise picture and a gradient map where the effect reads them, the flat mesh for
// the 3D transition), the frame rendered and read back. The baseline, alternated with it in the
// same run, is the same frame of the sample cross-dissolve, the least any effect costs.
#include "AlternateTiming.h"
#include "effect/FxGeometry.h"
#include "shader/DXEffectRender.h"
#include "shader/EffectParams.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

const char* const kLooks[] = {"MBMV.qiva", "MBFZ.qiva", "MBAU.qiva", "KenloPro.qiva", "HazwitPro.qiva",
                              "MBRL.qiva", "MBMR.qiva", "Cubrix.qivt", "Transcope.qivt", "Effscope.qiva"};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One effect loaded into its own renderer, fed as the engine feeds a whole frame.
class LookFrame {
public:
    LookFrame(const std::string& text, uint32_t depth)
        : m_depth(depth), m_frame(size_t(kWidth) * kHeight * 4 * depth), m_out(m_frame.size()),
          m_noise(256 * 256 * 4)
    {
        for (size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = static_cast<uint8_t>((i * 37 + i / 7680) & 0x7F);
        for (size_t i = 0; i < m_noise.size(); ++i)
            m_noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        if (depth == 4)
            for (size_t i = 0; i < m_frame.size() / 4; ++i)
                reinterpret_cast<float*>(m_frame.data())[i] = float(i % 251) / 250.0f;
        m_renderer.Init();
        m_loaded = m_renderer.LoadEffect(text.c_str(), static_cast<uint32_t>(text.size())) == 0;
        if (!m_loaded)
            return;
        m_renderer.Prepare();
        m_renderer.GetEffectParameters()->SetVariable("a_fCompletion", D3DXVECTOR4(0.5f, 0, 0, 0));
        m_renderer.GetEffectParameters()->SetVariable("a_fTime", D3DXVECTOR4(2.0f, 0, 0, 0));
        m_renderer.SetOutputDimensions(kWidth, kHeight, depth);
        const uint32_t pitch = kWidth * 4 * depth;
        for (uint32_t slot = 0; slot < m_renderer.GetMaxInputsCount(); ++slot) {
            if (!m_renderer.IsInputAvailable(slot))
                continue;
            if (m_renderer.GetInputType(slot) == 1)
                m_renderer.SetStaticInput(slot, 256, 256, 1024, m_noise.data(), 0, 1);
            else if (m_renderer.GetInputType(slot) == 2)
                m_renderer.SetStaticInput(slot, kWidth, kHeight, pitch, m_frame.data(), 0, depth);
        }
        if (m_renderer.GetEffectGeometry() == 1) {
            std::vector<FX_POINT_3D> grid(2 * 128 * 96, FX_POINT_3D{0, 0, 0});
            for (int r = 0; r < 96; ++r)
                for (int c = 0; c < 128; ++c)
                    grid[r * 128 + c] = {1.7785f * (c / 127.0f - 0.5f), r / 95.0f - 0.5f, 0.0f};
            m_renderer.SetGeometry(128, 96, 1, grid.data(), 0, 1, 0.5f, 0, 0, 0, 0, 0);
        }
    }

    bool Run()
    {
        if (!m_loaded)
            return false;
        const uint32_t pitch = kWidth * 4 * m_depth;
        m_renderer.Prepare();
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (m_renderer.IsInputAvailable(slot) &&
                m_renderer.SetInput(slot, kWidth, kHeight, pitch, m_frame.data(), m_depth) != 0)
                return false;
        return m_renderer.Render() == 0 && m_renderer.GetOutput(kWidth, kHeight, pitch, m_out.data()) == 0;
    }

private:
    uint32_t m_depth;
    std::vector<uint8_t> m_frame, m_out, m_noise;
    CDXEffectRender m_renderer;
    bool m_loaded = false;
};

void Look(benchmark::State& state, std::string resource)
{
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    LookFrame look(ReadText(std::string(FX_EFFECTS_DIR) + "/" + resource + ".pqiv"), depth);
    LookFrame dissolve(ReadText(std::string(FX_EFFECTS_DIR) + "/samples/CrossDissolve.xml"), depth);
    if (!look.Run() || !dissolve.Run()) {
        state.SkipWithError("the renderer did not render the frame");
        return;
    }
    TimeAgainstBaseline(
        state, [&] { dissolve.Run(); }, [&] { benchmark::DoNotOptimize(look.Run()); }, "x_dissolve");
}

const bool kRegistered = [] {
    for (const char* resource : kLooks)
        benchmark::RegisterBenchmark(("Look1080/" + std::string(resource)).c_str(), Look, std::string(resource))
            ->Arg(1)
            ->Arg(4)
            ->ArgName("depth")
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    return true;
}();

} // namespace
