/*
 * Checks how keyed parameters are evaluated, from the Bezier functions on a single segment up to
 * whole sets that look up, split, convert and integrate their keys. Most tests build a parameter
 * with NewDoubleParam, hand it to a CFxData and query that set by id and time. Splitting and
 * conversion are judged by sampling the curve before and after, within a tolerance, because
 * handles are stored as single bytes and a split has to round them.
 */
#include "support/ParamBuilders.h"

#include "effect/FxBezier.h"
#include "effect/FxData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The value starts at -999 so that a lookup that fails without writing shows up in the caller's
// comparison too.
double ValueAt(const CFxData& data, int id, double t)
{
    double value = -999;
    EXPECT_EQ(data.GetParamValue(id, t, &value), 1) << "id " << id << " t " << t;
    return value;
}

TEST(FxBezier, StraightHandlesGiveLinearValues)
{
    // Both words describe a straight line. The second check uses a falling segment: at s = 0.25
    // the two give 2.5 and 1.5.
    for (unsigned word : { kFxStraightBezier, 0x7F7F7F7Fu }) {
        for (int i = 0; i <= 20; ++i) {
            const double s = i / 20.0;
            EXPECT_NEAR(FxInterpolateBezier(s, 0, word, 10, word), 10 * s, 1e-8) << std::hex << word << " " << s;
            EXPECT_NEAR(FxInterpolateBezier(s, 4, word, -6, word), 4 - 10 * s, 1e-8) << s;
        }
    }
}

TEST(FxBezier, FlatAndEndSegmentsReturnWithoutSearching)
{
    // End values that differ by only 5e-10 count as flat, so the first is returned whatever the
    // handles are. Positions very near an end, or outside 0..1, return that end's value exactly,
    // hence the exact comparisons.
    EXPECT_EQ(FxInterpolateBezier(0.5, 3, 0xFF00FF00, 3 + 5e-10, 0x00FF00FF), 3.0);
    EXPECT_EQ(FxInterpolateBezier(0.00005, 1, 0, 2, 0), 1.0);
    EXPECT_EQ(FxInterpolateBezier(0.99995, 1, 0, 2, 0), 2.0);
    EXPECT_EQ(FxInterpolateBezier(-3, 1, 0, 2, 0), 1.0);
    EXPECT_EQ(FxInterpolateBezier(7, 1, 0, 2, 0), 2.0);
}

TEST(FxBezier, SplittingAStraightSegmentKeepsBothHalvesStraight)
{
    // A key's upper 16 bits shape the segment after it and its lower 16 bits the one before.
    // Splitting between a and b may therefore rewrite only the upper half of a and the lower half
    // of b; 0x1234 and 0x5678 belong to the neighbouring segments and must survive.
    unsigned a = 0x3F3F1234, b = 0x56783F3F;
    const unsigned word = FxInterpolateBezierPoints(0.5, a, b);
    EXPECT_EQ(a & 0xFFFF, 0x1234u);
    EXPECT_EQ(b >> 16, 0x5678u);
    for (int i = 0; i <= 10; ++i) {
        const double s = i / 10.0;
        EXPECT_NEAR(FxInterpolateBezier(s, 0, a, 5, word), 5 * s, 2e-2) << s;
        EXPECT_NEAR(FxInterpolateBezier(s, 5, word, 10, b), 5 + 5 * s, 2e-2) << s;
    }
    // At either end there is nothing to split, so a straight word comes back and both handles stay
    // as they were.
    unsigned c = 1, d = 2;
    EXPECT_EQ(FxInterpolateBezierPoints(0, c, d), kFxStraightBezier);
    EXPECT_EQ(FxInterpolateBezierPoints(1, c, d), kFxStraightBezier);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(d, 2u);
}

TEST(FxValues, ValueAtATimeFollowsTheSegmentKind)
{
    // Without the interpolation flag, key 0 holds its value right up to the next key, so 0.999
    // still gives 0. Times outside the keys take the nearest end value.
    struct Case {
        const char* what;
        int dataFlags;
        double t, value;
    } cases[] = {
        { "linear", kFxDataKeyed | kFxDataInterpolate, 0.25, 2.5 },
        { "held", kFxDataKeyed, 0.25, 0.0 },
        { "held just before the key", kFxDataKeyed, 0.999, 0.0 },
        { "straight Bezier", 7, 0.25, 2.5 },
        { "at 1", 7, 1.0, 10.0 },
        { "beyond 1", 7, 3.0, 10.0 },
        { "before 0", 7, -1.0, 0.0 },
    };
    for (const Case& c : cases) {
        CFxData data;
        data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 1, 10 } }, kFxStraightBezier, -1, c.dataFlags).release());
        EXPECT_NEAR(ValueAt(data, 1, c.t), c.value, 1e-8) << c.what;
    }
}

