// The panel commands and the browser launch with the stand-in helpers: the browser's
// arguments and "preset.qivi", stale exchange files, the menu position, the main menu's
// entries, the recent lists, gradient maps, the controller and the about box, settings that
// cannot be handed over, and a host that gives up waiting for the browser, the controller or
// another host's exchange.
#include "support/PanelInstance.h"

#include "foundation/FxExchangeLock.h"
#include "plugin/helpers/FxDllUI.h"
#include "plugin/helpers/FxExtUI.h"
#include "plugin/helpers/FxMenuClient.h"
#include "plugin/frame/FxCriticalSection.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/commands/FxShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace {

// Each test starts with both preset files present but holding only the word "preset". That is
// enough where a path just has to name a file; a test whose load must succeed overwrites them
// through WritePreset first.
struct PanelCommands : testing::Test {
    StandInHelpers helpers;
    std::string soft = TransitionLibrary() + "/Soft.qivt";
    std::string iris = TransitionLibrary() + "/Iris.qivt";
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a library
        // without its two files.
        ASSERT_TRUE(WriteWholeFile(soft, "preset"));
        ASSERT_TRUE(WriteWholeFile(iris, "preset"));
    }
    int Ext(PanelInstance& instance, int command, int x = 0, int y = 0)
    {
        return DoExtUI(&instance.in, &instance.out, instance.params.data(), command, x, y);
    }
    int Dll(PanelInstance& instance, CFxString& folder, int command, int x = 0, int y = 0)
    {
        return DoDllUI(&instance.in, &instance.out, instance.params.data(), folder, command, x, y);
    }
};

// Writes a real preset of the instance's effect at path.
void WritePreset(const PanelInstance& instance, const std::string& path)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a missing preset
    // shows up again in the caller's own checks.
    ASSERT_TRUE(WriteWholeFile(path, PresetFileBytes(instance.block)));
}

TEST_F(PanelCommands, TheBrowserGetsTheFolderTheModeAndTheCurrentSettings)
{
    struct Case {
        uint32_t effectType;
        int command;
        const char* mode;
    };
    // With command 3 the mode follows the effect type: types 16 and 2 give "TW", type 1 gives
    // "FW". With 0x100 added the mode is "SW" for type 16 and type 1 alike.
    const Case cases[] = {{16, 3, "TW"}, {2, 3, "TW"}, {1, 3, "FW"}, {16, 0x103, "SW"}, {1, 0x103, "SW"}};
    for (const Case& c : cases) {
        PanelInstance instance(c.effectType);
        // With no answer from the browser the command must return 0 and leave the caller's folder
        // string as it was.
        helpers.NoAnswer();
        CFxString folder = TransitionLibrary().c_str();
        EXPECT_EQ(Dll(instance, folder, c.command), 0);
        EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), TransitionLibrary(), c.mode}));
        EXPECT_EQ(helpers.HandOff(), PresetFileBytes(instance.block));
        // The settings file may be read and written by its owner alone while the browser runs, and
        // the next check wants it gone once the command returns.
        EXPECT_EQ(helpers.HandOffMode(), "600\n");
        EXPECT_FALSE(std::filesystem::exists(FxExchangePath("preset.qivi").str()));
        EXPECT_EQ(folder.str(), TransitionLibrary());
    }
}

TEST_F(PanelCommands, TheBrowserAnswerBecomesTheFolderWhenItNamesAFile)
{
    PanelInstance instance;
    helpers.AnswerPath(soft, "preset.qivo");
    CFxString folder = TransitionLibrary().c_str();
    // The result 1 goes with a replaced folder string: the caller's folder now holds the full path
    // of the chosen file. Command 8 hands no settings to the browser, unlike command 3, hence the
    // empty hand-off two lines on.
    EXPECT_EQ(Dll(instance, folder, 8), 1);
    EXPECT_EQ(folder.str(), soft);
    EXPECT_EQ(helpers.HandOff(), "");
    EXPECT_FALSE(std::filesystem::exists(FxExchangePath("preset.qivo").str()));

    // An answer is taken only if the file exists. This path lies in the right library but names
    // nothing, so the command returns 0 and the folder keeps its value.
    helpers.AnswerPath(TransitionLibrary() + "/gone.qivt", "preset.qivo");
    folder = TransitionLibrary().c_str();
    EXPECT_EQ(Dll(instance, folder, 3), 0);
    EXPECT_EQ(folder.str(), TransitionLibrary());
}

