/*
 * Drives the updater with hand-built parameter entries and checks which calls it makes on a sink
 * and with what values. A test puts parameters into an effect, describes them in entries, and
 * hands both to Run, which walks the entries at a time c and returns the recorded calls in order.
 * An entry finds its parameters by ID, and an entry of several values reads consecutive IDs
 * upwards from its own. The random tests rebuild the expected numbers from FxRandomSignal with the
 * same seeds and positions, so they check how the updater feeds the signal and scales it, not the
 * signal itself. Parameters must be added before Run, because the updater reads the effect during
 * that call.
 */
#include "engine/FxParamUpdate.h"

#include "support/TestEffect.h"
#include "engine/FxRandomSignal.h"
#include "foundation/FxRandom.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call the update made, as the sink saw it.
struct Call {
    enum Kind { Vector, Integer, Tarle } kind = Vector;
    uint32_t id = 0;
    float v[4] = { 0, 0, 0, 0 };
    int integer = 0;
    // Starts at -1 because 0 is a real map index, so a record whose map was not filled in cannot
    // pass for map 0.
    int map = -1;
    std::string path;
    int mode = 0;
    double x = 0, y = 0, angle = 0;
    int oversize = 0, autoAdjust = 0, invert = 0;
};

// Turns each callback into one Call appended to a single list, so vector, integer and gradient map
// calls keep their order relative to each other. Fields that a callback does not supply keep their
// defaults.
class RecordingSink : public CFxParamSink {
public:
    std::vector<Call> calls;

    void SetParamValue(const SParamInfo& entry, D3DXVECTOR4 value) override
    {
        Call call;
        call.kind = Call::Vector;
        call.id = entry.id;
        // The cast uses the vector's conversion to a float pointer; sizeof(call.v) makes the copy
        // exactly four floats, the full width of the vector.
        std::memcpy(call.v, static_cast<const float*>(value), sizeof(call.v));
        calls.push_back(call);
    }
    void SetParamValue(const SParamInfo& entry, int value) override
    {
        Call call;
        call.kind = Call::Integer;
        call.id = entry.id;
        call.integer = value;
        calls.push_back(call);
    }
    void SetTarleInfo(int map, const char* path, int mode, double x, double y, double angle, int oversize,
        int autoAdjust, int invert) override
    {
        Call call;
        call.kind = Call::Tarle;
        call.map = map;
        // Copies the characters into the record, so it stays valid after the callback returns. The
        // path must not be null, since std::string cannot be built from a null pointer; "no path"
        // has to arrive as an empty string.
        call.path = path;
        call.mode = mode;
        call.x = x;
        call.y = y;
        call.angle = angle;
        call.oversize = oversize;
        call.autoAdjust = autoAdjust;
        call.invert = invert;
        calls.push_back(call);
    }
};

// The parameter table as the update walks it.
struct Table {
    std::vector<SParamInfo> entries;
    // UpdateParams accepts this local type without a common base class, so it needs only these two
    // methods with matching signatures. GetParamAt does not check its index, so the caller must
    // stay below the count.
    uint64_t GetParamsCount() const { return entries.size(); }
    SParamInfo GetParamAt(uint64_t index) const { return entries[index]; }
};

// Builds an entry that passes the updater's gates by default: hostClass is 1 because an entry with
// 0 is skipped, and columns follows componentCount. A test that wants another column count, as the
// random ones do, overwrites columns afterwards.
SParamInfo Entry(int kind, uint32_t id, uint32_t valueCount = 1, uint32_t componentCount = 1)
{
    SParamInfo entry;
    entry.id = id;
    entry.controlKind = kind;
    entry.hostClass = 1;
    entry.columns = componentCount;
    entry.valueCount = valueCount;
    entry.componentCount = componentCount;
    return entry;
}

// Works on its own copy of the entry, so one base entry can be given several bounds without the
// variants affecting each other.
SParamInfo WithBounds(SParamInfo entry, float min, float max)
{
    entry.bounds[0] = min;
    entry.bounds[1] = max;
    return entry;
}

// The expected replacement for the "<TFFolder>" prefix. It goes through FxRootPath so that the
// expectation follows whatever root is in effect instead of a fixed absolute path.
std::string SharedFolder()
{
    return FxRootPath("/Library/Application Support/Velquin/Tavelline/System/Tf").str();
}

