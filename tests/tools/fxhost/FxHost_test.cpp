/*
 * Checks that FxHost drives a plug-in as After Effects, Premiere Pro and two versions of Premiere
 * Elements would, then runs the fxhost program as a process of its own. A Session loads the test
 * plug-in with a red layer 1 and a blue layer 2, and Start sends the set-up commands in the order
 * a plug-in needs. The tests then send further commands and judge them by the rendered pixels, by
 * the host's log and by its counts of handles, locks and check-outs, which have to return to zero.
 * The plug-in's picture is a wipe: its mix is the percentage of columns, from the left, that show
 * the second layer.
 */
#include "common/ProcessStatus.h"
#include "common/RunProgram.h"
#include "common/TemporaryRoot.h"
#include "fxhost/FxHost.h"
#include "pictures/FxToolPictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// The test plug-in's parameters and records (tests/tools/fxhost/TestPlugin.cpp).
enum : int { kPanel = 1, kMix, kKeys, kCheck, kAngle, kColor, kPoint, kStyle, kGroupStart, kGroupEnd, kLayer, kCount };

// This struct and the next are filled by copying the bytes of a handle the plug-in wrote. Field
// order and widths must therefore stay the same as in the plug-in; a difference gives wrong values
// here, not a compile error.
struct GlobalRecord {
    int32_t loaded;
    AEGP_PluginID aegpId;
    int32_t elementsMark;
    int32_t formats;
};
// Its size counts too, as the tests compare it with the size of the handle and of the saved data:
// three 4-byte numbers and 20 characters make 32 bytes without padding.
struct SequenceRecord {
    int32_t valid;
    int32_t labelsSet;
    int32_t clicks;
    char note[20];
};

constexpr FxHostColor kRed{1, 1, 0, 0};
constexpr FxHostColor kBlue{1, 0, 0, 1};

FxHostWorld Solid(FxHost& host, int width, int height, const FxHostColor& color)
{
    // The world takes the host's format of this moment, so the depth has to be set before a
    // picture is made.
    FxHostWorld world(width, height, host.Format(), host.Premiere());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FxHostWritePixel(world.World(), x, y, color);
    return world;
}

