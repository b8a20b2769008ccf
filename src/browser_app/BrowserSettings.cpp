#include "browser_app/BrowserSettings.h"

#include "browser_app/AppLocations.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A link at the settings file's name is never followed: it is removed, and the settings
// start empty.
void RemovePlantedLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
}

} // namespace

std::unique_ptr<QSettings> OpenBrowserSettings()
{
    RemovePlantedLink(BrowserSettingsPath());
    return std::make_unique<QSettings>(BrowserSettingsPath(), QSettings::IniFormat);
}

bool SaveBrowserSettings(QSettings& settings)
{
    const QString path = settings.fileName();
    RemovePlantedLink(path);
    settings.sync();
    if (!QFileInfo(path).isSymLink())
        QFile::setPermissions(path, all_rw);
    return settings.status() == QSettings::NoError;
}
