/*
 * Checks key-framed parameters made of a data record and a user interface record. The data record
 * has a 16-byte header followed by equal-sized keys, each holding a value and, depending on the
 * flags, an 8-byte time and a 4-byte Bezier word. The tests build a parameter through Create or
 * the builders, change it by key, time or whole record, and read the result back. Among the rules
 * they pin are that key 0 stays at time 0, that an inserted key fits between its neighbours, and
 * that sizes, values and ranges stay within their limits.
 */
#include "support/ParamBuilders.h"

#include "effect/FxParam.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

TEST(FxKeyPoint, NewPointIsAStraightSegmentAtTimeZero)
{
    const CFxKeyPoint point;
    EXPECT_EQ(point.m_Bezier, 0x7F7F7F7Fu);
    EXPECT_EQ(point.m_Value, 0.0);
    EXPECT_EQ(point.m_Time, 0.0);
    CFxKeyPoint copy(0.5, 2.0, 7);
    copy = point;
    EXPECT_EQ(copy.m_Bezier, 0x7F7F7F7Fu);
}

// Count and total size are limited separately. Count 129 fails although 16 + 129 x 8 = 1048 bytes
// would fit, and 128 keys of 1024 bytes fail because they need 131088 bytes.
TEST(FxParam, CreateFromRecordsChecksTheBlockLimits)
{
    struct Case {
        const char* what;
        int id, length, count;
        uint32_t flags;
        int accepted;
    } cases[] = {
        { "one plain double", 1, 8, 1, 0, 1 },
        { "id 0", 0, 8, 1, 0, 0 },
        { "count 0", 1, 8, 0, 0, 0 },
        { "count 129", 1, 8, 129, 0, 0 },
        { "length 0", 1, 0, 1, 0, 0 },
        { "length 1025", 1, 1025, 1, 0, 0 },
        { "128 keys of 1024 bytes", 1, 1024, 128, 0, 0 },
        { "127 keys of 64 bytes", 1, 64, 127, 0, 1 },
        { "exactly 8192 bytes", 1, 1014, 8, kFxDataKeyed, 1 }, // 16 + 8 x 1022
        { "8200 bytes", 1, 1015, 8, kFxDataKeyed, 0 }, // 16 + 8 x 1023
        { "Bezier words count", 1, 1011, 8, kFxDataKeyed | kFxDataBezier, 0 }, // 16 + 8 x (1011 + 8 + 4)
    };
    for (const Case& c : cases) {
        auto def = NewBlock(c.id, c.flags, c.length, c.count);
        const tagPUI_DEF ui = UiOfType(1);
        CFxParam p;
        EXPECT_EQ(p.Create(def.get(), &ui), c.accepted) << c.what;
        // Flag value 2 adds the 8-byte time and flag value 1 the 4-byte Bezier word to each key.
        const int stride = c.length + ((c.flags & 2) ? 8 : 0) + ((c.flags & 1) ? 4 : 0);
        EXPECT_EQ(p.GetDataSize(), c.accepted ? 16 + c.count * stride : 0) << c.what;
    }
}

TEST(FxParam, RefusedBlockStillTakesTheUIRecord)
{
    auto def = NewBlock(5, 0, 8, 0);
    tagPUI_DEF ui = UiOfType(1);
    ui.sliderMin = -2;
    ui.sliderMax = 3;
    std::strcpy(ui.name, "Width");
    CFxParam p;
    // A result of 0 does not mean an unchanged object: the count of 0 refuses the keys, yet the
    // name and slider range are taken over.
    EXPECT_EQ(p.Create(def.get(), &ui), 0);
    EXPECT_STREQ(p.GetName(), "Width");
    double min, max;
    p.GetDefaultSliderRange(min, max);
    EXPECT_EQ(min, -2);
    EXPECT_EQ(max, 3);
    EXPECT_EQ(p.GetDataSize(), 0);
}