template <typename Record>
Record Read(const FxHost& host, PF_Handle handle)
{
    // The record starts as zeros and takes no more bytes than the handle has, so a handle that is
    // too short leaves the remaining fields zero instead of reading past its end.
    Record record{};
    const std::vector<uint8_t> bytes = host.HandleBytes(handle);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

// The numbers come in the order in which the host logged the commands. A command run from inside
// another one is logged before it.
std::vector<int64_t> Commands(const FxHost& host)
{
    std::vector<int64_t> commands;
    for (const FxHostLogEntry& entry : host.Log().Of("command"))
        commands.push_back(entry.Number("cmd"));
    return commands;
}

void ExpectPixel(const FxHostWorld& world, int x, int y, const FxHostColor& color)
{
    const FxHostColor got = FxHostReadPixel(world.World(), x, y);
    // The margin of 0.01 is wider than an 8-bit rounding error of about 0.002, so the same check
    // serves 8, 16 and 32 bits.
    EXPECT_NEAR(got.alpha, color.alpha, 0.01) << x << "," << y;
    EXPECT_NEAR(got.red, color.red, 0.01) << x << "," << y;
    EXPECT_NEAR(got.green, color.green, 0.01) << x << "," << y;
    EXPECT_NEAR(got.blue, color.blue, 0.01) << x << "," << y;
}

// A host with the test plug-in loaded, a 10-frame clip of a red and a blue 4 x 2 layer.
struct Session {
    // The depth comes before the pictures because Solid builds them in the host's current format.
    // A failed load is only noted in loaded, since a constructor cannot stop the test with an
    // assertion; Start then returns null, as global set-up fails without a plug-in.
    explicit Session(FxHostKind kind, int depth = 8) : host(kind)
    {
        host.SetClip(10);
        host.SetDepth(depth);
        host.SetLayerPicture(1, Solid(host, 4, 2, kRed));
        host.SetLayerPicture(2, Solid(host, 4, 2, kBlue));
        loaded = host.Load(FX_TEST_PLUGIN);
    }
    // Global, parameter and sequence set-up; the second input on layer 2.
    FxHostInstance* Start()
    {
        // Each step relies on the one before: parameters need global set-up and sequence data
        // needs an instance with its parameters. The first failure gives null, which the tests
        // assert against.
        if (host.GlobalSetup() != PF_Err_NONE)
            return nullptr;
        FxHostInstance* instance = host.NewInstance();
        if (host.ParamsSetup(instance) != PF_Err_NONE || host.SequenceSetup(instance) != PF_Err_NONE)
            return nullptr;
        // The parameter exists only after ParamsSetup, so its layer cannot be bound any earlier.
        instance->params[kLayer].stream.layerId = 2;
        return instance;
    }
    FxHost host;
    bool loaded = false;
};

class FxHostKinds : public testing::TestWithParam<FxHostKind> {};

TEST_P(FxHostKinds, DrivesThePluginThroughItsWholeLife)
{
    const FxHostKind kind = GetParam();
    // Both versions of Elements count as Premiere here; where they differ from Premiere Pro the
    // test compares the kind itself.
    const bool premiere = kind != FxHostKind::AfterEffects;
    Session session(kind);
    FxHost& host = session.host;
    ASSERT_TRUE(session.loaded) << host.Plugin().Error();

    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_NE(host.GlobalData(), nullptr);
    EXPECT_TRUE(host.OutFlags2() & PF_OutFlag2_SUPPORTS_SMART_RENDER);
    const GlobalRecord global = Read<GlobalRecord>(host, host.GlobalData());
    // The plug-in's own record shows which host it believes it runs in: 1 for Elements 11, 2 for
    // Elements 12 and 0 for the other two.
    EXPECT_EQ(global.elementsMark, kind == FxHostKind::PremiereElements11 ? 1 : kind == FxHostKind::PremiereElements12 ? 2 : 0);
    EXPECT_EQ(global.formats, premiere ? 3 : 0);
    // An AEGP id is given out in After Effects only. The log lines below confirm it from the
    // host's side: one registration there, and in Premiere three pixel formats instead.
    EXPECT_EQ(global.aegpId != 0, !premiere);
    EXPECT_EQ(host.Log().Count("register_aegp"), premiere ? 0u : 1u);
    EXPECT_EQ(host.Log().Count("add_pixel_format"), premiere ? 3u : 0u);

    FxHostInstance* instance = host.NewInstance();
    ASSERT_EQ(host.ParamsSetup(instance), PF_Err_NONE);
    ASSERT_EQ(instance->params.size(), static_cast<size_t>(kCount));
    const std::vector<FxHostLogEntry> added = host.Log().Of("add_param");
    // These follow the order of the enum, starting at kPanel. Parameter 0 is the effect's own
    // input layer, which the plug-in does not add, so 11 names stand against a kCount of 12 and
    // the entry at position i has index i + 1. The end of the group has an empty name.
    const char* names[] = {"Presets", "Mix", "Keys", "Check", "Angle", "Color", "Center", "Style", "Group", "", "Layer"};
    ASSERT_EQ(added.size(), std::size(names));
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(added[i].Text("name"), names[i]);
        EXPECT_EQ(added[i].Number("index"), static_cast<int64_t>(i + 1));
    }
    EXPECT_EQ(added[0].Number("ui_width"), 192);
    EXPECT_EQ(added[7].Text("choices"), "Wipe|(-|Cut");
    EXPECT_EQ(host.Log().Count("register_ui"), 1u);
    EXPECT_EQ(host.Log().Count("register_transition_input"), premiere ? 1u : 0u);
    EXPECT_NE(instance->params[kPanel].def.u.arb.value, nullptr);  // made by the plug-in on the host's request
    // The point's default is a percentage of the layer: 50 % and 25 % of 4 x 2.
    EXPECT_EQ(host.ValueAt(instance, kPoint, 0)[0], 2.0);
    EXPECT_EQ(host.ValueAt(instance, kPoint, 0)[1], 0.5);

    ASSERT_EQ(host.SequenceSetup(instance), PF_Err_NONE);
    EXPECT_EQ(host.HandleSize(instance->sequenceData), sizeof(SequenceRecord));
    ASSERT_EQ(host.UpdateParamsUI(instance), PF_Err_NONE);
    EXPECT_STREQ(instance->params[kKeys].def.name, "Tarle: Default");
    // The plug-in shows this parameter in Premiere only.
    EXPECT_EQ(instance->params[kCheck].hidden, !premiere);

    // Half-way through the wipe: the second layer on the left half, the input on the right.
    if (!premiere)
        instance->params[kLayer].stream.layerId = 2;
    EXPECT_EQ(instance->params[kLayer].stream.layerId, 2u);  // Premiere binds the transition input itself
    // With 50 % of 4 columns the edge lies between columns 1 and 2, so one pixel is checked on
    // each side in both rows.
    host.SetValue(instance, kMix, {50, 0, 0, 0});
    host.SetFrame(5);
    FxHostWorld output = host.NewOutput();
    ASSERT_EQ(host.Render(instance, output), PF_Err_NONE);
    ExpectPixel(output, 0, 0, kBlue);
    ExpectPixel(output, 1, 1, kBlue);
    ExpectPixel(output, 2, 0, kRed);
    ExpectPixel(output, 3, 1, kRed);
    // After Effects hands out both layers through the logged check-out call, one entry for each.
    // Premiere's render passes them as parameters and logs none.
    EXPECT_EQ(host.Log().Count("checkout_layer"), premiere ? 0u : 2u);
    EXPECT_EQ(host.OutstandingCheckouts(), 0);

    // Saved with the project and opened again.
    std::vector<uint8_t> saved;
    ASSERT_EQ(host.Flatten(instance, saved), PF_Err_NONE);
    ASSERT_EQ(saved.size(), sizeof(SequenceRecord));
    // Flatten works on the instance's own record, so the cleared labelsSet shows up in the live
    // handle and not just in the saved bytes.
    const SequenceRecord flat = Read<SequenceRecord>(host, instance->sequenceData);
    EXPECT_EQ(flat.valid, 1);
    EXPECT_EQ(flat.labelsSet, 0);
    EXPECT_STREQ(flat.note, "fresh");
    // Starting with an error code makes sure that the assertion below fails if Reopen never sets
    // the result.
    PF_Err reopened = PF_Err_INTERNAL_STRUCT_DAMAGED;
    FxHostInstance* again = host.Reopen(instance, saved, reopened);
    ASSERT_EQ(reopened, PF_Err_NONE);
    // Opening the saved data must give back the same bytes, so saving a project again without a
    // change does not alter it.
    EXPECT_EQ(host.HandleBytes(again->sequenceData), saved);
    EXPECT_EQ(again->params.size(), static_cast<size_t>(kCount));

    // Sequence set-down goes first because the plug-in frees its record there; removing the
    // instance then releases the panel's value. The counts of handles and objects are read only
    // after global set-down, when nothing may be left.
    for (FxHostInstance* each : {instance, again}) {
        ASSERT_EQ(host.SequenceSetdown(each), PF_Err_NONE);
        EXPECT_EQ(each->sequenceData, nullptr);
        host.RemoveInstance(each);
    }
    ASSERT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.LiveHandles(), 0u);
    EXPECT_EQ(host.OutstandingObjects(), 0u);

    // One render is a single command in Premiere but a pair in After Effects: the first asks for
    // the layers needed and the second draws.
    const std::vector<int64_t> render = premiere ? std::vector<int64_t>{PF_Cmd_RENDER}
                                                 : std::vector<int64_t>{PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER};
    std::vector<int64_t> expected = {PF_Cmd_GLOBAL_SETUP, PF_Cmd_PARAMS_SETUP, PF_Cmd_ARBITRARY_CALLBACK,
                                     PF_Cmd_SEQUENCE_SETUP, PF_Cmd_UPDATE_PARAMS_UI};
    expected.insert(expected.end(), render.begin(), render.end());
    // Reopening sends no second parameter set-up, only an arbitrary data call for the new
    // instance's panel value before the sequence is set up again. After each sequence set-down
    // comes one more such call, made as the instance is removed.
    expected.insert(expected.end(), {PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_ARBITRARY_CALLBACK, PF_Cmd_SEQUENCE_RESETUP,
                                     PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_ARBITRARY_CALLBACK, PF_Cmd_SEQUENCE_SETDOWN,
                                     PF_Cmd_ARBITRARY_CALLBACK, PF_Cmd_GLOBAL_SETDOWN});
    EXPECT_EQ(Commands(host), expected);
    for (const FxHostLogEntry& entry : host.Log().Of("command"))
        EXPECT_EQ(entry.Number("result"), 0) << entry.Number("cmd");
}

