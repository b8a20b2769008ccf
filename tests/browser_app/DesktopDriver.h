#pragma once
// Window tests on a real X desktop: the window manager's own stacking order
// (_NET_CLIENT_LIST_STACKING), the X keyboard focus, and key presses sent through the X server
// as a keyboard would (xdotool), so what is checked is what a user meets, not what Qt believes.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/QtWidgetDriver.h"

#include <cstdlib>
#include <vector>

// True on an X display; a desktop test that must run (FX_REQUIRE_DESKTOP) fails elsewhere.
inline bool OnTheDesktop() { return QGuiApplication::platformName() == "xcb"; }
inline bool DesktopRequired() { return std::getenv("FX_REQUIRE_DESKTOP") != nullptr; }

inline QString RunX11Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The managed windows, bottom to top, as the window manager stacks them.
inline std::vector<unsigned long> StackingOrder()
{
    const QString text = RunX11Tool("xprop", { "-root", "-notype", "_NET_CLIENT_LIST_STACKING" });
    std::vector<unsigned long> windows;
    QRegularExpressionMatchIterator ids = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(text);
    while (ids.hasNext())
        windows.push_back(ids.next().captured(0).toULong(nullptr, 16));
    return windows;
}

inline int StackPosition(const QWidget* window)
{
    const std::vector<unsigned long> order = StackingOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == static_cast<unsigned long>(window->winId()))
            return static_cast<int>(i);
    return -1;
}

inline unsigned long FocusedWindow()
{
    return RunX11Tool("xdotool", { "getwindowfocus" }).trimmed().toULong();
}

// Waits (at most 10 s) until the window manager stacks `top` above `below` and gives `top` the
// keyboard; true when both happened.
inline bool InFrontWithKeyboard(const QWidget* top, const QWidget* below)
{
    return SettleUntil([top, below] {
        const int topAt = StackPosition(top), belowAt = StackPosition(below);
        return topAt >= 0 && belowAt >= 0 && topAt > belowAt && FocusedWindow() == top->winId();
    });
}

// Waits (at most 10 s) until the window manager manages the window.
inline bool Managed(const QWidget* window)
{
    return SettleUntil([window] { return StackPosition(window) >= 0; });
}

// Key presses through the X server, to whichever window has the keyboard: each entry one
// xdotool command ("key Return", "type Renamed").
inline void PressKeys(const QStringList& commands)
{
    for (const QString& command : commands) {
        QStringList arguments = command.split(' ');
        if (arguments.first() == "type")
            arguments = QStringList { "type", "--delay", "1", command.mid(5) };
        else
            arguments.insert(1, "--clearmodifiers");
        RunX11Tool("xdotool", arguments);
    }
}

// Waits (at most 10 s) for a dialog to close after the keys that answer it; a dialog the keys
// did not reach is then closed, so the test goes on to report it.
inline void AwaitAnswer(QWidget* dialog)
{
    if (!SettleUntil([dialog] { return !dialog->isVisible(); }))
        dialog->close();
}