TEST_F(PanelCommands, SettingsThatCannotBeHandedOverLeaveTheBrowserWithoutThem)
{
    PanelInstance instance;
    // Something at the hand-off's name that no one can replace.
    const std::string handOff = FxExchangePath("preset.qivi").str();
    // A directory with a child in it can be neither unlinked nor replaced by renaming a file over
    // it, so writing the settings fails whatever rights the test has.
    std::filesystem::create_directories(handOff + "/kept");
    helpers.AnswerPath(soft, "preset.qivo");
    CFxString folder = TransitionLibrary().c_str();
    // The launch goes ahead without the settings: the browser gets its usual arguments and its
    // answer still counts.
    EXPECT_EQ(Dll(instance, folder, 3), 1);
    EXPECT_EQ(folder.str(), soft);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), TransitionLibrary(), "TW"}));
    EXPECT_EQ(helpers.HandOff(), "");

    // Settings that make no instance block keep it closed.
    std::filesystem::remove_all(handOff);
    // This is the stricter case. A hand-off that cannot be written is tolerated, but with no block
    // to write the browser is not started, so the call count stays at the 1 of the first launch.
    instance.global->loaded = 0;
    folder = TransitionLibrary().c_str();
    EXPECT_EQ(Dll(instance, folder, 3), 0);
    EXPECT_EQ(folder.str(), TransitionLibrary());
    EXPECT_EQ(helpers.Calls(), 1);
}

// The host's abort callback: the user wants to stop once the helper program runs.
PF_Err AbortOnceTheHelperRuns(PF_EffectRef)
{
    // The pid file ties the cancel to a running helper. Cancelling from the start would end the
    // command before any launch, and the test would no longer show a wait being broken off.
    return std::filesystem::exists(StandInHelpers::State() + "/pid") ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// Each command must come back soon after the cancel, with result 0, an unchanged folder and no
// helper left. Signal 0 in the kill check sends nothing and only asks whether the process exists;
// an ended child that nobody has waited for still exists, so the check also proves that it was
// collected.
TEST_F(PanelCommands, TheHostCanGiveUpWaitingForTheBrowserAndTheController)
{
    helpers.Hang();
    helpers.AnswerPath(soft, "preset.qivo");
    int runs = 0;
    for (int command : {3, 8, 128}) {
        PanelInstance instance;
        instance.in.inter.abort = AbortOnceTheHelperRuns;
        // The pid file of the previous round would make the abort callback cancel before this
        // round's launch, and the call count would then not rise.
        std::filesystem::remove(StandInHelpers::State() + "/pid");
        CFxString folder = TransitionLibrary().c_str();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Dll(instance, folder, command), 0) << command;
        // The bound only tells a wait that was cut short from one that went on; it is no measure
        // of how fast the cancel is noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << command;
        EXPECT_EQ(folder.str(), TransitionLibrary()) << command;
        EXPECT_EQ(helpers.Calls(), ++runs) << command;
        // Ended and collected, and the hand-off gone.
        EXPECT_NE(kill(helpers.Pid(), 0), 0) << command;
        EXPECT_FALSE(std::filesystem::exists(FxExchangePath("preset.qivi").str())) << command;
    }
}

