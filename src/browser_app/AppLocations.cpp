#include "browser_app/AppLocations.h"

#include "foundation/FxRoot.h"

namespace {

QString Rooted(const char* absolutePath)
{
    return QString::fromLocal8Bit(static_cast<const char*>(FxRootPath(absolutePath)));
}

} // namespace

QString SharedSystemFolder() { return Rooted("/Users/Shared/Velquin/Tavelline/System"); }
QString ImageFolder() { return SharedSystemFolder() + "/"; }
QString InstallFolder() { return Rooted("/Library/Application Support/Velquin/Tavelline"); }
QString BrowserSettingsPath() { return SharedSystemFolder() + "/fxb.ini"; }
