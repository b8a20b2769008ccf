// The browser on a desktop with a window manager: every dialog it opens comes up in front of
// the always-on-top browser and answers the keyboard.
#include "DesktopDriver.h"
#include "common/BrowserFixture.h"

#include "browser_app/SettingsDialog.h"
#include "browser_app/VelquinFxApp.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>

#include <functional>

namespace {

// The browser as `main` shows it: always on top, managed by the window manager.
std::unique_ptr<Dialog> OpenOnTop(BrowserLibrary& library)
{
    auto dialog = library.Open("TW", true);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(Managed(dialog.get()));
    return dialog;
}

// Answers the next dialog from the keyboard once it is in front of the browser with the
// keyboard; `seen` tells whether it was.
void AnswerFromKeyboard(const Dialog& browser, const QStringList& keys, bool& seen)
{
    // Call this before the action that opens the dialog. The keys are copied into the handler, but
    // the browser and `seen` are held by reference and must outlive it. The keys are sent even
    // when the dialog is not in front, and AwaitAnswer then closes a dialog they did not reach, so
    // the test goes on to its checks.
    OnNextDialog([&browser, keys, &seen](QWidget* widget) {
        seen = InFrontWithKeyboard(widget, &browser);
        PressKeys(keys);
        AwaitAnswer(widget);
    });
}

void ChooseFromMenu(const QString& item)
{
    OnNextMenu([item](QMenu* menu) { ChooseMenuItem(menu, item); });
}

void PresetMenuOnRow(Dialog& dialog, int row, const QString& item)
{
    // The menu handler has to be in place before the slot below opens the menu. The slot is called
    // directly with the centre of the row, so no mouse event is involved.
    ChooseFromMenu(item);
    const QRect rect = dialog.ui->listView->visualRect(dialog.list_model->index(row, 0));
    dialog.on_listView_customContextMenuRequested(rect.center());
}

// Window tests run on an X display with a window manager; elsewhere they skip, unless they
// must run (FX_REQUIRE_DESKTOP), where they fail.
class BrowserDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist first, because the platform name that OnTheDesktop compares
        // is known only once it does.
        TestApplication();
        if (!OnTheDesktop()) {
            // Either macro leaves SetUp at once, and googletest then does not run the test body:
            // with FX_REQUIRE_DESKTOP set the result is a failure, otherwise a skip.
            ASSERT_FALSE(DesktopRequired()) << "no X display with a window manager";
            GTEST_SKIP() << "window tests run on an X display with a window manager";
        }
    }
};

} // namespace