// The last argument names each case after its host. GoogleTest accepts only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(AllHosts, FxHostKinds,
                         testing::Values(FxHostKind::AfterEffects, FxHostKind::PremierePro,
                                         FxHostKind::PremiereElements11, FxHostKind::PremiereElements12),
                         [](const testing::TestParamInfo<FxHostKind>& info) { return FxHostKindName(info.param); });

TEST(FxHost, GetFlattenedLeavesTheInstanceItsOwnRecord)
{
    Session session(FxHostKind::AfterEffects);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    FxHost& host = session.host;
    ASSERT_EQ(host.UpdateParamsUI(instance), PF_Err_NONE);
    // The handle is kept to show that the instance still holds the very same one afterwards, not
    // an equal copy.
    PF_Handle kept = instance->sequenceData;
    std::vector<uint8_t> saved;
    ASSERT_EQ(host.GetFlattened(instance, saved), PF_Err_NONE);
    EXPECT_EQ(instance->sequenceData, kept);
    SequenceRecord copy{};
    std::memcpy(&copy, saved.data(), sizeof copy);
    EXPECT_EQ(copy.labelsSet, 1);  // only flatten clears it
    // A fourth handle here would mean that the flattened copy the plug-in handed over was never
    // freed.
    EXPECT_EQ(host.LiveHandles(), 3u);  // global, sequence and the panel's value
}

