/*
 * Checks the key commands of an effect: copying and pasting one key or a whole key line, and
 * reversing lines in time. Copy and paste both work on the active parameter, so the tests select a
 * parameter, copy, select another and paste, and a copy stays available across these steps. A line
 * command also reaches the other members of the parameter's group. Results are read back as lists
 * of time, value and handle word and compared with the expected line.
 */
#include "support/TestEffect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One key as the tests compare it; word holds the four handle bytes.
struct Key {
    double time, value;
    unsigned word;
};

// Takes a snapshot of a parameter's keys through the effect's public calls, so it can also serve
// as the expected line for another parameter.
std::vector<Key> LineOf(TestEffect& effect, int id)
{
    std::vector<Key> keys;
    for (int j = 0; j < effect.GetKeyCount(id); ++j) {
        CFxKeyPoint point;
        effect.GetKeyPoint(id, j, &point);
        keys.push_back({ point.m_Time, point.m_Value, point.m_Bezier });
    }
    return keys;
}

void ExpectLine(TestEffect& effect, int id, const std::vector<Key>& expected, const char* what)
{
    const std::vector<Key> line = LineOf(effect, id);
    // Ends this helper when the counts differ, because the loop below indexes both lists by the
    // same j. Times and values get a small tolerance, while handle words must match exactly.
    ASSERT_EQ(line.size(), expected.size()) << what;
    for (size_t j = 0; j < line.size(); ++j) {
        EXPECT_NEAR(line[j].time, expected[j].time, 1e-12) << what << " key " << j;
        EXPECT_NEAR(line[j].value, expected[j].value, 1e-9) << what << " key " << j;
        EXPECT_EQ(line[j].word, expected[j].word) << what << " key " << j;
    }
}

// A bounded animated double in a group.
std::unique_ptr<CFxParam> Bounded(int id, int group, double min, double max, std::initializer_list<KeySpec> keys)
{
    auto p = NewDoubleParam(id, keys, kFxStraightBezier, group, 7, kFxParamBounded);
    p->SetBounds(FX_DATA_BOUND { min, max, min, max });
    // Pairs each given key with the parameter's key at the same position, so the keys must be
    // listed in rising time.
    int i = 0;
    for (const KeySpec& key : keys) { // the keys were clamped to the bounds 0..0 of a new parameter
        CFxKeyPoint point(key.time, key.value, kFxStraightBezier);
        p->SetKeyPoint(i++, &point);
    }
    return p;
}

struct KeyEditing : ::testing::Test {
    // 101 frames put the frames 0.01 apart on the time scale from 0 to 1.
    void SetUp() override { effect.SetDuration(101); }
    TestEffect effect;
};

// Pasting replaces the value and the handle word of the active key and leaves its time alone. A
// copy fits another parameter only when the kinds match.
TEST_F(KeyEditing, KeyCopyPastesOntoTheActiveKey)
{
    EXPECT_EQ(effect.HaveKeyCopy(0), 1) << "nothing copied: id 0";
    EXPECT_EQ(effect.PasteKey(), 0);

    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 0.5, 2 } }, 0x11223344));
    effect.Add(NewDoubleParam(2, { { 0, 5 }, { 0.5, 6 }, { 1, 7 } }, 0x55667788));
    effect.SetActiveParam(1);
    effect.Data().SetParamActiveKey(1, 1);
    ASSERT_EQ(effect.CopyKey(), 1);
    EXPECT_EQ(effect.HaveKeyCopy(2), 1);

    effect.Data().SetParamActiveKey(1, 0);
    EXPECT_EQ(effect.PasteKey(), 1);
    // Key 0 now has the value and word of key 1 but still stands at time 0.
    ExpectLine(effect, 1, { { 0, 2, 0x11223344 }, { 0.5, 2, 0x11223344 } }, "same parameter");

    effect.SetActiveParam(2);
    effect.Data().SetParamActiveKey(2, 2);
    EXPECT_EQ(effect.PasteKey(), 1);
    ExpectLine(effect, 2, { { 0, 5, 0x55667788 }, { 0.5, 6, 0x55667788 }, { 1, 2, 0x11223344 } }, "other double");

    const uint32_t colour = 9;
    effect.Add(NewParam(3, 5, 0, &colour, 7));
    effect.SetActiveParam(3);
    // This copy replaces the earlier one, so the double that could take a key before no longer
    // can.
    ASSERT_EQ(effect.CopyKey(), 1);
    EXPECT_EQ(effect.HaveKeyCopy(2), 0);
    effect.SetActiveParam(2);
    EXPECT_EQ(effect.PasteKey(), 0) << "a word key onto a double";
}