// Types 1 to 10 have a fixed value length and ignore the argument; types 11 and 12 use it, from 1
// to 1024.
TEST(FxParam, ExplicitCreateTakesTheValueLengthFromTheType)
{
    struct Case {
        int type, length, expected; // expected 0: refused
    } cases[] = {
        { 1, 99, 8 }, { 2, 99, 4 }, { 3, 99, 8 }, { 4, 99, 8 }, { 5, 99, 4 }, { 6, 99, 4 }, { 7, 99, 2 },
        { 8, 99, 2 }, { 9, 99, 1 }, { 10, 99, 1 }, { 11, 80, 80 }, { 12, 1024, 1024 }, { 11, 0, 0 },
        { 12, 1025, 0 }, { 0, 8, 0 }, { 13, 8, 0 },
    };
    unsigned char value[1024] = { 'O', ';' };
    for (const Case& c : cases) {
        CFxParam p;
        EXPECT_EQ(p.Create(7, 8, 9, c.type, "n", "l", 1, 2, 3, 0, value, c.length), c.expected ? 1 : 0) << c.type;
        EXPECT_EQ(p.GetValueSize(), c.expected) << c.type;
    }
    CFxParam p;
    EXPECT_EQ(p.Create(7, 8, 9, 1, "n", "l", 1, 2, 3, 0, nullptr, 8), 0);
}

TEST(FxParam, ExplicitCreateFillsKeyZeroAndTheRecord)
{
    CFxParam p;
    const double value = 0.25;
    const std::string longest(62, 'x'), tooLong(63, 'y');
    // The length 0 is ignored for type 1. Flags 7 give each key an 8-byte value, a time and a
    // word, hence 20 bytes after the header.
    ASSERT_EQ(p.Create(3, 4, 5, 1, longest.c_str(), tooLong.c_str(), 0xA, 0xB, 7, 4, &value, 0), 1);
    EXPECT_EQ(p.GetID(), 3);
    EXPECT_EQ(p.GetGroupID(), 4);
    EXPECT_EQ(p.GetControlID(), 5);
    EXPECT_EQ(p.GetColorActive(), 0xAu);
    EXPECT_EQ(p.GetColorVisible(), 0xBu);
    EXPECT_EQ(std::string(p.GetName()), longest);
    EXPECT_STREQ(p.GetLongName(), ""); // 63 characters do not fit and are not cut
    EXPECT_EQ(p.GetKeyCount(), 1);
    EXPECT_EQ(p.GetBezier(0), kFxStraightBezier);
    EXPECT_EQ(p.GetTime(0), 0.0);
    EXPECT_EQ(p.GetDataSize(), 16 + 20);
    double stored;
    std::memcpy(&stored, p.GetDataPtr(0), 8);
    EXPECT_EQ(stored, 0.25);
}

// A record must have the parameter's value length and at least one key; the two bad ones below
// leave the single key with value 9 in place. The key count may shrink, so an active key that no
// longer exists has to move.
TEST(FxParam, SetDataTakesOnlyMatchingWellFormedRecords)
{
    auto p = NewDoubleParam(1, { { 0, 1 }, { 0.5, 2 }, { 1, 3 } });
    p->SetActiveKey(2);
    auto shorter = NewDoubleParam(1, { { 0, 9 } });
    p->SetData(shorter->GetDataBlock());
    EXPECT_EQ(p->GetKeyCount(), 1);
    EXPECT_EQ(p->GetActiveKey(), 0); // the active key moved onto the last existing key
    EXPECT_EQ(*reinterpret_cast<double*>(p->GetValuePtr()), 9.0);

    auto wrongLength = NewBlock(1, 0, 4, 1);
    p->SetData(wrongLength.get());
    auto noKeys = NewBlock(1, 0, 8, 0);
    p->SetData(noKeys.get());
    EXPECT_EQ(p->GetDataSize(), 16 + 20);
    EXPECT_EQ(p->GetDouble(0), 9.0);
}