TEST(FxHost, InjectedFaultsReachThePluginAsTheHostReportsThem)
{
    {
        Session session(FxHostKind::PremierePro);
        // A fault has to be in place before the command that meets it, here global set-up, in
        // which the plug-in asks for its suites.
        session.host.Faults().missingSuites.insert(kPFHandleSuite);
        EXPECT_EQ(session.host.GlobalSetup(), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(session.host.GlobalData(), nullptr);
        EXPECT_EQ(session.host.Log().Of("acquire_suite").front().Number("found"), 0);
    }
    {
        // After Effects without AEGP registration: no global data, the commands do nothing.
        Session session(FxHostKind::AfterEffects);
        session.host.Faults().missingSuites.insert(kAEGPUtilitySuite);
        EXPECT_EQ(session.host.GlobalSetup(), PF_Err_NONE);
        EXPECT_EQ(session.host.GlobalData(), nullptr);
        EXPECT_EQ(session.host.LiveHandles(), 0u);
    }
    {
        Session session(FxHostKind::AfterEffects);
        ASSERT_EQ(session.host.GlobalSetup(), PF_Err_NONE);
        FxHostInstance* instance = session.host.NewInstance();
        ASSERT_EQ(session.host.ParamsSetup(instance), PF_Err_NONE);
        // Zero refuses the very next handle. It is set only now because global set-up and the
        // panel's value need handles of their own, and those have to succeed first.
        session.host.Faults().handleFailsAfter = 0;
        EXPECT_EQ(session.host.SequenceSetup(instance), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(instance->sequenceData, nullptr);
        EXPECT_EQ(session.host.Log().Of("new_handle").back().Number("refused"), 1);
    }
    {
        Session session(FxHostKind::PremiereElements12);
        // kCheck is 4, so parameters 0 to 3 are in place when the refusal comes, and the count of
        // parameters equals kCheck. The plug-in must stop there and return the host's error
        // unchanged.
        session.host.Faults().refuseAddParamAt = kCheck;
        session.host.Faults().addParamError = PF_Err_OUT_OF_MEMORY;
        ASSERT_EQ(session.host.GlobalSetup(), PF_Err_NONE);
        FxHostInstance* instance = session.host.NewInstance();
        EXPECT_EQ(session.host.ParamsSetup(instance), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(instance->params.size(), static_cast<size_t>(kCheck));
        EXPECT_EQ(session.host.Log().Of("add_param").back().Number("refused"), PF_Err_OUT_OF_MEMORY);
    }
    for (FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        Session session(kind);
        FxHostInstance* instance = session.Start();
        ASSERT_NE(instance, nullptr);
        // Both ways of rendering are tried, and each has to report the failed check-out. The
        // plug-in may already hold other parameters or layers by then; the count of zero shows
        // that it gave them back on the error path too.
        session.host.Faults().failCheckoutIndex = kMix;
        FxHostWorld output = session.host.NewOutput();
        EXPECT_EQ(session.host.Render(instance, output), PF_Err_BAD_CALLBACK_PARAM) << FxHostKindName(kind);
        EXPECT_EQ(session.host.OutstandingCheckouts(), 0);
    }
}

TEST(FxHost, PluginWritesEasedKeyframesThroughTheAegpSuites)
{
    Session session(FxHostKind::AfterEffects);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    FxHost& host = session.host;
    // The layer's own time scale differs from the clip's: 10 frames at 30 are 200 units at 600.
    EXPECT_EQ(host.Layer(1).duration, 200);
    ASSERT_EQ(host.UserChangedParam(instance, kKeys), PF_Err_NONE);
    EXPECT_EQ(host.Log().Count("insert_keyframe"), 2u);
    EXPECT_EQ(host.Log().Of("set_keyframe_ease").size(), 2u);
    // The plug-in writes its times in the layer's units, and the host stores them in the clip's:
    // 200 at 600 is a third of a second, which is 10 at 30.
    ASSERT_EQ(instance->params[kMix].stream.keys.size(), 2u);
    EXPECT_EQ(instance->params[kMix].stream.keys[1].time, 10);
    // The keys are eased on both sides, so the value is 3u^2 - 2u^3 of the way. Frame 5 is u = 0.5
    // and gives 50; frame 2 is u = 0.2 and gives 3 * 0.04 - 2 * 0.008 = 0.104.
    EXPECT_NEAR(host.ValueAt(instance, kMix, 5)[0], 50.0, 1e-9);
    EXPECT_NEAR(host.ValueAt(instance, kMix, 2)[0], 10.4, 1e-9);
    EXPECT_EQ(host.OutstandingObjects(), 0u);

    // Writing again replaces the keys.
    ASSERT_EQ(host.UserChangedParam(instance, kKeys), PF_Err_NONE);
    // Two deletions and still two keys: the old ones were removed before the new ones came in, so
    // repeated use does not pile keys up.
    EXPECT_EQ(host.Log().Count("delete_keyframe"), 2u);
    EXPECT_EQ(instance->params[kMix].stream.keys.size(), 2u);

    // The render reads the eased value at its time: at frame 2 the wipe covers 10.4 % of 4.
    host.SetFrame(8);  // 89.6 %: three of four columns from the second layer
    FxHostWorld output = host.NewOutput();
    ASSERT_EQ(host.Render(instance, output), PF_Err_NONE);
    // Frame 8 is u = 0.8, so 3 * 0.64 - 2 * 0.512 = 0.896. That is 3.58 of 4 columns, and the
    // started fourth column still shows the first layer.
    ExpectPixel(output, 2, 0, kBlue);
    ExpectPixel(output, 3, 0, kRed);
}

TEST(FxHost, PremiereTakesValuesHandedBackInTheParameterArray)
{
    Session session(FxHostKind::PremierePro);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    // The same button that writes keyframes in After Effects sets the mix to 100 here. The host
    // learns of it from the parameter array after the command and logs the changed index, with no
    // keyframe calls at all.
    ASSERT_EQ(session.host.UserChangedParam(instance, kKeys), PF_Err_NONE);
    EXPECT_EQ(session.host.ValueAt(instance, kMix, 0)[0], 100.0);
    EXPECT_EQ(session.host.Log().Of("param_changed").front().Number("index"), kMix);
    EXPECT_EQ(session.host.Log().Count("insert_keyframe"), 0u);
}

TEST(FxHost, PremiereElementsNoticesAButtonClickTwice)
{
    for (FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro, FxHostKind::PremiereElements11,
                            FxHostKind::PremiereElements12}) {
        Session session(kind);
        FxHostInstance* instance = session.Start();
        ASSERT_NE(instance, nullptr);
        // The commands of the set-up are dropped so that the comparison below sees the click
        // alone.
        session.host.Log().Clear();
        ASSERT_EQ(session.host.PressButton(instance, kKeys), PF_Err_NONE);
        const size_t notices = kind == FxHostKind::PremiereElements11 || kind == FxHostKind::PremiereElements12 ? 2 : 1;
        // The vector holds the command as many times as notices are expected, so any other command
        // in between would fail the comparison as well.
        EXPECT_EQ(Commands(session.host), std::vector<int64_t>(notices, PF_Cmd_USER_CHANGED_PARAM))
            << FxHostKindName(kind);
    }
}

TEST(FxHost, ModifierKeysReachTheOptionsDialog)
{
    Session session(FxHostKind::AfterEffects);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    session.host.SetKeys(true, false, false);
    ASSERT_EQ(session.host.DoDialog(instance), PF_Err_NONE);
    EXPECT_EQ(session.host.ValueAt(instance, kCheck, 0)[0], 1.0);
    // The first dialog left the value at 1, so the 0 read below proves that the new key state
    // reached the plug-in; an ignored dialog would leave 1.
    session.host.SetKeys(false, false, true);
    ASSERT_EQ(session.host.DoDialog(instance), PF_Err_NONE);
    EXPECT_EQ(session.host.ValueAt(instance, kCheck, 0)[0], 0.0);
}

TEST(FxHost, CountsHandleLocksAndFlagsACommandThatLeavesOneLocked)
{
    Session session(FxHostKind::AfterEffects);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    FxHost& host = session.host;
    // A dialog without modifier keys is the baseline: its locks are balanced, so the one entry
    // found later belongs to the second dialog.
    ASSERT_EQ(host.DoDialog(instance), PF_Err_NONE);
    EXPECT_EQ(host.OutstandingLocks(), 0);
    EXPECT_EQ(host.Log().Count("unbalanced_handle_locks"), 0u);

    // The dialog with Command held leaves the sequence data locked.
    session.host.SetKeys(false, true, false);
    ASSERT_EQ(host.DoDialog(instance), PF_Err_NONE);
    EXPECT_EQ(host.OutstandingLocks(), 1);
    // The host compares the locks when a command is done and names that command in the entry,
    // which tells which call left a handle locked.
    const std::vector<FxHostLogEntry> flagged = host.Log().Of("unbalanced_handle_locks");
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0].Number("cmd"), PF_Cmd_DO_DIALOG);
    EXPECT_EQ(flagged[0].Number("outstanding"), 1);

    // Unlocks match locks one for one; an unlock too many is a bad call; disposing drops the
    // handle's locks with it.
    host.UnlockHandle(instance->sequenceData);
    EXPECT_EQ(host.OutstandingLocks(), 0);
    host.UnlockHandle(instance->sequenceData);
    EXPECT_EQ(host.Log().Of("bad_handle").back().Text("call"), "unlock");
    // The refused unlock must not push the count below zero, or a later lock would go unnoticed.
    EXPECT_EQ(host.OutstandingLocks(), 0);
    host.LockHandle(instance->sequenceData);
    host.LockHandle(instance->sequenceData);
    EXPECT_EQ(host.OutstandingLocks(), 2);
    // Two locks are still held here. Set-down disposes of the handle, so they go away without any
    // unlock.
    ASSERT_EQ(host.SequenceSetdown(instance), PF_Err_NONE);
    EXPECT_EQ(host.OutstandingLocks(), 0);
}

