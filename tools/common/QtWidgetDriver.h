#pragma once
// Drives real Qt widgets in process: one QApplication for the whole test program (the
// off-screen platform unless the environment names another), and answers for the modal
// dialogs and pop-up menus that the code under test opens and waits on.
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

QApplication& TestApplication();

// Runs `answer` on the next visible pop-up menu or modal dialog, from inside the event loop
// that waits on it. Menus are passed as QMenu, dialogs as the dialog widget.
void OnNextMenu(std::function<void(QMenu*)> answer);
void OnNextDialog(std::function<void(QWidget*)> answer);

// The item texts of a menu, separators left out.
QStringList MenuTexts(const QMenu* menu);
// Chooses the item with this text, as a click would; closes the menu when there is none.
void ChooseMenuItem(QMenu* menu, const QString& text);
// Opens the submenu of the item with this text from the keyboard and returns it, shown; null
// when the menu has no such item or the item no submenu.
QMenu* OpenSubmenu(QMenu* menu, const QString& text);

// Processes pending events for a while (lets layouts and timers run).
void Settle(int milliseconds = 20);
// Processes events until `done` holds (at most `milliseconds`); whether it holds.
bool SettleUntil(const std::function<bool()>& done, int milliseconds = 10000);
