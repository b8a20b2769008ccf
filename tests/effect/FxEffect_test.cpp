/*
 * Checks an effect instance from the outside: its defaults and setters, the link between frames,
 * time and active keys, the host callbacks, and saving and loading as a binary block or as text.
 * Frame number and duration determine the time from 0 to 1, and the time in turn selects keys and
 * control values. The text form is the instance data written as hexadecimal digits. Some results
 * also depend on a process-wide host code, which the tests change through a guard that puts it
 * back.
 */
#include "support/TestEffect.h"
#include "effect/FxHostProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Restores the process-wide host code a test changes.
struct HostCode {
    // The old code is saved in the initialiser, before the body overwrites it. The guard must be a
    // named variable, or it would restore the code at once.
    explicit HostCode(int code) : saved(FxHostProfile::g_NLE) { FxHostProfile::g_NLE = code; }
    ~HostCode() { FxHostProfile::g_NLE = saved; }
    int saved;
};

// Uses a plain CFxEffect without parameters, to pin down what a host sees before it has set
// anything.
TEST(FxEffect, NewInstanceDefaults)
{
    CFxEffect effect;
    EXPECT_EQ(effect.GetTime(), 0.5);
    EXPECT_EQ(effect.GetActiveFrame(), 0);
    EXPECT_EQ(effect.GetFrames(), 1);
    EXPECT_EQ(effect.GetFPS(), 30);
    EXPECT_EQ(effect.GetAspect(), 1.0);
    EXPECT_EQ(effect.GetEffectID(), -1);
    EXPECT_EQ(effect.IsEffectLoadedOK(), 0);
    EXPECT_EQ(effect.GetNumParams(), 0);
    EXPECT_EQ(effect.GetSyncState(), 1);
    EXPECT_EQ(effect.GetEditState(), 1);
    EXPECT_EQ(effect.UseKeyframer(), 1);
    EXPECT_EQ(effect.GetDlgUIState(), -1);
    EXPECT_EQ(effect.GetGraphMode(0), 1);
    EXPECT_EQ(effect.GetVersion(), 0);
    EXPECT_EQ(effect.GetFrame(4), nullptr);
    CFxString text = "x";
    effect.GetNotFound(text);
    EXPECT_TRUE(text.IsEmpty());
}

// Setters treat bad input in different ways: the aspect is clamped to 0.1..10, an unknown
// background number is stored without changing the colour value, and a null context or a negative
// duration leaves the old state.
TEST(FxEffect, SettersClampAndKeepWhatTheyMust)
{
    CFxEffect effect;
    for (auto [asked, stored] : { std::pair<double, double> { 0.05, 0.1 }, { 12, 10 }, { 2, 2 } }) {
        effect.SetAspect(asked);
        EXPECT_EQ(effect.GetAspect(), stored) << asked;
    }
    effect.SetBkColor(2);
    EXPECT_EQ(effect.GetBkColorValue(), 0xFF808080u);
    effect.SetBkColor(7);
    EXPECT_EQ(effect.GetBkColor(), 7u);
    EXPECT_EQ(effect.GetBkColorValue(), 0xFF808080u);
    effect.SetBkColor(1);
    EXPECT_EQ(effect.GetBkColorValue(), 0u);

    int context = 0;
    auto callback = [](int, int, CFxEffect*, void*) { return 0; };
    // The plus sign turns the captureless lambda into a plain function pointer, which the cast to
    // void* needs.
    EXPECT_EQ(effect.SetCallBack(reinterpret_cast<void*>(+callback), &context), 1);
    EXPECT_EQ(effect.SetCallBack(reinterpret_cast<void*>(+callback), nullptr), 0);
    EXPECT_EQ(effect.GetVEData(), &context);
    // Setup and SetWidescreen return the previous value, so the first call shows the default and
    // the second what the first one stored.
    EXPECT_EQ(effect.Setup(5), 0);
    EXPECT_EQ(effect.Setup(6), 5);
    EXPECT_EQ(effect.SetWidescreen(1), 0);
    EXPECT_EQ(effect.SetWidescreen(0), 1);

    effect.SetDuration(11);
    // Ignored, so 11 frames remain and time 0.5 still means frame 0.5 * 10 = 5. A duration of 0 is
    // accepted and brings the time to 0.
    effect.SetDuration(-3);
    EXPECT_EQ(effect.GetFrames(), 11);
    EXPECT_EQ(effect.GetActiveFrame(), 5);
    effect.SetDuration(0);
    EXPECT_EQ(effect.GetFrames(), 0);
    EXPECT_EQ(effect.GetTime(), 0.0);
}