TEST(FxHost, ALayersOwnEffectRendersFromInsideTheCheckOutOfThatLayer)
{
    // Premiere renders by the render command, which checks the second layer out as a parameter.
    Session session(FxHostKind::PremierePro);
    FxHost& host = session.host;
    constexpr FxHostColor kGreen{1, 0, 1, 0};
    host.SetLayerPicture(3, Solid(host, 4, 2, kGreen));
    FxHostInstance* first = session.Start();
    ASSERT_NE(first, nullptr);
    // The same plug-in on layer 2, wiping all the way to its own second layer, layer 3.
    FxHostInstance* onLayer = host.NewInstance();
    ASSERT_EQ(host.ParamsSetup(onLayer), PF_Err_NONE);
    ASSERT_EQ(host.SequenceSetup(onLayer), PF_Err_NONE);
    // Start binds the second input only for the instance it creates, so this one is bound by hand.
    onLayer->params[kLayer].stream.layerId = 3;
    host.SetValue(onLayer, kMix, {100, 0, 0, 0});
    // From now on whoever checks out layer 2 gets it as this instance renders it. At a mix of 100
    // that is layer 3 throughout, so green on the left proves that the effect ran, while blue
    // would be the bare layer.
    host.SetLayerEffect(2, onLayer);
    host.SetValue(first, kMix, {50, 0, 0, 0});

    FxHostWorld output = host.NewOutput();
    ASSERT_EQ(host.RenderCommand(first, output), PF_Err_NONE);
    ExpectPixel(output, 0, 0, kGreen);  // layer 2 as its effect left it
    ExpectPixel(output, 1, 1, kGreen);
    ExpectPixel(output, 2, 0, kRed);
    ExpectPixel(output, 3, 1, kRed);
    const std::vector<FxHostLogEntry> nested = host.Log().Of("layer_effect");
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].Number("layer"), 2);
    EXPECT_EQ(nested[0].Number("instance"), onLayer->number);
    // The inner command ran while the outer one held its check-out: two render commands, the
    // inner one logged first, each with its own instance, and nothing left checked out.
    std::vector<int64_t> renders;
    for (const FxHostLogEntry& entry : host.Log().Of("command"))
        if (entry.Number("cmd") == PF_Cmd_RENDER)
            renders.push_back(entry.Number("instance"));
    EXPECT_EQ(renders, (std::vector<int64_t>{onLayer->number, first->number}));
    EXPECT_EQ(host.OutstandingCheckouts(), 0);
    EXPECT_EQ(host.OutstandingObjects(), 0u);

    // Without its effect the layer comes as it is.
    host.SetLayerEffect(2, nullptr);
    ASSERT_EQ(host.RenderCommand(first, output), PF_Err_NONE);
    ExpectPixel(output, 0, 0, kBlue);
}

TEST(FxHost, PanelDrawsOnTheRecordingSurfaceAndFollowsAClick)
{
    Session session(FxHostKind::PremiereElements11);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    FxHost& host = session.host;
    host.SetBackgroundColor(PF_App_Color{65535, 0, 32768});
    // The sides are left, top, right, bottom. This makes the panel 200 wide and puts its middle at
    // x = 110, the two numbers checked below.
    const PF_LRect frame{10, 20, 210, 85};
    ASSERT_EQ(host.Draw(instance, kPanel, frame), PF_Err_NONE);
    // The order of the operations matters: the background comes first, as it would otherwise cover
    // the label.
    ASSERT_EQ(host.Drawing().size(), 2u);
    const FxHostDrawOp& back = host.Drawing()[0];
    EXPECT_EQ(back.kind, "rect");
    EXPECT_FLOAT_EQ(back.color.red, 1.0f);
    // Colours come in with 16 bits a channel and are recorded from 0 to 1, so 32768 becomes 32768
    // / 65535.
    EXPECT_FLOAT_EQ(back.color.blue, 32768 / 65535.0f);
    EXPECT_FLOAT_EQ(back.rect.width, 200);
    const FxHostDrawOp& label = host.Drawing()[1];
    EXPECT_EQ(label.text, "Menu");
    EXPECT_EQ(label.alignment, kDRAWBOT_TextAlignment_Center);
    EXPECT_FLOAT_EQ(label.origin.x, 110);
    EXPECT_FLOAT_EQ(label.fontSize, 12);
    EXPECT_EQ(host.OutstandingObjects(), 0u);  // brush and font released
    EXPECT_EQ(host.Log().Of("event_out").back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT);

    // The click at 50,40 is followed by two drag positions. The plug-in counts the drags in its
    // sequence data, which is how the test sees that both arrived.
    ASSERT_EQ(host.Click(instance, kPanel, frame, PF_Point{50, 40}, {PF_Point{60, 40}, PF_Point{70, 45}}), PF_Err_NONE);
    EXPECT_EQ(host.Log().Of("event_out").back().Number("evt_out_flags"), PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW);
    EXPECT_EQ(Read<SequenceRecord>(host, instance->sequenceData).clicks, 2);  // two drag events, the refcon kept
    EXPECT_EQ(host.Log().Of("param_changed").back().Number("index"), kPanel);

    // The start value of -1 shows whether the call wrote a cursor at all.
    int32_t cursor = -1;
    ASSERT_EQ(host.AdjustCursor(instance, kPanel, frame, PF_Point{11, 21}, cursor), PF_Err_NONE);
    EXPECT_EQ(cursor, PF_Cursor_FINGER_POINTER);
    // This point is one pixel left of the one before, on the panel's left edge at x = 10, and
    // there the plug-in asks for no cursor of its own.
    ASSERT_EQ(host.AdjustCursor(instance, kPanel, frame, PF_Point{10, 21}, cursor), PF_Err_NONE);
    EXPECT_EQ(cursor, PF_Cursor_NONE);
}

