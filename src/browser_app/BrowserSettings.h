#pragma once
// "fxb.ini": the browser's window layout, icon size, image choice and last folder and preset
// per library, in Qt's INI format. Each reader and writer opens it anew. The file lies in the
// shared System folder, so a symbolic link planted at its name is removed before the file is
// read or written: the settings are never read or written through the link.
#include <QSettings>

#include <memory>

std::unique_ptr<QSettings> OpenBrowserSettings();
// Writes the changes out and gives the file read and write permission for everyone; false when
// they could not be written.
bool SaveBrowserSettings(QSettings& settings);