// GoogleTest constructs a new fixture for each test, so the effect starts without parameters and
// IDs can be reused between tests.
class ParamUpdate : public ::testing::Test {
protected:
    // With 100 frames, a random signal's position is speed * c * 100 plus the component's offset;
    // speed 0.5 at c = 0.4 gives 20.
    void SetUp() override { effect.SetDuration(100); }

    // A single key at time 0 makes the value constant. The ASSERT in these helpers returns only
    // from the helper: the test is marked as failed but goes on running.
    void AddValue(int id, double v) { ASSERT_EQ(effect.Add(NewDoubleParam(id, { { 0.0, v } })), 1); }
    void AddRamp(int id, double from, double to)
    {
        ASSERT_EQ(effect.Add(NewDoubleParam(id, { { 0.0, from }, { 1.0, to } })), 1);
    }
    // The size 4 is that of the int whose address is passed, so the two must change together.
    void AddInteger(int id, int v) { ASSERT_EQ(effect.Add(NewParam(id, 5, 4, &v)), 1); }
    // Pads the text with zeros up to length. A text as long as the block or longer is cut to fit
    // and leaves no terminator, which the test of unterminated text relies on.
    void AddText(int id, const std::string& text, int length = 520)
    {
        std::vector<char> block(static_cast<size_t>(length), '\0');
        std::memcpy(block.data(), text.data(), std::min(text.size(), block.size()));
        ASSERT_EQ(effect.Add(NewParam(id, 11, length, block.data())), 1);
    }

    // Uses a new sink, table and updater on each call, so nothing but the effect is shared between
    // runs. The determinism test depends on that when it calls Run from a second thread.
    std::vector<Call> Run(const std::vector<SParamInfo>& entries, double c, bool topDown = false)
    {
        RecordingSink sink;
        Table table { entries };
        CFxParamUpdater(effect, topDown, sink).UpdateParams(&table, c);
        return sink.calls;
    }
    // Returns an empty vector unless the update made exactly one vector call. Callers therefore
    // assert a size of 4 before they index the result.
    std::vector<float> RunVector(const SParamInfo& entry, double c)
    {
        const std::vector<Call> calls = Run({ entry }, c);
        if (calls.size() != 1 || calls[0].kind != Call::Vector)
            return {};
        return { calls[0].v, calls[0].v + 4 };
    }

    // Declared in the fixture so that the Add helpers and Run work on the same effect; tests that
    // need different parameters per row make their own instance instead.
    TestEffect effect;
};

