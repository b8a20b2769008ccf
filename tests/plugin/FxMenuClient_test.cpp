// The menu helper client against the stand-in helper: command texts, the arguments, the
// environment and the descriptors the helper gets, answer parsing for every request, answer
// sizes, stale answers removed before the helper starts, answers the plug-in must not trust,
// and a helper that never answers.
#include "support/StandInHelpers.h"

#include "common/ChildProcesses.h"
#include "foundation/FxExchangeFile.h"
#include "plugin/helpers/FxMenuClient.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct MenuClient : testing::Test {
    StandInHelpers helpers;
    std::string folder = StandInHelpers::Root() + "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro Glass";
    std::string preset = folder + "/Soft.qivt";
    void SetUp() override { ASSERT_TRUE(WriteWholeFile(preset, "preset")); }
};

// The text is the letters, six x characters, then x and y as eight hex digits each: 100 is
// 00000064 and 200 is 000000C8. Negative positions use their 32-bit pattern, so -1 becomes
// FFFFFFFF. Without a position only the letters remain.
TEST(MenuCommandText, CarriesThePositionAsSixteenHexDigits)
{
    EXPECT_EQ(FxMenuCommandText("ES", true, 100, 200), "ESxxxxxx00000064000000C8");
    EXPECT_EQ(FxMenuCommandText("UR", true, -1, 8000), "URxxxxxxFFFFFFFF00001F40");
    EXPECT_EQ(FxMenuCommandText("TL", false, 100, 200), "TL");
    EXPECT_EQ(FxMenuCommandText("", true, 0, 0), "xxxxxx0000000000000000");
}

TEST_F(MenuClient, PopupStartsTheHelperWithItsCommandAndOnlyTheAllowedEnvironmentAndDescriptors)
{
    // A variable planted in the host's environment, which the allowed list below must keep out of
    // the helper.
    setenv("FX_HOST_SECRET", "not for children", 1);
    // Keeps a pipe open in this process during the request, to show that the helper doesn't
    // inherit it. The check on its target matters: an empty name would be absent from the helper's
    // list whatever happened.
    const HeldPipe hostPipe;
    ASSERT_FALSE(hostPipe.Target().empty());
    helpers.AnswerPath(preset);
    CFxString chosen = folder.c_str();
    // Fractions are cut, not rounded: 100.9 is sent as 100, hex 64. The string is both input and
    // output, going in as the folder and coming back as the chosen file.
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVA", 100.9f, 200.2f, 3, nullptr, 0), 1);
    EXPECT_EQ(chosen.str(), preset);
    EXPECT_EQ(helpers.Arguments(),
        (std::vector<std::string>{StandInHelpers::MenuHelper(), "ESxxxxxx00000064000000C8", folder}));
    const std::vector<std::string> allowed = {"VELQUIN_ROOT", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
        "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"};
    const std::vector<std::string> names = helpers.EnvironmentNames();
    // Proves the name list was really captured; the loop below would pass on an empty one.
    EXPECT_NE(std::find(names.begin(), names.end(), "VELQUIN_ROOT"), names.end());
    for (const std::string& name : names)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
    const std::vector<std::string> descriptors = helpers.Descriptors();
    // Likewise, an empty descriptor list would make the next check meaningless.
    EXPECT_FALSE(descriptors.empty());
    EXPECT_EQ(std::find(descriptors.begin(), descriptors.end(), hostPipe.Target()), descriptors.end());
    // The answer file is gone once read.
    EXPECT_FALSE(std::filesystem::exists(FxExchangePath("sel.qivo").str()));
    unsetenv("FX_HOST_SECRET");
}

