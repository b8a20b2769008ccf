// One frame of an effect's script work through the bridge: 64 declared float variables pushed,
// 8 pass conditions and 16 uniform expressions (about 40 characters each) evaluated. The
// baseline is the bare number-text round trip of the same frame (each value and each result
// formatted as six-decimal text and read back), the least any text-based bridge must do.
#include "script/FxJS.h"
#include "script/ScriptNumbers.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Both benchmarks loop over this count, so they handle the same number of values a frame. It must
// stay above 48, the highest variable number the expressions name; v0 and v49 to v63 are pushed
// but read by no text.
constexpr int kVariables = 64;

// The baseline takes its number of results from the sizes of this table and the next, so an added
// entry raises the work on both sides.
const std::vector<std::string> kConditions = {
    "v3 > 0.5 && v7 < 0.25 || v12 == 1.0",    "v1 + v2 > v3 * 2.0 && v4 != 0.0",
    "Math.abs(v5 - v6) < 0.001 || v8 > 0.75",  "v9 * v10 >= v11 / 2.0 && v13 <= 1.0",
    "(v14 > 0.0) & (v15 < 1.0) | (v16 == 0.5)", "v17 - v18 * 0.5 > Math.min(v19, v20)",
    "v21 > v22 && v23 > v24 && v25 > v26",     "Math.max(v27, v28) < 0.9 || v29 < 0.1",
};

const std::vector<std::string> kExpressions = {
    "Math.min(v1 * 2.0 + v2, v3) / (v4 + 1.5)", "sin(v5 * 6.2831853) * 0.5 + 0.5 + v6",
    "cos(v7 * 3.1415926) * v8 - v9 * v10",      "Math.sqrt(v11 * v11 + v12 * v12) + v13",
    "Math.pow(v14, 2.2) * v15 + (1.0 - v16)",   "Math.range(v17 * 4.0 - 1.0, 0.0, 1.0)",
    "(v18 + v19 + v20 + v21) / 4.0 * v22",      "Math.abs(v23 - v24) * 10.0 + v25 * v26",
    "v27 * 0.299 + v28 * 0.587 + v29 * 0.114",  "Math.max(v30, v31) - Math.min(v32, v33)",
    "v34 > 0.5 ? v35 * 2.0 : v36 / 2.0 + 0.25", "Math.toRadians(v37 * 360.0) + v38",
    "Math.exp(-v39 * v39 * 4.0) * v40 + v41",   "Math.round(v42 * 255.0) / 255.0 + v43",
    "(v44 - 0.5) * (v45 - 0.5) * 4.0 + v46",    "Math.log(1.0 + v47 * 9.0) / 2.302585 + v48",
};

std::vector<std::string> VariableNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kVariables; ++i)
        names.push_back("v" + std::to_string(i));
    return names;
}

// Steps by 0.011 a frame and wraps below 1, so each variable differs from its value in the frame
// before. Variable 3 at frame 2 gives (111 + 22) % 1000 = 133, hence 0.133. The range is 0 to
// 0.999 in thousandths, which six decimals can hold.
float FrameValue(int variable, int64_t frame)
{
    return static_cast<float>((variable * 37 + frame * 11) % 1000) / 1000.0f;
}

void BM_TextRoundTripBaseline(benchmark::State& state)
{
    int64_t frame = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kVariables; ++i)
            sink += ScriptAtof(ScriptFormatFixed(FrameValue(i, frame)).c_str());
        // One round trip for each of the 24 results. Feeding in the running sum makes each
        // conversion depend on the one before, while the tiny factor keeps the number close to i.
        for (size_t i = 0; i < kConditions.size() + kExpressions.size(); ++i)
            sink += ScriptAtof(ScriptFormatFixed(sink * 1e-9 + static_cast<double>(i)).c_str());
        ++frame;
    }
    benchmark::DoNotOptimize(sink);
}

void BM_BridgeFrame(benchmark::State& state)
{
    // Names are built before the timed loop, so their formatting is not counted.
    const std::vector<std::string> names = VariableNames();
    CFxJS js;
    for (int i = 0; i < kVariables; ++i)
        js.AddFloat(names[static_cast<size_t>(i)].c_str(), FrameValue(i, 0));
    // Declaring and loading happen once, after all 64 variables are added; the timed loop only
    // sets new values and evaluates.
    js.LoadVariables();
    int64_t frame = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kVariables; ++i)
            js.SetFloat(names[static_cast<size_t>(i)].c_str(), FrameValue(i, frame));
        for (const std::string& condition : kConditions)
            sink += js.EvaluateBool(condition.c_str()) ? 1.0 : 0.0;
        for (const std::string& expression : kExpressions)
            sink += js.EvaluateFloat(expression.c_str());
        ++frame;
    }
    // Each result goes into the sum, and using it here keeps the compiler from dropping the work.
    benchmark::DoNotOptimize(sink);
}

} // namespace

BENCHMARK(BM_TextRoundTripBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeFrame)->Unit(benchmark::kMicrosecond);
