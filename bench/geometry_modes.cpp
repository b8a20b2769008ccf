// One frame of the 128 x 96 mesh grid and of a 64 x 64 particle grid, every trajectory
// quantity animated and every rotation on, with 2 keys per parameter and with 128. The grid
// samples each quantity 65 times whatever its keys, so the many-key frame should cost about
// the same as the two-key one (the ratio x_two_keys). The baseline copies the bytes of the
// grid, the least any frame must do.
#include "engine/FxGeometryModes.h"

#include "effect/FxBezier.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace FxGeometryID;

// One benchmark subject: its own parameter set in data, the inputs that read it through a
// callback, and a sink that consumes the finished points. Both contexts point back into this
// object, so a Frame has to stay at the address where it was constructed; a copy would still call
// into the original.
struct Frame {
    CFxData data;
    FxGeometryInputs in;
    double sum = 0;

    explicit Frame(int keys)
    {
        const int animated[] = { kProgress, kOffsetX, kOffsetX + 0x10, kOffsetX + 0x20, kRotationX, kRotationX + 0x10,
            kRotationX + 0x20, kScaleX, kScaleX + 0x10, kAttributeG, kAttributeB, kGlobalRotationX + 0x20 };
        for (int id : animated)
            AddRamp(id, keys);
        const int delayRandomness = kDelayRandomness, columns = kColumnChoice, rows = kRowChoice;
        AddConstant(delayRandomness, 1.0);
        AddConstant(kSpread, 0.1);
        AddConstant(kGlobalScaleX, 1.0);
        AddConstant(kGlobalScaleX + 0x10, 1.0);
        AddInteger(columns, 25);
        AddInteger(rows, 26);
        in.values.context = &data;
        // The lambda captures nothing and gets its parameter set through context, which is the
        // address of data set just above.
        in.values.call = [](void* context, int id, double t, void* out) {
            return static_cast<CFxData*>(context)->GetParamValue(id, t, out);
        };
        in.sink.context = this;
        in.sink.call = [](void* context, const SGeometry& request, const FX_POINT_3D* points) {
            // Reading the last grid point makes each build's output count towards sum. For a 64 x
            // 64 request the index is 64 * 64 - 1 = 4095.
            static_cast<Frame*>(context)->sum += points[request.nColumns * request.nRows - 1].x;
            return 0;
        };
        in.sourceWidth = 1920;
        in.sourceHeight = 1080;
        in.completion = 0.37;
    }

    // Builds one parameter whose first value comes from value and whose further keys, if any, come
    // from the loop. The length must match what value points to: 8 for a double, 4 for an int.
    void Add(int id, int flags, int type, const void* value, int length, int keys)
    {
        auto p = std::make_unique<CFxParam>();
        p->Create(id, id, id, type, "P", "P", 0, 0, flags, 0, value, length);
        // Starts at 1 because Create already supplied the first value. With keys = 1 the body is
        // skipped, so the division by keys - 1 never meets zero. With 128 keys the positions are k
        // / 127 and the values alternate between 0.9 and 0.1; the last key, 127, is odd and gives
        // 0.9 at 1.0, the same end as with two keys.
        for (int k = 1; k < keys; ++k) {
            double v = (k % 2) ? 0.9 : 0.1;
            p->InsertKey(k, double(k) / (keys - 1), &v, kFxStraightBezier);
        }
        // release() ends the local ownership, so the parameter outlives this function and stays
        // valid for data.
        data.AddParam(p.release());
    }
    void AddRamp(int id, int keys)
    {
        const double first = 0.0;
        Add(id, kFxDataBezier | kFxDataKeyed | kFxDataInterpolate, 1, &first, 8, keys);
    }
    void AddConstant(int id, double value) { Add(id, 0, 1, &value, 8, 1); }
    void AddInteger(int id, int value) { Add(id, 0, 5, &value, 4, 1); }
};

using Clock = std::chrono::steady_clock;

double FrameNanoseconds(Frame& frame, bool particles, int rounds)
{
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        particles ? FxBuildParticles(frame.in) : FxBuildMesh(frame.in);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
}

void BuildGrid(benchmark::State& state)
{
    const bool particles = state.range(0) != 0;
    Frame few(2), many(int(state.range(1)));
    // Timed in the same run as the many-key frame, so the ratio compares like conditions. With the
    // arguments { 0, 2 } both frames have two keys and the ratio should be near 1.
    const double twoKeys = FrameNanoseconds(few, particles, 50);
    // At 24 bytes a grid point this is 98304 bytes for particles and 294912 for the mesh.
    const size_t bytes = particles ? 64 * 64 * 24 : 128 * 96 * 24;
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    const auto copyStart = Clock::now();
    for (int i = 0; i < 2000; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        // Forces the copied bytes to count as used; otherwise the compiler could drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    const double copy = std::chrono::duration<double, std::nano>(Clock::now() - copyStart).count() / 2000;
    const auto start = Clock::now();
    for (auto _ : state)
        particles ? FxBuildParticles(many.in) : FxBuildMesh(many.in);
    const double frame
        = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(state.iterations());
    benchmark::DoNotOptimize(many.sum);
    state.counters["us_per_frame"] = frame / 1000.0;
    state.counters["x_two_keys"] = frame / twoKeys;
    state.counters["x_copy"] = frame / copy;
}
BENCHMARK(BuildGrid)->ArgNames({ "particles", "keys" })->Args({ 0, 2 })->Args({ 0, 128 })->Args({ 1, 128 });

} // namespace
