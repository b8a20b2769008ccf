/*
 * Sorts the command line into one of four starts and runs the matching window until its event loop
 * ends. RunVelquinFx sets process-wide state first, then the chosen window's fields, then
 * initialises and shows that window. The accessory mark is shared by the whole process and stays
 * set once made.
 */
#include "browser_app/VelquinFxApp.h"

#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/Dialog.h"
#include "browser_app/ProcessTranslation.h"
#include "browser_app/SettingsDialog.h"
#include "foundation/Fx3DSettings.h"
#include "foundation/FxExchangeFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

bool g_accessory = false;

} // namespace

// Starts from a copy, so roles not named here, such as the highlight, keep the base's colours.
QPalette DarkPalette(const QPalette& base)
{
    QPalette dark = base;
    dark.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(53, 53, 53)));
    dark.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(25, 25, 25)));
    dark.setBrush(QPalette::All, QPalette::Text, QBrush(Qt::white));
    dark.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::gray));
    // Buttons on the window's dark grey with light text (contrast 8.9:1), so an enabled button
    // reads as enabled; a disabled one keeps the dimmer grey.
    dark.setBrush(QPalette::All, QPalette::Button, QBrush(QColor(53, 53, 53)));
    dark.setBrush(QPalette::All, QPalette::ButtonText, QBrush(QColor(220, 220, 220)));
    // The Disabled entries must come after the All ones, which write the disabled group too:
    // button text is 220 everywhere, then 128 when disabled.
    dark.setBrush(QPalette::Disabled, QPalette::ButtonText, QBrush(QColor(128, 128, 128)));
    dark.setBrush(QPalette::Disabled, QPalette::WindowText, QBrush(QColor(110, 110, 110)));
    dark.setBrush(QPalette::Disabled, QPalette::Text, QBrush(QColor(110, 110, 110)));
    return dark;
}

void PrepareVelquinFxApplication()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

// The argument is ignored: setUIE(0) sets the mark as well.
void setUIE(int) { g_accessory = true; }

bool IsAccessoryApplication() { return g_accessory; }

VelquinFxStart ReadVelquinFxArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // parse reports no errors and does not exit, unlike process. It skips the program name, and
    // value() below gives an empty string for a missing argument.
    parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    VelquinFxStart start;
    start.folder = positional.value(0);
    start.mode = positional.value(1);
    // The order decides: "AP" alone is the accessory even if a folder has that name, while "AP"
    // with a mode is tested as a folder.
    if (start.folder.isEmpty() && start.mode.isEmpty())
        start.kind = VelquinFxStart::Controller;
    else if (start.folder == "AP" && start.mode.isEmpty())
        start.kind = VelquinFxStart::AccessoryController;
    else if (!QFileInfo(start.folder).isDir())
        start.kind = VelquinFxStart::NotAFolder;
    else
        start.kind = VelquinFxStart::Browser;
    return start;
}

int RunVelquinFx(QApplication& app, const QStringList& arguments)
{
    QCoreApplication::setOrganizationName("Velquin");
    // The application's render settings prefer the server program in a translated process.
    CFx3DSettings::SetTranslationQuery(&processIsTranslated);

    const VelquinFxStart start = ReadVelquinFxArguments(arguments);
    const QString& a0 = start.folder;
    const QString& a1 = start.mode;

    // Both windows are built whatever the start, but only the chosen one is initialised. They live
    // until this function returns, after the event loop.
    Dialog browser;
    SettingsDialog controller;

    if (start.kind == VelquinFxStart::Controller) {
        controller.initUI();
        controller.show();
        return app.exec();
    }
    if (start.kind == VelquinFxStart::AccessoryController) {
        setUIE(1);
        // Set before show(), because changing a flag on a visible window hides it.
        controller.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        controller.initUI();
        controller.show();
        return app.exec();
    }

    if (start.kind == VelquinFxStart::NotAFolder) {
        QMessageBox box(QMessageBox::Warning, "Velquin FX Browser", a0, QMessageBox::Ok);
        box.setDefaultButton(static_cast<QPushButton*>(nullptr));
        box.exec();
        return 1;
    }
    setUIE(1);
    // Saved before the next line replaces the application's palette with the dark one.
    browser.std_palette = QApplication::palette();
    QApplication::setPalette(DarkPalette(QApplication::palette()));
    browser.system_dir = SharedSystemFolder();
    browser.install_dir = InstallFolder();
    // "Lib/", "./Lib" and the absolute path are one library: one title, one set of settings.
    browser.lib_dir = QDir::cleanPath(QFileInfo(a0).absoluteFilePath());
    browser.mode = a1;
    browser.initFX();
    browser.initUI();

    auto settings = OpenBrowserSettings();
    // Without a stored geometry, as on a first start, the window keeps the size it was given.
    const bool hasGeometry = settings->contains("geometry");
    const QByteArray geometry = settings->value("geometry").toByteArray();
    browser.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    browser.show();
    if (hasGeometry)
        browser.restoreGeometry(geometry);
    const int status = app.exec();
    // A lost answer outranks the event loop's own status, so the calling program learns of it.
    return browser.answer_lost ? FX_EXIT_ANSWER_NOT_WRITTEN : status;
}
