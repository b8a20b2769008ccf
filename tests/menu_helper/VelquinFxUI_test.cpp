// The built program, run from outside as the plug-in runs it, with the scripted presenter in
// place of its Qt view: what it shows (printed by the presenter), its diagnostics, its exit
// status and its answer file.
#include "common/RunProgram.h"
#include "support/MenuHelperFixture.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Run puts this text in the answer file first, so a test can tell three ends apart: still there,
// replaced by a new answer, or deleted, which Answer reports as kMissing.
constexpr char kOld[] = "old answer";
constexpr char kMissing[] = "(missing)";

// Starts the built program on a small preset folder and looks at it from outside. For .QIVT the
// preset menu gives Wipe tag 1, Soft tag 2 and B tag 3; Other holds only a .qiva file and stays
// out of it.
class VelquinFxUI : public MenuHelperFolders {
protected:
    void SetUp() override
    {
        MenuHelperFolders::SetUp();
        for (const char* file : { "01 Soft.qivt", "B.qivt", "Sub/7 Wipe.qivt", "Other/x.qiva" })
            m_files.push_back(Touch(file));
    }

    // Runs the program with the script as the presenter's answers (never unset: the tests
    // never reach the Qt view) over an old answer file; its exit status and output.
    int Run(const std::vector<std::string>& args, const std::string& script = "")
    {
        // EXPECT, not ASSERT: googletest's fatal checks return without a value and so do not
        // compile in a function that returns int.
        EXPECT_TRUE(WriteWholeFile(ResultFile(), kOld));
        setenv("VELQUIN_MENU_SCRIPT", script.c_str(), 1);
        const int status = RunProgram(VELQUINFXUI_PATH, args, m_output);
        unsetenv("VELQUIN_MENU_SCRIPT");
        return status;
    }
    std::string Answer() const
    {
        return fs::exists(fs::symlink_status(ResultFile())) ? ReadWholeFile(ResultFile()) : kMissing;
    }
    bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }

    std::vector<std::string> m_files;
    std::string m_output;
};

// Adding the character '\0' lengthens the string by one; a literal "\0" would add nothing, since
// it reads as empty.
std::string WithZero(const std::string& text) { return text + '\0'; }

// With either argument empty or absent the program ends with status 0 and the answer untouched.
// The script names B, which the preset menu would offer, so the old text cannot be put down to a
// menu closed without a choice.
TEST_F(VelquinFxUI, EmptyCommandOrFolderLeavesTheAnswerAsItWas)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             { "TSxxxxxx000001F400000258", "" }, { "", m_presets }, { "TS" }, {} }) {
        EXPECT_EQ(Run(args, "B"), 0);
        EXPECT_EQ(Answer(), kOld);
        EXPECT_FALSE(Printed("menu ")) << m_output;
    }
}

TEST_F(VelquinFxUI, HelpPrintsTheUsageAndLeavesTheAnswerAsItWas)
{
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(Run({help}), 0);
        // rfind with position 0 can match only at the very start, so this checks that the output
        // begins with the usage.
        EXPECT_EQ(m_output.rfind("usage: VelquinFxUI COMMAND FOLDER_OR_PATH\n", 0), 0u) << m_output;
        EXPECT_EQ(ReadWholeFile(ResultFile()), kOld);
        m_output.clear();
    }
}

// Unlike an empty argument, an unknown action removes the old answer, so the caller cannot take a
// stale one for a choice. In T alone the action is the string's ending zero.
TEST_F(VelquinFxUI, UnknownActionShowsNothingAndDeletesTheAnswer)
{
    for (const char* command : { "TX", "T", "TQxxxxxx000001F400000258" }) {
        EXPECT_EQ(Run({ command, m_presets }, "B"), 0);
        EXPECT_EQ(Answer(), kMissing) << command;
        EXPECT_FALSE(Printed("menu ")) << command;
        EXPECT_FALSE(Printed("panel ")) << command;
    }
}

