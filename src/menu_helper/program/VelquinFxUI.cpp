// The menu helper program: started by a plug-in with a command and a folder, it shows one
// pop-up menu or file panel and answers in "sel.qivo". Tests set VELQUIN_MENU_SCRIPT to
// answer from a script in place of the Qt view.
#include "menu_helper/FxMenuHelperMain.h"
#include "menu_helper/FxScriptedPresenter.h"
#include "menu_helper/qt/FxQtMenuPresenter.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "usage: VelquinFxUI COMMAND FOLDER_OR_PATH\n"
    "Shows one pop-up menu or file panel for a plug-in and answers in \"sel.qivo\" of the shared\n"
    "System folder. COMMAND: two letters (\"TS\" presets, \"TM\" the main menu, \"UR\" a recent\n"
    "list, \"TP\" the installed products, \"TL\"/\"TW\" the open and save panels), then where the\n"
    "menu shows (\"xxxxxx\" and the point as hexadecimal x and y, or at the mouse).\n";

}  // namespace

int main(int argc, char* argv[])
{
    // Asked for help, the program shows no menu and leaves the answer file alone.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::unique_ptr<FxMenuPresenter> presenter = FxScriptedPresenter::FromEnvironment(stdout);
    if (!presenter)
        presenter = std::make_unique<FxQtMenuPresenter>(argc > 0 ? argv[0] : nullptr);
    return FxMenuHelperMain(argc, argv, *presenter, stdout);
}
