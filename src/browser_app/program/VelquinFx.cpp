// "Velquin FX": the preset browser and controller application.
#include "browser_app/VelquinFxApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunVelquinFx(app, app.arguments());
}