// The script picks by shown titles, Sub/Wipe, but the answer carries the real file name, 7
// Wipe.qivt. Wipe has tag 1 because folders are listed before files.
TEST_F(VelquinFxUI, PresetMenuAtThePointAnswersTheChosenFile)
{
    EXPECT_EQ(Run({ "TSxxxxxx000001F400000258", m_presets }, "Sub/Wipe"), 0);
    EXPECT_TRUE(Printed("p=500,600,\n")) << m_output;
    EXPECT_TRUE(Printed("menu Presets Menu at 500,600\n"
                        "  folder Sub\n"
                        "    item 1 Wipe\n"
                        "  item 2 Soft\n"
                        "  item 3 B\n"
                        "chosen 1\n"))
        << m_output;
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Sub/7 Wipe.qivt"));

    // Diagnostics: the arguments first, then the parser's lines, then command and extension.
    const std::string start = std::string(VELQUINFXUI_PATH) + "\nTSxxxxxx000001F400000258\n" + m_presets +
                              "\ns=24\n0x000001F4\ns=500\n0x00000258\ns=600\np=500,600,\n"
                              "TSxxxxxx000001F400000258\n.QIVT\nmenu ";
    EXPECT_EQ(m_output.substr(0, start.size()), start);

    // A position of (0, 0), or none, is the mouse location.
    for (const char* command : { "TSxxxxxx0000000000000000", "TS", "TSxxxxxx000001F40000025" }) {
        EXPECT_EQ(Run({ command, m_presets }, "B"), 0);
        EXPECT_TRUE(Printed("menu Presets Menu at mouse\n")) << command;
        EXPECT_EQ(Answer(), WithZero(m_presets + "/B.qivt"));
    }
}

// In bytes A is 0x41, _ is 0x5F and b is 0x62, hence this folder order; folding case either way
// would move the underscore. 01 C is sorted by its file name and so precedes B, though it is shown
// as C.
TEST_F(VelquinFxUI, ListsFoldersBeforeFilesEachInByteOrder)
{
    const std::string sorted = m_presets + "/Sorted";
    for (const char* file : { "Sorted/B.qivt", "Sorted/a.qivt", "Sorted/01 C.qivt", "Sorted/b/x.qivt", "Sorted/A/y.qivt",
                              "Sorted/_/z.qivt" })
        Touch(file);
    EXPECT_EQ(Run({ "TS", sorted }, ""), 0);
    EXPECT_TRUE(Printed("menu Presets Menu at mouse\n"
                        "  folder A\n"
                        "    item 1 y\n"
                        "  folder _\n"
                        "    item 2 z\n"
                        "  folder b\n"
                        "    item 3 x\n"
                        "  item 4 C\n"
                        "  item 5 B\n"
                        "  item 6 a\n"
                        "chosen 0\n"))
        << m_output;
}

// Choosing nothing is no failure: the status stays 0 and the absence of the answer file is the
// whole message. Menus and panels behave alike here, and each row starts from an old answer that
// must go.
TEST_F(VelquinFxUI, NothingChosenDeletesTheAnswer)
{
    struct Case {
        std::vector<std::string> args;
        const char* script;
    } cases[] = {
        { { "TS", m_presets }, "" },          // closed without a choice
        { { "TS", m_presets }, "Sub" },       // a folder item is no answer
        { { "TS", m_presets }, "Nothing" },   // no such item
        { { "TM", m_presets }, "Menu" },
        { { "TL", m_presets }, "" },          // cancelled panel
        { { "TW", m_presets }, "" },
        { { "UR", m_presets + "/none" }, "empty" }, // the placeholder cannot be chosen
        { { "TP", m_presets + "/" }, "No Velquin FX Installed" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args, c.script), 0);
        EXPECT_EQ(Answer(), kMissing) << c.args[0] << " " << c.script;
    }
}

// SS looks for .QIVS files and the folder has none, so not even an empty menu comes up; the recent
// and product menus show a disabled line instead.
TEST_F(VelquinFxUI, FolderWithoutMatchesShowsNoMenuAndDeletesTheAnswer)
{
    EXPECT_EQ(Run({ "SSxxxxxx000001F400000258", m_presets }, "B"), 0);
    EXPECT_FALSE(Printed("menu ")) << m_output;
    EXPECT_EQ(Answer(), kMissing);
}

