// One full-HD frame of the processor-drawn transition through FxTrmDraw, as the engine draws
// it, at 4, 8 and 16 bytes a pixel: with the default settings (8 x 8 blocks) and in single
// pixels. Each iteration draws a frame a little further into the transition. The baseline
// copies the destination's bytes once, which every frame of the transition does as well;
// compare the times against it.
#include "engine/FxTrm.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

unsigned Flags(int pixelSize)
{
    const unsigned format = pixelSize == 16 ? FX_FRAME_FLOAT | FX_FRAME_16_BYTES
        : pixelSize == 8                    ? FX_FRAME_8_BYTES
                                            : 0;
    return FX_FRAME_WHOLE | format;
}

void BM_CopyBaseline(benchmark::State& state)
{
    const size_t bytes = size_t(kWidth) * kHeight * state.range(0);
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_FxTrmDraw(benchmark::State& state)
{
    const int pixelSize = int(state.range(0));
    const bool pixels = state.range(1) != 0;
    const int rowSize = kWidth * pixelSize;
    std::vector<unsigned char> one(size_t(rowSize) * kHeight), two(one.size(), 0x40), out(one.size());
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = static_cast<unsigned char>(i * 7 >> 3);
    if (pixelSize == 16)  // finite floats
        for (size_t i = 0; i < one.size(); i += 4) {
            const float v = float(i % 1021) / 1021.0f;
            std::memcpy(&one[i], &v, 4);
        }
    CFxFrame source1, source2, destination;
    source1.Create(kWidth, kHeight, rowSize, one.data(), int(Flags(pixelSize)));
    source2.Create(kWidth, kHeight, rowSize, two.data(), int(Flags(pixelSize)));
    destination.Create(kWidth, kHeight, rowSize, out.data(), int(Flags(pixelSize)));
    tagFXTRM_VALUES values;
    values.completion = 0.5;
    if (pixels) {
        values.words[1] = 0;  // 0x8140: block sizes in pixels
        values.amounts[FX_TRM_AMOUNTS - 2] = values.amounts[FX_TRM_AMOUNTS - 1] = 1;
    }
    int frame = 0;
    for (auto _ : state) {
        if (FxTrmDraw(source1, source2, destination, 3, 100, 20 + frame++ % 40, values) != 0) {
            state.SkipWithError("frame was not drawn");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_CopyBaseline)->ArgName("bytes")->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxTrmDraw)
    ->ArgNames({"bytes", "pixels"})
    ->ArgsProduct({{4, 8, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