// Time is the frame divided by duration - 1: frame 2 of 5 gives 2 / 4 = 0.5. Frames past the end
// stop at the last one. A clip of one frame has no span to divide by and reports time 0.
TEST(FxEffect, ActiveFrameStaysOnTheClip)
{
    struct Case {
        int duration, frame, result, active;
        double time;
    } cases[] = {
        { 5, -1, 0, 0, 0.0 },
        { 5, 10, 1, 4, 1.0 },
        { 5, 2, 1, 2, 0.5 },
        { 1, 3, 1, 0, 0.0 },
        { 0, 3, 0, 0, 0.0 },
    };
    for (const Case& c : cases) {
        // A new instance stands at time 0.5, which is frame 2 of 5. The first row expects frame 0,
        // so a negative frame returns 0 and still moves to the start.
        CFxEffect effect;
        effect.SetDuration(c.duration);
        EXPECT_EQ(effect.SetActiveFrame(c.frame), c.result) << c.duration << " " << c.frame;
        EXPECT_EQ(effect.GetActiveFrame(), c.active) << c.duration << " " << c.frame;
        EXPECT_EQ(effect.GetTime(), c.time) << c.duration << " " << c.frame;
    }
}

TEST(FxEffect, ActiveFrameSelectsEachParametersNearestKey)
{
    TestEffect effect;
    effect.Add(NewDoubleParam(1, { { 0, 0 }, { 0.5, 1 }, { 1, 2 } }));
    effect.SetDuration(11);
    // Frame 6 of 11 is time 0.6, closest to the key at 0.5. Frame 10 would be time 1.0 and select
    // key 2, but by then the updates are off.
    effect.SetActiveFrame(6);
    EXPECT_EQ(effect.GetActiveKey(1), 1);
    effect.SetDlgUIUpdate(0);
    effect.SetActiveFrame(10);
    EXPECT_EQ(effect.GetActiveKey(1), 1) << "state updates switched off";
}

// A picture of 4 by 4 pixels with 4 bytes each, 16 bytes to a row, from which frames with matching
// or differing descriptions are made.
struct Pixels {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(4 * 4 * 4);
    CFxFrame Frame(int rowSize = 16, int flags = 3) const
    {
        CFxFrame frame;
        // Frame() is const, so the data pointer is const too and needs the cast for Create.
        frame.Create(4, 4, rowSize, const_cast<unsigned char*>(bytes.data()), flags);
        return frame;
    }
};

// The first part changes one property of the destination, or the mode, at a time while both
// sources stay alike. The second part counts the callback's calls.
TEST(FxEffect, CheckFramesWantsMatchingReadyFramesAndCallsBackOncePerFrame)
{
    Pixels a, b, c;
    struct Case {
        const char* what;
        CFxFrame destination;
        int mode, result;
    } cases[] = {
        { "all alike", c.Frame(), 3, 1 },
        { "other row size", c.Frame(32), 3, 0 },
        { "other flags", c.Frame(16, 0x103), 3, 0 },
        { "not ready for the mode", c.Frame(), 0x100, 0 },
    };
    for (Case& item : cases) {
        CFxEffect effect;
        CFxFrame s1 = a.Frame(), s2 = b.Frame();
        ASSERT_EQ(effect.SetFrames(&s1, &s2, &item.destination, 0), 1);
        EXPECT_EQ(effect.CheckFrames(item.mode), item.result) << item.what;
    }

    CFxEffect effect;
    CFxFrame s1 = a.Frame(), s2 = b.Frame(), d = c.Frame();
    // A single missing frame makes SetFrames refuse the set.
    EXPECT_EQ(effect.SetFrames(&s1, nullptr, &d, 0), 0);
    effect.SetFrames(&s1, &s2, &d, 0);
    std::vector<int> frames;
    // The callback notes the frame number it is asked for. The context arrives as void*, so the
    // cast must name the type that is passed to SetCallBack.
    auto callback = [](int, int frame, CFxEffect*, void* context) {
        static_cast<std::vector<int>*>(context)->push_back(frame);
        return 0;
    };
    effect.SetCallBack(reinterpret_cast<void*>(+callback), &frames);
    effect.SetDuration(10);
    effect.SetActiveFrame(0);
    effect.CheckFrames(3); // frame 0 was handed in with the frames: no call
    // The first check on frame 4 calls the host and the second finds it done. Frame 5 is checked
    // with preview updates off and causes no call, which leaves 4 as the only entry.
    effect.SetActiveFrame(4);
    effect.CheckFrames(3);
    effect.CheckFrames(3);
    effect.SetDlgPreviewUpdate(0);
    effect.SetActiveFrame(5);
    effect.CheckFrames(3);
    EXPECT_EQ(frames, std::vector<int> { 4 });
}