TEST_F(ParamUpdate, PassesPlainValuesAndIntegrals)
{
    AddValue(0x8010, 0.3);
    AddValue(0x8020, 0.6);
    AddValue(0x8030, 0.1);
    AddValue(0x8031, 0.2);
    AddValue(0x8040, 2.0);
    AddRamp(0x8050, 0.0, 1.0);
    AddValue(0x8060, 0.1);
    AddValue(0x8061, 0.2);
    AddValue(0x8062, 0.3);
    AddValue(0x8063, 0.4);

    // The ramp's integral as the effect's own query gives it.
    double rampIntegral = 0.0;
    // The expected integral comes from the effect itself, so the test does not repeat the
    // integration rule. The check for a positive result keeps the ramp row from passing on zeros
    // alone.
    ASSERT_EQ(effect.GetIntegralValue(0x8050, 0.25, &rampIntegral), 1);
    ASSERT_GT(rampIntegral, 0.0);
    auto integrate = [](SParamInfo entry, int how) {
        entry.interpolation = how;
        return entry;
    };
    struct Case {
        const char* what;
        SParamInfo entry;
        std::vector<float> expected;
    };
    // Components without a value are 0, except that one value for several components is repeated
    // into all four. The integral of the constant 2.0 up to c = 0.25 is 2.0 * 0.25 = 0.5. An
    // unknown interpolation and a missing parameter still produce a call, with zeros.
    const Case cases[] = {
        { "float slider", Entry(kControlKind_Slider, 0x8010), { 0.3f, 0, 0, 0 } },
        { "one value fills a float3 (1_3)", Entry(kControlKind_Slider, 0x8020, 1, 3), { 0.6f, 0.6f, 0.6f, 0.6f } },
        { "float2 point", Entry(kControlKind_Slider, 0x8030, 2, 2), { 0.1f, 0.2f, 0, 0 } },
        { "colour of four values", Entry(kControlKind_Color, 0x8060, 4, 4), { 0.1f, 0.2f, 0.3f, 0.4f } },
        { "integral of a constant", integrate(Entry(kControlKind_Slider, 0x8040), 1), { 0.5f, 0, 0, 0 } },
        { "integral of a ramp", integrate(Entry(kControlKind_Slider, 0x8050), 1), { static_cast<float>(rampIntegral), 0, 0, 0 } },
        { "unknown interpolation", integrate(Entry(kControlKind_Slider, 0x8040), 2), { 0, 0, 0, 0 } },
        { "integral of a missing parameter", integrate(Entry(kControlKind_Angle, 0x9000), 1), { 0, 0, 0, 0 } },
        { "missing parameter", Entry(kControlKind_None, 0x9000, 2, 2), { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        const std::vector<float> got = RunVector(c.entry, 0.25);
        ASSERT_EQ(got.size(), 4u) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(got[k], c.expected[k]) << c.what << " component " << k;
    }
}

TEST_F(ParamUpdate, MenuAndOptionPassTheIntegerParameter)
{
    // A menu has its integer parameter and, after it, a float one with the same ID. Values
    // are held within the item range (the entry's bounds), widened to take the default.
    AddInteger(0x8010, 3);
    AddValue(0x8010, 2.7);
    AddInteger(0x8020, 1);
    AddInteger(0x8030, 7);
    AddInteger(0x8040, -3);
    SParamInfo menu = Entry(kControlKind_Menu, 0x8010);
    menu.bounds[1] = 4;
    SParamInfo beyond = Entry(kControlKind_Menu, 0x8030);
    beyond.bounds[1] = 2;
    SParamInfo below = Entry(kControlKind_Option, 0x8040);
    below.defaultInt = -1;
    const std::vector<Call> calls = Run({ menu, Entry(kControlKind_Option, 0x8020), Entry(kControlKind_Menu, 0x9000),
                                            beyond, below },
        0.5);
    ASSERT_EQ(calls.size(), 5u);
    // 3 lies within its upper bound of 4 and passes, as does 1. The missing parameter gives 0 but
    // still makes a call. 7 is held to the bound of 2, and -3 is raised to -1, the default that
    // widens the range downwards.
    const int expected[] = { 3, 1, 0, 2, -1 };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, Call::Integer);
        EXPECT_EQ(calls[i].integer, expected[i]);
    }
}

TEST_F(ParamUpdate, SkipsEntriesWithoutHostClassAndStopsAtOversizedPlainEntries)
{
    AddValue(0x8010, 0.5);
    SParamInfo hidden = Entry(kControlKind_Slider, 0x8010);
    // A hidden entry is passed over and the walk goes on, unlike the oversized entries below,
    // which end it for everything that follows.
    hidden.hostClass = 0;
    SParamInfo wide = Entry(kControlKind_Slider, 0x8010);
    wide.columns = 5;
    // Five values with only four components: the value count is tested separately from the column
    // count, since either one alone ends the update.
    SParamInfo many = Entry(kControlKind_Slider, 0x8010, 5, 4);
    const SParamInfo plain = Entry(kControlKind_Slider, 0x8010);
    const SParamInfo menu = Entry(kControlKind_Menu, 0x8010);

    struct Case {
        const char* what;
        std::vector<SParamInfo> entries;
        size_t calls;
    };
    // In the second row only the first plain entry is sent; the plain entry and the menu behind
    // the wide one are never reached.
    const Case cases[] = {
        { "hidden entry skipped", { hidden, plain, menu }, 2 },
        { "five columns end the update", { plain, wide, plain, menu }, 1 },
        { "five values end the update", { plain, many, menu }, 1 },
        { "first entry ends it", { wide, plain }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.entries, 0.5).size(), c.calls) << c.what;

    // No table (no effect loaded): nothing happens.
    RecordingSink sink;
    // The cast gives the null pointer a table type, which a bare nullptr would not let the
    // template deduce.
    CFxParamUpdater(effect, false, sink).UpdateParams(static_cast<const Table*>(nullptr), 0.5);
    EXPECT_TRUE(sink.calls.empty());
}

