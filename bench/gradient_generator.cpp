// Generating a full-HD float gradient map: the default block (one radial cell) and a heavy
// block (all four kinds with waves, crossfades, tiling, gamma and grain noise). The baseline
// copies the same number of output bytes; compare the times against it.
#include "tarle/FxGenPipeline.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Library defaults go in first, so the one field changed afterwards keeps its value.
tagFULL_GEN_DATA DefaultBlock()
{
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.data1.bFit = 1;
    return block;
}

tagFULL_GEN_DATA HeavyBlock()
{
    tagFULL_GEN_DATA block = DefaultBlock();
    tagGEN_DATA* gens[] = {&block.two1.gen1.gen, &block.two1.gen2.gen, &block.two2.gen1.gen, &block.two2.gen2.gen};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        // fGenFillDefault receives only the pointer, so nType has to be set before the call for
        // the defaults to be able to follow the kind. The amplitudes and the other changes come
        // after it, so the defaults can't overwrite them.
        gens[kind]->nType = kind;
        fGenFillDefault(gens[kind]);
        // Kinds 0 to 2 are set through data1, each with a different nWave (0, 1 and 2). Kind 3 is
        // set through data4 below the loop.
        if (kind < 3) {
            gens[kind]->data1.dAmp1 = 20;
            gens[kind]->data1.dAmp2 = 10;
            gens[kind]->data1.nWave = static_cast<int32_t>(kind);
            gens[kind]->data1.dGamma = 1.5;
        }
    }
    block.two2.gen2.gen.data4.nSides = 5;
    block.two2.gen2.gen.data4.dPinch = 0.2;
    // The balances, 0.3 and 0.7 inside the pairs and 0.5 between them, all lie strictly between 0
    // and 1.
    block.mix.dBalance = 0.5;
    block.two1.mix.dBalance = 0.3;
    block.two1.mix.nMode = 3;
    block.two2.mix.dBalance = 0.7;
    block.two2.mix.nMode = 1;
    block.two2.mix.bLevels = 1;
    block.two1.tile.nCountX = 3;
    block.two1.tile.nCountY = 2;
    block.two1.tile.nMode = 11;
    block.two1.tile.aMirror[1].nFlipX = 1;
    block.post.dGamma = 0.8;
    block.post.noise.dAmount = 0.2;
    block.post.noise.dGrainX = 0.3;
    block.post.noise.dGrainY = 0.3;
    block.post.noise.dContrast = 0.4;
    block.post.noise.dRelief = 0.5;
    block.post.noise.dReliefAngle = 45;
    return block;
}

void BM_CopyBaseline(benchmark::State& state)
{
    std::vector<float> from(static_cast<size_t>(kWidth) * kHeight, 0.5f), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The output buffer is allocated once, ahead of the loop, so its cost stays out of the timing. The
// callers' temporary block lives until this function returns, which covers every iteration.
void RunBlock(benchmark::State& state, const tagFULL_GEN_DATA& block)
{
    std::vector<float> out(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        GenTarle_32F(kWidth, kHeight, kWidth, &block, out.data(), 1.0, 0);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_GenTarle32F_Default(benchmark::State& state) { RunBlock(state, DefaultBlock()); }
void BM_GenTarle32F_Heavy(benchmark::State& state) { RunBlock(state, HeavyBlock()); }

}  // namespace

// All three report in milliseconds, so the times can be compared directly with the copy of 1920 *
// 1080 * 4 = 8294400 bytes.
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenTarle32F_Default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenTarle32F_Heavy)->Unit(benchmark::kMillisecond);