TEST_F(PanelCommands, AnotherHostsExchangeIsWaitedForNoLongerThanTheLimitOrTheHostAllows)
{
    helpers.AnswerPath(soft, "preset.qivo");
    // The two promises order the threads: held says that the lock is taken, done lets the other
    // thread leave its scope and release it.
    std::promise<void> held, done;
    std::thread otherHost([&] {
        const FxExchangeLock exchange;
        held.set_value();
        done.get_future().wait();
    });
    // Without this wait the command below could take the lock first and start the browser.
    held.get_future().wait();
    // The host gives up at once: no browser.
    PanelInstance instance;
    instance.in.inter.abort = [](PF_EffectRef) -> PF_Err { return PF_Interrupt_CANCEL; };
    CFxString folder = TransitionLibrary().c_str();
    EXPECT_EQ(Dll(instance, folder, 8), 0);
    EXPECT_EQ(folder.str(), TransitionLibrary());
    // A panel request of its own waits the helper's limit: no open panel.
    {
        // doExtLoad is given no PF_InData and so has no abort callback to ask. Only the limit can
        // end its wait, and it is shortened here to keep the test quick.
        const ScopedHelperLimit shortLimit(std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        CFxString path;
        EXPECT_FALSE(doExtLoad(TransitionLibrary().c_str(), "QIVT", path));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Neither the browser nor the open panel was started, since both need the exchange lock before
    // a launch.
    EXPECT_EQ(helpers.Calls(), 0);
    // The other thread ends only after this, so it must come before the join. Use EXPECT and not
    // ASSERT while the thread runs: an early return would destroy a joinable std::thread, which
    // terminates the program.
    done.set_value();
    otherHost.join();
}

TEST_F(PanelCommands, StaleExchangeFilesAreRemovedBeforeALaunchAndNeverRead)
{
    PanelInstance instance;
    helpers.NoAnswer();
    // Each stale file holds a path that exists, ended by a zero byte like a real answer. Had one
    // been read, the command would have returned 1 with soft as the folder.
    for (const char* name : {"sel.qivo", "preset.qivo", "preset.qivi"})
        ASSERT_TRUE(WriteWholeFile(FxExchangePath(name).str(), soft + '\0'));
    CFxString folder = TransitionLibrary().c_str();
    EXPECT_EQ(Dll(instance, folder, 8), 0);
    EXPECT_EQ(folder.str(), TransitionLibrary());
    // The text ".qiv" covers the answer files and the settings file alike. Command 8 hands over no
    // settings, so none of the three names may be there when the helper looks.
    for (const std::string& file : helpers.Found())
        EXPECT_EQ(file.find(".qiv"), std::string::npos) << file;
}

TEST_F(PanelCommands, MenusOpenAtTheGivenPointOnlyWhenBothCoordinatesArePositive)
{
    PanelInstance instance;
    helpers.NoAnswer();
    // The point follows as two numbers of eight hex digits: 200 is 000000C8 and 300 is 0000012C.
    // If either coordinate is 0, both are sent as zero, so a half-given point is not used.
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{200, 300}, "TSxxxxxx000000C80000012C"},
        {{200, 0}, "TSxxxxxx0000000000000000"},
        {{0, 300}, "TSxxxxxx0000000000000000"},
    };
    for (const auto& [point, command] : cases) {
        // The folder is given with backslashes, and the helper must still receive it as
        // TransitionLibrary() spells it.
        CFxString folder = (SharedFolder() + "\\Transitions\\Tessaro Glass").c_str();
        EXPECT_EQ(Dll(instance, folder, 1 | (5 << 16), point.first, point.second), 0);
        EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::MenuHelper(), command, TransitionLibrary()}));
    }
}

TEST_F(PanelCommands, AboutBoxAndControllerAnswerZero)
{
    PanelInstance instance;
    CFxString folder;
    // The about box is command 6 and starts no helper program, so the count is still 0 when the
    // controller follows.
    EXPECT_EQ(Dll(instance, folder, 6), 0);
    EXPECT_EQ(helpers.Calls(), 0);
    EXPECT_EQ(Dll(instance, folder, 128), 0);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), "AP"}));
    // Without global data nothing runs.
    instance.in.global_data = nullptr;
    EXPECT_EQ(Dll(instance, folder, 128), 0);
    EXPECT_EQ(helpers.Calls(), 1);
}

