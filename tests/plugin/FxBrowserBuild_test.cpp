// The browser builds' own pieces: the products menu before the browser (and the Option key's
// Premiere library), the library name taken from a loaded preset's path, and the "Fondelle"
// rule for a missing second layer.
#include "support/ProbeSession.h"
#include "support/StandInHelpers.h"

#include "plugin/helpers/FxBrowserBuild.h"
#include "plugin/helpers/FxMenuClient.h"
#include "plugin/helpers/FxPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The members are built in declaration order, so root must stay above tessaro and tessaro above
// preset, each path being made from the one before. root ends in a slash, which lets a library
// name be appended directly.
struct BrowseProducts : testing::Test {
    StandInHelpers helpers;
    std::string root = StandInHelpers::Root() + "/Users/Shared/Velquin/Tavelline/Transitions/";
    std::string tessaro = root + "Tessaro";
    std::string preset = tessaro + "/Soft/Iris.qivt";
    void SetUp() override
    {
        // The " AP" folder beside Tessaro is what the Option key test swaps to; creating it also
        // creates root.
        std::filesystem::create_directories(tessaro + " AP");
        ASSERT_TRUE(WriteWholeFile(preset, "preset"));
    }
    // Command 3 with the keys held, inside a host command (where the keys are read).
    int Browse(CFxString& folder, unsigned command, bool option)
    {
        // The keys are set on the probe's host before Run, since the call under test reads them
        // inside it. A result of -1 means the callback did not run, which no expected value
        // matches.
        ProbeSession probe;
        EXPECT_TRUE(probe.Ready());
        probe.host.SetKeys(false, false, option);
        int result = -1;
        probe.Run(0, [&](PF_InData& in, PF_ParamDef*[]) {
            FxPlatformCommand running(&in);
            result = FxBrowseProducts(folder, command, 16, 10, 20, FxChildWait{});
        });
        return result;
    }
};

TEST_F(BrowseProducts, TheProductsMenuPicksTheLibraryTheBrowserOpensOn)
{
    // Answers are given by run number: the first run is the menu helper, which names a library,
    // the second the browser, which names a preset. Both texts end in a zero byte.
    helpers.AnswerRun(1, tessaro + '\0');
    helpers.AnswerRun(2, preset + '\0', "preset.qivo");
    CFxString folder = root.c_str();
    EXPECT_EQ(Browse(folder, 3, false), 1);
    EXPECT_EQ(folder.str(), preset);
    const auto runs = helpers.Runs();
    ASSERT_EQ(runs.size(), 2u);
    // The menu is given the root, but the browser is given the library the menu answered with.
    EXPECT_EQ(runs[0], (std::vector<std::string>{StandInHelpers::MenuHelper(), FxMenuCommandText("TP", true, 10, 20), root}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{StandInHelpers::Browser(), tessaro, "TW"}));
    EXPECT_EQ(helpers.HandOff(), "");
    EXPECT_FALSE(std::filesystem::exists(FxExchangePath("preset.qivi").str()));
}

TEST_F(BrowseProducts, CancellingTheProductsMenuStartsNoBrowser)
{
    helpers.NoAnswer();
    CFxString folder = root.c_str();
    EXPECT_EQ(Browse(folder, 3, false), 0);
    // One call in all: the menu ran and the browser did not, and the folder keeps its old value.
    EXPECT_EQ(helpers.Calls(), 1);
    EXPECT_EQ(folder.str(), root);
}

TEST_F(BrowseProducts, ARememberedLibraryGoesStraightToTheBrowser)
{
    helpers.NoAnswer();
    CFxString folder = tessaro.c_str();
    // This is command 3 with bit 0x1000000 added. The single run is the browser's, so the menu is
    // skipped, and without an answer the folder stays as given.
    EXPECT_EQ(Browse(folder, 0x1000003, false), 0);
    EXPECT_EQ(helpers.Runs(), (std::vector<std::vector<std::string>>{{StandInHelpers::Browser(), tessaro, "TW"}}));
    EXPECT_EQ(folder.str(), tessaro);
}

TEST_F(BrowseProducts, OptionSwapsToThePremiereLibraryAndBackWhereItExists)
{
    struct Case {
        std::string given, opened;
    };
    const std::string lonely = root + "Brumelo";  // no "Brumelo AP" beside it
    std::filesystem::create_directories(lonely);
    // The swap goes both ways, by adding or removing " AP"; Brumelo has no such sibling and opens
    // unchanged.
    const Case cases[] = {{tessaro, tessaro + " AP"}, {tessaro + " AP", tessaro}, {lonely, lonely}};
    for (const Case& c : cases) {
        helpers.NoAnswer();
        CFxString folder = c.given.c_str();
        EXPECT_EQ(Browse(folder, 0x1000003, true), 0);
        EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), c.opened, "TW"})) << c.given;
    }
    // "/a" is shorter than the " AP" suffix itself. Nothing is started for it, so the running
    // count of calls must not move.
    const int before = helpers.Calls();
    CFxString tiny = "/a";
    EXPECT_EQ(Browse(tiny, 0x1000003, true), 0);
    EXPECT_EQ(helpers.Calls(), before);
}

TEST(BrowserBuild, TheLibraryNameIsTheFirstFolderBelowTheRoot)
{
    const std::string root = "/docs/Transitions/";
    struct Case {
        std::string path, name;
    };
    // The name ends at the next slash and is cut to 31 characters, so 40 letters give 31. A file
    // lying directly in the root gives its own name.
    const Case cases[] = {
        {root + "Tessaro/Soft/Iris.qivt", "Tessaro"},
        {root + "Tessaro AP/Iris.qivt", "Tessaro AP"},
        {root + "Loose.qivt", "Loose.qivt"},
        {root, ""},
        {"/elsewhere", ""},
        {root + std::string(40, 'n') + "/x.qivt", std::string(31, 'n')},
        // Longer than the root but not below it: no fragment of another folder.
        {"/home/editor/Downloads/Iris.qivo", ""},
        {"/docs/TransitionsOld/Tessaro/Iris.qivt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxLibraryNameOf(c.path, root), c.name) << c.path;
}

TEST(BrowserBuild, FondelleLibrariesLetTheFirstLayerStandInForAMissingSecond)
{
    struct Case {
        std::string name;
        int dupI2;
    };
    // The match is a case-sensitive search anywhere in the name: "My Fondelles" counts, "fondelle
    // ap" does not. The 128 letters fill the whole size passed, with no zero byte inside it.
    const Case cases[] = {{"Fondelle AP", 1}, {"Fondelle", 1}, {"My Fondelles", 1}, {"fondelle ap", 0}, {"", 0},
        {"Not Selected", 0}, {std::string(128, 'x'), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FxFrameDupI2(c.name.c_str(), 128, 0), c.dupI2) << c.name;
    char unterminated[128];
    std::memset(unterminated, 'F', sizeof unterminated);
    // The word takes bytes 120 to 127, the very last ones, and no zero follows. The search has to
    // reach the end of the given size and stop there.
    std::memcpy(unterminated + 120, "Fondelle", 8);
    EXPECT_EQ(FxFrameDupI2(unterminated, sizeof unterminated, 0), 1);
    EXPECT_EQ(FxFrameDupI2(nullptr, 0, 0), 0);
}

} // namespace
