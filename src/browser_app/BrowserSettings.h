#pragma once
// "fxb.ini": the browser's window layout, icon size, image choice, last folder and preset per
// library, and the presets the user hid, in Qt's INI format. Each user keeps a file of their
// own in their own folder below the shared System folder (FxUserExchangeFolder: 0700, the
// file 0600, written whole to a new file renamed into place). The machine-wide "fxb.ini" in
// the shared System folder, which any user may have made, is read only while the user has no
// file of their own, only when it is a regular file, opened once without blocking or following
// a link; anything else at its name is taken as absent, with one warning naming it.
#include <QSettings>
#include <QString>

#include <memory>

// The settings as they stand now, in a private copy for this reader: changes reach the user's
// file only through SaveBrowserSettings.
std::unique_ptr<QSettings> OpenBrowserSettings();
// Puts the settings with their changes in the user's file, under the settings lock, waiting
// for the lock a few seconds at most. False when they could not be written (the lock was held,
// no user folder, the file refused), with the reason in `why` when given; the file is then
// left as it was.
bool SaveBrowserSettings(QSettings& settings, QString* why = nullptr);
// Replaces the user's own file with an empty one: every value takes its default, and the
// machine-wide file is no longer read for this user. False when it could not be written.
bool ResetBrowserSettings();

// How long a save waits for the settings lock.
inline constexpr int kBrowserSettingsLockWaitMs = 3000;
