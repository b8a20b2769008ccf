/*
 * Plays the user for widget tests. A menu or dialog run modally holds its caller in a nested event
 * loop, so the answer has to be registered before it is opened; a timer firing inside that loop
 * then finds the widget and hands it over. The menu helpers act on such a menu through key events,
 * while the settling functions run the event loop from the test itself.
 */
#include "common/QtWidgetDriver.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <cstdlib>

QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "fx_tests";
    static char* argv[] = { name, nullptr };
    // A platform chosen in the environment wins; otherwise no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the programs do: widgets and fonts follow the screen's density together.
    if (!QCoreApplication::instance()) {
        // Qt heeds the scaling attribute only when it is set before the application is
        // constructed.
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    }
    // The application keeps references to argc and argv, which are static for that reason.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

namespace {

// Polls the event loop until a widget of the kind asked for is showing, then answers it.
void Poll(std::function<QWidget*()> find, std::function<void(QWidget*)> answer, int remainingMs)
{
    // Each try arms the next with 5 ms less, so 5000 gives about a thousand tries; after that it
    // stops and the answer is not called.
    QTimer::singleShot(5, [find, answer, remainingMs] {
        if (QWidget* widget = find()) {
            answer(widget);
            return;
        }
        if (remainingMs > 0)
            Poll(find, answer, remainingMs - 5);
    });
}

} // namespace

void OnNextMenu(std::function<void(QMenu*)> answer)
{
    Poll([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
         [answer](QWidget* widget) { answer(static_cast<QMenu*>(widget)); }, 5000);
}

void OnNextDialog(std::function<void(QWidget*)> answer)
{
    // A dialog already open at this point must not be taken for the next one.
    QWidget* before = QApplication::activeModalWidget();
    Poll([before]() -> QWidget* {
             QWidget* modal = QApplication::activeModalWidget();
             return modal && modal != before && modal->isVisible() ? modal : nullptr;
         },
         answer, 5000);
}

QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

void ChooseMenuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->text() == text) {
            // The Return key triggers whichever item is active.
            menu->setActiveAction(action);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
            return;
        }
    // Without a match the menu is closed, so a caller blocked in it can go on.
    menu->close();
}

QMenu* OpenSubmenu(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->text() == text && action->menu()) {
            menu->setActiveAction(action);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
            // Null also when the key did not bring the submenu up.
            return action->menu()->isVisible() ? action->menu() : nullptr;
        }
    return nullptr;
}

void Settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool SettleUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any events, even with a limit of 0.
    while (!done()) {
        if (timer.elapsed() >= milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