// Parameters 2 and 3 share group 7 but have three keys and one, so their lines cannot be copied
// together. The failed attempt must not destroy the line taken from parameter 1.
TEST_F(KeyEditing, LineCopyNeedsEqualKeyCountsAndKeepsThePreviousCopy)
{
    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 0.5, 2 } }));
    effect.Add(NewDoubleParam(2, { { 0, 1 }, { 0.5, 2 }, { 1, 3 } }, kFxStraightBezier, 7));
    effect.Add(NewDoubleParam(3, { { 0, 1 } }, kFxStraightBezier, 7));
    effect.SetActiveParam(1);
    ASSERT_EQ(effect.CopyKeyLine(), 1);
    effect.SetActiveParam(2);
    EXPECT_EQ(effect.CopyKeyLine(), 0);
    EXPECT_EQ(effect.HaveKeyLineCopy(2), 1) << "the single-parameter copy is still there";
    EXPECT_EQ(effect.PasteKeyLine(), 1);
    ExpectLine(effect, 2, { { 0, 1, kFxStraightBezier }, { 0.5, 2, kFxStraightBezier } }, "group member");
}

// The pasted line replaces the old one completely: no key of the longer line may survive behind
// the fourth, and times and handle words come along with the values.
TEST_F(KeyEditing, LineOfFourKeysReplacesSevenKeys)
{
    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 0.2, 2 }, { 0.6, 3 }, { 0.9, 4 } }, 0x01020304));
    effect.Add(NewDoubleParam(2, { { 0, 0 }, { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0 } }));
    effect.SetActiveParam(1);
    ASSERT_EQ(effect.CopyKeyLine(), 1);
    effect.SetActiveParam(2);
    EXPECT_EQ(effect.HaveKeyLineCopy(2), 1);
    ASSERT_EQ(effect.PasteKeyLine(), 1);
    ExpectLine(effect, 2, LineOf(effect, 1), "pasted line");
}

// The copied values are multiplied by 50 for bounds of -50..50 and by 2 for -2..2, the ratio of
// the upper bounds to the source's 1. So 0.5 becomes 25 and 1. The lower bound causes no shift; a
// mapping from minimum to minimum would have given 0 for both.
TEST_F(KeyEditing, SingleLineIsScaledIntoEachMembersRange)
{
    effect.Add(Bounded(1, 1, 0, 1, { { 0, 0.5 }, { 1, 1 } }));
    effect.Add(Bounded(2, 5, -50, 50, { { 0, 0 } }));
    effect.Add(Bounded(3, 5, -2, 2, { { 0, 0 } }));
    effect.SetActiveParam(1);
    ASSERT_EQ(effect.CopyKeyLine(), 1);
    effect.SetActiveParam(2);
    ASSERT_EQ(effect.PasteKeyLine(), 1);
    ExpectLine(effect, 2, { { 0, 25, kFxStraightBezier }, { 1, 50, kFxStraightBezier } }, "bounds -50..50");
    ExpectLine(effect, 3, { { 0, 1, kFxStraightBezier }, { 1, 2, kFxStraightBezier } }, "bounds -2..2");
}

// With a source range of 0..0 there is no ratio to form, so the factor is 1 and 3 and 4 arrive
// unchanged. Parameter 3 is the active one, but the check is on parameter 2, which shows that the
// paste covers the group.
TEST_F(KeyEditing, SourceWithoutRangeKeepsItsValues)
{
    effect.Add(NewDoubleParam(1, { { 0, 3 }, { 1, 4 } })); // unbounded: reports 0..0
    effect.Add(Bounded(2, 5, -50, 50, { { 0, 0 } }));
    effect.Add(Bounded(3, 5, -50, 50, { { 0, 0 } }));
    effect.SetActiveParam(1);
    ASSERT_EQ(effect.CopyKeyLine(), 1);
    effect.SetActiveParam(3);
    ASSERT_EQ(effect.PasteKeyLine(), 1);
    ExpectLine(effect, 2, { { 0, 3, kFxStraightBezier }, { 1, 4, kFxStraightBezier } }, "scale 1");
}