// Component k of a "random" entry as the shaped signal at its position, before the bounds.
double RandomAt(const SParamInfo& entry, int k, double position, double density, bool signedForm)
{
    return FxRandomSignal(position, kFxRandomSeeds[k] + entry.id, density, signedForm);
}

TEST_F(ParamUpdate, RandomSignalRunsAlongTheSpeedIntegral)
{
    AddValue(0x8010, 1.0); // Speed
    AddValue(0x8011, 0.5); // Density
    const SParamInfo entry = WithBounds(Entry(kControlKind_Random, 0x8010), 0, 1);
    // Only columns differs from the first entry, so any difference in the output comes from the
    // spacing of the components.
    SParamInfo fourColumns = entry;
    fourColumns.columns = 4;
    for (double c : { 0.0, 0.1, 0.37, 1.0 }) {
        const std::vector<float> one = RunVector(entry, c);
        const std::vector<float> four = RunVector(fourColumns, c);
        ASSERT_EQ(one.size(), 4u);
        ASSERT_EQ(four.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            // 100 frames at speed 1: position 100 c, components 1000 steps apart per column.
            EXPECT_FLOAT_EQ(one[k], static_cast<float>(RandomAt(entry, k, 100.0 * c + 1000.0 * k, 0.5, false)))
                << c << " " << k;
            // The offset is k / columns * 1000, so four columns put components 250 steps apart.
            // For c = 0.1 and k = 2 the position is 10 + 500 = 510, against 2010 with one column.
            EXPECT_FLOAT_EQ(four[k], static_cast<float>(RandomAt(entry, k, 100.0 * c + 250.0 * k, 0.5, false)))
                << c << " " << k;
        }
    }
}

TEST_F(ParamUpdate, RandomSignalStandsStillAtSpeedZero)
{
    AddValue(0x8010, 0.0);
    AddValue(0x8011, 0.8);
    const SParamInfo entry = WithBounds(Entry(kControlKind_Random, 0x8010), 0, 1);
    const std::vector<float> first = RunVector(entry, 0.0);
    ASSERT_EQ(first.size(), 4u);
    // Offsets and seeds still separate the components at speed 0. This also shows that the
    // comparison over time below is not between uniform values.
    EXPECT_NE(first[0], first[1]);
    for (double c : { 0.5, 1.0 })
        EXPECT_EQ(RunVector(entry, c), first) << c;
}

TEST_F(ParamUpdate, RandomValuesMapOntoTheBounds)
{
    // At t = 0.2 the position of component 0 is 0.37 * 0.2 * 100 = 7.4, so steps 7 and 8 are
    // blended.
    AddValue(0x8010, 0.37); // Speed: positions between steps
    AddValue(0x8011, 0.5);
    struct Case {
        float min, max;
        // Used for the expectation only and not written to the entry. The entries differ in
        // nothing but their bounds, so the signed form has to follow from bounds that lie on both
        // sides of zero.
        bool signedEntry;
        double (*scale)(double v);
    };
    const Case cases[] = {
        // Signed: a negative value scales the lower bound (-0.5 gives -1), a positive the upper.
        { -2, 2, true, [](double v) { return v < 0 ? std::fabs(v) * -2.0 : v * 2.0; } },
        { -1, 3, true, [](double v) { return v < 0 ? std::fabs(v) * -1.0 : v * 3.0; } },
        // Unsigned: 0..1 stretched onto the bounds (0.25 gives 1 for 0..4).
        { 0, 4, false, [](double v) { return v * 4.0; } },
        { 1, 3, false, [](double v) { return 1.0 + 2.0 * v; } },
        { -3, -1, false, [](double v) { return -3.0 + 2.0 * v; } },
        // Reversed bounds leave the shaped value as it is.
        { 3, 1, false, [](double v) { return v; } },
    };
    for (const Case& c : cases) {
        const SParamInfo entry = WithBounds(Entry(kControlKind_Random, 0x8010), c.min, c.max);
        for (double t : { 0.2, 0.9 }) {
            const std::vector<float> got = RunVector(entry, t);
            ASSERT_EQ(got.size(), 4u);
            for (int k = 0; k < 4; ++k) {
                const double shaped = RandomAt(entry, k, 0.37 * t * 100.0 + 1000.0 * k, 0.5, c.signedEntry);
                EXPECT_FLOAT_EQ(got[k], static_cast<float>(c.scale(shaped))) << c.min << ".." << c.max << " " << k;
            }
        }
    }
}

