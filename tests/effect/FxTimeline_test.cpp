/*
 * Exercises the current time of an instance and the edits made through it: storing or loading a
 * value, activating or moving a key, and inserting one. The tests call free functions that take
 * the parameter set and an FxTimeState together, then check both, since an edit can change keys in
 * the set as well as the time and frame in the state. Most use a fixture with two grouped
 * parameters, so that an edit to one can be seen to reach the other.
 */
#include "support/ParamBuilders.h"

#include "effect/FxTimeline.h"

#include <gtest/gtest.h>

namespace {

// The frame step is 1 / (duration - 1), so 11 frames give 0.1. Fields not set here keep their
// defaults, and the sync test below relies on that.
FxTimeState GridOf(int duration, int discretize = 1)
{
    FxTimeState state;
    state.duration = duration;
    state.discretize = discretize;
    return state;
}

TEST(FxTimeState, TimesSnapToTheFrameGrid)
{
    // Time is clamped to 0..1 and then rounded to the nearest frame: 0.36 is 3.6 steps, so it
    // becomes frame 4 at 0.4. Without snapping, 0.333 stays as it is, yet the active frame is
    // still 3.
    struct Case {
        int duration, discretize;
        double t, snapped;
        int frame;
    } cases[] = {
        { 11, 1, 0.333, 0.3, 3 },
        { 11, 0, 0.333, 0.333, 3 },
        { 11, 1, 0.36, 0.4, 4 },
        { 11, 1, -2.0, 0.0, 0 },
        { 11, 1, 5.0, 1.0, 10 },
        { 1, 1, 0.7, 0.0, 0 },
        { 0, 0, 0.7, 0.7, 0 }, // snapping off: the time is only clamped, but with fewer than
                               // two frames the instance stands at time 0
    };
    for (const Case& c : cases) {
        FxTimeState state = GridOf(c.duration, c.discretize);
        EXPECT_DOUBLE_EQ(FxDiscretizeTime(state, c.t), c.snapped) << c.duration << " " << c.t;
        FxSetTime(state, c.t);
        EXPECT_EQ(state.activeFrame, c.frame) << c.duration << " " << c.t;
        EXPECT_DOUBLE_EQ(state.time, c.duration < 2 ? 0.0 : c.snapped) << c.duration << " " << c.t;
    }
}

// A set with one animated double (id 1, keys at 0 and 0.5) grouped with a second one.
struct TimelineSet : ::testing::Test {
    // Also called by hand for each case of a table, so it must empty the set first; otherwise keys
    // inserted by one case would carry over to the next.
    void SetUp() override
    {
        data.FreeData();
        data.AddParam(NewDoubleParam(1, { { 0, 0 }, { 0.5, 10 } }, kFxStraightBezier, 20).release());
        data.AddParam(NewDoubleParam(2, { { 0, 5 }, { 0.5, 5 } }, kFxStraightBezier, 20).release());
        state = GridOf(11);
    }
    // Gives the parameter's value buffer as a double. Writing to it stands for an edit that
    // FxUpdateValue has yet to store in a key.
    double& Buffer(int id) { return *reinterpret_cast<double*>(data.GetValuePtr(id)); }