// Copying takes the lines of both members of group 1 and remembers that parameter 2 was the one
// selected. A paste into another group needs the same number of members and pairs them by
// position.
TEST_F(KeyEditing, GroupLinesGoMemberToMember)
{
    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 0.5, 2 } }, 0xA, 1));
    effect.Add(NewDoubleParam(2, { { 0, 3 }, { 0.5, 4 } }, 0xB, 1));
    effect.Add(NewDoubleParam(3, { { 0, 0 } }, kFxStraightBezier, 2));
    effect.Add(NewDoubleParam(4, { { 0, 0 } }, kFxStraightBezier, 2));
    effect.Add(NewDoubleParam(5, { { 0, 0 } }, kFxStraightBezier, 3));
    effect.Add(NewDoubleParam(6, { { 0, 0 } }, kFxStraightBezier, 3));
    effect.Add(NewDoubleParam(7, { { 0, 0 } }, kFxStraightBezier, 3));
    effect.SetActiveParam(2);
    ASSERT_EQ(effect.CopyKeyLine(), 1);

    effect.SetActiveParam(4);
    EXPECT_EQ(effect.HaveKeyLineCopy(4), 1);
    ASSERT_EQ(effect.PasteKeyLine(), 1);
    ExpectLine(effect, 3, { { 0, 1, 0xA }, { 0.5, 2, 0xA } }, "member 0 from member 0");
    ExpectLine(effect, 4, { { 0, 3, 0xB }, { 0.5, 4, 0xB } }, "member 1 from member 1");

    // Group 3 has a third member with no line to receive, so the paste is refused as a whole.
    effect.SetActiveParam(6);
    EXPECT_EQ(effect.HaveKeyLineCopy(6), 0) << "three members from two";
    EXPECT_EQ(effect.PasteKeyLine(), 0);

    // Back in the source group the pairing would only give each member its own line, so parameter
    // 1 takes the line of parameter 2 instead.
    effect.SetActiveParam(1);
    EXPECT_EQ(effect.HaveKeyLineCopy(1), 1);
    ASSERT_EQ(effect.PasteKeyLine(), 1) << "within the copied group: the copied member's line";
    ExpectLine(effect, 1, { { 0, 3, 0xB }, { 0.5, 4, 0xB } }, "within the group");
    // State 4 set straight on the source shows that the check looks at the parameter as it is now
    // and not only at the moment of copying.
    effect.Data().GetParam(2)->SetKeysState(4);
    EXPECT_EQ(effect.HaveKeyLineCopy(1), 0) << "the copied parameter lost its keys";
}

// Each time t becomes 1 - t and the order is reversed, so the key at 0.25 moves to 0.75. The two
// halves of the handle word change places, 0x11223344 to 0x33441122, since the side that led into
// a key now leads out of it.
TEST_F(KeyEditing, FlipReversesALineInTime)
{
    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 0.25, 2 }, { 1, 3 } }, 0x11223344));
    ASSERT_EQ(effect.FlipKeyLineH(1), 1);
    ExpectLine(effect, 1, { { 0, 3, 0x33441122 }, { 0.75, 2, 0x33441122 }, { 1, 1, 0x33441122 } }, "flipped");

    // This line ends at 0.8, so its mirror image would begin at 0.2. A key at 0 with the last
    // value 5 is added to keep a start, which makes three keys out of two.
    effect.Add(NewDoubleParam(2, { { 0, 1 }, { 0.8, 5 } }));
    ASSERT_EQ(effect.FlipKeyLineH(2), 1);
    ExpectLine(effect, 2,
        { { 0, 5, kFxStraightBezier }, { 0.2, 5, kFxStraightBezier }, { 1, 1, kFxStraightBezier } },
        "a key at 1 holding the last value first");

    // A single key has nothing to reverse and an unknown id has no line; both give 0.
    effect.Add(NewDoubleParam(3, { { 0, 1 } }));
    EXPECT_EQ(effect.FlipKeyLineH(3), 0);
    EXPECT_EQ(effect.FlipKeyLineH(9), 0);
}

TEST_F(KeyEditing, EveryGroupIsFlippedOnce)
{
    // Table order A, B, A: group A's members are not next to each other.
    effect.Add(NewDoubleParam(1, { { 0, 1 }, { 1, 2 } }, kFxStraightBezier, 10));
    effect.Add(NewDoubleParam(2, { { 0, 3 }, { 1, 4 } }, kFxStraightBezier, 20));
    effect.Add(NewDoubleParam(3, { { 0, 5 }, { 1, 6 } }, kFxStraightBezier, 10));
    ASSERT_EQ(effect.FlipKeyLines(), 1);
    // One flip brings the former last value to the front. A group flipped once per member would be
    // back at 1, 3 and 5.
    for (auto [id, first] : { std::pair<int, double> { 1, 2 }, { 2, 4 }, { 3, 6 } })
        EXPECT_EQ(effect.Data().GetParam(id)->GetDouble(0), first) << id;

    TestEffect none;
    EXPECT_EQ(none.FlipKeyLines(), 0);
}

} // namespace
