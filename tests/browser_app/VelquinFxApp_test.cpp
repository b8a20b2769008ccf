#include "BrowserFixture.h"

#include "browser_app/BrowserSettings.h"
#include "browser_app/VelquinFxApp.h"
#include "support/TemporaryRoot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <QMessageBox>
#include <QStandardItemModel>

namespace {

Dialog* RunningBrowser()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Dialog" && widget->isVisible())
            return qobject_cast<Dialog*>(widget);
    return nullptr;
}

// Runs the application with these arguments; `act` is called once the browser shows.
int RunBrowser(const QStringList& arguments, std::function<void(Dialog&)> act)
{
    const QPalette palette = QApplication::palette();
    OnNextDialog([act](QWidget*) {
        Dialog* dialog = RunningBrowser();
        ASSERT_NE(nullptr, dialog);
        Settle();
        act(*dialog);
        if (dialog->isVisible())
            dialog->close();
    });
    const int result = RunVelquinFx(TestApplication(), QStringList { "Velquin FX" } + arguments);
    QApplication::setPalette(palette);
    return result;
}

std::string ResultBytes() { return ReadWholeFile(Utf8(BrowserLibrary::ResultPath())); }

} // namespace

TEST(VelquinFxApp, AFolderThatIsNotADirectoryIsRefusedWithAWarning)
{
    BrowserLibrary library;
    const QString file = library.AddPreset("Wipes", "01 A.qivt");
    QString title, text;
    OnNextDialog([&title, &text](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(1, RunVelquinFx(TestApplication(), { "Velquin FX", file, "TW" }));
    EXPECT_EQ("Velquin FX Browser", Utf8(title));
    EXPECT_EQ(file, text);
    EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath()));
    EXPECT_FALSE(QFileInfo::exists(BrowserSettingsPath()));
}

TEST(VelquinFxApp, OpenWritesTheSelectedPathAsUtf8AndOneNul)
{
    for (const char* name : { "01 A.qivt", "02 Überblendung – été.qivt" }) {
        BrowserLibrary library;
        const QString preset = library.AddPreset("Wipes", QString::fromUtf8(name));
        const int result = RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
            dialog.ui->listView->setCurrentIndex(dialog.list_model->index(0, 0));
            dialog.ui->pushButton->click();
        });
        EXPECT_EQ(0, result);
        EXPECT_EQ(Utf8(preset) + std::string(1, '\0'), ResultBytes()) << name;
        EXPECT_EQ(QFileInfo(BrowserLibrary::ResultPath()).permissions() & 0x0077, 0x0000) << name;
    }
}

TEST(VelquinFxApp, DoubleClickWritesThePathAndCancelWritesNothing)
{
    BrowserLibrary library;
    const QString preset = library.AddPreset("Wipes", "01 A.qivt");
    RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) { dialog.ui->pushButton_2->click(); });
    EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath()));

    RunBrowser({ library.lib, "TW" }, [&preset](Dialog& dialog) {
        QFile::remove(preset); // the path is written even when the file went away
        emit dialog.ui->listView->doubleClicked(dialog.list_model->index(0, 0));
    });
    EXPECT_EQ(Utf8(preset) + std::string(1, '\0'), ResultBytes());
}

TEST(VelquinFxApp, AChoiceThatCannotBeHandedBackEndsWithItsStatusAndSaysSo)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    ASSERT_TRUE(QDir().mkpath(BrowserLibrary::ResultPath())); // a folder where the answer should go
    testing::internal::CaptureStderr();
    const int result = RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
        dialog.ui->listView->setCurrentIndex(dialog.list_model->index(0, 0));
        dialog.ui->pushButton->click();
    });
    const std::string told = testing::internal::GetCapturedStderr();
    QDir().rmdir(BrowserLibrary::ResultPath());
    EXPECT_EQ(FX_EXIT_ANSWER_NOT_WRITTEN, result);
    EXPECT_NE(told.find("the choice cannot be handed back"), std::string::npos) << told;
}

TEST(VelquinFxApp, RemembersFolderAndPresetPerLibraryAndMode)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QString second = library.AddPreset("Zooms", "02 B.qivt");
    library.AddPreset("Zooms", "02 B.qiva");
    library.AddPreset("Zooms", "01 A.qiva");

    RunBrowser({ library.lib, "TW" }, [&library](Dialog& dialog) {
        dialog.ui->treeView->setCurrentIndex(dialog.dir_model->index(library.lib + "/Zooms"));
        Settle();
        dialog.ui->comboBox->setCurrentIndex(3);
    });
    auto settings = OpenBrowserSettings();
    EXPECT_EQ("Tessaro/Zooms", Utf8(settings->value("Tessaro[DirT]").toString()));
    EXPECT_EQ("Tessaro/Zooms/02 B.qivt", Utf8(settings->value("Tessaro[ItemT]").toString()));
    EXPECT_EQ(3, settings->value("iconSize").toInt());
    EXPECT_FALSE(settings->contains("Tessaro[Dir]"));

    // The same library in effect mode keeps keys of its own; transition mode finds its own again.
    RunBrowser({ library.lib, "FW" }, [&library](Dialog& dialog) {
        dialog.ui->treeView->setCurrentIndex(dialog.dir_model->index(library.lib + "/Zooms"));
        Settle();
        dialog.ui->listView->selectionModel()->clearSelection();
        dialog.ui->listView->selectionModel()->select(dialog.list_model->index(1, 0), QItemSelectionModel::Select);
    });
    settings = OpenBrowserSettings();
    EXPECT_EQ("Tessaro/Zooms/02 B.qiva", Utf8(settings->value("Tessaro[Item]").toString()));
    RunBrowser({ library.lib, "TW" }, [&second](Dialog& dialog) {
        EXPECT_EQ(second, dialog.current_item);
        EXPECT_EQ(3, dialog.ui->comboBox->currentIndex());
        EXPECT_EQ(QSize(240, 135), dialog.ui->listView->iconSize());
    });
}

