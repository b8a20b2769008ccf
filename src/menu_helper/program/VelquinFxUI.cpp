// The menu helper program: started by a plug-in with a command and a folder, it shows one
// pop-up menu or file panel and answers in "sel.qivo". Tests set VELQUIN_MENU_SCRIPT to
// answer from a script in place of the Qt view.
#include "menu_helper/FxMenuHelperMain.h"
#include "menu_helper/FxScriptedPresenter.h"
#include "menu_helper/qt/FxQtMenuPresenter.h"

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    std::unique_ptr<FxMenuPresenter> presenter = FxScriptedPresenter::FromEnvironment(stdout);
    if (!presenter)
        presenter = std::make_unique<FxQtMenuPresenter>(argc > 0 ? argv[0] : nullptr);
    return FxMenuHelperMain(argc, argv, *presenter, stdout);
}
