#pragma once
// A preset library in the test's root, and the browser window set up on it as the
// application's start-up does.
#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/Dialog.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxExchangeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QStandardItemModel>

#include <algorithm>

#include <memory>
#include <string>
#include <sys/stat.h>

inline std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Lets the window run until its preview thread has nothing of the window's left to do (a hang
// ends after a minute): the folder is listed, the animation and the thumbnails in view are made.
inline bool AwaitPreviews(Dialog& dialog)
{
    return SettleUntil([&dialog] { return !dialog.previews_busy(); }, 60000);
}

class BrowserLibrary {
public:
    BrowserLibrary()
    {
        TestApplication();
        const QString root = QDir(SharedSystemFolder()).absolutePath();
        QDir().mkpath(SharedSystemFolder());
        QFile::remove(BrowserSettingsPath());
        QFile::remove(SharedBrowserSettingsPath());
        QFile::remove(ResultPath());
        lib = QFileInfo(SharedSystemFolder() + "/../Transitions/Tessaro").absoluteFilePath();
        lib = QDir::cleanPath(lib);
        QDir(lib).removeRecursively();
        QDir().mkpath(lib + "/--My Favorites--");
    }
    ~BrowserLibrary() { QDir(lib).removeRecursively(); }

    static QString ResultPath() { return QFile::decodeName(FxUserExchangeFile("preset.qivo").c_str()); }

    // Writes a preset file (any bytes will do for the listing) and returns its path.
    QString AddPreset(const QString& folder, const QString& name)
    {
        QDir().mkpath(lib + "/" + folder);
        const QString path = lib + "/" + folder + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("Qivra Setings V1.0");
        file.close();
        QFile::setPermissions(path, QFileDevice::Permissions(0x6664));
        return path;
    }

    // The window as `main` sets it up for this library and mode (always on top, as `main`
    // shows it, with `onTop`), once its first previews are made unless told not to wait.
    std::unique_ptr<Dialog> Open(const QString& mode, bool onTop = false, bool awaitPreviews = true)
    {
        auto dialog = std::make_unique<Dialog>();
        dialog->std_palette = QApplication::palette();
        dialog->system_dir = SharedSystemFolder();
        dialog->install_dir = InstallFolder();
        dialog->lib_dir = lib;
        dialog->mode = mode;
        dialog->initFX();
        dialog->initUI();
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        dialog->show();
        Settle();
        if (awaitPreviews)
            AwaitPreviews(*dialog);
        return dialog;
    }

    QString lib;
};

// The folder is listed whole and every listed preset in view has its thumbnail.
inline bool ThumbnailsInViewFilled(Dialog& dialog)
{
    if (dialog.listing())
        return false;
    QListView& list = *dialog.ui->listView;
    for (int row = 0; row < dialog.list_model->rowCount(); ++row) {
        const QRect cell = list.visualRect(dialog.list_model->index(row, 0));
        if (!cell.isValid())
            return false;
        if (cell.intersects(list.viewport()->rect()) &&
            dialog.list_model->item(row)->data(thumbnail_pending_role).toBool())
            return false;
    }
    return true;
}

// Lets the window run until every listed preset in view has its thumbnail (a hang ends after a
// minute).
inline bool AwaitThumbnails(Dialog& dialog)
{
    return SettleUntil([&dialog] { return ThumbnailsInViewFilled(dialog); }, 60000);
}

inline int ModeBits(const QString& path)
{
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return static_cast<int>(st.st_mode & 07777);
}
