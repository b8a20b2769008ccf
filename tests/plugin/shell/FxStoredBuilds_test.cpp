// The 3D build and the browser builds in the simulated host with the stand-in helpers: the
// browser hand-off through the products menu, the library name the instance remembers, and
// the re-render the host is asked for after a preset load.
#include "BuildSession.h"

#include "plugin/PanelInstance.h"

#include <filesystem>

namespace {

struct StoredBuilds : testing::Test {
    StandInHelpers helpers;
    std::string root = SharedFolder() + "/Transitions/";
    std::string tessaro = root + "Tessaro";
    std::string preset = tessaro + "/Soft/Iris.qivt";
    std::string block = TestBlock(std::string("<Qivra><Effect><Globals/></Effect></Qivra>") + '\0');
    void SetUp() override { ASSERT_TRUE(WriteWholeFile(preset, PresetFileBytes(block))); }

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
    helpers.AnswerRun(1, tessaro + '\0');
    helpers.AnswerRun(2, preset + '\0', "preset.qivo");
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);

    const auto runs = helpers.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0][1].substr(0, 2), "TP");
    EXPECT_EQ(runs[0][2], root);
    EXPECT_EQ(runs[1], (std::vector<std::string>{StandInHelpers::Browser(), tessaro, "TW"}));
    EXPECT_EQ(helpers.HandOff(), "");
    EXPECT_FALSE(std::filesystem::exists(SharedFolder() + "/System/preset.qivi"));
    EXPECT_EQ(LibraryName(s), "Tessaro");
    EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);
}

TEST_F(StoredBuilds, ACancelledProductsMenuKeepsTheLibraryNameAndStillRendersAgain)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Transcope"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    helpers.NoAnswer();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    EXPECT_EQ(helpers.Calls(), 1);
    EXPECT_EQ(LibraryName(s), "Not Selected");
    EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);
}

TEST_F(StoredBuilds, OnlyTheBuildsThatStoreTheBlockAskForARenderAfterALoad)
{
    for (const char* build : {"Cubrix", "TessaroG"}) {
        BuildSession s(FxHostKind::AfterEffects, BuiltBundle(build));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        helpers.NoAnswer();
        ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
        EXPECT_EQ(helpers.Arguments()[0], StandInHelpers::Browser()) << build;
        EXPECT_EQ((s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER) != 0, std::string(build) == "Cubrix") << build;
    }
}

TEST_F(StoredBuilds, TheThreeDBuildHandsTheStoredBlockToTheBrowser)
{
    BuildSession s(FxHostKind::AfterEffects, BuiltBundle("Cubrix"));
    ASSERT_EQ(s.SetUp(), PF_Err_NONE);
    auto* bytes = static_cast<unsigned char*>(s.host.LockHandle(s.instance->sequenceData));
    std::memcpy(bytes + FX_STORED_BLOCK_OFFSET, block.data(), block.size());
    s.host.UnlockHandle(s.instance->sequenceData);
    helpers.NoAnswer();
    ASSERT_EQ(s.host.DoDialog(s.instance), PF_Err_NONE);
    EXPECT_EQ(helpers.HandOff(), PresetFileBytes(block));
}

TEST_F(StoredBuilds, TheBrowserButtonsBrowseAfterCapturingPreviewsAndOpenTheGettingStartedPage)
{
    for (const char* build : {"Transcope", "Effscope"}) {
        SCOPED_TRACE(build);
        SetOpener(StandInHelpers::MenuHelper());
        BuildSession s(FxHostKind::AfterEffects, BuiltBundle(build));
        ASSERT_EQ(s.SetUp(), PF_Err_NONE);
        s.host.SetLayerPicture(1, Solid(s.host, 64, 36, FxHostColor{1, 1, 0, 0}));
        std::filesystem::remove(SharedFolder() + "/System/hp1.bmp");
        helpers.NoAnswer();
        const int before = helpers.Calls();
        ASSERT_EQ(s.host.PressButton(s.instance, 1), PF_Err_NONE);
        EXPECT_EQ(helpers.Calls(), before + 1);
        EXPECT_EQ(helpers.Arguments()[1].substr(0, 2), "TP");
        EXPECT_TRUE(std::filesystem::exists(SharedFolder() + "/System/hp1.bmp"));
        EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);

        ASSERT_EQ(s.host.PressButton(s.instance, 2), PF_Err_NONE);
        EXPECT_EQ(helpers.Arguments(),
            (std::vector<std::string>{StandInHelpers::MenuHelper(), SharedFolder() + "/Help/Scopewell -- Getting Started.htm"}));
        EXPECT_NE(s.host.LastOut().out_flags & PF_OutFlag_FORCE_RERENDER, 0u);
    }
}

TEST(StoredBuildsSetUp, ARefusedProgressParameterIsReportedAndNeverCountedAsParameters)
{
    for (const int refused : {5, 6}) {
        for (const char* build : {"Cubrix", "Effscope"}) {
            BuildSession s(FxHostKind::PremierePro, BuiltBundle(build));
            s.host.Faults().refuseAddParamAt = refused;
            ASSERT_EQ(s.host.GlobalSetup(), PF_Err_NONE);
            s.instance = s.host.NewInstance();
            EXPECT_EQ(s.host.ParamsSetup(s.instance), PF_Err_OUT_OF_MEMORY) << build;
            EXPECT_EQ(s.Global().numparams, 0u) << build;
            EXPECT_EQ(s.host.LastOut().num_params, 1) << build;  // as the host set it: its input only
        }
    }
}

} // namespace