TEST_F(MenuClient, EachRequestSendsItsLettersAndArgument)
{
    struct Case {
        std::function<void(CFxString&)> run;
        std::string command;
    };
    CFxString out;
    // The type text is matched exactly, and each request has its own spelling: menus take .QIVT,
    // load takes QIVS without the dot, and save takes qivt in lower case. A spelling that doesn't
    // match still starts the helper, but with no letters in the command.
    const Case cases[] = {
        {[&](CFxString& text) { TrackExtPopupMenu(text, ".QIVT", 1, 2, 3, nullptr, 0); }, "TSxxxxxx0000000100000002"},
        {[&](CFxString& text) { TrackExtPopupMenu(text, ".QIVS", 1, 2, 3, nullptr, 0); }, "SSxxxxxx0000000100000002"},
        {[&](CFxString& text) { TrackExtPopupMenu(text, ".qivt", 1, 2, 3, nullptr, 0); }, "xxxxxx0000000100000002"},
        {[&](CFxString& text) { TrackExtRecentMenu(text, -2, 3); }, "URxxxxxxFFFFFFFE00000003"},
        {[&](CFxString& text) { TrackExtPluginMenu(text, 5, 6); }, "TPxxxxxx0000000500000006"},
        {[&](CFxString& text) { doExtMMenu(63, 7, 8, text, ".QIVA", out); }, "EMxxxxxx0000000700000008"},
        {[&](CFxString& text) { doExtLoad(text, "QIVS", out); }, "SL"},
        {[&](CFxString& text) { doExtLoad(text, ".QIVS", out); }, ""},
        {[&](CFxString& text) { doExtSave(text, "qivt", out); }, "TW"},
        {[&](CFxString& text) { doExtSave(text, "QIVT", out); }, ""},
    };
    for (const Case& c : cases) {
        CFxString text = folder.c_str();
        c.run(text);
        // The three arguments are the helper's own path, the command and the folder. The size
        // check must stop the test here, because the next lines index into the list.
        ASSERT_EQ(helpers.Arguments().size(), 3u) << c.command;
        EXPECT_EQ(helpers.Arguments()[1], c.command);
        EXPECT_EQ(helpers.Arguments()[2], folder);
    }
}

TEST_F(MenuClient, MainMenuAnswersCommandsAndPaths)
{
    struct Case {
        std::string answer;
        int result;
        std::string path;
    };
    // A known command number is returned as it is, so Command:0102 gives 102, while a path to an
    // existing file gives 1001 and fills the output. Unknown numbers, malformed digits, a vanished
    // file and an empty answer all give 0 with an empty path.
    const Case cases[] = {
        {"Command:0102", 102, ""},
        {"Command:0101", 101, ""},
        {"Command:0108", 108, ""},
        {"Command:0109", 0, ""},
        {"Command:0100", 0, ""},
        {"Command:01x2", 0, ""},
        {preset, 1001, preset},
        {folder + "/gone.qivt", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        helpers.AnswerPath(c.answer);
        // A new string per row, so a path left by an earlier answer cannot hide a missing one.
        CFxString path;
        EXPECT_EQ(doExtMMenu(63, 1, 1, folder.c_str(), ".QIVT", path), c.result) << c.answer;
        EXPECT_EQ(path.str(), c.path) << c.answer;
    }
}

TEST_F(MenuClient, PathAnswersMustNameAReadableFileExceptForTheSavePanel)
{
    CFxString chosen = folder.c_str();
    // The file was never created, so both the menu and the load panel must refuse it and leave the
    // caller's text alone.
    helpers.AnswerPath(folder + "/deleted.qivt");
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0), 0);
    EXPECT_EQ(chosen.str(), folder);
    EXPECT_FALSE(doExtLoad(folder.c_str(), "QIVT", chosen));
    EXPECT_EQ(chosen.str(), folder);

    // A save names a file that may not exist yet, so the same kind of answer is accepted here.
    helpers.AnswerPath(folder + "/New.qivt");
    EXPECT_TRUE(doExtSave(folder.c_str(), "qivt", chosen));
    EXPECT_EQ(chosen.str(), folder + "/New.qivt");
    // An empty answer still counts as an answer for the save panel: it returns true and clears the
    // text. No answer at all, tested next, returns false and keeps it.
    helpers.AnswerPath("");
    EXPECT_TRUE(doExtSave(folder.c_str(), "qivt", chosen));
    EXPECT_EQ(chosen.str(), "");

    helpers.NoAnswer();
    chosen = "kept";
    EXPECT_FALSE(doExtSave(folder.c_str(), "qivt", chosen));
    EXPECT_EQ(TrackExtRecentMenu(chosen, 1, 1), 0);
    EXPECT_EQ(chosen.str(), "kept");
}