// A command row answers with Command: and its tag in four digits, so Help, tag 103, gives
// Command:0103. Tags from 1000 on stand for paths. The point 00000064, 00000190 is 100,400.
TEST_F(VelquinFxUI, MainMenuAnswersCommandsAndPaths)
{
    EXPECT_EQ(Run({ "TMxxxxxx0000006400000190", m_presets }, "Help"), 0);
    EXPECT_EQ(Answer(), std::string("Command:0103\0", 13));
    EXPECT_TRUE(Printed("menu Main Menu at 100,400\n"
                        "  item 101 Load\n"
                        "  item 102 Save\n"
                        "  item 103 Help\n"
                        "  item 104 FxHelp\n"
                        "  folder Menu\n"
                        "    folder Sub\n"
                        "      item 1000 Wipe\n"
                        "    item 1001 Soft\n"
                        "    item 1002 B\n"
                        "  folder Recent\n"
                        "    disabled 0 empty\n"
                        "chosen 103\n"))
        << m_output;
    // The command and the extension follow the menu.
    EXPECT_TRUE(Printed("chosen 103\nTMxxxxxx0000006400000190\n.QIVT\n")) << m_output;

    for (const char* row : { "Load", "Save", "FxHelp" }) {
        EXPECT_EQ(Run({ "TM", m_presets }, row), 0);
        EXPECT_EQ(Answer().substr(0, 9), "Command:0") << row;
        EXPECT_EQ(Answer().size(), 13u) << row;
    }
    EXPECT_EQ(Run({ "TM", m_presets }, "Menu/Sub/Wipe"), 0);
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Sub/7 Wipe.qivt"));
}

TEST_F(VelquinFxUI, RecentAndProductMenusAnswerTheirPaths)
{
    // The main menu's recent list lives where the folder's path maps it.
    const std::string lists = FxUserExchangeFolder() + "/Fx/Transitions/";
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // One stored entry is a KEY line with section and entry name, then a VAL line with the path,
    // both ended by CR LF. The section repeats the list's file name after MRU_.
    ASSERT_TRUE(WriteWholeFile(lists + name + ".mru",
                               "KEY:MRU_" + name + "\\file1\r\nVAL:/p/Last One.qivt\r\n"));
    // The three presets hold 1000 to 1002, so the recent entry goes on with 1003; opened by UR
    // below, the same list starts at 1.
    EXPECT_EQ(Run({ "TM", m_presets }, "Recent/Last One"), 0);
    EXPECT_EQ(Answer(), WithZero("/p/Last One.qivt"));
    EXPECT_TRUE(Printed("  folder Recent\n    item 1003 Last One\n")) << m_output;

    EXPECT_EQ(Run({ "URxxxxxx0000000A0000000B", lists + name }, "Last One"), 0);
    EXPECT_TRUE(Printed("menu Recent Menu at 10,11\n  item 1 Last One\n")) << m_output;
    EXPECT_EQ(Answer(), WithZero("/p/Last One.qivt"));
    fs::remove(lists + name + ".mru");

    fs::create_directories(Rooted("/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp/"
                                  "KenloPro.plugin"));
    fs::create_directories(m_presets + "/Kenlo Pro");
    // The product folder's name is put straight behind this argument, so it has to end with a
    // slash.
    EXPECT_EQ(Run({ "TP", m_presets + "/" }, "Kenlo Pro"), 0);
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Kenlo Pro"));
    fs::remove_all(Rooted("/Library/Application Support/Adobe"));
}

// The kind picks the file types and the action picks the panel, L to open and W to save. The
// chosen path is answered as it is, though the test creates no such file.
TEST_F(VelquinFxUI, PanelsAnswerTheChosenPath)
{
    struct Case {
        const char* command;
        std::string printed;
    } cases[] = {
        { "TL", "panel open Load Preset\nin " + m_presets + "\ntypes QIVT\n" },
        { "EL", "panel open Load Preset\nin " + m_presets + "\ntypes QIVA\n" },
        { "SL", "panel open Load Preset\nin " + m_presets + "\ntypes qivs jpg png bmp\n" },
        { "TW", "panel save Save Custom Preset\nin " + m_presets + "\ntypes qivt\n" },
        { "SWxxxxxx000001F400000258", "panel save Save Custom Preset\nin " + m_presets + "\ntypes qivs\n" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run({ c.command, m_presets }, m_presets + "/chosen file"), 0);
        EXPECT_TRUE(Printed(c.printed)) << m_output;
        EXPECT_EQ(Answer(), WithZero(m_presets + "/chosen file")) << c.command;
    }
}

