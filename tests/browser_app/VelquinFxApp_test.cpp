/*
 * Drives the effect browser through its real entry point, RunVelquinFx, and checks what it leaves
 * behind: the exit status, the result file holding the chosen path, the saved settings and the
 * messages shown to the user. The call blocks while the browser is open, so a test hands its steps
 * to RunBrowser, which arms a dialog handler first, runs the steps on the live dialog and then
 * closes it. Assertions inside the steps see the dialog's widgets; those after RunBrowser see the
 * files on disk. Several tests run the browser more than once, because settings written at one
 * close are read at the next start.
 */
#include "common/BrowserFixture.h"

#include "browser_app/BrowserSettings.h"
#include "browser_app/VelquinFxApp.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <QLockFile>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <QMessageBox>
#include <QStandardItemModel>

namespace {

// Finds the browser by object name and visibility, so a message box or a hidden dialog is passed
// over. Gives null when no browser is showing.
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
    // The palette belongs to the whole application, and a run may replace it. It is put back
    // afterwards so that later tests start from the same colours.
    const QPalette palette = QApplication::palette();
    // Must be armed before RunVelquinFx, which does not return until the dialog is closed. A
    // failed ASSERT_NE here leaves only this handler, not the test that called RunBrowser.
    OnNextDialog([act](QWidget*) {
        Dialog* dialog = RunningBrowser();
        ASSERT_NE(nullptr, dialog);
        Settle();
        act(*dialog);
        // The steps may already have closed the dialog through Open, Cancel or Escape; only a
        // dialog still showing is closed here.
        if (dialog->isVisible())
            dialog->close();
    });
    const int result = RunVelquinFx(TestApplication(), QStringList { "Velquin FX" } + arguments);
    QApplication::setPalette(palette);
    return result;
}

std::string ResultBytes() { return ReadWholeFile(Utf8(BrowserLibrary::ResultPath())); }

} // namespace

// A regular file is passed where the library folder belongs. The run must end with status 1 after
// one warning that names the path, and leave neither a result nor a settings file.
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
        // The box waits for an answer, so without this click RunVelquinFx would never return.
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
    // The second name has letters and a dash that take two or three bytes each in UTF-8, so a
    // result written in another encoding would not match.
    for (const char* name : { "01 A.qivt", "02 Überblendung – été.qivt" }) {
        BrowserLibrary library;
        const QString preset = library.AddPreset("Wipes", QString::fromUtf8(name));
        const int result = RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
            dialog.ui->listView->setCurrentIndex(dialog.list_model->index(0, 0));
            dialog.ui->pushButton->click();
        });
        EXPECT_EQ(0, result);
        // The NUL is added as a counted string, since appending the literal "\0" would add
        // nothing.
        EXPECT_EQ(Utf8(preset) + std::string(1, '\0'), ResultBytes()) << name;
        // Qt's permission flags are hexadecimal digits, not octal: 0x0070 covers the group and
        // 0x0007 everyone else, so the mask checks that only the owner has access.
        EXPECT_EQ(QFileInfo(BrowserLibrary::ResultPath()).permissions() & 0x0077, 0x0000) << name;
    }
}

TEST(VelquinFxApp, DoubleClickWritesThePathAndCancelWritesNothing)
{
    BrowserLibrary library;
    const QString preset = library.AddPreset("Wipes", "01 A.qivt");
    // Cancel is tried first, while no result file can be left over from a successful choice.
    RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) { dialog.ui->pushButton_2->click(); });
    EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath()));

    RunBrowser({ library.lib, "TW" }, [&preset](Dialog& dialog) {
        QFile::remove(preset); // the path is written even when the file went away
        // The signal is emitted directly, so no mouse position or item geometry is involved.
        emit dialog.ui->listView->doubleClicked(dialog.list_model->index(0, 0));
    });
    EXPECT_EQ(Utf8(preset) + std::string(1, '\0'), ResultBytes());
}

