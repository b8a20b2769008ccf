// The render server's transport: a ping round trip, and whole requests sent to the server and
// received back (its engine holds no effect, so nothing is drawn), reported in bytes per
// second and as a ratio to memcpy of the same bytes there and back, measured in the same run.
#include "common/RenderClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

RenderClient& Server()
{
    static std::unique_ptr<RenderClient> client = [] {
        auto made = std::make_unique<RenderClient>();
        made->Start(QIVSERVER_PATH);
        made->Ping();
        return made;
    }();
    return *client;
}

// Seconds for one copy of the bytes into another buffer and back; the best of five.
double MemcpyThereAndBack(std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> other(bytes.size());
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const Clock::time_point start = Clock::now();
        std::memcpy(other.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        std::memcpy(bytes.data(), other.data(), bytes.size());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void BM_PingRoundTrip(benchmark::State& state)
{
    RenderClient& client = Server();
    for (auto _ : state) {
        if (!client.Ping())
            state.SkipWithError("ping unanswered");
    }
}
BENCHMARK(BM_PingRoundTrip)->UseRealTime();

// Arguments: width, height, inputs, bytes per pixel.
void BM_RequestRoundTrip(benchmark::State& state)
{
    RenderClient& client = Server();
    const int inputs = static_cast<int>(state.range(2));
    const int pixelSize = static_cast<int>(state.range(3));
    std::vector<uint8_t> request =
        MakeRenderRequest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), inputs, pixelSize, 1);
    const double memcpySeconds = MemcpyThereAndBack(request);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (!client.Render(RenderCommand(inputs, pixelSize), request))
            state.SkipWithError("request failed");
    }
    const double perRequest =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(request.size()) * 2);
    state.counters["vs_memcpy"] = perRequest / memcpySeconds;
}
BENCHMARK(BM_RequestRoundTrip)
    ->Args({1920, 1080, 2, 4})
    ->Args({1920, 1080, 2, 16})
    ->Args({442, 74, 0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> request = MakeRenderRequest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                                     static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), 1);
    std::vector<uint8_t> other(request.size());
    for (auto _ : state) {
        std::memcpy(other.data(), request.data(), request.size());
        benchmark::ClobberMemory();
        std::memcpy(request.data(), other.data(), request.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(request.size()) * 2);
}
BENCHMARK(BM_MemcpySameBytes)
    ->Args({1920, 1080, 2, 4})
    ->Args({1920, 1080, 2, 16})
    ->Args({442, 74, 0, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