// Run would begin by writing an old answer at this name, so the link is set up and the script
// passed by hand.
TEST_F(VelquinFxUI, AnswerReplacesALinkPlantedAtItsName)
{
    const std::string target = m_presets + "/target";
    ASSERT_TRUE(WriteWholeFile(target, "kept"));
    setenv("VELQUIN_MENU_SCRIPT", "B", 1);
    fs::remove(ResultFile());
    fs::create_symlink(target, ResultFile());
    EXPECT_EQ(RunProgram(VELQUINFXUI_PATH, { "TS", m_presets }, m_output), 0);
    unsetenv("VELQUIN_MENU_SCRIPT");
    EXPECT_FALSE(fs::is_symlink(ResultFile()));
    EXPECT_EQ(Answer(), WithZero(m_presets + "/B.qivt"));
    EXPECT_EQ(ReadWholeFile(target), "kept");
}

// The shared name is held by another user's folder with mode 0700, so both sides must fall back on
// XDG_RUNTIME_DIR. The variable has to be set before ResultFile is asked, because the path depends
// on it.
TEST_F(VelquinFxUI, AnswersInTheUsersPrivateFolderWhenAnotherUserHoldsTheSharedName)
{
    FX_REQUIRE_OTHER_USER();
    const std::string shared = FxSharedUserFolder();
    fs::remove_all(shared);
    const std::string system = Rooted("/Users/Shared/Velquin/Tavelline/System");
    // Mode 01777 lets the other user create a folder here, while the sticky bit keeps ordinary
    // users from removing each other's entries.
    ASSERT_EQ(0, chmod(system.c_str(), 01777));
    OpenFoldersToEveryone(FxRootPrefix(), system);
    ASSERT_EQ(0, RunAsOtherUser([&] { return mkdir(shared.c_str(), 0700); }) == 0 ? 0 : 1);
    const std::string runtime = Rooted("/run");
    fs::create_directories(runtime);
    ASSERT_EQ(0, chmod(runtime.c_str(), 0700));
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The plug-in's side and the program resolve the same folder.
    EXPECT_EQ(ResultFile(), runtime + "/velquin-tavelline/sel.qivo");
    ASSERT_TRUE(WriteWholeFile(ResultFile(), kOld));
    setenv("VELQUIN_MENU_SCRIPT", "B", 1);
    std::string errors;
    EXPECT_EQ(RunProgramErrors(VELQUINFXUI_PATH, { "TS", m_presets }, errors), 0);
    unsetenv("VELQUIN_MENU_SCRIPT");
    EXPECT_EQ(Answer(), WithZero(m_presets + "/B.qivt"));
    // The program says which folder it took, and why.
    EXPECT_NE(errors.find("\"" + shared + "\" cannot be used (the folder belongs to another user); using \"" + runtime +
                          "/velquin-tavelline\""),
        std::string::npos) << errors;
    // Removed while XDG_RUNTIME_DIR is still set, since ResultFile depends on it.
    fs::remove(ResultFile());
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
    fs::remove_all(shared);
}

// A lost answer must show in the exit status, since a missing file alone reads as nothing chosen.
TEST_F(VelquinFxUI, FailsAndSaysSoWhenTheAnswerCannotBeWritten)
{
    const std::string system = Rooted("/Users/Shared/Velquin/Tavelline/System");
    setenv("VELQUIN_MENU_SCRIPT", "B", 1);
    // A full disk: every file the program writes is cut at one byte.
    ASSERT_TRUE(WriteWholeFile(ResultFile(), kOld));
    std::string errors;
    // One byte cannot hold the path and its zero byte, so the write breaks off, and the old answer
    // has to go too.
    EXPECT_EQ(RunProgramOnFullDisk(VELQUINFXUI_PATH, { "TS", m_presets }, 1, errors), FX_EXIT_ANSWER_NOT_WRITTEN);
    EXPECT_NE(errors.find("the choice cannot be handed back"), std::string::npos) << errors;
    EXPECT_EQ(Answer(), kMissing) << "no old answer may stand for the lost one";
    // No folder to write it in.
    fs::remove_all(system);
    // The menu still runs and B, tag 3, is chosen; only the handing back fails, and the program
    // does not create the missing System folder itself.
    EXPECT_EQ(RunProgram(VELQUINFXUI_PATH, { "TS", m_presets }, m_output), FX_EXIT_ANSWER_NOT_WRITTEN);
    unsetenv("VELQUIN_MENU_SCRIPT");
    EXPECT_TRUE(Printed("chosen 3\n")) << m_output;
    EXPECT_TRUE(Printed("cannot write")) << m_output;
    EXPECT_FALSE(fs::exists(system));
}

} // namespace
