// The browser's preview set-up: library parent, source images, the current effect data handed
// over by the plug-in.
#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/Dialog.h"

#include <QFile>
#include <QFileInfo>

void Dialog::initFX()
{
    auto settings = OpenBrowserSettings();

    const int lastSlash = lib_dir.lastIndexOf('/');
    if (lastSlash > 0) {
        lib_parent_len = lastSlash + 1;
        lib_parent = lib_dir.left(lib_parent_len);
    }

    default_images = settings->value("defaultImages", 0).toInt();
    QString first = default_images ? (wide() ? "dwp1.bmp" : "dp1.bmp") : "hp1.bmp";
    QString second = default_images ? (wide() ? "dwp2.bmp" : "dp2.bmp") : "hp2.bmp";
    if (!QFileInfo(ImageFolder() + first).isFile())
        first = "dwp1.bmp";
    if (!QFileInfo(ImageFolder() + second).isFile())
        second = "dwp2.bmp";

    if (tarle_mode()) {
        src_image1 = QImage(320, 240, QImage::Format_Grayscale8);
        src_image1.fill(0);
    } else {
        auto load = [](const QString& path) {
            QImage image(path);
            if (!image.isNull() && image.width() < 480)
                image = image.scaledToWidth(480, Qt::SmoothTransformation);
            return image;
        };
        src_image1 = load(ImageFolder() + first);
        if (transition_mode())
            src_image2 = load(ImageFolder() + second);

        if (lib_dir.contains("Cubrix"))
            no_current_data = 1;
        if (!no_current_data) {
            current_data.clear();
            QFile file(system_dir + FOLDER_SEPARATOR + "preset.qivi");
            QFileInfo info(file);
            if (!info.isSymLink() && info.isFile() && info.size() >= 1 && info.size() <= 65535 &&
                file.open(QIODevice::ReadOnly)) {
                current_data = file.readAll();
                if (current_data.size() != info.size() || current_data.size() < 36 ||
                    current_data.mid(32, 4) != QByteArray("EFX\0", 4))
                    current_data.clear();
            }
        }

        const QString staleResult = system_dir + FOLDER_SEPARATOR + "preset.qivo";
        if (QFileInfo(staleResult).exists() || QFileInfo(staleResult).isSymLink())
            QFile::remove(staleResult);
    }
}

QIcon Dialog::update_icon(const QString&)
{
    return QIcon();
}

int Dialog::update_animation(const QString&)
{
    frames.clear();
    return 0;
}