TEST_F(ParamUpdate, RandomSeedsDependOnTheParameterID)
{
    // Speed and density are the same for both IDs, so only the seed, which has the entry's ID
    // added, can make the two outputs differ.
    for (int id : { 0x8010, 0x8020 }) {
        AddValue(id, 0.5);
        AddValue(id + 1, 0.5);
    }
    const SParamInfo a = WithBounds(Entry(kControlKind_Random, 0x8010), 0, 1);
    const SParamInfo b = WithBounds(Entry(kControlKind_Random, 0x8020), 0, 1);
    const std::vector<float> first = RunVector(a, 0.4);
    const std::vector<float> second = RunVector(b, 0.4);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NE(first[k], second[k]) << k;
        EXPECT_FLOAT_EQ(first[k], static_cast<float>(RandomAt(a, k, 20.0 + 1000.0 * k, 0.5, false)));
        EXPECT_FLOAT_EQ(second[k], static_cast<float>(RandomAt(b, k, 20.0 + 1000.0 * k, 0.5, false)));
    }
}

TEST_F(ParamUpdate, ResultsDoNotDependOnCallOrderOrThread)
{
    AddRamp(0x8010, 0.2, 0.9);
    AddValue(0x8011, 0.3);
    for (int i = 0; i < 4; ++i)
        AddValue(0x8020 + i, 0.5 + 0.1 * i);
    AddValue(0x8030, 0.4);
    const std::vector<SParamInfo> entries = { WithBounds(Entry(kControlKind_Random, 0x8010), -1, 2),
        WithBounds(Entry(kControlKind_AutoRandom, 0x8020, 2, 2), 0, 1), Entry(kControlKind_Slider, 0x8030) };
    const double times[] = { 0.0, 0.13, 0.5, 0.77, 1.0 };

    // Reads only the vector part of a call, which is enough here because all three entries produce
    // vector calls.
    auto flatten = [](const std::vector<Call>& calls) {
        std::vector<float> values;
        for (const Call& call : calls)
            values.insert(values.end(), call.v, call.v + 4);
        return values;
    };
    std::vector<std::vector<float>> forward;
    for (double t : times)
        forward.push_back(flatten(Run(entries, t)));

    // Backwards, with other draws from the generator in between.
    for (int i = 4; i >= 0; --i) {
        // Leaves the generator in a different state before each run. The results must still match
        // bit for bit, so they may not depend on draws made outside the update.
        FxSrand(static_cast<unsigned>(i) * 7919u);
        FxRand();
        EXPECT_EQ(flatten(Run(entries, times[i])), forward[static_cast<size_t>(i)]) << times[i];
    }
    // On another thread, whose generator starts elsewhere.
    std::vector<std::vector<float>> other;
    // The worker fills "other" and reads the effect while this thread waits in join, so no lock is
    // needed. Neither may be touched here before the join.
    std::thread worker([&] {
        for (double t : times)
            other.push_back(flatten(Run(entries, t)));
    });
    worker.join();
    EXPECT_EQ(other, forward);
}

