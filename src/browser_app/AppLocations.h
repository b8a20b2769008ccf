#pragma once
// The browser and controller application's fixed folders and files. Every built-in absolute
// folder lives below the root prefix (VELQUIN_ROOT), like everywhere else in the system.
#include <QFileDevice>
#include <QString>

// The shared System folder, no trailing separator: "preset.qivi", "preset.qivo", "fxb.ini".
QString SharedSystemFolder();
// `idir`: the same folder with a trailing '/': preview frames and default images.
QString ImageFolder();
// A preview source image: the plug-in's frames "hp1.bmp" and "hp2.bmp" in the user's own
// folder below the shared System folder (FxUserExchangeFolder), the stock images in `idir`.
QString PreviewImagePath(const QString& name);
// `rdir`: the install folder.
QString InstallFolder();
// The browser's state file "fxb.ini" of the current user, in the user's own folder
// (FxUserExchangeFolder); "" when the user has none.
QString BrowserSettingsPath();
// The versions of the installed products, recorded by the install in the install folder:
// "lmh.reg" below `rdir` + "/System".
QString InstalledVersionsPath();
// The machine-wide "fxb.ini" in the shared System folder, read while the user has none.
QString SharedBrowserSettingsPath();

// The application's settings stores read lines of up to 527 bytes (the shared programs 267), so
// a key or value of up to 523 characters is read whole.
inline constexpr unsigned kAppStoreLineBufferBytes = 528;

// Path joining.
inline const char* const FOLDER_SEPARATOR = "/";
// Read and write for owner, user, group and others: every file the application writes.
inline constexpr QFileDevice::Permissions all_rw = QFileDevice::Permissions(0x6666);
// The progress bar's idle text.
inline const char* const dpb =
    "To explore presets, click a folder at left, then click a thumbnail image. Double-click to apply.";