TEST_F(MenuClient, TakesAnswersUpTo65535BytesAndLeavesLargerOnes)
{
    std::string answer = folder + "/New.qivt";
    // Pads the path with zero bytes to the largest accepted size; the text ends at the first zero,
    // so the padding doesn't reach the result.
    answer.resize(65535, '\0');
    helpers.Answer(answer);
    CFxString chosen;
    EXPECT_TRUE(doExtSave(folder.c_str(), "qivt", chosen));
    EXPECT_EQ(chosen.str(), folder + "/New.qivt");

    // One byte more crosses the limit. The request fails, and the file stays on disk at its full
    // size instead of being removed as a read answer is.
    answer.resize(65536, 'x');
    helpers.Answer(answer);
    chosen = "kept";
    EXPECT_FALSE(doExtSave(folder.c_str(), "qivt", chosen));
    EXPECT_EQ(chosen.str(), "kept");
    EXPECT_EQ(std::filesystem::file_size(FxExchangePath("sel.qivo").str()), 65536u);

    // Without a terminator the last byte is cut off.
    helpers.Answer(preset + "x");
    // Here the added x stands where the terminator belongs and is the byte that gets lost, leaving
    // exactly the preset path.
    EXPECT_TRUE(doExtLoad(folder.c_str(), "QIVT", chosen));
    EXPECT_EQ(chosen.str(), preset);
}

TEST_F(MenuClient, RemovesAStaleAnswerBeforeTheHelperStarts)
{
    // The stale answer is well formed and names an existing file, so it would be accepted if it
    // were still there when the silent helper ends.
    ASSERT_TRUE(WriteWholeFile(FxExchangePath("sel.qivo").str(), preset + '\0'));
    helpers.NoAnswer();
    CFxString chosen = folder.c_str();
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0), 0);
    EXPECT_EQ(chosen.str(), folder);
    // The listing is what the helper itself saw, which shows that the removal came before its
    // start and not merely before the read.
    const std::vector<std::string> found = helpers.Found();
    EXPECT_EQ(std::find(found.begin(), found.end(), "user-" + std::to_string(geteuid()) + "/sel.qivo"), found.end());
}

TEST_F(MenuClient, TwoHostsOfOneUserTakeTurnsAndEachReadsItsOwnAnswer)
{
    // The answer echoes the folder that was asked for, so a host that picks up the other's answer
    // gets a different path and notices.
    helpers.AnswerWithTheArgument();
    // Each host asks eight times for its own library and must get it back every time.
    const auto host = [](const std::string& library) {
        // Each child returns the number of its first failed round, or 0 when all eight came back
        // right, which tells the parent when the turn-taking broke. The folder is created first so
        // that the echoed path names something that exists.
        return [library] {
            std::filesystem::create_directories(library);
            for (int round = 1; round <= 8; ++round) {
                CFxString chosen = library.c_str();
                if (TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0) != 1 || chosen.str() != library)
                    return round;
            }
            return 0;
        };
    };
    // Separate processes are needed because the turns must hold between hosts, not just between
    // threads of one. Both run as the same user and therefore share one answer file.
    const std::vector<int> lost = RunInChildren({host(folder + "/A"), host(folder + "/B")});
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0], 0) << "first round of the first host that lost its answer";
    EXPECT_EQ(lost[1], 0) << "first round of the second host that lost its answer";
}

TEST_F(MenuClient, AnotherUsersFileInTheSharedFolderNeitherBlocksNorTakesTheAnswer)
{
    // The test needs a second user, since file ownership is what it is about.
    FX_REQUIRE_OTHER_USER();
    // The shared System folder as installed (open to all, sticky), and another user's answer
    // left in it: this user can neither remove nor rewrite it.
    const std::string system = StandInHelpers::SystemFolder();
    // With the sticky bit, everybody may create entries in the folder, but an ordinary user can't
    // remove or rename another user's.
    chmod(system.c_str(), 01777);
    chmod(StandInHelpers::State().c_str(), 0777);
    // The other user must also be able to reach the helper and the preset folder, otherwise the
    // request would fail for an unrelated reason.
    OpenFoldersToEveryone(StandInHelpers::Root(), folder);
    const std::string theirs = system + "/sel.qivo";
    ASSERT_TRUE(WriteWholeFile(theirs, "theirs"));
    helpers.AnswerPath(preset);
    // The result tells the failures apart: 1 means no answer was taken, 2 means an answer came
    // with the wrong path, and 0 is success.
    EXPECT_EQ(RunAsOtherUser([&] {
                  CFxString text = this->folder.c_str();
                  if (TrackExtPopupMenu(text, ".QIVT", 1, 1, 3, nullptr, 0) != 1)
                      return 1;
                  return text.str() == preset ? 0 : 2;
              }),
        0);
    EXPECT_EQ(ReadWholeFile(theirs), "theirs");
}

