#pragma once
// The menu helper's view: shows a menu as a QMenu popped up at the plug-in's point, and a
// panel as a QFileDialog, on the process's one thread, blocking until the user is done. The
// QApplication is made on first use, so a run that shows nothing needs no display; a caller
// that already made one (a test) keeps it.
#include "menu_helper/FxMenuPresenter.h"

#include <QPoint>
#include <QString>

#include <memory>
#include <string>

class QApplication;
class QMenu;

class FxQtMenuPresenter : public FxMenuPresenter {
public:
    explicit FxQtMenuPresenter(const char* programPath);
    ~FxQtMenuPresenter() override;

    int PopUp(const FxMenu& menu, const FxMenuPoint* at) override;
    bool RunPanel(const FxPanel& panel, CFxString& path) override;

    // The plug-in's point (y from the bottom of the primary screen) in Qt's screen
    // coordinates (y from the top).
    static QPoint ScreenPoint(const FxMenuPoint& at);
    // A title as a menu shows it: '&' is a character, not a shortcut mark.
    static QString MenuText(const CFxString& title);
    // Adds the items of the menu, and their submenus, to the QMenu. Each action's data is
    // the tag it answers, 0 for items that cannot be chosen.
    static void Fill(QMenu& target, const FxMenu& menu);

private:
    bool EnsureApplication();

    std::string m_program;
    int m_argc = 1;
    char* m_argv[2] = {};
    std::unique_ptr<QApplication> m_application;
};