TEST(VelquinFxApp, AChoiceThatCannotBeHandedBackEndsWithItsStatusAndSaysSo)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    // A directory cannot be opened as a file for writing, so the browser gets as far as a valid
    // choice and fails only when it hands it back.
    ASSERT_TRUE(QDir().mkpath(BrowserLibrary::ResultPath())); // a folder where the answer should go
    testing::internal::CaptureStderr();
    const int result = RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
        dialog.ui->listView->setCurrentIndex(dialog.list_model->index(0, 0));
        dialog.ui->pushButton->click();
    });
    const std::string told = testing::internal::GetCapturedStderr();
    // Taken away before the checks so that the folder does not stand in the way of later results.
    QDir().rmdir(BrowserLibrary::ResultPath());
    EXPECT_EQ(FX_EXIT_ANSWER_NOT_WRITTEN, result);
    EXPECT_NE(told.find("the choice cannot be handed back"), std::string::npos) << told;
}

// Three runs share one library: transition mode stores its state, effect mode stores its own, and
// transition mode must then come back to the first state.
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
    // Keys are the library folder's name plus a suffix, with a T for transition mode, and values
    // are paths relative to the library's parent folder.
    EXPECT_EQ("Tessaro/Zooms", Utf8(settings->value("Tessaro[DirT]").toString()));
    // Nothing was selected by hand: of the three presets in Zooms only this one is a .qivt, the
    // kind listed in transition mode.
    EXPECT_EQ("Tessaro/Zooms/02 B.qivt", Utf8(settings->value("Tessaro[ItemT]").toString()));
    EXPECT_EQ(3, settings->value("iconSize").toInt());
    // Effect mode has not run yet, so its key, the one without the T, must not exist.
    EXPECT_FALSE(settings->contains("Tessaro[Dir]"));

    // The same library in effect mode keeps keys of its own; transition mode finds its own again.
    RunBrowser({ library.lib, "FW" }, [&library](Dialog& dialog) {
        dialog.ui->treeView->setCurrentIndex(dialog.dir_model->index(library.lib + "/Zooms"));
        Settle();
        dialog.ui->listView->selectionModel()->clearSelection();
        // Effect mode lists the two .qiva files in name order, so row 1 is "02 B.qiva". The choice
        // is made through the selection alone, without setting the current index.
        dialog.ui->listView->selectionModel()->select(dialog.list_model->index(1, 0), QItemSelectionModel::Select);
    });
    settings = OpenBrowserSettings();
    EXPECT_EQ("Tessaro/Zooms/02 B.qiva", Utf8(settings->value("Tessaro[Item]").toString()));
    RunBrowser({ library.lib, "TW" }, [&second](Dialog& dialog) {
        EXPECT_EQ(second, dialog.current_item);
        EXPECT_EQ(3, dialog.ui->comboBox->currentIndex());
        // Icon size index 3 gives 240 by 135 in transition mode, a 16:9 picture.
        EXPECT_EQ(QSize(240, 135), dialog.ui->listView->iconSize());
    });
}

TEST(VelquinFxApp, StoredIconSizeIsClamped)
{
    // The valid indexes run from 0 to 4: a stored 9 must come out as 4 and a stored -1 as 0.
    for (const auto& [stored, used] : { std::pair { 9, 4 }, std::pair { -1, 0 } }) {
        BrowserLibrary library;
        library.AddPreset("Wipes", "01 A.qiva");
        {
            // The inner scope ends the settings object before the browser opens the same file.
            auto settings = OpenBrowserSettings();
            settings->setValue("iconSize", stored);
            SaveBrowserSettings(*settings);
        }
        // A structured binding cannot be captured by name in C++17, hence the copy into a new
        // variable.
        RunBrowser({ library.lib, "F" }, [used = used](Dialog& dialog) {
            EXPECT_EQ(used, dialog.ui->comboBox->currentIndex());
            // In this mode icons are 4:3, so the height is three quarters of the width whatever
            // index is used.
            EXPECT_EQ(dialog.ui->listView->iconSize().width() * 3 / 4, dialog.ui->listView->iconSize().height());
        });
    }
}

// The settings name is a symbolic link to another file. Saving must replace the link with a
// regular file and leave the target's contents alone.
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
    // Shows that the state really was saved, not that writing was merely skipped because of the
    // link.
    EXPECT_TRUE(OpenBrowserSettings()->contains("geometry"));
}