TEST_F(PanelCommands, MainMenuEntriesRunTheirCommands)
{
    // The returned object is kept in a variable so that it lives until the test ends, past every
    // help page opened below.
    const auto opener = UseStandInOpener();
    const std::string favorites = TransitionLibrary() + "/--My Favorites--";
    const std::string saved = favorites + "/Mine.qivt";
    std::filesystem::create_directories(favorites);
    // The last case loads this file as the menu's own answer, so the placeholder text from SetUp
    // would not do.
    WritePreset(PanelInstance(), soft);
    struct Case {
        std::string answer;
        int result;
        std::vector<std::string> second;  // the run that follows the menu
    };
    // The order matters. The 0102 case writes Mine.qivt through the save panel, and the 0101 case
    // then loads that file through the open panel. The last case loads soft, which puts it above
    // Mine.qivt in the recent list checked at the end.
    const Case cases[] = {
        {"Command:0102", 0, {StandInHelpers::MenuHelper(), "TW", favorites}},
        {"Command:0101", 0, {StandInHelpers::MenuHelper(), "TL", TransitionLibrary()}},
        {"Command:0103", 0, {StandInOpener(), SharedFolder() + "/Help/Tessaro Extras -- Getting Started.htm"}},
        {"Command:0104", 0, {StandInOpener(), SharedFolder() + "/Help/help/tsg-help-adobe-after-effects.htm"}},
        {"Command:0105", 0, {}},
        {soft, 1001, {}},
    };
    // The number runs on over all cases because helpers records every run of the test. A case with
    // a second program uses two numbers, the others one.
    int run = 0;
    for (const Case& c : cases) {
        PanelInstance instance;
        helpers.AnswerRun(++run, c.answer + '\0');
        if (!c.second.empty())
            helpers.AnswerRun(++run, saved + '\0');
        EXPECT_EQ(Ext(instance, 9), c.result) << c.answer;
        // The opener is not waited for.
        EXPECT_TRUE(helpers.AwaitRun(run)) << c.answer;
        const auto runs = helpers.Runs();
        // An exact count also shows that the cases with an empty second list started nothing after
        // the menu.
        ASSERT_EQ(runs.size(), static_cast<size_t>(run)) << c.answer;
        // The menu is the last run, or the last but one if a program followed. After the second
        // case there are four runs, so the menu is runs[2] and the open panel runs[3].
        EXPECT_EQ(runs[runs.size() - (c.second.empty() ? 1 : 2)],
            (std::vector<std::string>{StandInHelpers::MenuHelper(), "TMxxxxxx0000000000000000", TransitionLibrary()}));
        if (!c.second.empty()) {
            EXPECT_EQ(runs.back(), c.second) << c.answer;
        }
    }
    // A fresh PanelInstance has the same settings as the one that saved, so its block gives the
    // expected bytes.
    EXPECT_EQ(ReadWholeFile(saved), PresetFileBytes(PanelInstance().block));
    // The preset chosen in the open panel (the saved one) and the menu's own path were loaded.
    EXPECT_EQ(RecentList(TransitionList(), "MRU_Tessaro Glass"), (std::vector<std::string>{soft, saved}));
}

