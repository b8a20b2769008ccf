/*
 * Works the X display by running xdotool for windows, keys and the mouse, and by grabbing pixels
 * through Qt's primary screen. Windows travel between the functions as xdotool's ids in text form:
 * a search or wait returns them, and the focus, click and region functions take them back. Key
 * presses carry no window id, so FocusWindow has to succeed before PressKeys or TypeText unless
 * the target grabs the keyboard itself. The waits poll against a steady clock and report a timeout
 * through their return value.
 */
#include "JourneyDesktop.h"

#include "common/ChildProcesses.h"
#include "common/QtWidgetDriver.h"
#include "common/RunProgram.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <csignal>
#include <sstream>

namespace journey {

namespace {

int XDoTool(const std::vector<std::string>& args, std::string& output) { return RunProgram(FX_XDOTOOL, args, output); }

int XDoTool(const std::vector<std::string>& args)
{
    std::string ignored;
    return XDoTool(args, ignored);
}

} // namespace

bool OnXDisplay() { return QGuiApplication::platformName() == "xcb"; }

std::vector<std::string> VisibleWindows(const std::string& windowClass)
{
    std::string output;
    // xdotool reads the class as a regular expression; the anchors keep out longer class names
    // that merely contain this one. The exit status is not used, since a search without a match
    // leaves the output empty and so gives an empty list.
    XDoTool({"search", "--onlyvisible", "--class", "^" + windowClass + "$"}, output);
    std::vector<std::string> windows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            windows.push_back(line);
    return windows;
}

std::string WaitForWindow(const std::string& windowClass, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<std::string> windows = VisibleWindows(windowClass);
        if (!windows.empty()) {
            // Mapped is not yet drawn: give the program a moment to paint and take the keyboard.
            Pause(400);
            return windows.back();
        }
        Pause(100);
    }
    return std::string();
}

bool WaitForNoWindow(const std::string& windowClass, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Looks before it checks the time, so even a limit of 0 seconds gets one real answer;
    // WaitForWindow checks the time first and with 0 would return empty without looking.
    while (!VisibleWindows(windowClass).empty()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Pause(100);
    }
    return true;
}

std::string WindowName(const std::string& window)
{
    std::string output;
    XDoTool({"getwindowname", window}, output);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

bool FocusWindow(const std::string& window)
{
    // A window that is mapped may not take the focus yet on a busy machine: the focus is given
    // again until the window holds it (keys pressed before would go nowhere).
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        XDoTool({"windowfocus", window});
        std::string focused;
        XDoTool({"getwindowfocus"}, focused);
        // The id is printed with a newline behind it, which has to go before the text can equal
        // `window`.
        while (!focused.empty() && focused.back() == '\n')
            focused.pop_back();
        if (focused == window) {
            Pause(200);
            return true;
        }
        Pause(200);
    }
    return false;
}

// Polls screenshots of the region and measures how long they have stayed identical. With the
// default 2000 ms and a pause of 250 ms between shots, about eight further shots must match the
// first. `window` must hold a numeric id: std::stoull throws on an empty string, so check the
// result of WaitForWindow before passing it on.
bool WaitForSteadyRegion(const std::string& window, int x, int y, int width, int height, int steadyMilliseconds,
    double seconds)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const WId id = static_cast<WId>(std::stoull(window));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    QImage last;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        const QImage shot = screen->grabWindow(id, x, y, width, height).toImage();
        const auto now = std::chrono::steady_clock::now();
        bool shows = false;
        for (int row = 0; row < shot.height() && !shows; ++row)
            for (int column = 0; column < shot.width() && !shows; ++column)
                shows = shot.pixel(column, row) != shot.pixel(0, 0);
        // A region of one colour restarts the clock even when it has not changed; otherwise a
        // window that has not painted yet would count as steady.
        if (!shows || shot != last) {
            last = shot;
            since = now;
        } else if (now - since >= std::chrono::milliseconds(steadyMilliseconds)) {
            return true;
        }
        Pause(250);
    }
    return false;
}

bool PressKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args{"key", "--delay", "80"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XDoTool(args) == 0;
}

bool TypeText(const std::string& text) { return XDoTool({"type", "--delay", "40", text}) == 0; }

bool MovePointerAway() { return XDoTool({"mousemove", "0", "0"}) == 0; }

bool ClickInWindow(const std::string& window, int x, int y)
{
    const bool clicked =
        XDoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}) == 0;
    Pause(300);
    return clicked;
}

bool Screenshot(const std::string& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Window id 0 makes Qt grab the whole screen instead of a single window.
    const QPixmap shot = screen->grabWindow(0);
    QDir().mkpath(FX_SCREENSHOT_DIR);
    return !shot.isNull() && shot.save(QString(FX_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png");
}

void EndChildProcesses(const std::string& program)
{
    // The signal is sent without waiting for the child to exit; Background::Finish does its
    // waiting on the host command instead.
    for (const pid_t child : ChildProcesses(program))
        kill(child, SIGTERM);
}

void Pause(int milliseconds) { Settle(milliseconds); }

} // namespace journey