// A new time must lie strictly between the neighbours' times, or be at most 1 when the key is
// appended. With keys at 0 and 0.5, index 1 takes 0.25 but not 0.5, and index 2 takes 1.0 but not
// 1.5. Index 0 is refused, so key 0 cannot be pushed back. An accepted key becomes the active one.
TEST(FxParam, InsertKeyRefusals)
{
    struct Case {
        const char* what;
        int index;
        double time;
        bool nullValue;
        int accepted;
    } cases[] = {
        { "index 0", 0, 0.3, false, 0 },
        { "time 0", 1, 0.0, false, 0 },
        { "time equal to the key before", 2, 0.5, false, 0 },
        { "time equal to the key after", 1, 0.5, false, 0 },
        { "time beyond 1", 2, 1.5, false, 0 },
        { "time after the key after", 1, 0.7, false, 0 },
        { "index beyond the count", 3, 0.9, false, 0 },
        { "no value", 2, 0.9, true, 0 },
        { "between two keys", 1, 0.25, false, 1 },
        { "after the last key", 2, 1.0, false, 1 },
    };
    for (const Case& c : cases) {
        auto p = NewDoubleParam(1, { { 0, 0 }, { 0.5, 5 } });
        double value = 7;
        EXPECT_EQ(p->InsertKey(c.index, c.time, c.nullValue ? nullptr : &value, 0x11223344), c.accepted) << c.what;
        EXPECT_EQ(p->GetKeyCount(), 2 + c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(p->GetActiveKey(), c.index) << c.what;
            EXPECT_EQ(p->GetTime(c.index), c.time) << c.what;
            EXPECT_EQ(p->GetBezier(c.index), 0x11223344u) << c.what;
            EXPECT_EQ(p->GetDouble(c.index), 7.0) << c.what;
        }
    }
    auto still = NewDoubleParam(1, { { 0, 0 } }, kFxStraightBezier, -1, kFxDataInterpolate);
    double value = 1;
    EXPECT_EQ(still->InsertKey(1, 0.5, &value, 0), 0) << "a parameter without key times";
}

TEST(FxParam, InsertKeyKeepsOneSlotFreeAndStopsAt128Keys)
{
    // Doubles with time and word: stride 20. 16 + 130 x 20 fits, so 128 keys is the limit.
    auto p = NewDoubleParam(1, { { 0, 0 } });
    double value = 1;
    // Times end at 127/128, so the refusal of key 128 at 1.0 comes from the count and not from the
    // time.
    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(p->InsertKey(i, i / 128.0, &value, 0), 1) << i;
    EXPECT_EQ(p->InsertKey(128, 1.0, &value, 0), 0);
    EXPECT_EQ(p->GetKeyCount(), 128);

    CFxParam scratch;
    unsigned char text[64] = { 'a' };
    scratch.Create(2, 2, 2, 11, "t", "t", 0, 0, kFxDataKeyed, 0, text, 64);
    CFxParam wide;
    wide.Create(scratch.GetDataBlock(), scratch.GetUIRecord());
    // stride 72: 16 + (count + 2) x 72 <= 8192 holds up to count 111, so 112 keys is the limit
    int inserted = 1;
    // With 111 keys, 16 + 113 x 72 = 8152 still fits; with 112 keys, 16 + 114 x 72 = 8224 does
    // not. The refused time is just 0.56, so time order does not end the loop.
    while (wide.InsertKey(inserted, inserted / 200.0, text, 0))
        ++inserted;
    EXPECT_EQ(inserted, 112);
    EXPECT_LE(wide.GetDataSize() + 72, 8192);
}

// Key 0 cannot be deleted, which also protects a single key. After a deletion the key before the
// removed one becomes active and later keys move down, so removing the middle key turns the one at
// time 1 into key 1.
TEST(FxParam, DeleteActiveKeyCases)
{
    struct Case {
        const char* what;
        int keys, active, accepted, count, activeAfter;
    } cases[] = {
        { "key 0 active", 3, 0, 0, 3, 0 },
        { "a single key", 1, 0, 0, 1, 0 },
        { "the middle key", 3, 1, 1, 2, 0 },
        { "the last key", 3, 2, 1, 2, 1 },
    };
    for (const Case& c : cases) {
        auto p = c.keys == 1 ? NewDoubleParam(1, { { 0, 10 } }) : NewDoubleParam(1, { { 0, 10 }, { 0.5, 20 }, { 1, 30 } });
        p->SetActiveKey(c.active);
        EXPECT_EQ(p->DeleteActiveKey(), c.accepted) << c.what;
        EXPECT_EQ(p->GetKeyCount(), c.count) << c.what;
        EXPECT_EQ(p->GetActiveKey(), c.activeAfter) << c.what;
    }
    auto p = NewDoubleParam(1, { { 0, 10 }, { 0.5, 20 }, { 1, 30 } });
    p->SetActiveKey(1);
    p->DeleteActiveKey();
    EXPECT_EQ(p->GetTime(1), 1.0);
    EXPECT_EQ(p->GetDouble(1), 30.0);
}