TEST(VelquinFxApp, StoredIconSizeIsClamped)
{
    for (const auto& [stored, used] : { std::pair { 9, 4 }, std::pair { -1, 0 } }) {
        BrowserLibrary library;
        library.AddPreset("Wipes", "01 A.qiva");
        {
            auto settings = OpenBrowserSettings();
            settings->setValue("iconSize", stored);
            SaveBrowserSettings(*settings);
        }
        RunBrowser({ library.lib, "F" }, [used = used](Dialog& dialog) {
            EXPECT_EQ(used, dialog.ui->comboBox->currentIndex());
            EXPECT_EQ(dialog.ui->listView->iconSize().width() * 3 / 4, dialog.ui->listView->iconSize().height());
        });
    }
}

TEST(VelquinFxApp, SettingsFileIsNeverWrittenThroughALink)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qiva");
    const std::string victim = Utf8(SharedSystemFolder()) + "/victim.txt";
    ASSERT_TRUE(WriteWholeFile(victim, "keep"));
    ASSERT_EQ(0, symlink(victim.c_str(), QFile::encodeName(BrowserSettingsPath()).constData()));
    RunBrowser({ library.lib, "FW" }, [](Dialog&) {});
    EXPECT_EQ("keep", ReadWholeFile(victim));
    EXPECT_FALSE(QFileInfo(BrowserSettingsPath()).isSymLink());
    EXPECT_TRUE(OpenBrowserSettings()->contains("geometry"));
}

TEST(VelquinFxApp, WindowStateThatCannotBeSavedSaysSoOnClosing)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qiva");
    ASSERT_TRUE(QDir().mkpath(BrowserSettingsPath())); // a folder where the file should be
    QString text;
    RunBrowser({ library.lib, "FW" }, [&text](Dialog&) {
        OnNextDialog([&text](QWidget* widget) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                text = box->text();
                box->accept();
            }
        });
    });
    QDir().rmdir(BrowserSettingsPath());
    EXPECT_EQ("The browser's settings could not be saved.", Utf8(text));
}

TEST(VelquinFxApp, EscapeClosesAsCancelKeepingTheWindowState)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath()));
    auto settings = OpenBrowserSettings();
    EXPECT_TRUE(settings->contains("geometry"));
    EXPECT_EQ("Tessaro/Wipes", Utf8(settings->value("Tessaro[DirT]").toString()));
}

TEST(VelquinFxApp, TrailingSlashAndRelativeLibraryPathsMeanTheAbsoluteOne)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QString parent = QFileInfo(library.lib).path();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(parent));
    for (const QString& given : { library.lib + "/", QString("Tessaro"), QString("./Tessaro/"),
                                  QString("../Transitions/Tessaro//") }) {
        QFile::remove(BrowserSettingsPath());
        QString title;
        RunBrowser({ given, "TW" }, [&title](Dialog& dialog) { title = dialog.windowTitle(); });
        EXPECT_EQ("Velquin Effscope -- Tessaro", Utf8(title)) << Utf8(given);
        auto settings = OpenBrowserSettings();
        EXPECT_EQ("Tessaro/Wipes", Utf8(settings->value("Tessaro[DirT]").toString())) << Utf8(given);
        EXPECT_EQ("Tessaro/Wipes/01 A.qivt", Utf8(settings->value("Tessaro[ItemT]").toString())) << Utf8(given);
    }
    QDir::setCurrent(cwd);
}

namespace {

double Luminance(const QColor& colour)
{
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(VelquinFxApp, EnabledTextReadsInBothPalettesAndCancelKeepsTheStandardOne)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QPalette standard = QApplication::palette();
    RunBrowser({ library.lib, "TW" }, [&standard](Dialog& dialog) {
        const QPalette cancel = dialog.ui->pushButton_2->palette();
        EXPECT_EQ(standard.color(QPalette::ButtonText), cancel.color(QPalette::ButtonText));
        EXPECT_EQ(standard.color(QPalette::Button), cancel.color(QPalette::Button));
        const struct {
            const char* widget;
            QPalette palette;
            QPalette::ColorRole text, background;
        } cases[] = {
            { "Open", dialog.ui->pushButton->palette(), QPalette::ButtonText, QPalette::Button },
            { "Cancel", cancel, QPalette::ButtonText, QPalette::Button },
            { "icon size", dialog.ui->comboBox->palette(), QPalette::ButtonText, QPalette::Button },
            { "icon size list", dialog.ui->comboBox->palette(), QPalette::Text, QPalette::Base },
            { "tree", dialog.ui->treeView->palette(), QPalette::Text, QPalette::Base },
            { "progress", dialog.ui->progressBar->palette(), QPalette::WindowText, QPalette::Window },
        };
        for (const auto& c : cases)
            EXPECT_GE(Contrast(c.palette.color(QPalette::Active, c.text), c.palette.color(QPalette::Active, c.background)), 4.5)
                << c.widget;
    });
}