// Under host code 4 the preview is rendered and the callback stays unused; under code 1 the
// callback runs and the result is the address of frame 2 as an integer.
TEST(FxEffect, PreviewRunsTheHostCallbackOnlyForEditingHosts)
{
    Pixels a;
    TestEffect effect;
    CFxFrame frame = a.Frame();
    effect.SetFrames(&frame, &frame, &frame, 0);
    int calls = 0;
    auto preview = [](int, int, CFxEffect*, void* context) {
        ++*static_cast<int*>(context);
        return 2;
    };
    effect.SetCallBack2(reinterpret_cast<void*>(+preview), &calls);
    {
        // The inner braces end this guard before the next one is created, so that each saves and
        // restores the right code.
        HostCode host(4);
        EXPECT_EQ(effect.GetPreview(3), 7) << "other hosts render";
    }
    HostCode host(1);
    errflag = 0;
    EXPECT_EQ(effect.GetPreview(3), reinterpret_cast<intptr_t>(effect.GetFrame(2)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errflag, 1);
    // errflag is global, so it is cleared again for the tests that follow.
    errflag = 0;
}

// Refused parameters remain the caller's: the block is passed with get() and freed by its own
// pointer.
TEST(FxEffect, AddParamKeepsNothingItCannotStore)
{
    TestEffect effect;
    EXPECT_EQ(effect.AddParam(nullptr, nullptr), 0);
    auto refused = NewBlock(0, 0, 8, 1);
    tagPUI_DEF ui = UiOfType(1);
    EXPECT_EQ(effect.AddParam(refused.get(), &ui), 0);
    for (int id = 1; id <= kFxMaxParams; ++id)
        ASSERT_EQ(effect.Add(NewDoubleParam(id, { { 0, 0 } })), 1);
    // Id 500 is not in use yet, so the refusal can only come from the full set.
    EXPECT_EQ(effect.Add(NewDoubleParam(500, { { 0, 0 } })), 0) << "a full set";
    EXPECT_EQ(effect.GetNumParams(), kFxMaxParams);
}

// A value has to fit the parameter's storage, and the overload is chosen by the C++ type: 4.5 is a
// double and is refused by a 4-byte parameter, while 9u is accepted.
TEST(FxEffect, SetValueWritesThroughTheValueBuffer)
{
    TestEffect effect;
    effect.Add(NewDoubleParam(1, { { 0, 0 }, { 0.5, 1 } }, kFxStraightBezier, 9));
    effect.Add(NewDoubleParam(2, { { 0, 0 }, { 0.5, 1 } }, kFxStraightBezier, 9));
    const uint32_t word = 3;
    effect.Add(NewParam(3, 5, 0, &word));
    // One text field above and one just below the 256 bytes that text requires.
    std::vector<char> wide(300, 0), narrow(255, 0);
    effect.Add(NewParam(4, 11, 300, wide.data()));
    effect.Add(NewParam(5, 11, 255, narrow.data()));

    EXPECT_EQ(effect.SetValue(1, 1, 4.5), 1);
    EXPECT_EQ(effect.Data().GetParam(1)->GetDouble(1), 4.5);
    EXPECT_EQ(effect.GetActiveKey(2), 1) << "the group's active key follows";
    EXPECT_EQ(effect.SetValue(3, 0, 4.5), 0) << "a double into 4 bytes";
    EXPECT_EQ(effect.SetValue(3, 0, 9u), 1);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(effect.GetValuePtr(3)), 9u);
    std::string text(400, 'a');
    EXPECT_EQ(effect.SetValue(4, 0, text.data()), 1);
    // The 400 characters are cut to 299, which leaves the last of the 300 bytes for the
    // terminator.
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(effect.Data().GetDataPtr(4, 0))), 299u);
    EXPECT_EQ(effect.SetValue(5, 0, text.data()), 0) << "text needs 256 bytes at least";
    // Overlong text is not always cut: 1153 characters are refused outright, although the field
    // took a shortened 400.
    std::string tooLong(1153, 'b');
    EXPECT_EQ(effect.SetValue(4, 0, tooLong.data()), 0);
    EXPECT_EQ(effect.SetValue(77, 0, 1.0), 0);
}