// Unlike InsertKey, SetKeyPoint corrects a time instead of refusing it, and a time equal to a
// neighbour's is allowed: asking 0.9 for key 1 gives 0.75, the time of key 2. The corrected time
// is also written back into the caller's point.
TEST(FxParam, SetKeyPointKeepsTheTimeBetweenNeighbours)
{
    struct Case {
        int key;
        double asked, stored, pointAfter;
    } cases[] = {
        { 0, 0.3, 0.0, 0.3 }, // key 0 always stores 0; the point keeps the clamped 0.3
        { 0, -1.0, 0.0, 0.0 },
        { 1, 0.9, 0.75, 0.75 },
        { 1, 0.4, 0.4, 0.4 },
        { 2, 0.1, 0.5, 0.5 },
        { 2, 1.5, 1.0, 1.0 },
    };
    for (const Case& c : cases) {
        auto p = NewDoubleParam(1, { { 0, 0 }, { 0.5, 5 }, { 0.75, 9 } });
        CFxKeyPoint point(c.asked, 4.0, 0x01020304);
        EXPECT_EQ(p->SetKeyPoint(c.key, &point), 1);
        EXPECT_EQ(p->GetTime(c.key), c.stored) << c.key << " " << c.asked;
        EXPECT_EQ(point.m_Time, c.pointAfter) << c.key << " " << c.asked;
        EXPECT_EQ(p->GetBezier(c.key), 0x01020304u);
        EXPECT_EQ(p->GetDouble(c.key), 4.0);
    }
}

// A type 5 value is not written through a key point, so the call returns 0 after time and word
// have already changed. Callers cannot take 0 to mean that nothing happened; only the value 5
// stays.
TEST(FxParam, SetKeyPointOnAWordParameterWritesTimeAndWordButFails)
{
    CFxParam scratch;
    const uint32_t colour = 0xFF102030;
    scratch.Create(1, 1, 1, 5, "c", "c", 0, 0, 7, 0, &colour, 0);
    CFxParam p;
    p.Create(scratch.GetDataBlock(), scratch.GetUIRecord());
    uint32_t next = 5;
    p.InsertKey(1, 1.0, &next, 0);
    CFxKeyPoint point(0.6, 3.0, 0xAABBCCDD);
    EXPECT_EQ(p.SetKeyPoint(1, &point), 0);
    EXPECT_EQ(p.GetTime(1), 0.6);
    EXPECT_EQ(p.GetBezier(1), 0xAABBCCDDu);
    CFxKeyPoint read;
    ASSERT_EQ(p.GetKeyPoint(1, &read), 1);
    EXPECT_EQ(read.m_Value, 5.0);
}

TEST(FxParam, BoundedValuesAreClamped)
{
    FX_DATA_BOUND bounds { 2.9, 7.8, -1, 1 };
    CFxParam word;
    const uint32_t start = 4;
    word.Create(1, 1, 1, 5, "w", "w", 0, 0, 0, kFxParamBounded, &start, 0);
    word.SetBounds(bounds);
    // For a word the limits become whole numbers, 2.9 turning into 3 and 7.8 into 8. 0xFFFFFFFF
    // ends at 8 and not at 3, so it is compared as unsigned.
    for (auto [in, out] : { std::pair<uint32_t, uint32_t> { 1, 3 }, { 9, 8 }, { 5, 5 }, { 0xFFFFFFFF, 8 } }) {
        uint32_t v = in;
        EXPECT_EQ(word.Bound(&v), 1);
        EXPECT_EQ(v, out) << in;
    }
    CFxParam real;
    const double zero = 0;
    real.Create(1, 1, 1, 1, "r", "r", 0, 0, 0, kFxParamBounded, &zero, 0);
    real.SetBounds(bounds);
    for (auto [in, out] : { std::pair<double, double> { 1, 2.9 }, { 9, 7.8 }, { 5, 5 } }) {
        double v = in;
        real.Bound(&v);
        EXPECT_EQ(v, out) << in;
    }
    double min, max;
    EXPECT_EQ(real.GetRBounds(0, min, max), 1);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(word.GetBounds(0, min, max), 0) << "bounds are reported for doubles only";
    EXPECT_EQ(min, 0);
}