TEST(VelquinFxApp, WindowStateThatCannotBeSavedSaysSoOnClosing)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qiva");
    const QString own = BrowserSettingsPath();
    // Uses the lock name the browser itself takes, the settings path plus ".lock", so holding it
    // here looks like a second browser at work.
    QLockFile held(own + ".lock");
    const struct {
        const char* what;
        std::function<bool()> make, undo;
        QString why;
    } cases[] = {
        { "a folder at its name", [&own] { return QDir().mkpath(own); }, [&own] { return QDir().rmdir(own); },
          own + " could not be written." },
        // Another browser holds the lock: the close waits for it a few seconds, not for good.
        { "its lock held", [&held] { return held.tryLock(0); }, [&held] { held.unlock(); return true; },
          own + ".lock is held by another program; the window's state was not saved." },
    };
    // Each case sets up an obstacle, runs the browser, removes the obstacle and then compares the
    // message with the reason expected for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        QString text, informative;
        RunBrowser({ library.lib, "FW" }, [&text, &informative](Dialog&) {
            // The failure box appears only when RunBrowser closes the dialog, after these steps
            // return. A second handler is therefore armed from inside the first to catch and
            // accept it.
            OnNextDialog([&text, &informative](QWidget* widget) {
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    text = box->text();
                    informative = box->informativeText();
                    box->accept();
                }
            });
        });
        // The obstacle must go before the settings are opened again below, or the check would meet
        // the same folder or lock.
        ASSERT_TRUE(c.undo());
        EXPECT_EQ("The browser's settings could not be saved.", Utf8(text));
        EXPECT_EQ(Utf8(c.why), Utf8(informative));
        EXPECT_FALSE(OpenBrowserSettings()->contains("geometry")) << "nothing was saved";
        QFile::remove(own);
    }
}

