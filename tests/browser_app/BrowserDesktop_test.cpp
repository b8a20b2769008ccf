// The browser on a desktop with a window manager: every dialog it opens comes up in front of
// the always-on-top browser and answers the keyboard.
#include "BrowserFixture.h"
#include "DesktopDriver.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardItemModel>

#include <functional>

namespace {

// The browser as `main` shows it: always on top, managed by the window manager.
std::unique_ptr<Dialog> OpenOnTop(BrowserLibrary& library)
{
    auto dialog = library.Open("TW", true);
    EXPECT_TRUE(Managed(dialog.get()));
    return dialog;
}

// Answers the next dialog from the keyboard once it is in front of the browser with the
// keyboard; `seen` tells whether it was.
void AnswerFromKeyboard(const Dialog& browser, const QStringList& keys, bool& seen)
{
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
    ChooseFromMenu(item);
    const QRect rect = dialog.ui->listView->visualRect(dialog.list_model->index(row, 0));
    dialog.on_listView_customContextMenuRequested(rect.center());
}

} // namespace

TEST(BrowserDesktop, EveryDialogOpensInFrontAndAnswersTheKeyboardOnTheDesktop)
{
    TestApplication();
    if (!OnTheDesktop()) {
        ASSERT_FALSE(DesktopRequired()) << "no X display with a window manager";
        GTEST_SKIP() << "window tests run on an X display with a window manager";
    }
    const QStringList rename { "key ctrl+a", "type Renamed", "key Return" };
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
              Settle(100);
              ChooseFromMenu("Rename this folder");
              d.on_treeView_customContextMenuRequested(d.ui->treeView->visualRect(folder).center());
          },
          rename, [](BrowserLibrary& l) { return QFileInfo(l.lib + "/--My Favorites--/Renamed").isDir(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        BrowserLibrary library;
        library.AddPreset("Wipes", "01 A.qivt");
        library.AddPreset("--My Favorites--", "Mine.qivt");
        QFile::resize(library.AddPreset("--My Favorites--", "01 A.qivt"), 3);
        QDir().mkpath(library.lib + "/--My Favorites--/Sub");
        auto browser = OpenOnTop(library);
        bool seen = false;
        AnswerFromKeyboard(*browser, c.keys, seen);
        c.open(*browser, library);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(c.done(library));
    }
}

TEST(BrowserDesktop, AnErrorBoxOpensInFrontAndAnswersTheKeyboardOnTheDesktop)
{
    TestApplication();
    if (!OnTheDesktop()) {
        ASSERT_FALSE(DesktopRequired()) << "no X display with a window manager";
        GTEST_SKIP() << "window tests run on an X display with a window manager";
    }
    BrowserLibrary library;
    library.AddPreset("--My Favorites--", "Mine.qivt");
    auto browser = OpenOnTop(library);
    browser->update_listView_dir(library.lib + "/--My Favorites--");
    bool inputSeen = false, errorSeen = false;
    QString errorText;
    OnNextDialog([&](QWidget* input) {
        inputSeen = InFrontWithKeyboard(input, browser.get());
        OnNextDialog([&](QWidget* box) {
            errorSeen = InFrontWithKeyboard(box, browser.get());
            if (auto* message = qobject_cast<QMessageBox*>(box))
                errorText = message->informativeText();
            PressKeys({ "key Return" });
            AwaitAnswer(box);
        });
        PressKeys({ "key ctrl+a", "type a:b", "key Return" });
    });
    PresetMenuOnRow(*browser, 0, "Rename this preset");
    EXPECT_TRUE(inputSeen);
    EXPECT_TRUE(errorSeen);
    EXPECT_EQ("A file name can't contain : or begin with a .", Utf8(errorText));
}