// The "auto_random" output for the given modes, built from the signal and the entry's rules.
std::vector<float> AutoRandomExpected(const SParamInfo& entry, double c, double variation, double speed,
    double density, int frames, bool bipolar, bool shared)
{
    // The sign is taken from range, while the scaling below uses bounds; the two are independent,
    // and the cases keep a negative lower bound even for unsigned entries.
    const bool signedEntry = entry.range[0] < 0 && entry.range[1] > 0;
    // Four components and a fifth signal that multiplies them all in shared mode. With one column
    // the fifth runs at an offset of 4000.
    double v[5];
    for (int k = 0; k < 5; ++k) {
        const double position = speed * c * frames + static_cast<double>(k) / entry.columns * 1000.0;
        // In shared mode the four components use the neutral density 0.5 and only the fifth
        // follows the density parameter; otherwise each component uses that parameter directly.
        v[k] = FxRandomSignal(position, kFxRandomSeeds[k] + entry.id, shared && k < 4 ? 0.5 : density, bipolar);
    }
    std::vector<float> out;
    for (int k = 0; k < 4; ++k) {
        double x = shared ? v[k] * v[4] : v[k];
        // For bounds of -1.5 and 2, a value of -0.5 becomes 0.5 * -1.5 = -0.75 and 0.5 becomes 1.
        // In the other branch a negative upper bound leaves the value unscaled.
        if (signedEntry && bipolar)
            x = x < 0 ? std::fabs(x) * entry.bounds[0] : x * entry.bounds[1];
        else if (entry.bounds[1] >= 0)
            x *= entry.bounds[1];
        // Variation is applied last and in double precision, with a single rounding to float. The
        // tests compare these results exactly, so the order of the operations matters.
        out.push_back(static_cast<float>(x * variation));
    }
    return out;
}

TEST_F(ParamUpdate, AutoRandomStyleChoosesBipolarAndShared)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* control;
        bool signedEntry;
        double style;
        uint32_t valueCount;
        bool bipolar, shared;
        float boundMax = 2;
    };
    // The same style number means different modes by sign: style 0 is bipolar only for a signed
    // entry, and style 1 is shared only for an unsigned one. With "menu" in the control text, a
    // style outside 0 to 3 or NaN turns both modes off, even for a signed entry with four values,
    // where the rule without "menu" would turn both on.
    const Case cases[] = {
        { "menu", false, 0.0, 1, false, false },
        { "menu", false, 1.0, 1, false, true },
        { "menu", false, 2.0, 1, true, false },
        { "menu", false, 2.95, 1, true, true }, // 2.95 + 0.1 truncates to 3
        { "menu", false, 0.93, 1, false, true }, // just under a whole style
        { "menu", false, -0.5, 1, false, false }, // -0.4 truncates to 0
        { "menu", false, 4.0, 4, false, false },
        { "menu", true, 0.0, 1, true, false },
        { "menu", true, 1.0, 1, false, false },
        { "menu", true, 2.0, 1, true, true },
        { "menu", true, 3.0, 1, false, true },
        { "menu", true, 1e300, 4, false, false }, // no conversion overflow
        { "menu", true, nan, 4, false, false },
        { "1_menu_x", true, 2.0, 1, true, true },
        // Without "menu": bipolar when signed, shared when several values.
        { "", false, 3.0, 1, false, false },
        { "", false, 0.0, 3, false, true },
        { "", true, 0.0, 1, true, false },
        { "", true, 1.0, 4, true, true },
        // A negative upper bound does not scale an unsigned entry.
        { "", false, 0.0, 1, false, false, -1 },
    };
    for (const Case& c : cases) {
        // A new effect per row, because every row adds parameters under the same four IDs.
        TestEffect instance;
        instance.SetDuration(60);
        const int id = 0x8040;
        instance.Add(NewDoubleParam(id, { { 0.0, 0.8 } })); // Variation
        instance.Add(NewDoubleParam(id + 1, { { 0.0, 0.45 } })); // Speed
        instance.Add(NewDoubleParam(id + 2, { { 0.0, 0.3 } })); // Density
        instance.Add(NewDoubleParam(id + 3, { { 0.0, c.style } })); // Style
        SParamInfo entry = WithBounds(Entry(kControlKind_AutoRandom, id, c.valueCount, c.valueCount), -1.5f, c.boundMax);
        // Decides the signedness for this entry kind. The lower bound is -1.5 in every row, so the
        // bounds cannot be what tells signed rows from unsigned ones.
        entry.range[0] = c.signedEntry ? -1.0f : 0.0f;
        entry.control = c.control;

        RecordingSink sink;
        Table table { { entry } };
        CFxParamUpdater(instance, false, sink).UpdateParams(&table, 0.6);
        ASSERT_EQ(sink.calls.size(), 1u);
        const std::vector<float> got(sink.calls[0].v, sink.calls[0].v + 4);
        EXPECT_EQ(got, AutoRandomExpected(entry, 0.6, 0.8, 0.45, 0.3, 60, c.bipolar, c.shared))
            << c.control << " signed " << c.signedEntry << " style " << c.style;
        // Any other mode pair gives other values, so the row pins its modes.
        for (int other = 0; other < 4; ++other) {
            // Bit 0 of the counter is bipolar and bit 1 is shared, so the loop covers all four
            // pairs and skips the expected one.
            const bool bipolar = other & 1, shared = other & 2;
            if (bipolar != c.bipolar || shared != c.shared) {
                EXPECT_NE(got, AutoRandomExpected(entry, 0.6, 0.8, 0.45, 0.3, 60, bipolar, shared))
                    << c.control << " style " << c.style << " vs " << other;
            }
        }
    }
}

