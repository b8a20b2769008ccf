// The 3D build and the browser builds in the simulated host with the stand-in helpers: the
// browser hand-off through the products menu, the library name the instance remembers, and
// the re-render the host is asked for after a preset load.
#include "support/BuildSession.h"

#include "support/PanelInstance.h"

#include <algorithm>
#include <filesystem>

namespace {

// The members build on each other, root then tessaro then preset, so their order of declaration
// must stay.
struct StoredBuilds : testing::Test {
    StandInHelpers helpers;
    std::string root = SharedFolder() + "/Transitions/";
    std::string tessaro = root + "Tessaro";
    std::string preset = tessaro + "/Soft/Iris.qivt";
    std::string block = TestBlock(std::string("<Qivra><Effect><Globals/></Effect></Qivra>") + '\0');
    // A failed write here is fatal, so the test body does not run without its preset.
    void SetUp() override { ASSERT_TRUE(WriteWholeFile(preset, PresetFileBytes(block))); }

    // The name is read up to its zero byte and returned as a string of its own, since the copied
    // sequence data ends with this function.
    static std::string LibraryName(const BuildSession& s)
    {
        const std::vector<uint8_t> sequence = s.Sequence();
        return std::string(reinterpret_cast<const char*>(sequence.data()) + FX_LIBRARY_NAME_OFFSET);
    }
};

TEST_F(StoredBuilds, TheTransitionsBrowserLoadsAProductsPresetAndRemembersItsLibrary)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Transcope"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    // The menu's answer feeds the second run: the folder given here must come back as the
    // browser's argument, and its last part, "Tessaro", as the remembered library name.
    helpers.AnswerRun(1, tessaro + '\0');
    helpers.AnswerRun(2, preset + '\0', "preset.qivo");
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);

    const auto runs = helpers.Runs();
    // Fatal on a wrong count, because the lines below index both runs.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0][1].substr(0, 2), "TP");
    EXPECT_EQ(runs[0][2], root);
    EXPECT_EQ(runs[1], (std::vector<std::string>{StandInHelpers::Browser(), tessaro, "TW"}));
    // This instance had no stored block, so the browser gets nothing handed over.
    // TheThreeDBuildHandsTheStoredBlockToTheBrowser covers the opposite case.
    EXPECT_EQ(helpers.HandOff(), "");
    EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/preset.qivi"));
    EXPECT_EQ(LibraryName(s), "Tessaro");
    EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);

    // The preset's block is stored, marked as carrying its own effect, and the hidden
    // "DProgress" moved so that the host renders again.
    std::string marked = block;
    // The block begins with its header, so the flag can be set at the front of a copy. It is the
    // only difference expected between the file's block and the stored one.
    reinterpret_cast<tagFX_FILE_HEADER*>(marked.data())->flags |= FX_BLOCK_MULTI_FX;
    const std::vector<uint8_t> sequence = s.Sequence();
    EXPECT_EQ(std::string(sequence.begin() + FX_STORED_BLOCK_OFFSET, sequence.begin() + FX_STORED_BLOCK_OFFSET + marked.size()),
        marked);
    EXPECT_EQ(s.host.ValueAt(s.instance, 3, s.host.CurrentTime())[0], 1.0);
}

// Both presets carry a hash that is not the build's own, and only the flag differs between them,
// so the flag alone decides which is taken.
TEST_F(StoredBuilds, TheThreeDBuildTakesOnlyItsOwnEffectOrOneCarryingItsEffect)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Cubrix"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    const std::string library = root + "Cubrix";
    const std::string list = UserFolder() + "/Fx/Transitions/Cubrix.mru";
    // The build's own hash is read from the block it loaded at setup, so the test holds no fixed
    // number. Adding one gives a different hash even if it wraps.
    tagFX_FILE_HEADER resource{};
    std::memcpy(&resource, s.Global().block, sizeof resource);
    const uint32_t ownHash = resource.nameHash;
    struct Case {
        const char* name;
        uint32_t hash;
        uint32_t flags;
        bool taken;
    };
    const Case cases[] = {{"/Other.qivt", ownHash + 1, 0, false}, {"/Carried.qivt", ownHash + 1, FX_BLOCK_MULTI_FX, true}};
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the fixture's block, so flags set for one do not
        // reach the next.
        std::string preset = block;
        auto* header = reinterpret_cast<tagFX_FILE_HEADER*>(preset.data());
        header->nameHash = c.hash;
        header->flags |= c.flags;
        ASSERT_TRUE(WriteWholeFile(library + c.name, PresetFileBytes(preset)));
        const std::vector<uint8_t> before = s.Sequence();
        helpers.AnswerPath(library + c.name);
        s.host.SetKeys(true, false, true);  // Shift and Option: open a preset
        ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
        const std::vector<uint8_t> after = s.Sequence();
        const std::string stored(after.begin() + FX_STORED_BLOCK_OFFSET, after.begin() + FX_STORED_BLOCK_OFFSET + preset.size());
        // The carried preset already has its flag set in the file, so the stored bytes must match
        // it exactly.
        EXPECT_EQ(stored == preset, c.taken) << c.name;
        if (!c.taken) {
            // A refusal must leave the whole sequence data as it was, not just the block.
            EXPECT_EQ(after, before) << c.name;
        }
        // A refused preset must not enter the recent list either.
        const std::vector<std::string> recent = RecentList(list, "MRU_Cubrix");
        EXPECT_EQ(std::find(recent.begin(), recent.end(), library + c.name) != recent.end(), c.taken) << c.name;
    }
}