TEST(FxHost, DeepWorldsTravelInTheHostsFormat)
{
    for (FxHostKind kind : {FxHostKind::AfterEffects, FxHostKind::PremierePro}) {
        for (int depth : {16, 32}) {
            Session session(kind, depth);
            FxHostInstance* instance = session.Start();
            ASSERT_NE(instance, nullptr);
            // At 100 the wipe covers the whole width, so even the last column must come from layer
            // 2.
            session.host.SetValue(instance, kMix, {100, 0, 0, 0});
            FxHostWorld output = session.host.NewOutput();
            ASSERT_EQ(session.host.Render(instance, output), PF_Err_NONE);
            // Four channels of 2 bytes make 8 and four of 4 bytes make 16.
            EXPECT_EQ(PF_PixelFormatBytes(output.World().host_format), depth == 16 ? 8 : 16);
            ExpectPixel(output, 3, 1, kBlue);
        }
    }
}

TEST(FxHost, InputDataCarriesTheClipAndTheSettings)
{
    Session session(FxHostKind::PremierePro);
    FxHost& host = session.host;
    // The three numbers are frames, time scale and units a frame. Frame 4 is therefore at 4 * 100
    // = 400, and the clip lasts 12 * 100 = 1200 units.
    host.SetClip(12, 3000, 100);
    host.SetFrame(4);
    host.SetField(PF_Field_LOWER);
    host.SetDownsample(PF_RationalScale{1, 2}, PF_RationalScale{1, 4});
    host.SetPixelAspect(PF_RationalScale{10, 11});
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    const PF_InData& in = host.LastIn();
    EXPECT_EQ(in.appl_id, PF_APPL_ID_PREMIERE);
    EXPECT_EQ(in.current_time, 400);
    EXPECT_EQ(in.time_step, 100);
    EXPECT_EQ(in.total_time, 1200);
    EXPECT_EQ(in.time_scale, 3000u);
    EXPECT_EQ(in.field, PF_Field_LOWER);
    EXPECT_EQ(in.downsample_y.den, 4u);
    EXPECT_EQ(in.pixel_aspect_ratio.num, 10);
    // The width is that of the full layer picture; the downsampling of one half is reported beside
    // it and not taken off.
    EXPECT_EQ(in.width, 4);
    // This replaces the 1200 worked out from the clip. LastIn shows what the latest command was
    // given, so another command has to run before the 0 can be seen.
    host.SetTotalTime(0);
    ASSERT_EQ(host.About(), PF_Err_NONE);
    EXPECT_EQ(host.LastIn().total_time, 0);
}

TEST(FxHost, LogPrintsAsJson)
{
    FxHostLog log;
    // The quotes and the line break have to be escaped in the printed log, while the entry itself
    // keeps the text as it was given.
    log.Add("add_param").Int("index", 1).Str("name", "Say \"hi\"\n").Num("value", 0.5);
    EXPECT_EQ(log.Json(), "[\n {\"call\": \"add_param\", \"index\": 1, \"name\": \"Say \\\"hi\\\"\\n\", \"value\": 0.5}\n]\n");
    EXPECT_EQ(log.Entries()[0].Text("name"), "Say \"hi\"\n");
}