TEST(FxValues, TimeZeroReadsKeyZeroEvenWithASecondKeyThere)
{
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 1 }, { 0.5, 2 }, { 1, 3 } }).release());
    // Puts key 1 on top of key 0; a search for the last key at or before 0 would then give 2
    // instead of 1.
    data.GetParam(1)->SetTime(1, 0.0);
    EXPECT_EQ(ValueAt(data, 1, 0.0), 1.0);
    double out;
    EXPECT_EQ(data.GetParamValue(2, 0.5, &out), 0);
    EXPECT_EQ(data.GetParamValue(1, 0.5, nullptr), 0);
}

TEST(FxValues, OpaqueBlocksGoToTheInstanceHook)
{
    CFxData data;
    unsigned char block[16] = { 1 };
    data.AddParam(NewParam12(block).release());
    unsigned char second[16] = { 2 };
    // The first byte of each block, 1 or 2, identifies the key that the hook is handed.
    data.GetParam(1)->InsertKey(1, 1.0, second, 0);
    unsigned char out[16] = {};
    EXPECT_EQ(data.GetParamValue(1, 0.5, out), 0) << "the set cannot interpolate opaque blocks";

    struct Seen {
        double s = -1;
        int first = 0, second = 0;
    } seen;
    FxUserInterpolation hook;
    hook.context = &seen;
    hook.call = [](void* context, int, double s, void* a, unsigned, void* b, unsigned, void* result) {
        auto* seen = static_cast<Seen*>(context);
        seen->s = s;
        seen->first = static_cast<unsigned char*>(a)[0];
        seen->second = static_cast<unsigned char*>(b)[0];
        static_cast<unsigned char*>(result)[0] = 42;
        return 1;
    };
    // The hook receives the position within the segment, 0.5 here, and its result does reach the
    // output. The return value cannot tell a caller whether the output was filled.
    EXPECT_EQ(data.GetParamValue(1, 0.5, out, hook), 0) << "reported as 0 whatever the hook says";
    EXPECT_EQ(seen.s, 0.5);
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.second, 2);
    EXPECT_EQ(out[0], 42);
}

TEST(FxValues, LinearFlagStraightensBezierSegmentsForTheSetOnly)
{
    // An ease-in segment: well below the straight line in its middle.
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 1, 1 } }, 0x00800000).release());
    const double curved = ValueAt(data, 1, 0.5);
    // A straight line would give 0.5 here. The gap shows that the segment is really curved,
    // without which the later checks would prove little.
    EXPECT_GT(std::fabs(curved - 0.5), 0.1);
    EXPECT_EQ(data.ConvertToLC(1, 1), 1);
    EXPECT_EQ(data.GetKeyCount(1), 5) << "keys at 0.25, 0.5 and 0.75";
    EXPECT_NEAR(ValueAt(data, 1, 0.5), curved, 1e-3) << "the added keys keep the curve";

    CFxData straight;
    // An already straight segment needs no extra keys, so the conversion succeeds and the count
    // stays at 2. An unknown id returns 0.
    straight.AddParam(NewDoubleParam(1, { { 0, 0 }, { 1, 10 } }).release());
    EXPECT_EQ(straight.ConvertToLC(1, 1), 1);
    EXPECT_EQ(straight.GetKeyCount(1), 2);
    EXPECT_EQ(straight.ConvertToLC(7, 1), 0);
}

TEST(FxValues, SplittingKeepsTheCurve)
{
    // Handles whose split halves stay inside their segments; a handle that would reach past
    // the new key cannot be stored and is cut there.
    const unsigned words[] = { kFxStraightBezier, 0x80C04020, 0x00800000, 0x60206020, 0x7F7F7F7F };
    for (unsigned word : words) {
        CFxData data;
        data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 0.8, 1 } }, word).release());
        // The curve must be sampled first, because the insertion rewrites the handles on both
        // sides of the new key. The samples run to 1, past the last key at 0.8, so the held end is
        // compared as well.
        double before[50];
        for (int i = 0; i < 50; ++i)
            before[i] = ValueAt(data, 1, i / 49.0);
        ASSERT_EQ(data.InsertKey(1, 0.3), 1);
        ASSERT_EQ(data.GetKeyCount(1), 3);
        EXPECT_EQ(data.GetKeyTime(1, 1), 0.3);
        for (int i = 0; i < 50; ++i)
            EXPECT_NEAR(ValueAt(data, 1, i / 49.0), before[i], 1e-3) << std::hex << word << std::dec << " at " << i;
    }
}

