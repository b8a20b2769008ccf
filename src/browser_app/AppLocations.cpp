/*
 * Builds the application's paths from two bases: built-in absolute folders, which pass through
 * FxRootPath in Rooted, and the current user's exchange files, whose names are decoded with
 * QFile::decodeName.
 */
#include "browser_app/AppLocations.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxRoot.h"

#include <QFile>

namespace {

QString Rooted(const char* absolutePath)
{
    return QString::fromLocal8Bit(static_cast<const char*>(FxRootPath(absolutePath)));
}

} // namespace

QString SharedSystemFolder() { return Rooted("/Users/Shared/Velquin/Tavelline/System"); }
QString ImageFolder() { return SharedSystemFolder() + "/"; }
QString PreviewImagePath(const QString& name)
{
    // The match is exact and case-sensitive: "hp1.bmp" goes to the user's folder, while "dp1.bmp"
    // becomes ImageFolder() plus that name.
    if (name == "hp1.bmp" || name == "hp2.bmp")
        return QFile::decodeName(FxUserExchangeFile(name.toUtf8().constData()).c_str());
    return ImageFolder() + name;
}
QString InstallFolder() { return Rooted("/Library/Application Support/Velquin/Tavelline"); }
QString BrowserSettingsPath() { return QFile::decodeName(FxUserExchangeFile("fxb.ini").c_str()); }
QString InstalledVersionsPath() { return InstallFolder() + "/System/lmh.reg"; }
QString SharedBrowserSettingsPath() { return SharedSystemFolder() + "/fxb.ini"; }
