#include "fxhost/FxHostStream.h"

#include <gtest/gtest.h>

namespace {

// Keys at times 0 and 10 (one second at time scale 10) from 0 to 100.
FxHostStream Ramp(AEGP_KeyframeInterpolationType outType, AEGP_KeyframeEase out,
                  AEGP_KeyframeInterpolationType inType, AEGP_KeyframeEase in)
{
    FxHostStream stream;
    FxHostKeyframe first, second;
    first.time = 0;
    first.value = {0, 0, 0, 0};
    first.outType = outType;
    first.outEase[0] = out;
    second.time = 10;
    second.value = {100, 0, 0, 0};
    second.inType = inType;
    second.inEase[0] = in;
    stream.keys = {first, second};
    return stream;
}

TEST(FxHostStream, EvaluatesKeyframesAsComputedByHand)
{
    const AEGP_KeyframeEase none{0, 0};
    const AEGP_KeyframeEase third{0, 1.0 / 3.0};
    const AEGP_KeyframeEase fastThird{150, 1.0 / 3.0};
    struct Case {
        const char* what;
        FxHostStream stream;
        int64_t time;
        double expected;
    };
    const Case cases[] = {
        {"linear at a fifth", Ramp(AEGP_KeyInterp_LINEAR, none, AEGP_KeyInterp_LINEAR, none), 2, 20.0},
        {"linear at the middle", Ramp(AEGP_KeyInterp_LINEAR, none, AEGP_KeyInterp_LINEAR, none), 5, 50.0},
        {"before the first key", Ramp(AEGP_KeyInterp_LINEAR, none, AEGP_KeyInterp_LINEAR, none), -4, 0.0},
        {"after the last key", Ramp(AEGP_KeyInterp_LINEAR, none, AEGP_KeyInterp_LINEAR, none), 30, 100.0},
        {"hold keeps the first value", Ramp(AEGP_KeyInterp_HOLD, none, AEGP_KeyInterp_LINEAR, none), 9, 0.0},
        {"hold ends at the next key", Ramp(AEGP_KeyInterp_HOLD, none, AEGP_KeyInterp_LINEAR, none), 10, 100.0},
        // Influence 1/3 and speed 0 on both sides: handles at a third and two thirds of the
        // time, so time runs linearly and the value is 3u^2 - 2u^3 of the step.
        // At u = 0.2: 3 * 0.04 - 2 * 0.008 = 0.104.
        {"ease both at a fifth", Ramp(AEGP_KeyInterp_BEZIER, third, AEGP_KeyInterp_BEZIER, third), 2, 10.4},
        {"ease both at the middle", Ramp(AEGP_KeyInterp_BEZIER, third, AEGP_KeyInterp_BEZIER, third), 5, 50.0},
        // Out linear (handle at (1/3, 100/3)), in eased (handle at (2/3, 100)): at u = 1/2
        // 100 * (3/8 * 1/3 + 3/8 + 1/8) = 62.5.
        {"ease in only at the middle", Ramp(AEGP_KeyInterp_LINEAR, none, AEGP_KeyInterp_BEZIER, third), 5, 62.5},
        // Out eased at 150 a second (handle at (1/3, 50)), in linear (handle at (2/3, 200/3)):
        // 3/8 * 50 + 3/8 * 200/3 + 1/8 * 100 = 56.25.
        {"ease out with speed at the middle", Ramp(AEGP_KeyInterp_BEZIER, fastThird, AEGP_KeyInterp_LINEAR, none), 5,
         56.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.stream.ValueAt(c.time, 10)[0], c.expected, 1e-9) << c.what;
}

TEST(FxHostStream, StaticValueWithoutKeysAndKeysInsertedInTimeOrder)
{
    FxHostStream stream;
    stream.staticValue = {7, 8, 0, 0};
    EXPECT_EQ(stream.ValueAt(123, 30)[1], 8);
    EXPECT_EQ(stream.InsertKey(20, 30), 0);
    EXPECT_EQ(stream.keys[0].value[0], 7);  // a new key holds the value at its time
    stream.SetKey(10, {1, 0, 0, 0}, 30);
    EXPECT_EQ(stream.keys[0].time, 10);
    EXPECT_EQ(stream.InsertKey(15, 30), 1);
    EXPECT_NEAR(stream.keys[1].value[0], 4.0, 1e-12);
    EXPECT_EQ(stream.InsertKey(15, 30), 1);  // already there
    EXPECT_EQ(stream.keys.size(), 3u);
}

}  // namespace
