// Rendering a gradient-map region through CFxTarle::GetTarle as the engine does once per
// frame, at full HD and 4K, 2 and 4 bytes per channel: a direct copy, the moving kernel, the
// rotating kernel and a direct copy with the level stretch. Each iteration changes the
// placement slightly so the region is really rendered. The baseline copies the same number
// of region bytes; compare the times against it.
#include "tarle/FxTarle.h"
#include "tarle/FxTrgFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A generated-gradient file in a private temporary folder, removed at exit.
class TrgFixture {
public:
    TrgFixture()
    {
        char folder[] = "/tmp/gradient_map_bench_XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        m_folder = folder;
        m_path = m_folder + "/bench.trg";
        tagFULL_GEN_DATA block;
        fFullFillDefault(&block);
        block.two1.gen1.gen.data1.bFit = 1;
        std::string bytes(32, '\0');
        std::memcpy(bytes.data(), sgGGHeader1, std::strlen(sgGGHeader1));
        bytes.append(reinterpret_cast<const char*>(&block), sizeof block);
        FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            std::abort();
        std::fclose(file);
    }
    ~TrgFixture()
    {
        std::remove(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_folder, m_path;
};

const TrgFixture& Fixture()
{
    static TrgFixture fixture;
    return fixture;
}

enum Mode { kCopy, kMove, kRotate, kAutoAdjust };

void BM_CopyBaseline(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4 * state.range(2);
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_GetTarle(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int depth = static_cast<int>(state.range(2));
    const Mode mode = static_cast<Mode>(state.range(3));
    CFxTarle tarle;
    tarle.SetBpp(depth);
    int status = 0, frame = 0;
    for (auto _ : state) {
        const int odd = frame++ & 1;
        switch (mode) {
        case kCopy:
            tarle.SetTarleInfo(Fixture().path(), 0, 0, 0, 0, 0, 0, odd);
            break;
        case kMove:
            tarle.SetTarleInfo(Fixture().path(), 0, odd ? 0.2 : 0.1, -0.1, 0, 0, 0, 0);
            break;
        case kRotate:
            tarle.SetTarleInfo(Fixture().path(), 0, 0.1, 0, odd ? 31 : 30, 0, 0, 0);
            break;
        case kAutoAdjust:
            tarle.SetTarleInfo(Fixture().path(), 0, 0, 0, 0, 0, 1, odd);
            break;
        }
        benchmark::DoNotOptimize(tarle.GetTarle(w, h, 1.0, &status));
    }
    if (status != 0)
        state.SkipWithError("region was not rendered anew");
}

void Sizes(benchmark::internal::Benchmark* b, bool withMode)
{
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int depth : {2, 4}) {
            if (!withMode)
                b->Args({w, h, depth});
            else
                for (int mode : {kCopy, kMove, kRotate, kAutoAdjust})
                    b->Args({w, h, depth, mode});
        }
}

}  // namespace

BENCHMARK(BM_CopyBaseline)->Apply([](auto* b) { Sizes(b, false); })->ArgNames({"w", "h", "depth"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTarle)->Apply([](auto* b) { Sizes(b, true); })->ArgNames({"w", "h", "depth", "mode"})->Unit(benchmark::kMillisecond);