TEST(FxValues, InsertKeyByTimeCases)
{
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 2 }, { 0.5, 4 } }, 0x11223344).release());
    EXPECT_EQ(data.InsertKey(1, 0.0), 0);
    EXPECT_EQ(data.InsertKey(1, 0.5), 0) << "a time that holds a key";
    EXPECT_EQ(data.GetKeyCount(1), 2);
    // Appending splits no segment: the new key copies the last value, 4, and gets straight
    // handles, while the former last key keeps its own word.
    EXPECT_EQ(data.InsertKey(1, 0.75), 1);
    EXPECT_EQ(data.GetKeyCount(1), 3);
    EXPECT_EQ(data.GetParam(1)->GetDouble(2), 4.0) << "after the last key: its value";
    EXPECT_EQ(data.GetKeyBezier(1, 2), kFxStraightBezier);
    EXPECT_EQ(data.GetKeyBezier(1, 1), 0x11223344u);
}

TEST(FxValues, RefusedInsertionLeavesTheHandlesAlone)
{
    // 127 keys of stride 20: the capacity test (16 + 129 x 20 <= 8192) passes, but a full
    // 128-key parameter refuses; fill one that way and try to split its first segment.
    CFxData data;
    auto p = NewDoubleParam(1, { { 0, 0 } }, 0x80C04020);
    double value = 1;
    for (int i = 1; i < 128; ++i)
        p->InsertKey(i, i / 127.0, &value, 0x80C04020);
    data.AddParam(p.release());
    ASSERT_EQ(data.GetKeyCount(1), 128);
    // The time lies midway in the first segment, so an accepted insertion would rewrite the
    // handles of keys 0 and 1. The refusal has to come before either is touched.
    EXPECT_EQ(data.InsertKey(1, 0.5 / 127.0), 0);
    EXPECT_EQ(data.GetKeyBezier(1, 0), 0x80C04020u);
    EXPECT_EQ(data.GetKeyBezier(1, 1), 0x80C04020u);
}

TEST(FxValues, IntegralsOverTime)
{
    // Constant 2 over 0.5 gives 1. For the ramp that ends at 0.5, the triangle adds 0.5 * 10 / 2 =
    // 2.5 and the held 10 adds 5. A time of 4 counts as 1, so constant 2 gives 2.
    struct Case {
        const char* what;
        bool frames;
        std::initializer_list<KeySpec> keys;
        double t, integral;
    } cases[] = {
        { "constant 2 over half", false, { { 0, 2 } }, 0.5, 1.0 },
        { "frame integral of constant 1", true, { { 0, 1 } }, 1.0, 0.5 },
        { "straight 0 to 10 over the whole span", false, { { 0, 0 }, { 1, 10 } }, 1.0, 5.0 },
        { "after the last key the last value continues", false, { { 0, 0 }, { 0.5, 10 } }, 1.0, 2.5 + 5.0 },
        { "frame integral over keys", true, { { 0, 1 }, { 0.5, 1 } }, 1.0, 0.5 },
        { "clamped to 1", false, { { 0, 2 } }, 4.0, 2.0 },
    };
    for (const Case& c : cases) {
        CFxData data;
        data.AddParam(NewDoubleParam(1, c.keys).release());
        double out = -1;
        EXPECT_EQ(c.frames ? data.GetIntegralFrame(1, c.t, &out) : data.GetIntegralValue(1, c.t, &out), 1) << c.what;
        EXPECT_NEAR(out, c.integral, 1e-8) << c.what;
    }
    CFxData held;
    held.AddParam(NewDoubleParam(1, { { 0, 2 } }, kFxStraightBezier, -1, kFxDataKeyed).release());
    double out = -1;
    EXPECT_EQ(held.GetIntegralValue(1, 0.5, &out), 0) << "only interpolated parameters integrate";
    // The untouched -1 shows that a refused call does not write its output.
    EXPECT_EQ(out, -1);
}

TEST(FxValues, GraphValueReadsThroughKeyPoints)
{
    CFxData data;
    data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 1, 10 } }).release());
    // Key values 0, 10, 0 would give 5 at 0.25. An NN parameter uses 0 for even keys and 1 for odd
    // ones instead, so halfway between the first two it gives 0.5.
    data.AddParam(NewDoubleParam(2, { { 0, 0 }, { 0.5, 10 }, { 1, 0 } }, kFxStraightBezier, -1, 7, kFxParamNN).release());
    double out;
    ASSERT_EQ(data.GetGraphValue(1, 0.25, out), 1);
    EXPECT_NEAR(out, 2.5, 1e-8);
    ASSERT_EQ(data.GetGraphValue(2, 0.25, out), 1);
    EXPECT_NEAR(out, 0.5, 1e-8) << "NN parameters draw the key parity";
    EXPECT_EQ(data.GetGraphValue(3, 0.25, out), 0);
}

} // namespace
