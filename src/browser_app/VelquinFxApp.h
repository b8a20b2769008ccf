#pragma once
// The application "Velquin FX": the preset browser, started by a plug-in with a library folder
// and mode letters, or the controller, started with "AP" or without arguments. The program's
// `main` only makes the QApplication and calls RunVelquinFx, so tests drive the same code in
// process.
#include <QStringList>

#include <QPalette>

class QApplication;

// What the command line asks for: the controller (no arguments), the controller as the
// plug-in's accessory ("AP" alone), the browser of a library folder in a mode ("SW", "TW",
// "FW", ...), or nothing when the first argument is not a folder.
struct VelquinFxStart {
    enum Kind { Controller, AccessoryController, Browser, NotAFolder };
    Kind kind = Controller;
    // The first and the second positional argument.
    QString folder;
    QString mode;
};
VelquinFxStart ReadVelquinFxArguments(const QStringList& arguments);

// Application-wide settings made before the QApplication exists: Qt's high-density scaling, so
// that widgets and fonts follow the screen's dots per inch together without any variable set.
void PrepareVelquinFxApplication();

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