// 0.5 is 0.25 away from both keys 1 and 2, and 0.125 is halfway between keys 0 and 1. These times
// are exact in binary, so the ties are real. Times outside the keys go to the nearest end.
TEST(FxParam, NearestKeyPrefersTheLaterKeyOnATie)
{
    auto p = NewDoubleParam(1, { { 0, 0 }, { 0.25, 1 }, { 0.75, 2 } });
    struct Case {
        double t;
        int key;
    } cases[] = { { 0.5, 2 }, { 0.1, 0 }, { 0.125, 1 }, { 0.3, 1 }, { 2.0, 2 }, { -1.0, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(p->GetNearestKey(c.t), c.key) << c.t;
}

TEST(FxParam, UpdateStateMarksKeyedActiveAndOnKey)
{
    auto p = NewDoubleParam(1, { { 0, 0 }, { 0.5, 1 } });
    p->SetActive(1);
    p->UpdateState(3, 1, 1);
    EXPECT_EQ(p->GetState(), 3u) << "fewer than 2 frames: only keyed and active";
    // With 11 frames, frame 5 lies at 5 / 10 = 0.5, the time of key 1: the state gains 4 and key 1
    // becomes active. Frame 6 at 0.6 meets no key.
    p->UpdateState(5, 11, 1);
    EXPECT_EQ(p->GetState(), 7u);
    EXPECT_EQ(p->GetActiveKey(), 1);
    p->UpdateState(6, 11, 0);
    EXPECT_EQ(p->GetState(), 3u);
}

// In C++ converting NaN, infinity or a value outside the range of int to int is undefined, so such
// key times must not reach a plain conversion to a frame number. SetData keeps these times
// unchanged, which is how they get in.
TEST(FxParam, UpdateStateTakesAnyKeyTimeOfAnOldBlock)
{
    const double times[] = { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 3e9 };
    for (const double time : times) {
        auto p = NewDoubleParam(1, { { 0, 0 }, { 0.5, 1 } });
        // The data record as an old block holds it, with key 1's time written raw.
        tagPARAM_DEF record = *p->GetDataBlock();
        const int stride = FxDataStride(FxReadDataHeader(&record));
        // Key 1 starts one stride into the keys and its time follows its value, hence the added
        // length.
        std::memcpy(record.keys + stride + record.length, &time, sizeof time);
        p->SetData(&record);
        ASSERT_TRUE(std::memcmp(p->GetDataBlock(), &record, sizeof record) == 0);
        // Key 1 never lies on a frame; key 0, at time 0, on frame 0.
        for (const int frame : { 0, 5, 10, INT_MIN, INT_MAX }) {
            p->UpdateState(frame, 11, 1);
            const bool onKey = frame == 0 && p->GetActiveKey() == 0;
            EXPECT_EQ(p->GetState() & 4u, onKey ? 4u : 0u) << time << " " << frame;
        }
    }
}

// State 4 leaves the parameter without keys and inactive. State 3 then gives it one key at time 0
// with a straight Bezier word, and the value 4 of the first key survives both switches.
TEST(FxParam, KeysStateSwitchesBetweenStaticAndKeyed)
{
    auto p = NewDoubleParam(1, { { 0, 4 }, { 0.5, 6 } }, 0x01010101, -1, kFxDataInterpolate);
    p->SetActive(1);
    EXPECT_EQ(p->SetKeysState(4), 1);
    EXPECT_EQ(p->HaveKeys(), 0);
    EXPECT_EQ(p->IsActive(), 0);
    EXPECT_EQ(p->SetKeysState(3), 1);
    EXPECT_EQ(p->GetKeyCount(), 1);
    EXPECT_EQ(p->IsBezier(), 1);
    EXPECT_EQ(p->GetTime(0), 0.0);
    EXPECT_EQ(p->GetBezier(0), kFxStraightBezier);
    EXPECT_EQ(p->GetDouble(0), 4.0);
    EXPECT_EQ(p->SetKeysState(5), 0);
}

// The stored values 4, 6 and 8 are not returned: the point carries the lowest bit of the key
// index, so 0, 1, 0.
TEST(FxParam, KeyPointsOfNNParametersReportParity)
{
    auto p = NewDoubleParam(1, { { 0, 4 }, { 0.5, 6 }, { 1, 8 } }, kFxStraightBezier, -1, 7, kFxParamNN);
    for (int i = 0; i < 3; ++i) {
        CFxKeyPoint point;
        ASSERT_EQ(p->GetKeyPoint(i, &point), 1);
        EXPECT_EQ(point.m_Value, i & 1);
    }
    CFxKeyPoint point;
    EXPECT_EQ(p->GetKeyPoint(3, &point), 0);
}

// Key 1 may move past key 2 at 0.5, so the caller has to keep the times rising. For key 0 the call
// reports success but the time stays 0.
TEST(FxParam, SetTimeDoesNotKeepKeyOrder)
{
    auto p = NewDoubleParam(1, { { 0, 0 }, { 0.25, 1 }, { 0.5, 2 } });
    EXPECT_EQ(p->SetTime(1, 0.9), 1);
    EXPECT_EQ(p->GetTime(1), 0.9);
    EXPECT_EQ(p->SetTime(0, 0.9), 1);
    EXPECT_EQ(p->GetTime(0), 0.0);
    EXPECT_EQ(p->SetTime(3, 0.9), 0);
}

// The text ends at byte 2, so a change at byte 10 does not count, although the value is 80 bytes
// long.
TEST(FxParam, TextDefaultComparesUpToTheTerminator)
{
    char text[80] = "O;";
    CFxParam scratch;
    scratch.Create(0xFF00, 0xFF00, 0xFF00, 11, "Topic", "Topic Info", 0, 0, 0, 0, text, 80);
    CFxParam p;
    ASSERT_EQ(p.Create(scratch.GetDataBlock(), scratch.GetUIRecord()), 1);
    EXPECT_EQ(p.IsDefault(), 1);
    p.GetDataPtr(0)[10] = 'z'; // after the terminator
    EXPECT_EQ(p.IsDefault(), 1);
    p.GetDataPtr(0)[1] = 0; // "O": a prefix of the default text is not the default
    EXPECT_EQ(p.IsDefault(), 0);
    p.SetDefault();
    EXPECT_STREQ(reinterpret_cast<char*>(p.GetValuePtr()), "O;");
}

// Both setters clip the slider range: -5 to 5 becomes 0 to 1, and a new graph range of 0.3 to 2
// lifts the slider minimum from 0.2 to 0.3 without touching 0.8.
TEST(FxParam, SliderRangeStaysInsideTheGraphRange)
{
    auto p = NewDoubleParam(1, { { 0, 0.5 } });
    p->SetGraphRange(0, 1);
    p->SetGraphSliderRange(-5, 5);
    double min, max;
    p->GetGraphSliderRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 1);
    p->SetGraphSliderRange(0.2, 0.8);
    p->SetGraphRange(0.3, 2);
    p->GetGraphSliderRange(min, max);
    EXPECT_EQ(min, 0.3);
    EXPECT_EQ(max, 0.8);
}

TEST(FxParam, RestoredKeysWidenTheRanges)
{
    auto p = NewDoubleParam(1, { { 0, 0.5 } });
    p->SetGraphRange(0, 1.1);
    p->SetGraphSliderRange(0, 1.1);
    auto stored = NewDoubleParam(1, { { 0, 0.5 }, { 1, 3 } });
    // The key value 3 lies above the maximum 1.1, so the slider range grows to 3 plus a margin of
    // 0.05. The minimum stays because 0.5 is inside, and the graph range grows along so that it
    // still contains the slider range.
    p->SetData(stored->GetDataBlock());
    double min, max;
    p->GetGraphSliderRange(min, max);
    EXPECT_DOUBLE_EQ(max, 3.05); // margin = 1.1 / 1.1 x 0.05
    EXPECT_EQ(min, 0);
    p->GetGraphRange(min, max);
    EXPECT_DOUBLE_EQ(max, 3.05);

    auto wide = NewDoubleParam(2, { { 0, 0 }, { 1, 1 } });
    wide->SetGraphRange(-10, 10);
    wide->SetGraphSliderRange(-10, 10);
    // Both key values already lie inside -10 to 10, so there is nothing to widen.
    EXPECT_EQ(wide->AutoExpandRange(), 0);
}

} // namespace
