#pragma once
// The application "Velquin FX": the preset browser, started by a plug-in with a library folder
// and mode letters, or the controller, started with "AP" or without arguments. The program's
// `main` only makes the QApplication and calls RunVelquinFx, so tests drive the same code in
// process.
#include <QStringList>

#include <QPalette>

class QApplication;

// Reads the positional arguments (program name first, as in QCoreApplication::arguments()),
// shows the chosen window and runs the event loop; the process's exit code.
int RunVelquinFx(QApplication& app, const QStringList& arguments);

// The browser's dark palette, made from the application's palette.
QPalette DarkPalette(const QPalette& base);

// Marks the running application as an accessory of the program that started it (a plug-in
// waiting for it). This platform has no application-wide accessory mode to switch to; the mark
// is kept for the windows and tests to read.
void setUIE(int unused);
// True once setUIE was called.
bool IsAccessoryApplication();