TEST_F(StoredBuilds, ACancelledProductsMenuKeepsTheLibraryNameAndStillRendersAgain)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Transcope"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    helpers.NoAnswer();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    // One call means the menu ran and no browser was started after it.
    EXPECT_EQ(helpers.Calls(), 1);
    EXPECT_EQ(LibraryName(s), "Not Selected");
    EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);
}

// The browser gives no answer here, so the flag depends on the build and not on whether a preset
// was chosen.
TEST_F(StoredBuilds, OnlyTheBuildsThatStoreTheBlockAskForARenderAfterALoad)
{
    for (const char* build : {"Cubrix", "TessaroG"}) {
        BuildSession s(FxHostKind::AfterEffects, BuiltBundle(build));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        helpers.NoAnswer();
        ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
        // The first program started is already the browser: these builds show no products menu
        // before it.
        EXPECT_EQ(helpers.Arguments()[0], StandInHelpers::Browser()) << build;
        // The name is made a string so that its text is compared and not a pointer.
        EXPECT_EQ((s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER) != 0, std::string(build) == "Cubrix") << build;
    }
}

TEST_F(StoredBuilds, TheThreeDBuildHandsTheStoredBlockToTheBrowser)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Cubrix"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    // The block is planted directly in the sequence data, as if an earlier load had stored it, and
    // the handle is released before the dialog needs it.
    auto* bytes = static_cast<unsigned char*>(s.host.LockHandle(s.instance->sequenceData));
    std::memcpy(bytes + FX_STORED_BLOCK_OFFSET, block.data(), block.size());
    s.host.UnlockHandle(s.instance->sequenceData);
    helpers.NoAnswer();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    // The browser receives the block wrapped in the same form as a preset file on disk.
    EXPECT_EQ(helpers.HandOff(), PresetFileBytes(block));
}

TEST_F(StoredBuilds, TheBrowserButtonsBrowseAfterCapturingPreviewsAndOpenTheGettingStartedPage)
{
    for (const char* build : {"Transcope", "Effscope"}) {
        SCOPED_TRACE(build);
        // Kept in a named variable so that it lasts through both button presses of this pass.
        const auto opener = UseStandInOpener();
        BuildSession s(FxHostKind::AfterEffects, BuiltBundle(build));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.host.SetLayerPicture(1, Solid(s.host, 64, 36, FxHostColor{1, 1, 0, 0}));
        // Removed first, or the second build could pass on the picture left by the first.
        std::filesystem::remove(UserFolder() + "/hp1.bmp");
        helpers.NoAnswer();
        // The helpers are shared by both passes, so calls are counted from here and not from zero.
        const int before = helpers.Calls();
        ASSERT_EQ(s.host.PressButton(s.instance, 1), PF_Err_NONE);
        EXPECT_EQ(helpers.Calls(), before + 1);
        EXPECT_EQ(helpers.Arguments()[1].substr(0, 2), "TP");
        EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/hp1.bmp"));
        EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);

        ASSERT_EQ(s.host.PressButton(s.instance, 2), PF_Err_NONE);
        // The page's opener may still be starting when the button returns, so its run is awaited
        // before its arguments are read.
        ASSERT_TRUE(helpers.AwaitRun(before + 2));
        EXPECT_EQ(helpers.Arguments(),
            (std::vector<std::string>{StandInOpener(), SharedFolder() + "/Help/Scopewell -- Getting Started.htm"}));
        EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);
    }
}

TEST(StoredBuildsSetUp, ARefusedProgressParameterIsReportedAndNeverCountedAsParameters)
{
    for (const int refused : {5, 6}) {
        for (const char* build : {"Cubrix", "Effscope"}) {
            BuildSession s(FxHostKind::PremierePro, BuiltBundle(build));
            // The fault has to be in place before ParamsSetup adds parameters. The steps are
            // called one by one because that last one is meant to fail.
            s.host.Faults().refuseAddParamAt = refused;
            ASSERT_EQ(s.host.GlobalSetup(), PF_Err_NONE);
            s.instance = s.host.NewInstance();
            EXPECT_EQ(s.host.ParamsSetup(s.instance), PF_Err_OUT_OF_MEMORY) << build;
            // Parameters accepted before the refusal must not be counted: the number stays 0
            // instead of showing a partial list.
            EXPECT_EQ(s.Global().numparams, 0u) << build;
            EXPECT_EQ(s.host.LastOut().num_params, 1) << build;  // as the host set it: its input only
        }
    }
}

} // namespace