TEST_F(PanelCommands, LoadedPresetsGoToTheTopOfTheLibrarysRecentList)
{
    PanelInstance instance;
    WritePreset(instance, soft);
    WritePreset(instance, iris);
    // The third load repeats the first. The list must then be soft, iris: a path already listed
    // moves to the top and is not entered twice.
    for (const std::string& path : {soft, iris, soft}) {
        helpers.AnswerPath(path);
        EXPECT_EQ(Ext(instance, 4), 0);
    }
    EXPECT_EQ(RecentList(TransitionList(), "MRU_Tessaro Glass"), (std::vector<std::string>{soft, iris}));
    // The mask keeps the set-id and sticky bits in the comparison too, so the list file must have
    // exactly 0600.
    EXPECT_EQ(std::filesystem::status(TransitionList()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms(0600));
    // Only the one bit is compared, so other change flags on the parameter do not matter.
    EXPECT_EQ(instance.presetsParam.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE, PF_ChangeFlag_CHANGED_VALUE);

    // The recent menu reads the same list file's path.
    helpers.AnswerPath(iris);
    EXPECT_EQ(Ext(instance, 5), 0);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::MenuHelper(), "URxxxxxx0000000000000000",
                                       UserFolder() + "/Fx/Transitions/Tessaro Glass"}));
    EXPECT_EQ(RecentList(TransitionList(), "MRU_Tessaro Glass"), (std::vector<std::string>{iris, soft}));
}

// The parameter is flagged as changed even when the user cancels, while the recent list is left to
// loads that succeed.
TEST_F(PanelCommands, ACancelledOrFailedLoadListsNothingButFlagsThePresetParameter)
{
    PanelInstance instance;
    helpers.NoAnswer();
    EXPECT_EQ(Ext(instance, 1), 0);
    EXPECT_EQ(instance.presetsParam.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE, PF_ChangeFlag_CHANGED_VALUE);
    // The file exists but still holds the text from SetUp, so the load gets past the panel and
    // fails on the content.
    helpers.AnswerPath(soft);  // not a preset file
    EXPECT_EQ(Ext(instance, 4), 0);
    EXPECT_FALSE(std::filesystem::exists(TransitionList()));
}

TEST_F(PanelCommands, GradientMapsChangeTheReferenceAndTheirOwnList)
{
    PanelInstance instance;
    const std::string map = SharedFolder() + "/Tarles/Irises/Iris 3.bmp";
    // Two bytes are enough because the command stores the path of the map; the test gives it no
    // image to decode.
    ASSERT_TRUE(WriteWholeFile(map, "BM"));
    helpers.AnswerPath(map);
    // Here 1 reports a changed map, unlike command 4, which answers 0 after a successful preset
    // load. The 0x100 bit turns a command to the gradient maps, their folder and their own recent
    // list.
    EXPECT_EQ(Ext(instance, 0x104), 1);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::MenuHelper(), "SL", SharedFolder() + "/Tarles/Irises"}));
    EXPECT_EQ(std::string(instance.sequence.tarle), map);
    const std::string list = UserFolder() + "/Fx/Tarles/Irises.mru";
    EXPECT_EQ(RecentList(list, "MRU_Irises"), (std::vector<std::string>{map}));
    // The same map again changes nothing and reports no change.
    std::filesystem::remove(list);
    // The list file was deleted just before, so its absence afterwards proves that an unchanged
    // map is not entered again.
    EXPECT_EQ(Ext(instance, 0x104), 0);
    EXPECT_FALSE(std::filesystem::exists(list));
    // Saving is not offered for gradient maps.
    EXPECT_EQ(Ext(instance, 0x107), 0);
    // Both runs come from the two 0x104 commands, so 0x107 opened no panel.
    EXPECT_EQ(helpers.Calls(), 2);
    // A cancelled gradient-map browser leaves the map as it was.
    helpers.NoAnswer();
    EXPECT_EQ(Ext(instance, 0x108), 0);
    EXPECT_EQ(helpers.Arguments(), (std::vector<std::string>{StandInHelpers::Browser(), SharedFolder() + "/Tarles/Irises", "SW"}));
    EXPECT_EQ(std::string(instance.sequence.tarle), map);
}