// Parameter 1 is animated from 0 to 10, so frame 3 of 11, time 0.3, puts 3.0 in its buffer.
// Parameter 2 is static; its buffer holds 8 while its key says 3, so a refresh from the key would
// show.
TEST(FxEffect, ControlValuesFollowTheCurrentTime)
{
    TestEffect effect;
    effect.Add(NewDoubleParam(1, { { 0, 0 }, { 1, 10 } }));
    effect.Add(NewDoubleParam(2, { { 0, 3 } }, kFxStraightBezier, -1, kFxDataInterpolate));
    *reinterpret_cast<double*>(effect.GetValuePtr(2)) = 8;
    effect.SetDuration(11);
    effect.SetActiveFrame(3);
    EXPECT_EQ(effect.UpdateControlValues(), 2);
    EXPECT_NEAR(*reinterpret_cast<double*>(effect.GetValuePtr(1)), 3.0, 1e-8);
    EXPECT_EQ(*reinterpret_cast<double*>(effect.GetValuePtr(2)), 8.0) << "static parameters keep their buffer";
}

// The first check runs under the host code the process already has; the guard then sets code 2 for
// the rest of the test.
TEST(FxEffect, LineModeUnderTheSecondHost)
{
    TestEffect effect;
    effect.Add(NewDoubleParam(1, { { 0, 0 } }));
    EXPECT_EQ(effect.GetParamLineMode(1), 2);
    HostCode host(2);
    EXPECT_EQ(effect.GetParamLineMode(1), 1);
    EXPECT_EQ(effect.GetParamDataType(1), 1);
    EXPECT_EQ(effect.GetParamDataType(2), 0);
}

TEST(FxEffect, LegacyBlockThroughTheInstance)
{
    TestEffect written;
    written.Add(NewDoubleParam(1, { { 0, 4 }, { 0.5, 6 } }));
    written.SetDuration(25);
    // GetData takes no buffer size, so the caller has to provide a buffer large enough for the
    // instance.
    std::vector<unsigned char> out(0x10000);
    const int size = written.GetData(out.data(), nullptr, 0);
    ASSERT_EQ(size, 20 + 16 + 2 * 20);
    int32_t duration;
    std::memcpy(&duration, out.data() + 8, 4);
    EXPECT_EQ(duration, 25);

    TestEffect read;
    read.Add(NewDoubleParam(1, { { 0, 0 } }));
    read.SetData(out.data(), nullptr, 0);
    EXPECT_EQ(read.GetKeyCount(1), 2);

    // GetVersion is virtual and supplies the highest version the instance accepts. With 0, the
    // block written above is too new and the single key remains.
    struct OlderEffect : TestEffect {
        int GetVersion() override { return 0; }
    } older; // a block of version 0x40000000 is newer
    older.Add(NewDoubleParam(1, { { 0, 0 } }));
    older.SetData(out.data(), nullptr, 0);
    EXPECT_EQ(older.GetKeyCount(1), 1);
    older.SetData(nullptr, nullptr, 0);

    // UpdateInData writes to the buffer given to SetInData, so it returns 0 until one has been
    // set.
    EXPECT_EQ(read.UpdateInData(), 0) << "no destination set";
    std::vector<unsigned char> host(0x10000);
    read.SetInData(host.data());
    EXPECT_EQ(read.UpdateInData(), 1);
    // Compares the 56 bytes of records and leaves out the header, since only the writing instance
    // was given 25 frames.
    EXPECT_EQ(std::memcmp(host.data() + 20, out.data() + 20, static_cast<size_t>(size - 20)), 0);
}

