// One frame of the animated parameter update over a full parameter set: 32 automatic random
// entries (four engine values each, five reseeded signal components), against the same 128
// values passed through as 32 plain four-value entries as the baseline.
#include "engine/FxParamUpdate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kEntries = 32;

// Adds up part of what the updater delivers, so that the results are used and the updates can't be
// optimized away.
class SummingSink : public CFxParamSink {
public:
    double sum = 0;
    void SetParamValue(const SParamInfo&, D3DXVECTOR4 value) override { sum += value.x + value.w; }
    void SetParamValue(const SParamInfo&, int value) override { sum += value; }
    void SetTarleInfo(int, const char*, int, double, double, double, int, int, int) override {}
};

// The parameter table handed to UpdateParams. GetParamAt returns a copy of the entry, a cost that
// plain and random tables share, and expects an index below GetParamsCount().
struct Table {
    std::vector<SParamInfo> entries;
    uint64_t GetParamsCount() const { return entries.size(); }
    SParamInfo GetParamAt(uint64_t index) const { return entries[index]; }
};

// 32 groups of four animated doubles, IDs 0x8010, 0x8020, ...
void AddParams(CFxEffect& effect)
{
    for (int e = 0; e < kEntries; ++e) {
        for (int i = 0; i < 4; ++i) {
            // Groups lie 16 apart and the low digit picks the component: e = 1, i = 2 gives
            // 0x8022. MakeTable uses the same formula without i, so its entries meet these groups.
            const int id = 0x8010 + 16 * e + i;
            CFxParam scratch;
            // For e = 1, i = 2 the value runs from 0.51 to 1 - 0.51 = 0.49.
            const double first = 0.25 * i + 0.01 * e;
            scratch.Create(id, id, id, 1, "P", "P", 0, 0, 7, 0, &first, 8);
            double last = 1.0 - first;
            scratch.InsertKey(1, 1.0, &last, 0x3F3F3F3F);
            // Handed over only once the second key is in, and within this pass, because scratch
            // and its records end with it.
            effect.AddParam(const_cast<tagPARAM_DEF*>(scratch.GetDataBlock()),
                const_cast<tagPUI_DEF*>(scratch.GetUIRecord()));
        }
    }
    effect.SetDuration(250);
}

// Everything but the control kind is the same for both tables, so a difference in time comes from
// how the updater treats that kind.
Table MakeTable(int kind)
{
    Table table;
    for (int e = 0; e < kEntries; ++e) {
        SParamInfo entry;
        entry.id = static_cast<uint32_t>(0x8010 + 16 * e);
        entry.controlKind = kind;
        entry.hostClass = 1;
        entry.columns = entry.valueCount = entry.componentCount = 4;
        entry.range[0] = -1;
        entry.bounds[0] = -2;
        entry.bounds[1] = 2;
        entry.control = e % 2 ? "menu" : "";
        table.entries.push_back(entry);
    }
    return table;
}

using Clock = std::chrono::steady_clock;

// Returns the average time of one update. The position moves by a millionth each round, so no
// update repeats the previous input; 2000 rounds go from 0.37 to 0.371999.
double FrameNanoseconds(CFxEffect& effect, const Table& table, int rounds)
{
    SummingSink sink;
    CFxParamUpdater updater(effect, false, sink);
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        updater.UpdateParams(&table, 0.37 + 1e-6 * i);
    benchmark::DoNotOptimize(sink.sum);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
}

void UpdateRandomEntries(benchmark::State& state)
{
    CFxEffect effect;
    AddParams(effect);
    const Table random = MakeTable(kControlKind_AutoRandom);
    // The plain table runs over the same effect before the measured loop, with a sink and updater
    // of its own, which gives the divisor for x_plain_entries.
    const double baseline = FrameNanoseconds(effect, MakeTable(kControlKind_Slider), 2000);
    SummingSink sink;
    CFxParamUpdater updater(effect, false, sink);
    double c = 0.37;
    // Timed by hand beside the library's own timing, because the ratio needs the frame time inside
    // this function.
    const auto start = Clock::now();
    for (auto _ : state) {
        updater.UpdateParams(&random, c);
        c += 1e-6;
    }
    benchmark::DoNotOptimize(sink.sum);
    const double frame
        = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = frame / 1000.0;
    state.counters["x_plain_entries"] = frame / baseline;
}
BENCHMARK(UpdateRandomEntries);

// Gives the plain entries a benchmark line of their own, at a fixed position, while the ratio
// above uses its own separate measurement.
void BaselinePlainEntries(benchmark::State& state)
{
    CFxEffect effect;
    AddParams(effect);
    const Table plain = MakeTable(kControlKind_Slider);
    SummingSink sink;
    CFxParamUpdater updater(effect, false, sink);
    for (auto _ : state)
        updater.UpdateParams(&plain, 0.37);
    benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BaselinePlainEntries);

} // namespace