TEST_F(BrowserDesktop, EveryDialogOpensInFrontAndAnswersTheKeyboardOnTheDesktop)
{
    // Ctrl+A selects the name already in the field, so the typed text replaces it instead of being
    // added to it.
    const QStringList rename { "key ctrl+a", "type Renamed", "key Return" };
    // Each case opens one dialog, answers it by keys alone and looks for the effect on disk, which
    // shows that the keys reached the dialog and were accepted. The overwrite case relies on the
    // 3-byte favourite set up below: a size above 3 means the copy replaced it.
    const struct {
        const char* dialog;
        std::function<void(Dialog&, BrowserLibrary&)> open;
        QStringList keys;
        std::function<bool(BrowserLibrary&)> done;
    } cases[] = {
        { "rename preset",
          [](Dialog& d, BrowserLibrary& l) {
              d.update_listView_dir(l.lib + "/--My Favorites--");
              PresetMenuOnRow(d, 0, "Rename this preset");
          },
          rename, [](BrowserLibrary& l) { return QFileInfo::exists(l.lib + "/--My Favorites--/Renamed.qivt"); } },
        { "delete question",
          [](Dialog& d, BrowserLibrary& l) {
              d.update_listView_dir(l.lib + "/--My Favorites--");
              // Row 0 has to be "01 A.qivt" and not "Mine.qivt", since that is the file whose
              // absence is checked.
              PresetMenuOnRow(d, 0, "Delete this preset");
          },
          { "key y" }, [](BrowserLibrary& l) { return !QFileInfo::exists(l.lib + "/--My Favorites--/01 A.qivt"); } },
        { "overwrite question",
          [](Dialog& d, BrowserLibrary&) { PresetMenuOnRow(d, 0, "Copy to My Favorites"); },
          { "key Return" }, [](BrowserLibrary& l) { return QFileInfo(l.lib + "/--My Favorites--/01 A.qivt").size() > 3; } },
        { "new folder",
          [](Dialog& d, BrowserLibrary&) { PresetMenuOnRow(d, 0, "Copy to My Favorites >> [new subfolder]"); },
          { "key ctrl+a", "type Fresh", "key Return" },
          [](BrowserLibrary& l) { return QFileInfo::exists(l.lib + "/--My Favorites--/Fresh/01 A.qivt"); } },
        { "rename folder",
          [](Dialog& d, BrowserLibrary& l) {
              const QModelIndex folder = d.dir_model->index(l.lib + "/--My Favorites--/Sub");
              d.ui->treeView->expandAll();
              // The row has no valid rectangle until the tree has loaded and laid it out, and the
              // menu position below is taken from that rectangle.
              SettleUntil([&d, folder] { return d.ui->treeView->visualRect(folder).isValid(); });
              ChooseFromMenu("Rename this folder");
              d.on_treeView_customContextMenuRequested(d.ui->treeView->visualRect(folder).center());
          },
          rename, [](BrowserLibrary& l) { return QFileInfo(l.lib + "/--My Favorites--/Renamed").isDir(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Made anew for each case, because the cases rename, delete and overwrite its files. The
        // browser is declared after it and so is destroyed before the library it shows.
        BrowserLibrary library;
        library.AddPreset("Wipes", "01 A.qivt");
        library.AddPreset("--My Favorites--", "Mine.qivt");
        QFile::resize(library.AddPreset("--My Favorites--", "01 A.qivt"), 3);
        QDir().mkpath(library.lib + "/--My Favorites--/Sub");
        auto browser = OpenOnTop(library);
        bool seen = false;
        // Registered before the dialog is opened on the next line; `seen` stays false if no dialog
        // comes up, so the check below fails.
        AnswerFromKeyboard(*browser, c.keys, seen);
        c.open(*browser, library);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(c.done(library));
    }
}

TEST_F(BrowserDesktop, AnErrorBoxOpensInFrontAndAnswersTheKeyboardOnTheDesktop)
{
    BrowserLibrary library;
    library.AddPreset("--My Favorites--", "Mine.qivt");
    auto browser = OpenOnTop(library);
    browser->update_listView_dir(library.lib + "/--My Favorites--");
    bool inputSeen = false, errorSeen = false;
    QString errorText;
    OnNextDialog([&](QWidget* input) {
        inputSeen = InFrontWithKeyboard(input, browser.get());
        // The error box is a consequence of the keys sent below, so its handler must be registered
        // before them.
        OnNextDialog([&](QWidget* box) {
            errorSeen = InFrontWithKeyboard(box, browser.get());
            // The text stays empty for any other kind of dialog, and the final comparison then
            // fails.
            if (auto* message = qobject_cast<QMessageBox*>(box))
                errorText = message->informativeText();
            PressKeys({ "key Return" });
            AwaitAnswer(box);
        });
        // The colon makes the name unacceptable, which is what brings up the error box.
        PressKeys({ "key ctrl+a", "type a:b", "key Return" });
    });
    PresetMenuOnRow(*browser, 0, "Rename this preset");
    EXPECT_TRUE(inputSeen);
    EXPECT_TRUE(errorSeen);
    EXPECT_EQ("A file name can't contain : or begin with a .", Utf8(errorText));
}

namespace {

// What a user would call a broken layout: a window beyond the screen's free area, a control
// outside its window or hidden under another, a text cut off.
void ExpectLaidOut(QWidget& window, const char* name)
{
    SCOPED_TRACE(name);
    const QRect screen = window.screen()->availableGeometry();
    // The frame geometry includes the window manager's title bar and borders, and the available
    // geometry leaves out panels, so a title bar pushed off the screen fails too.
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << screen.width() << "x"
        << screen.height();
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // The search is recursive and also returns controls on hidden tab pages, which are skipped
        // here.
        if (!child->isVisibleTo(&window) || !(qobject_cast<QPushButton*>(child) || qobject_cast<QLabel*>(child) ||
                                               qobject_cast<QComboBox*>(child)))
            continue;
        // Leaves out controls that belong to another top-level window, whose positions would mean
        // nothing here, and those with no part showing, such as ones scrolled out of view.
        if (child->window() != &window || child->visibleRegion().isEmpty())
            continue;
        const QRect at(child->mapTo(&window, QPoint(0, 0)), child->size());
        // A control on a page that scrolls is in reach by scrolling.
        QScrollArea* area = nullptr;
        for (QWidget* up = child->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea*>(up);
        if (!area) {
            EXPECT_TRUE(window.rect().contains(at)) << Utf8(child->objectName());
        }
        if (auto* label = qobject_cast<QLabel*>(child)) {
            // A wrapping label's height depends on its width, so it is asked for the height at the
            // width it really has; the size hint may assume another width.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << Utf8(label->objectName()) << " " << Utf8(label->text().left(40));
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << Utf8(label->objectName());
            }
        } else {
            EXPECT_LE(child->sizeHint().width(), child->width()) << Utf8(child->objectName());
        }
        // Only siblings are compared, and each pair once, since a control joins the list after its
        // own check. Touching is allowed: a control 80 pixels wide at x 0 covers columns 0 to 79,
        // so a neighbour at 80 passes and one at 79 fails.
        for (const auto& [other, otherAt] : controls)
            if (other->parentWidget() == child->parentWidget()) {
                EXPECT_FALSE(at.intersects(otherAt)) << Utf8(child->objectName()) << " over " << Utf8(other->objectName());
            }
        controls.emplace_back(child, at);
    }
}

void SaveScreenshot(QWidget& window, const QString& name)
{
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QDir().mkpath(FX_SCREENSHOT_DIR);
    // Logical density times pixel ratio gives the real density: 96 at a ratio of 2 is 192. On a
    // 3840 by 2160 screen the browser's picture is then named browser-192dpi-3840x2160.png, so
    // runs on different screens do not overwrite each other.
    const int dpi = qRound(window.logicalDpiX() * window.devicePixelRatioF());
    // Named after the screen's pixels, as the X server has them.
    const QSize pixels = window.screen()->geometry().size() * window.devicePixelRatioF();
    EXPECT_TRUE(shot.save(QString("%1/%2-%3dpi-%4x%5.png")
                              .arg(FX_SCREENSHOT_DIR, name)
                              .arg(dpi)
                              .arg(pixels.width())
                              .arg(pixels.height())));
}

} // namespace

TEST_F(BrowserDesktop, BothWindowsFitTheScreenWithNothingCutOrOverlappingOnTheDesktop)
{
    const QPalette palette = QApplication::palette();
    BrowserLibrary library;
    for (const char* name : { "01 Soft Wipe.qivt", "02 Hard Wipe.qivt", "03 Iris Wipe.qivt" })
        library.AddPreset("Wipes", name);
    // Built by hand here, with the dark palette applied and the folders and mode filled in before
    // initFX and initUI run.
    auto browser = std::make_unique<Dialog>();
    browser->std_palette = palette;
    QApplication::setPalette(DarkPalette(palette));
    browser->system_dir = SharedSystemFolder();
    browser->install_dir = InstallFolder();
    browser->lib_dir = library.lib;
    browser->mode = "TW";
    browser->initFX();
    browser->initUI();
    // Set before show, because Qt hides a visible window when its flags change.
    browser->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    browser->show();
    // Stops the test here on failure, as positions and frame sizes say little before the window
    // manager has taken the window over.
    ASSERT_TRUE(Managed(browser.get()));
    Settle(300);
    // Widgets follow the screen's density as its fonts do, with no scaling variable set: the
    // density goes whole into the pixel ratio, and fonts are laid out at the usual 96 points.
    EXPECT_EQ(96, browser->logicalDpiX());
    ExpectLaidOut(*browser, "browser");
    SaveScreenshot(*browser, "browser");
    // The browser is destroyed before the palette is put back, so the settings dialog is measured
    // and pictured in the original colours, with no always-on-top window over it.
    browser.reset();
    QApplication::setPalette(palette);

    SettingsDialog controller;
    controller.initUI();
    controller.show();
    ASSERT_TRUE(Managed(&controller));
    Settle(300);
    // Controls on the page not shown are skipped by ExpectLaidOut, so each of the two tabs is
    // brought up and given time to lay out before its own check.
    for (int tab = 0; tab < 2; ++tab) {
        controller.ui->tabWidget->setCurrentIndex(tab);
        Settle(100);
        ExpectLaidOut(controller, tab ? "controller render tab" : "controller status tab");
        SaveScreenshot(controller, tab ? "controller-render" : "controller-status");
    }
}