TEST_F(PanelCommands, SavedPresetsAreSharedFilesOfTheCurrentSettings)
{
    PanelInstance instance;
    const std::string saved = TransitionLibrary() + "/--My Favorites--/Mine.qivt";
    std::filesystem::create_directories(TransitionLibrary() + "/--My Favorites--");
    helpers.AnswerPath(saved);
    EXPECT_EQ(Ext(instance, 7), 0);
    EXPECT_EQ(ReadWholeFile(saved), PresetFileBytes(instance.block));
    struct stat status {};
    ASSERT_EQ(stat(saved.c_str(), &status), 0);
    // A plain create under the common umask 022 would give 0644, so the full 0666 shows that the
    // mode does not depend on the umask. It lets other users replace the shared preset.
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    // Saving does not count as use: only loads enter the recent list.
    EXPECT_FALSE(std::filesystem::exists(TransitionList()));
}

TEST_F(PanelCommands, ASaveIntoAFavoritesLinkThatLeadsOutOfTheLibraryWritesNothingAndSaysSo)
{
    const std::string favorites = TransitionLibrary() + "/--My Favorites--";
    const std::string home = SharedFolder() + "/home-of-another-user";
    std::filesystem::create_directories(favorites + "/Mine");
    std::filesystem::create_directories(home);
    // One link leads out of the library and the other to a folder inside it. A link as such is
    // therefore no reason to refuse; what counts is where it ends.
    std::filesystem::create_directory_symlink(home, favorites + "/Team Picks");
    std::filesystem::create_directory_symlink(favorites + "/Mine", favorites + "/Alias");
    const struct {
        const char* folder;
        bool saved;
    } cases[] = { { "/Team Picks", false }, { "/Alias", true }, { "", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        PanelInstance instance;
        const std::string chosen = favorites + c.folder + "/Mine.qivt";
        helpers.AnswerPath(chosen);
        EXPECT_EQ(Ext(instance, 7), 0);
        // exists follows links, so this looks in the folder that the link leads to. The command
        // returns 0 either way, which leaves the message as the only sign of a refusal.
        EXPECT_EQ(std::filesystem::exists(chosen), c.saved);
        if (!c.saved) {
            EXPECT_EQ(std::string(instance.out.return_msg),
                      "The preset was not saved: " + favorites + c.folder + " leads out of the library");
        }
    }
    // An empty folder rules out a leftover temporary file as well as the preset itself.
    EXPECT_TRUE(std::filesystem::is_empty(home));
    // remove_all deletes the links and not what they point to, so home has to be removed on its
    // own.
    std::filesystem::remove_all(favorites);
    std::filesystem::remove_all(home);
}

TEST_F(PanelCommands, ASaveThatWritesNothingSaysSo)
{
    PanelInstance instance;
    const std::string saved = TransitionLibrary() + "/Mine.qivt";
    // The result has three values: 1 for a written file, 0 for a file that could not be written
    // and -1 if there was no settings block.
    EXPECT_EQ(FxWriteCurrentSettings(&instance.in, &instance.out, instance.params.data(), saved.c_str()), 1);
    EXPECT_EQ(ReadWholeFile(saved), PresetFileBytes(instance.block));
    // A folder that is not there (0), and no settings block (no global data: -1).
    const std::string missing = TransitionLibrary() + "/Gone/Other.qivt";
    EXPECT_EQ(FxWriteCurrentSettings(&instance.in, &instance.out, instance.params.data(), missing.c_str()), 0);
    // Through the save command the plug-in's message says so.
    PanelInstance saving;
    helpers.AnswerPath(missing);
    EXPECT_EQ(Ext(saving, 7), 0);
    // The save command itself returns 0 as it does after a good save, so the flag and the text are
    // how the user learns of the failure.
    EXPECT_NE(saving.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(std::string(saving.out.return_msg), "The preset could not be saved as " + missing);
    const std::string unsaved = TransitionLibrary() + "/Other.qivt";
    instance.in.global_data = nullptr;
    EXPECT_EQ(FxWriteCurrentSettings(&instance.in, &instance.out, instance.params.data(), unsaved.c_str()), -1);
    // With no block to write, not even an empty file may be created.
    EXPECT_FALSE(std::filesystem::exists(unsaved));
}

TEST_F(PanelCommands, AnotherUsersFolderInPlaceOfTheUsersOwnLeavesTheHandOffToAPrivateFolder)
{
    // The chown below needs the rights to give a folder away, so the test depends on this check.
    FX_REQUIRE_OTHER_USER();
    const std::string own = UserFolder();
    std::filesystem::remove_all(own);
    ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
    ASSERT_EQ(chown(own.c_str(), kOtherUid, kOtherUid), 0);
    // The runtime folder is the other place the exchange can go. Mode 0700 makes it private to
    // this user, as the XDG rules ask.
    const std::string runtime = StandInHelpers::Root() + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const char* earlier = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate the pointer from getenv. After that,
    // earlier is used only to tell whether the variable was set.
    const std::string kept = earlier ? earlier : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    PanelInstance instance;
    const std::string map = SharedFolder() + "/Tarles/Irises/Iris 3.bmp";
    ASSERT_TRUE(WriteWholeFile(map, "BM"));
    helpers.AnswerPath(map);
    // The answer still arrives and the map changes, so the exchange worked without the user
    // folder, and no error message is shown.
    EXPECT_EQ(Ext(instance, 0x104), 1);
    EXPECT_EQ(std::string(instance.sequence.tarle), map);
    EXPECT_EQ(instance.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_TRUE(std::filesystem::is_empty(own)) << "nothing of this user's goes to the other user's folder";
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (earlier)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    // The folder belongs to the other user, so it must not stay behind for the tests that follow.
    std::filesystem::remove_all(own);
    std::filesystem::remove_all(runtime);
}

TEST_F(PanelCommands, HelpPagesGoToTheOpener)
{
    const auto opener = UseStandInOpener();
    // The second argument makes this a Premiere instance. The help page differs by host: the main
    // menu test gets the After Effects page.
    PanelInstance premiere(16, true);
    EXPECT_EQ(Ext(premiere, 12), 0);
    ASSERT_TRUE(helpers.AwaitRun(1));
    EXPECT_EQ(helpers.Arguments(),
        (std::vector<std::string>{StandInOpener(), SharedFolder() + "/Help/help/tsg-help-adobe-premiere.htm"}));
}

TEST_F(PanelCommands, NothingRunsWithoutGlobalOrSequenceData)
{
    PanelInstance instance;
    instance.in.sequence_data = nullptr;
    EXPECT_EQ(Ext(instance, 3), 0);
    // The sequence data is put back so that the next calls are stopped by the missing global data
    // alone.
    instance.in.sequence_data = reinterpret_cast<PF_Handle>(&instance.sequence);
    instance.in.global_data = nullptr;
    EXPECT_EQ(Ext(instance, 3), 0);
    EXPECT_EQ(Ext(instance, 99), 0);
    EXPECT_EQ(helpers.Calls(), 0);
}

} // namespace

namespace {

TEST_F(PanelCommands, TheControllerFreesTheRenderersUnderTheRenderLock)
{
    PanelInstance instance;
    // This thread holds the lock, so the command has to run on another one for its wait to show.
    crs.Lock();
    std::atomic<bool> done{false};
    std::thread controller([&] {
        CFxString folder;
        Dll(instance, folder, 128);
        done = true;
    });
    while (helpers.Calls() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The controller has exited; the launch now waits for the lock before it frees the front.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // On a slow machine the command may not have reached the lock yet, but then done is false as
    // well. A late thread can weaken this check but cannot make it fail.
    EXPECT_FALSE(done);
    // The unlock must come before the join, as the command cannot return while this thread holds
    // the lock.
    crs.Unlock();
    controller.join();
    EXPECT_TRUE(done);
}

} // namespace