TEST_F(ParamUpdate, AutoRandomIsScaledByVariation)
{
    AddValue(0x8040, 0.0);
    AddValue(0x8041, 0.5);
    AddValue(0x8042, 0.5);
    AddValue(0x8043, 0.0);
    const SParamInfo entry = WithBounds(Entry(kControlKind_AutoRandom, 0x8040), 0, 3);
    // Exact comparison works although the signal may be negative, because -0.0f compares equal to
    // 0.0f.
    EXPECT_EQ(RunVector(entry, 0.7), std::vector<float>(4, 0.0f));
}

TEST_F(ParamUpdate, GradientMapTakesPlacementAndFlagsFromItsValues)
{
    struct Case {
        const char* text;
        int mode;
        int oversize, autoAdjust, invert;
    };
    // The first two digits choose the mode together: 00 gives 2, 11 gives 1, 10 gives 3 and 01
    // gives 0. The other three digits are independent flags, each set alone in one row so that
    // swapped flags would show.
    const Case cases[] = {
        { "00000", 2, 0, 0, 0 },
        { "11111", 1, 1, 1, 1 },
        { "10100", 3, 0, 0, 1 }, // flag 2 inverts
        { "01010", 0, 1, 0, 0 }, // flag 3 oversizes
        { "00001", 2, 0, 1, 0 }, // flag 4 adjusts
    };
    for (const Case& c : cases) {
        TestEffect instance;
        // The four consecutive IDs hold x, y, angle and the text. The expected placement agrees
        // with 2 * 0.25 - 1 = -0.5 for x, 1 - 2 * 0.75 = -0.5 for y, whose direction is reversed,
        // and 0.5 * 360 = 180 for the angle.
        instance.Add(NewDoubleParam(0x8010, { { 0.0, 0.25 } }));
        instance.Add(NewDoubleParam(0x8011, { { 0.0, 0.75 } }));
        instance.Add(NewDoubleParam(0x8012, { { 0.0, 0.5 } }));
        std::vector<char> block(520, '\0');
        const std::string text = std::string(c.text) + "<TFFolder>/Rings.png";
        std::memcpy(block.data(), text.data(), text.size());
        instance.Add(NewParam(0x8013, 11, 520, block.data()));

        RecordingSink sink;
        Table table { { Entry(kControlKind_Tarle, 0x8010) } };
        CFxParamUpdater(instance, true, sink).UpdateParams(&table, 0.5);
        ASSERT_EQ(sink.calls.size(), 1u) << c.text;
        const Call& call = sink.calls[0];
        EXPECT_EQ(call.map, 0);
        EXPECT_EQ(call.path, SharedFolder() + "/Rings.png");
        EXPECT_EQ(call.mode, c.mode) << c.text;
        EXPECT_DOUBLE_EQ(call.x, -0.5);
        EXPECT_DOUBLE_EQ(call.y, -0.5);
        EXPECT_DOUBLE_EQ(call.angle, 180.0);
        EXPECT_EQ(call.oversize, c.oversize) << c.text;
        EXPECT_EQ(call.autoAdjust, c.autoAdjust) << c.text;
        EXPECT_EQ(call.invert, c.invert) << c.text;
    }
}

