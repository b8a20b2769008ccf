// "Velquin FX": the preset browser and controller application.
#include "browser_app/PreviewThread.h"
#include "browser_app/VelquinFxApp.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    PrepareVelquinFxApplication();
    int code = 0;
    {
        QApplication app(argc, argv);
        code = RunVelquinFx(app, app.arguments());
    }
    // A preview renderer given up inside the graphics driver may still be running: the process
    // leaves without the exit handlers, which would tear down what that thread still uses.
    if (PreviewThread::StillRunning() > 0) {
        std::fflush(nullptr);
        _exit(code);
    }
    return code;
}