    CFxData data;
    FxTimeState state;
};

TEST_F(TimelineSet, ValueEditOnTheActiveKeyOrAwayFromIt)
{
    // Half a frame is 0.05 here. At 0.54 the key at 0.5 is 0.04 away, so it takes the 7; at 0.6 it
    // is a whole frame away and keeps its 10.
    struct Case {
        const char* what;
        double time;
        int editState;
        int keys; // key count of id 1 afterwards
        double key1; // value of key 1 afterwards
    } cases[] = {
        { "on the key's frame", 0.5, 1, 2, 7 },
        { "within half a frame", 0.54, 1, 2, 7 },
        { "one frame away inserts a key", 0.6, 1, 3, 10 },
        { "one frame away with editing off", 0.6, 0, 2, 10 },
    };
    for (const Case& c : cases) {
        SetUp();
        data.GetParam(1)->SetActiveKey(1);
        state.time = c.time;
        state.editState = c.editState;
        Buffer(1) = 7;
        // A last argument of 0 stores the buffer and 1 loads it. The result is 0 in all four
        // cases, so state.updated is what reports the call.
        EXPECT_EQ(FxUpdateValue(data, state, 1, 0), 0) << c.what;
        EXPECT_EQ(state.updated, 1) << c.what;
        EXPECT_EQ(data.GetKeyCount(1), c.keys) << c.what;
        EXPECT_EQ(data.GetParam(1)->GetDouble(1), c.key1) << c.what;
        if (c.keys == 3) {
            EXPECT_EQ(data.GetKeyTime(1, 2), 0.6) << c.what;
            EXPECT_EQ(data.GetParam(1)->GetDouble(2), 7.0) << c.what;
            EXPECT_EQ(data.GetKeyCount(2), 3) << "the group gets the key too";
            EXPECT_EQ(data.GetActiveParamID(), 1);
        }
    }
}

TEST_F(TimelineSet, LoadingTheBufferNeedsTheKeyUnderTheCurrentTime)
{
    data.GetParam(1)->SetActiveKey(1);
    Buffer(1) = -1;
    state.time = 0.4;
    FxUpdateValue(data, state, 1, 1);
    EXPECT_EQ(Buffer(1), -1);
    state.time = 0.5;
    FxUpdateValue(data, state, 1, 1);
    EXPECT_EQ(Buffer(1), 10);

    // This parameter lacks kFxDataKeyed, so its key at 0 takes the buffer although the current
    // time is 0.5.
    CFxData plain;
    plain.AddParam(NewDoubleParam(3, { { 0, 4 } }, kFxStraightBezier, -1, kFxDataInterpolate).release());
    *reinterpret_cast<double*>(plain.GetValuePtr(3)) = 6;
    EXPECT_EQ(FxUpdateValue(plain, state, 3, 0), 1) << "a static parameter stores its buffer";
    EXPECT_EQ(plain.GetParam(3)->GetDouble(0), 6.0);
}

TEST_F(TimelineSet, KeyEditsMoveTheCurrentTimeInSyncMode)
{
    // Activating the key moves the time to 0.5 (frame 5), loads its value into the buffer and
    // activates the same key in the grouped parameter.
    EXPECT_EQ(FxSetParamActiveKey(data, state, 1, 1), 1);
    EXPECT_EQ(state.time, 0.5);
    EXPECT_EQ(state.activeFrame, 5);
    EXPECT_EQ(Buffer(1), 10);
    EXPECT_EQ(data.GetActiveKey(2), 1);

    // 0.62 is rounded to 0.6, and the rounded time is written back into the caller's point.
    CFxKeyPoint point(0.62, 3, kFxStraightBezier);
    EXPECT_EQ(FxSetKeyPoint(data, state, 1, 1, &point), 1);
    EXPECT_DOUBLE_EQ(point.m_Time, 0.6);
    EXPECT_DOUBLE_EQ(data.GetKeyTime(2, 1), 0.6);
    EXPECT_EQ(state.activeFrame, 6);

    // With sync off, the key moves to 0.9 while the current time stays at frame 6.
    state.syncState = 0;
    CFxKeyPoint later(0.9, 3, kFxStraightBezier);
    FxSetKeyPoint(data, state, 1, 1, &later);
    EXPECT_EQ(state.activeFrame, 6);
    EXPECT_EQ(data.GetParam(1)->GetState() & 4, 0u) << "states rebuilt for frame 6, now off the key";
}

TEST_F(TimelineSet, InsertionKeysTheWholeGroupOnTheGrid)
{
    struct Seen {
        int calls = 0;
    } seen;
    FxValueSource source;
    source.context = &seen;
    // The lambda captures nothing and reaches its counter through the context pointer. 99 is a
    // value the keys themselves would not give.
    source.call = [](void* context, int, double, void* out) {
        ++static_cast<Seen*>(context)->calls;
        *static_cast<double*>(out) = 99;
        return 1;
    };
    EXPECT_EQ(FxInsertKey(data, state, 2, 0.0, source), 0);
    // 0.23 snaps to 0.2, between two keys, and the source is asked once for each of the two
    // members. The refused insertion at 0 did not call it.
    EXPECT_EQ(FxInsertKey(data, state, 2, 0.23, source), 1);
    EXPECT_EQ(seen.calls, 2) << "the instance's own evaluation gives each member's value";
    for (int id : { 1, 2 }) {
        ASSERT_EQ(data.GetKeyCount(id), 3) << id;
        EXPECT_DOUBLE_EQ(data.GetKeyTime(id, 1), 0.2) << id;
        EXPECT_EQ(data.GetParam(id)->GetDouble(1), 99.0) << id;
        EXPECT_EQ(data.GetActiveKey(id), 1) << id;
    }
    EXPECT_EQ(FxInsertKey(data, state, 1, 0.21, source), 0) << "snaps onto the key at 0.2";
    EXPECT_EQ(FxInsertKey(data, state, 1, 0.8, source), 1);
    EXPECT_EQ(data.GetParam(2)->GetDouble(3), 5.0) << "an appended key takes the last value";
    EXPECT_EQ(FxInsertKey(data, state, 77, 0.5, source), 0);
}

} // namespace
