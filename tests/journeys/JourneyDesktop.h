#pragma once
// The X display a journey runs on, worked as a user works it: the helper programs' windows are
// found by their program's window class, keys go to whatever holds the keyboard (a pop-up menu
// grabs it, a panel or window is given the focus), and screenshots of the whole screen go into
// the build folder for a person to look at. Keys and clicks go through xdotool.
#include <sys/types.h>

#include <string>
#include <vector>

namespace journey {

// True when the test program's Qt runs on an X display (the journeys' platform is xcb).
bool OnXDisplay();

// The ids of the visible windows of a program, by its window class ("VelquinFxUI").
std::vector<std::string> VisibleWindows(const std::string& windowClass);
// Waits up to `seconds` for a visible window of the program; its id, or empty when none came.
// The limit only ends a wait for a window that never comes: far above what a program needs to
// start on a busy machine.
std::string WaitForWindow(const std::string& windowClass, double seconds = 180);
// Waits up to `seconds` until the program shows no visible window; false when one stayed.
bool WaitForNoWindow(const std::string& windowClass, double seconds = 180);
// The window's title.
std::string WindowName(const std::string& window);
// Gives the window the keyboard focus (there is no window manager on the test display) and
// waits until it holds it; false when it never did.
bool FocusWindow(const std::string& window);

// Waits until the window shows something in a region of it (not one colour alone) that has
// stayed the same for `steadyMilliseconds`, for at most `seconds`: a view filled in the
// background (the browser's folder tree) takes keys only then. False when it never did.
bool WaitForSteadyRegion(const std::string& window, int x, int y, int width, int height,
    int steadyMilliseconds = 2000, double seconds = 180);

// Presses keys one after another ("Down", "Return", "ctrl+a").
bool PressKeys(const std::vector<std::string>& keys);
// Types the text.
bool TypeText(const std::string& text);
// Moves the mouse pointer to the screen's top left corner, where no window of a journey lies
// (a pointer resting over a pop-up menu would choose its item).
bool MovePointerAway();
// Moves the mouse to a point of the window (window coordinates) and clicks there.
bool ClickInWindow(const std::string& window, int x, int y);

// Saves the whole screen as <build>/screenshots/<name>.png; false when it could not.
bool Screenshot(const std::string& name);

// Ends the child processes of this process that run `program` (a helper a failed journey left
// waiting for an answer), so that the command waiting for them returns.
void EndChildProcesses(const std::string& program);

// Lets time pass while the test program's own events are handled.
void Pause(int milliseconds);

} // namespace journey