TEST_F(MenuClient, RefusesAnAnswerPlantedAsALinkOrOlderThanTheHelper)
{
    CFxString chosen = folder.c_str();
    // The link leads to a valid answer, so the refusal rests on its being a link and not on its
    // content.
    helpers.AnswerPath(preset);
    helpers.AnswerAsLink();
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0), 0);
    EXPECT_EQ(chosen.str(), folder);
    // The link is left alone, and what it points to is untouched.
    EXPECT_TRUE(std::filesystem::is_symlink(FxExchangePath("sel.qivo").str()));
    EXPECT_EQ(ReadWholeFile(StandInHelpers::State() + "/answer"), preset + '\0');

    // Ends the link case first, so that the second refusal can come only from the answer's age.
    std::filesystem::remove(StandInHelpers::State() + "/answer-link");
    helpers.AnswerOld();
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0), 0);
    EXPECT_EQ(chosen.str(), folder);
}

TEST_F(MenuClient, AHelperThatNeverAnswersIsEndedAtTheLimitAndNothingIsChosen)
{
    // Checks the normal limit before it is shortened: a person may leave a menu or panel open for
    // minutes, and that must not end the helper.
    EXPECT_GE(FxHelperLimit(), std::chrono::minutes(5));
    // Shortened, yet far above what a helper needs to start on a busy machine.
    const auto limit = std::chrono::seconds(5);
    // The shortened limit is tied to this object, which has to live until both requests are done.
    const ScopedHelperLimit shortLimit(limit);
    helpers.Hang();
    // A valid answer is set up as well, so an empty result comes from the hang and not from a lack
    // of anything to choose.
    helpers.AnswerPath(preset);
    struct Case {
        const char* name;
        std::function<int(CFxString&)> run;
    };
    CFxString saved;
    // Both a menu and a panel are tried, because they report through different result types and
    // must both treat the timeout as no choice.
    const Case cases[] = {
        {"menu", [](CFxString& text) { return TrackExtPopupMenu(text, ".QIVT", 1, 1, 3, nullptr, 0); }},
        {"save panel", [&saved](CFxString& text) { return doExtSave(text, "qivt", saved) ? 1 : 0; }},
    };
    int runs = 0;
    for (const Case& c : cases) {
        CFxString chosen = folder.c_str();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.run(chosen), 0) << c.name;
        // The extra minute allows for a slow machine while still catching a wait that ignores the
        // limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit + std::chrono::minutes(1)) << c.name;
        EXPECT_EQ(chosen.str(), folder) << c.name;
        // The call count proves that a helper really started; a failed start would also give 0.
        // Signal 0 below sends nothing and only asks whether the process exists, and an ended
        // child that nobody collected would still count as existing.
        EXPECT_EQ(helpers.Calls(), ++runs) << c.name;
        // Ended and collected.
        EXPECT_NE(kill(helpers.Pid(), 0), 0) << c.name;
    }
    EXPECT_EQ(saved.str(), "");
}

// A helper that could not write its answer says so by its exit status: the request answers
// nothing, whatever file stands at the answer's name, and the user is told.
TEST_F(MenuClient, AChoiceTheHelperCouldNotHandBackIsToldToTheUser)
{
    struct Case {
        int status;
        // Exit status 1 still lets the answer through; only the dedicated status discards it.
        bool answered;
    } cases[] = { { 0, true }, { 1, true }, { FX_EXIT_ANSWER_NOT_WRITTEN, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The same valid answer is prepared for each row, so the exit status is the only
        // difference between them.
        helpers.AnswerPath(preset);
        helpers.ExitWith(c.status);
        CFxString chosen = folder.c_str();
        // The message goes to standard error. Capturing surrounds just the request and ends before
        // the checks, so their own output isn't swallowed.
        testing::internal::CaptureStderr();
        const int result = TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.answered ? 1 : 0);
        EXPECT_EQ(chosen.str(), c.answered ? preset : folder);
        // The message must appear exactly when the answer was dropped; telling the user of a loss
        // after a successful choice would fail as well.
        EXPECT_EQ(told.find("could not be handed back") != std::string::npos, !c.answered) << told;
    }
}

TEST_F(MenuClient, AHelperThatCannotStartAnswersNothing)
{
    // With the program gone the start fails, which the caller sees as nothing chosen: result 0,
    // the folder text kept and no call counted.
    std::filesystem::remove(StandInHelpers::MenuHelper());
    CFxString chosen = folder.c_str();
    EXPECT_EQ(TrackExtPopupMenu(chosen, ".QIVT", 1, 1, 3, nullptr, 0), 0);
    EXPECT_EQ(chosen.str(), folder);
    EXPECT_EQ(helpers.Calls(), 0);
}

} // namespace