TEST_F(ParamUpdate, GradientMapWithoutUsableTextStaysAsItWas)
{
    AddValue(0x8010, 0.5);
    // The text is looked up three IDs after the entry's own. The first entry has none at 0x8013,
    // and the second finds four characters where five flag digits are required. No call is made
    // for either, so the sink would keep its earlier settings.
    AddText(0x8023, "0000");
    const std::vector<Call> calls
        = Run({ Entry(kControlKind_Tarle, 0x8010), Entry(kControlKind_Tarle, 0x8020) }, 0.5);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ParamUpdate, FurtherGradientMapsTakeOneTextEach)
{
    // The value at offset i sets map i + 1, since map 0 belongs to the main gradient map. A
    // rejected text does not shift the ones after it, so the third text still goes to map 3.
    AddText(0x8010, "11111/maps/a.png");
    AddText(0x8011, "111"); // too short: map 2 keeps its settings
    AddText(0x8012, "00101<TFFolder>/c.trg");
    for (int i = 0; i < 6; ++i)
        AddText(0x8020 + i, "10000/maps/" + std::to_string(i) + ".png");

    std::vector<Call> calls = Run({ Entry(kControlKind_STarle, 0x8010, 3, 3) }, 0.5);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].map, 1);
    EXPECT_EQ(calls[0].path, "/maps/a.png");
    EXPECT_EQ(calls[0].mode, 1);
    EXPECT_EQ(calls[1].map, 3);
    EXPECT_EQ(calls[1].path, SharedFolder() + "/c.trg");
    EXPECT_EQ(calls[1].mode, 2);
    for (const Call& call : calls) {
        EXPECT_EQ(call.x, 0.0);
        EXPECT_EQ(call.y, 0.0);
        EXPECT_EQ(call.angle, 0.0);
        // Stays 0 even for "11111", whose fourth digit would oversize the main map: further maps
        // take only the mode, adjust and invert flags, without any placement.
        EXPECT_EQ(call.oversize, 0);
    }
    EXPECT_EQ(calls[0].autoAdjust, 1);
    EXPECT_EQ(calls[0].invert, 1);
    EXPECT_EQ(calls[1].autoAdjust, 1);
    EXPECT_EQ(calls[1].invert, 1);

    // Only four further maps exist: a longer entry stops at map 4.
    calls = Run({ Entry(kControlKind_STarle, 0x8020, 6, 4) }, 0.5);
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[static_cast<size_t>(i)].map, i + 1);
        EXPECT_EQ(calls[static_cast<size_t>(i)].path, "/maps/" + std::to_string(i) + ".png");
    }
}

TEST_F(ParamUpdate, GradientMapChoiceTakesThePathAndTheRowOrder)
{
    // This kind of text has no flag digits, so the path starts at the first character. Only the
    // folder prefix is replaced; the backslash after it is kept.
    AddText(0x8010, "<TFFolder>\\Soft.trg");
    AddText(0x8020, "/maps/plain.png");
    AddText(0x8030, "");
    struct Case {
        int id;
        bool topDown;
        std::string path;
        int mode;
    };
    // The mode depends on the row order alone: 2 for top-down and 0 otherwise, whether or not
    // there is a path.
    const Case cases[] = {
        { 0x8010, true, SharedFolder() + "\\Soft.trg", 2 },
        { 0x8020, false, "/maps/plain.png", 0 },
        { 0x8030, true, "", 2 },
        { 0x9000, false, "", 0 }, // no parameter: still configured, with no path
    };
    for (const Case& c : cases) {
        const std::vector<Call> calls = Run({ Entry(kControlKind_CTarle, static_cast<uint32_t>(c.id)) }, 0.5, c.topDown);
        ASSERT_EQ(calls.size(), 1u) << c.id;
        EXPECT_EQ(calls[0].map, 0);
        EXPECT_EQ(calls[0].path, c.path);
        EXPECT_EQ(calls[0].mode, c.mode);
        EXPECT_EQ(calls[0].x, 0.0);
        EXPECT_EQ(calls[0].invert + calls[0].oversize + calls[0].autoAdjust, 0);
    }
}

TEST_F(ParamUpdate, ReadsUnterminatedTextWithinTheValue)
{
    // A stored text that fills the whole value without a terminator.
    AddText(0x8010, "11111" + std::string(kFxMaxValueSize - 5, 'x'), kFxMaxValueSize);
    const std::vector<Call> calls = Run({ Entry(kControlKind_STarle, 0x8010) }, 0.5);
    // The expected path has exactly the value size minus the five flag digits. Reading on to find
    // a terminator could add characters, and reserving a byte for one would lose the last x.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, std::string(kFxMaxValueSize - 5, 'x'));
}

} // namespace