TEST(FxHost, RefusesAFolderWithoutAPlugin)
{
    TemporaryRoot root;
    // The folder exists but holds no binary, so loading fails at the path derived from the
    // folder's name, and the error has to show that path in full.
    std::filesystem::create_directories(root.path() + "/Empty.plugin");
    FxHost host(FxHostKind::AfterEffects);
    EXPECT_FALSE(host.Load(root.path() + "/Empty.plugin"));
    EXPECT_NE(host.Plugin().Error().find("Empty.plugin/Contents/MacOS/Empty.so"), std::string::npos);
    // Commands to a host without a plug-in come back with an error code, so a caller that missed
    // the failed load still finds out.
    EXPECT_EQ(host.GlobalSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// ---- The fxhost program ----

FxToolPicture Picture(uint8_t r, uint8_t g, uint8_t b)
{
    FxToolPicture picture;
    picture.width = 8;
    picture.height = 4;
    // 32 is 8 * 4, the picture's width times its height, and has to change with them. Each turn
    // appends the four bytes of one opaque pixel.
    for (int i = 0; i < 32; ++i)
        picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
    return picture;
}

TEST(FxHostProgram, AppliesThePluginToTwoPicturesAsAClip)
{
    TemporaryRoot root;
    const std::string folder = root.path();
    ASSERT_TRUE(FxWritePng(folder + "/a.png", Picture(255, 0, 0)));
    ASSERT_TRUE(FxWritePng(folder + "/b.png", Picture(0, 0, 255)));
    for (const char* kind : {"ae", "ppro"}) {
        const std::string out = folder + "/frames-" + kind;
        // The keys at frames 0 and 2 give a mix of 0, 50 and 100 over the three frames. The
        // pictures are 8 wide, so in the middle frame columns 0 to 3 come from the second picture
        // and columns 4 to 7 from the first.
        ASSERT_EQ(RunProgram(FX_HOST_PROGRAM, {"--plugin", FX_TEST_PLUGIN, "--host", kind, "--first", folder + "/a.png",
                                               "--second", folder + "/b.png", "--frames", "3", "--depth", "16",
                                               "--out", out, "--key", "Mix@0=0", "--key", "Mix@2=100", "--set",
                                               "Style=Cut", "--dump=" + out + "/log.json"}),
                  0)
            << kind;
        FxToolPicture first, middle, last;
        ASSERT_TRUE(FxReadPicture(out + "/frame_0000.png", first));
        ASSERT_TRUE(FxReadPicture(out + "/frame_0001.png", middle));
        ASSERT_TRUE(FxReadPicture(out + "/frame_0002.png", last));
        // Frames are numbered from 0, so a run of 3 ends with 0002.
        EXPECT_FALSE(std::filesystem::exists(out + "/frame_0003.png"));
        EXPECT_EQ(first.rgba[0], 255);
        EXPECT_EQ(middle.rgba[2], 255);           // left column from the second picture
        // The index is column times 4 plus the channel: 7 * 4 + 0 is the red of the last pixel in
        // the top row, and + 2 its blue.
        EXPECT_EQ(middle.rgba[7 * 4 + 0], 255);   // right column from the first
        EXPECT_EQ(last.rgba[7 * 4 + 2], 255);
        const std::string log = ReadWholeFile(out + "/log.json");
        EXPECT_NE(log.find("\"call\": \"add_param\""), std::string::npos);
        EXPECT_NE(log.find("\"name\": \"Style\""), std::string::npos);
    }
    // A parameter or value the plug-in does not take is a wrong command line, as in fxrender.
    for (const char* set : {"Nothing=1", "Style=Nothing", "Mix=x"}) {
        std::string errors;
        EXPECT_EQ(RunProgramErrors(FX_HOST_PROGRAM,
                      {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--out", folder + "/bad", "--set", set},
                      errors),
            2)
            << set;
        // The first letter of the setting picks the name the message has to quote. For
        // "Style=Nothing" that is the parameter Style and not the value it refused.
        EXPECT_NE(errors.find(std::string("\"") + (set[0] == 'N' ? "Nothing" : set[0] == 'S' ? "Style" : "Mix") + "\""),
            std::string::npos)
            << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/bad"));
    EXPECT_NE(RunProgram(FX_HOST_PROGRAM, {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/missing.png", "--out",
                                           folder + "/bad"}),
              0);
}

TEST(FxHostProgram, DumpsOnlyTheLogOnStandardOutputAndRefusesKeysBeyondTheClip)
{
    TemporaryRoot root;
    const std::string folder = root.path();
    ASSERT_TRUE(FxWritePng(folder + "/a.png", Picture(255, 0, 0)));
    const std::vector<std::string> clip{"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--frames", "3"};
    std::vector<std::string> args = clip;
    // Without a path of its own --dump prints the log to standard output, whereas the test before
    // gave it a file with an equals sign.
    args.insert(args.end(), {"--out", folder + "/dumped", "--dump"});
    std::string output;
    ASSERT_EQ(RunProgram(FX_HOST_PROGRAM, args, output), 0);
    ASSERT_GT(output.size(), 2u);
    EXPECT_EQ(output.front(), '[') << output.substr(0, 80);
    // The log ends with a line break, so the last character before it is compared. Together with
    // the opening bracket this shows that nothing was printed before or after the JSON.
    EXPECT_EQ(output[output.find_last_not_of("\n")], ']') << output.substr(output.size() - 80);
    EXPECT_EQ(output.find("test plug-in"), std::string::npos);
    EXPECT_NE(output.find("\"call\": \"global_setup\""), std::string::npos);

    // The last frame of a 3-frame clip is 2.
    args = clip;
    // A wrong command line has to be noticed before any frame is written, hence status 2 and no
    // folder at all.
    args.insert(args.end(), {"--out", folder + "/keyed", "--key", "Mix@3=100"});
    std::string errors;
    EXPECT_EQ(RunProgramErrors(FX_HOST_PROGRAM, args, errors), 2);
    EXPECT_NE(errors.find("the key of \"Mix\" at frame 3 lies beyond the clip's 3 frames"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder + "/keyed"));
}

TEST(FxHostProgram, AFullDiskNamesTheFrameAndLeavesNoFileOrFolder)
{
    TemporaryRoot root;
    const std::string folder = root.path();
    ASSERT_TRUE(FxWritePng(folder + "/a.png", Picture(255, 0, 0)));
    std::string errors;
    EXPECT_EQ(RunProgramOnFullDisk(FX_HOST_PROGRAM,
                  {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--frames", "2", "--out",
                      folder + "/clip/frames"},
                  40, errors),
        1);
    // "File too large" is the system's text for a file that passes a size limit, not for a disk
    // without space, so that is the error the run meets on its first frame.
    EXPECT_NE(errors.find("cannot write " + folder + "/clip/frames/frame_0000.png: File too large"), std::string::npos)
        << errors;
    // Neither clip nor frames existed before, so the run has to take away both folders it made,
    // not just the inner one.
    EXPECT_FALSE(std::filesystem::exists(folder + "/clip"));
}

TEST(FxHostProgram, AFailedRunRemovesTheFramesItWrote)
{
    TemporaryRoot root;
    const std::string folder = root.path();
    ASSERT_TRUE(FxWritePng(folder + "/a.png", Picture(255, 0, 0)));
    // The second frame's place is taken by a folder: the first frame was written when it fails.
    const std::string out = folder + "/frames";
    // A folder cannot be opened as a file whatever rights the user has, so this makes the write
    // fail even for a superuser.
    std::filesystem::create_directories(out + "/frame_0001.png");
    std::string errors;
    EXPECT_EQ(RunProgramErrors(FX_HOST_PROGRAM,
                  {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--frames", "3", "--out", out}, errors),
        1);
    EXPECT_NE(errors.find("cannot write " + out + "/frame_0001.png: "), std::string::npos) << errors;
    // Cleaning up covers only what this run wrote: frame 0 goes, while the folder that was there
    // before it stays, as does the output folder around it.
    EXPECT_FALSE(std::filesystem::exists(out + "/frame_0000.png"));
    EXPECT_FALSE(std::filesystem::exists(out + "/frame_0002.png"));
    EXPECT_TRUE(std::filesystem::is_directory(out + "/frame_0001.png"));
}

TEST(FxHostProgram, TheUserCancelsFromAFrameOnAndTheRunNamesThatFrame)
{
    TemporaryRoot root;
    const std::string folder = root.path();
    ASSERT_TRUE(FxWritePng(folder + "/a.png", Picture(255, 0, 0)));
    std::string errors;
    EXPECT_EQ(RunProgramErrors(FX_HOST_PROGRAM,
                  {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--frames", "3", "--cancel-from", "1",
                      "--out", folder + "/cancelled"},
                  errors),
        1);
    // Counting starts at 0, so frame 0 still renders and frame 1 is the first to be cancelled. The
    // message carries the code the host got back.
    EXPECT_NE(errors.find("render of frame 1 failed with host error " + std::to_string(PF_Interrupt_CANCEL)),
        std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder + "/cancelled/frame_0001.png"));
    // A negative start frame is a wrong command line, so the status is 2 instead of the 1 of a
    // cancelled run.
    EXPECT_EQ(RunProgramErrors(FX_HOST_PROGRAM,
                  {"--plugin", FX_TEST_PLUGIN, "--first", folder + "/a.png", "--frames", "3", "--cancel-from", "-1",
                      "--out", folder + "/bad"},
                  errors),
        2);
}

TEST(FxHostLayers, AChangedLayerPictureReachesTheNextFrameAndTheLogKeepsNothingWhenToldSo)
{
    Session session(FxHostKind::AfterEffects);
    ASSERT_TRUE(session.loaded) << session.host.Plugin().Error();
    FxHost& host = session.host;
    // Loading has already logged entries, and they are dropped before keeping is switched off.
    // Only then can the check for an empty log at the end cover the whole test.
    host.Log().Clear();
    host.Log().SetKeeping(false);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    // The mix at 0 shows the effect's own layer.
    host.SetValue(instance, kMix, {0, 0, 0, 0});
    // The first turn makes the host use the red picture; if it held on to that one, the second
    // turn would still show red.
    for (const FxHostColor& color : {kRed, kBlue}) {
        host.SetLayerPicture(1, Solid(host, 4, 2, color));
        FxHostWorld output = host.NewOutput();
        ASSERT_EQ(host.Render(instance, output), PF_Err_NONE);
        ExpectPixel(output, 3, 1, color);
    }
    // Changed in place, the picture is converted again.
    FxHostWritePixel(host.Layer(1).picture.World(), 3, 1, kRed);
    FxHostWorld output = host.NewOutput();
    // No call told the host about the single pixel written above, so it must notice the change by
    // itself. The blue pixel next to it shows that the rest of the picture is intact.
    ASSERT_EQ(host.Render(instance, output), PF_Err_NONE);
    ExpectPixel(output, 3, 1, kRed);
    ExpectPixel(output, 2, 1, kBlue);
    EXPECT_TRUE(host.Log().Entries().empty());
}

TEST(FxHostLayers, ALayerPictureInTheRendersFormatLeavesNoCopyWithTheHostAfterItsFrames)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker keeps freed memory back";
#else
    Session session(FxHostKind::AfterEffects, 32);
    ASSERT_TRUE(session.loaded) << session.host.Plugin().Error();
    FxHost& host = session.host;
    // A growing log would add to the memory measured below.
    host.Log().SetKeeping(false);
    FxHostInstance* instance = session.Start();
    ASSERT_NE(instance, nullptr);
    host.SetValue(instance, kMix, {0, 0, 0, 0});
    // One float plane of 2048 x 2048 is 64 MB, above what the allocator keeps in its own pools.
    constexpr int kSide = 2048;
    // Four float channels make 16 bytes a pixel, and 2048 * 2048 * 16 is 67108864 bytes.
    constexpr uint64_t kPlane = uint64_t(kSide) * kSide * 16;
    host.SetLayerPicture(1, Solid(host, kSide, kSide, kBlue));
    // Measured after the layer picture was set, so that picture is part of both figures and only
    // what the renders leave behind makes a difference.
    const uint64_t before = ProcessStatusBytes("self", "VmRSS");
    for (int frame = 3; frame < 5; ++frame) {
        host.SetFrame(frame);
        // The output belongs to the loop's body and is freed at the end of each turn, so it does
        // not count in the second measurement.
        FxHostWorld output = host.NewOutput();
        ASSERT_EQ(host.Render(instance, output), PF_Err_NONE);
        ExpectPixel(output, kSide - 1, kSide - 1, kBlue);
    }
    const uint64_t after = ProcessStatusBytes("self", "VmRSS");
    // A kept copy would add a whole plane of 64 MB. Half of that as the limit leaves room for
    // small allocations and still catches a single copy.
    EXPECT_LT(after, before + kPlane / 2) << "resident before the frames " << before << ", after " << after;
#endif
}

}  // namespace