// Two digits stand for each byte, so the block of 20 + 16 + 2 * 20 = 76 bytes becomes 152
// characters.
TEST(FxEffect, TextDataRoundTrip)
{
    TestEffect written;
    written.Add(NewDoubleParam(1, { { 0, 4 }, { 0.5, 6 } }, 0x01020304));
    CFxString text;
    const int length = written.GetTextData(text, nullptr, 0);
    EXPECT_EQ(length, 2 * (20 + 16 + 2 * 20));
    EXPECT_EQ(std::string(text).substr(0, 8), "00000040") << "version 0x40000000, little-endian";

    TestEffect read;
    read.Add(NewDoubleParam(1, { { 0, 0 } }));
    EXPECT_EQ(read.SetTextData(text, nullptr, 0), 1);
    const CFxParam* a = written.Data().GetParam(1);
    const CFxParam* b = read.Data().GetParam(1);
    ASSERT_EQ(a->GetDataSize(), b->GetDataSize());
    EXPECT_EQ(std::memcmp(a->GetDataBlock(), b->GetDataBlock(), static_cast<size_t>(a->GetDataSize())), 0);

    // Without parameters there is no block to convert, and the length is 0.
    CFxEffect empty;
    EXPECT_EQ(empty.GetTextData(text, nullptr, 0), 0);
}

// An instance whose data is one raw block of a chosen size, as the engine's instance data.
class RawDataEffect : public CFxEffect {
public:
    explicit RawDataEffect(size_t size) : m_block(size)
    {
        // The factor 7 makes the bytes within a run of 256 differ, and i / 256 shifts each run, so
        // a block copied to the wrong place would not compare equal. Byte 0 is 0, for instance,
        // while byte 256 is 1.
        for (size_t i = 0; i < size; ++i)
            m_block[i] = static_cast<unsigned char>(i * 7 + i / 256);
    }
    // Supplies the bytes that GetTextData converts; the buffer must hold the whole block, because
    // no size is passed in.
    int GetExtData(void* out, int*, int) override
    {
        std::memcpy(out, m_block.data(), m_block.size());
        return static_cast<int>(m_block.size());
    }
    // Records the full 0x10000 bytes whatever the text's length, so SetTextData has to hand over a
    // buffer of that size. An empty m_received afterwards means the call never came.
    void SetData(void* block, int*, int) override
    {
        m_received.assign(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + 0x10000);
    }
    std::vector<unsigned char> m_block, m_received;
};

// Both directions at the upper limit: 65536 bytes become 131072 characters and come back without
// losing the end.
TEST(FxEffect, TextOfTheLargestInstanceDataComesBackWhole)
{
    RawDataEffect source(0x10000);
    CFxString text;
    ASSERT_EQ(source.GetTextData(text, nullptr, 0), 2 * 0x10000);
    RawDataEffect target(0);
    ASSERT_EQ(target.SetTextData(text, nullptr, 0), 1);
    EXPECT_EQ(target.m_received, source.m_block);
}

// Lower-case digits, other letters and an empty text are refused before SetData is reached; -1
// marks these rows.
TEST(FxEffect, TextDataAcceptsOnlyUpperCaseDigitPairs)
{
    struct Case {
        const char* text;
        int result;
        int firstByte;
    } cases[] = { { "0a", 0, -1 }, { "0A1", 1, 0x0A }, { "FF", 1, 0xFF }, { "", 0, -1 }, { "G0", 0, -1 } };
    for (const Case& c : cases) {
        RawDataEffect effect(0);
        EXPECT_EQ(effect.SetTextData(c.text, nullptr, 0), c.result) << c.text;
        if (c.firstByte >= 0) {
            ASSERT_FALSE(effect.m_received.empty()) << c.text;
            EXPECT_EQ(effect.m_received[0], c.firstByte) << c.text;
            // In "0A1" the last digit has no partner and is dropped, so byte 1 is 0 and not 0x10;
            // the buffer behind the text is zero.
            EXPECT_EQ(effect.m_received[1], 0) << c.text;
        } else {
            EXPECT_TRUE(effect.m_received.empty()) << c.text;
        }
    }
    // One character more than the largest block needs. An odd length alone is no reason to refuse,
    // as "0A1" shows, so this checks the limit itself.
    RawDataEffect effect(0);
    EXPECT_EQ(effect.SetTextData(CFxString(std::string(2 * 0x10000 + 1, '0')), nullptr, 0), 0);
}

} // namespace