namespace {

// What the code under test writes to standard error while the object lives.
class ErrorOutput {
public:
    // Points descriptor 2 at a temporary file, which also catches output that bypasses the stderr
    // stream. Flushing first sends text already buffered to the real standard error instead of
    // into the capture.
    ErrorOutput() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    // Puts standard error back even when a test leaves early without calling Take.
    ~ErrorOutput() { Take(); }
    // Ends the capture and returns its text. Only the first call restores the descriptor and reads
    // the file; later calls, including the destructor's, return the same stored text.
    std::string Take()
    {
        if (m_saved >= 0) {
            // Buffered text must reach the temporary file before descriptor 2 is switched back, or
            // it would end up on the real standard error.
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            // The duplicated descriptor shares its file position with m_file, so after the writes
            // it stands at the end and reading must start over.
            std::rewind(m_file);
            // An int, because EOF has to stay distinct from every byte value.
            int c;
            while ((c = std::fgetc(m_file)) != EOF)
                m_text += static_cast<char>(c);
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    // Owned by the object and closed by the first Take.
    std::FILE* m_file;
    // A duplicate of the original standard error while capturing; -1 means there is nothing left
    // to restore.
    int m_saved = -1;
    std::string m_text;
};

// Clears a name whether it holds a file, link, pipe or empty folder: QFile::remove does not remove
// directories, so rmdir is the second try. A name that does not exist is no error.
void RemoveAtName(const QString& path)
{
    if (!QFile::remove(path))
        QDir().rmdir(path);
}

// The shared System folder as an install leaves it: every user may add names, nobody may
// remove another's.
void ShareSystemFolder()
{
    OpenFoldersToEveryone(FxRootPrefix(), Utf8(SharedSystemFolder()));
    // The leading 1 is the sticky bit: everyone may create names here, but an entry can be removed
    // or renamed only by its owner, the folder's owner or root.
    chmod(QFile::encodeName(SharedSystemFolder()).constData(), 01777);
}

} // namespace

// Plants four kinds of object at the machine-wide settings path. Only the regular file may supply
// the icon size; the others must give the default of 0 and exactly one warning naming what was
// found.
TEST(VelquinFxApp, TheMachinesStateIsReadOnlyFromARegularFileWhileTheUserHasNoneOfTheirOwn)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qiva");
    const QString machine = SharedBrowserSettingsPath();
    const std::string state = "[General]\niconSize=2\n";
    const QString elsewhere = SharedSystemFolder() + "/elsewhere.ini";
    ASSERT_TRUE(WriteWholeFile(Utf8(elsewhere), state));
    const struct {
        const char* what;
        std::function<bool()> plant;
        int icon;
        const char* warning;
    } cases[] = {
        { "regular file", [&] { return WriteWholeFile(Utf8(machine), state); }, 2, nullptr },
        { "named pipe", [&] { return mkfifo(QFile::encodeName(machine).constData(), 0666) == 0; }, 0, "a named pipe" },
        { "link to a file", [&] { return QFile::link(elsewhere, machine); }, 0, "a symbolic link" },
        { "folder", [&] { return QDir().mkpath(machine); }, 0, "a folder" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run saves the user's own settings, which would take precedence over the machine's
        // in the next case.
        QFile::remove(BrowserSettingsPath());
        RemoveAtName(machine);
        ASSERT_TRUE(c.plant());
        ErrorOutput errors;
        // No case expects -1, so a run in which the steps were never called fails the comparison.
        int icon = -1;
        EXPECT_EQ(0, RunBrowser({ library.lib, "F" }, [&icon](Dialog& dialog) { icon = dialog.ui->comboBox->currentIndex(); }));
        const std::string warnings = errors.Take();
        EXPECT_EQ(c.icon, icon);
        const std::string named = "\"" + Utf8(machine) + "\" are not read: it is ";
        if (c.warning) {
            // The line break is part of the search, so the warning must end right after the kind
            // of object.
            const size_t at = warnings.find(named + c.warning + "\n");
            EXPECT_NE(std::string::npos, at) << warnings;
            // Searching on from one character past the first match finds a repeat of the warning
            // for the same path.
            EXPECT_EQ(std::string::npos, warnings.find(named, at + 1)) << "one warning:\n" << warnings;
        } else {
            EXPECT_EQ(std::string::npos, warnings.find(named)) << warnings;
        }
        // The state is kept in the user's own folder; the machine's is left as it was.
        EXPECT_EQ(0600, ModeBits(BrowserSettingsPath()));
        EXPECT_EQ(0700, ModeBits(QFileInfo(BrowserSettingsPath()).path()));
        // What was read is carried into the user's own file: 2 from the regular file, 0 in the
        // other cases.
        EXPECT_EQ(c.icon, OpenBrowserSettings()->value("iconSize").toInt());
        EXPECT_TRUE(OpenBrowserSettings()->contains("geometry"));
    }
    // The link's target still holds its original text, so nothing was written through the link.
    EXPECT_EQ(state, ReadWholeFile(Utf8(elsewhere)));
    // Once the user has their own, the machine's is no longer read.
    RemoveAtName(machine);
    ASSERT_TRUE(WriteWholeFile(Utf8(machine), "[General]\niconSize=3\n"));
    int icon = -1;
    RunBrowser({ library.lib, "F" }, [&icon](Dialog& dialog) { icon = dialog.ui->comboBox->currentIndex(); });
    // The user's file left by the last case holds index 0; a 3 here would mean the machine's file
    // had been read.
    EXPECT_EQ(0, icon);
    EXPECT_EQ("[General]\niconSize=3\n", ReadWholeFile(Utf8(machine)));
    QFile::remove(machine);
}

// Opening a pipe for reading normally waits for a writer, so a browser that simply opened this
// path would hang. The foreign lock file must not stop the user's own state from being saved
// either.
TEST(VelquinFxApp, AnotherUsersPipeAndLockAtTheMachinesStateNeitherHangTheBrowserNorTakeItsState)
{
    FX_REQUIRE_OTHER_USER();
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    library.AddPreset("Zooms", "01 B.qivt");
    ShareSystemFolder();
    const std::string machine = Utf8(SharedBrowserSettingsPath());
    // Both names are created under the other user's id. The lock text has the layout QLockFile
    // writes: process id, application name, host name. The status is 0 only if both were made.
    ASSERT_EQ(0, RunAsOtherUser([&machine] {
                  return mkfifo(machine.c_str(), 0666) == 0 && WriteWholeFile(machine + ".lock", "1\nother\nhost\n") ? 0 : 1;
              }));
    RunBrowser({ library.lib, "TW" }, [&library](Dialog& dialog) {
        dialog.ui->treeView->setCurrentIndex(dialog.dir_model->index(library.lib + "/Zooms"));
        Settle();
    });
    auto settings = OpenBrowserSettings();
    EXPECT_EQ("Tessaro/Zooms", Utf8(settings->value("Tessaro[DirT]").toString()));
    struct stat st {};
    ASSERT_EQ(0, stat(QFile::encodeName(BrowserSettingsPath()).constData(), &st));
    EXPECT_EQ(geteuid(), st.st_uid);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(0600u, st.st_mode & 07777u);
    // lstat looks at the name itself, so a link put in the pipe's place would not be followed.
    ASSERT_EQ(0, lstat(machine.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the other user's name is left alone";
    EXPECT_EQ(kOtherUid, st.st_uid);
    unlink(machine.c_str());
    unlink((machine + ".lock").c_str());
}

// Stored paths are relative to the library's parent, so "Tessaro/../Outside" leads to a folder
// beside the library. Such values must be ignored in favour of the first folder and its first
// preset.
TEST(VelquinFxApp, StoredFoldersAndPresetsOutsideTheLibraryAreNotOpened)
{
    BrowserLibrary library;
    const QString first = library.AddPreset("Wipes", "01 A.qivt");
    // A folder beside the library, with a preset of its own.
    const QString outside = QFileInfo(library.lib).path() + "/Outside";
    QDir().mkpath(outside);
    WriteWholeFile(Utf8(outside + "/01 X.qivt"), "Qivra Setings V1.0");
    // The first two cases climb out with "..", the third names the neighbouring folder directly,
    // and the last pairs a valid folder with a preset path that leaves it.
    const struct {
        const char* folder;
        const char* item;
    } cases[] = {
        { "Tessaro/../Outside", "Tessaro/../Outside/01 X.qivt" },
        { "Tessaro/Wipes/../../Outside", "Tessaro/Wipes/../../Outside/01 X.qivt" },
        { "Outside", "Outside/01 X.qivt" },
        { "Tessaro/Wipes", "Tessaro/Wipes/../../Outside/01 X.qivt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        {
            auto settings = OpenBrowserSettings();
            settings->setValue("Tessaro[DirT]", c.folder);
            settings->setValue("Tessaro[ItemT]", c.item);
            ASSERT_TRUE(SaveBrowserSettings(*settings));
        }
        QString folder, item, restore;
        RunBrowser({ library.lib, "TW" }, [&](Dialog& dialog) {
            folder = dialog.current_dir;
            item = dialog.current_item;
            restore = dialog.restore_item;
        });
        EXPECT_EQ(Utf8(library.lib + "/Wipes"), Utf8(folder));
        EXPECT_EQ(Utf8(first), Utf8(item));
        EXPECT_EQ("", Utf8(restore));
    }
    QDir(outside).removeRecursively();
}

TEST(VelquinFxApp, EscapeClosesAsCancelKeepingTheWindowState)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    RunBrowser({ library.lib, "TW" }, [](Dialog& dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the dialog's visibility can be checked
        // at once. RunBrowser then finds it closed and does not close it again.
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
    // Relative paths are resolved against the working directory, which the whole process shares;
    // it is set to the library's parent here and put back at the end.
    ASSERT_TRUE(QDir::setCurrent(parent));
    for (const QString& given : { library.lib + "/", QString("Tessaro"), QString("./Tessaro/"),
                                  QString("../Transitions/Tessaro//") }) {
        // Without this the keys checked below could come from the previous spelling of the path.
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

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each 8-bit channel is
// scaled to 0..1 and made linear before weighting, since stored values are not proportional to
// light.
double Luminance(const QColor& colour)
{
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// Contrast ratio from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 + 0.05).
// Taking the larger luminance first makes the order of the arguments irrelevant.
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
    // Taken before the run, because the browser may change the application's palette while it is
    // open.
    const QPalette standard = QApplication::palette();
    RunBrowser({ library.lib, "TW" }, [&standard](Dialog& dialog) {
        const QPalette cancel = dialog.ui->pushButton_2->palette();
        EXPECT_EQ(standard.color(QPalette::ButtonText), cancel.color(QPalette::ButtonText));
        EXPECT_EQ(standard.color(QPalette::Button), cancel.color(QPalette::Button));
        // The combo box appears twice because its button face and its drop-down list draw with
        // different colour roles.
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
        // 4.5 is the WCAG AA minimum for normal-sized text. The Active group is read explicitly,
        // so the result does not depend on whether the window has focus.
        for (const auto& c : cases)
            EXPECT_GE(Contrast(c.palette.color(QPalette::Active, c.text), c.palette.color(QPalette::Active, c.background)), 4.5)
                << c.widget;
    });
}
