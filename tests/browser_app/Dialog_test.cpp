/*
 * Exercises the preset browser window by building a small library on disk, opening a real Dialog
 * on it and then checking both the window's state and the files left behind. Menu and dialog slots
 * are mostly called directly, and the modal windows they open are answered by handlers. A handler
 * has to be armed before the call that opens its window, because the checks read the result as
 * soon as that call returns. Listing results are read from the window's list model, and status
 * messages from the format text of its progress bar. What the folder tree and the file watcher do
 * in the background is waited for with Settle or SettleUntil before it is checked.
 */
#include "browser_app/VelquinFxApp.h"
#include "common/BrowserFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QFileSystemModel>
#include <QGraphicsPixmapItem>

#include <QGraphicsView>
#include <QInputDialog>
#include <QPushButton>
#include <QTreeView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QFileSystemWatcher>
#include <QTest>

namespace {

// Reads the model rather than the painted view, so the names come in row order and carry marks
// such as " [Hidden]".
QStringList DisplayedNames(const Dialog& dialog)
{
    QStringList names;
    for (int row = 0; row < dialog.list_model->rowCount(); ++row)
        names << dialog.list_model->item(row)->text();
    return names;
}

// The full path travels with each list item under AccessibleDescriptionRole, while the item's text
// is just the display name. The row must exist, as the item is used without a check.
QString ItemPath(const Dialog& dialog, int row)
{
    return dialog.list_model->item(row)->data(Qt::AccessibleDescriptionRole).toString();
}

// Opens the preset menu on a row, records its items and chooses one ("" chooses nothing).
QStringList PresetMenu(Dialog& dialog, int row, const QString& choice)
{
    QStringList texts;
    // The handler writes into a local through a reference, so the menu has to be opened and closed
    // before the slot below returns. Armed any later, it would miss the menu and the texts would
    // come back empty.
    OnNextMenu([&texts, choice](QMenu* menu) {
        texts = MenuTexts(menu);
        ChooseMenuItem(menu, choice);
    });
    // The slot is given a position and not a row, so the centre of the row's rectangle stands for
    // a right click on it.
    const QRect rect = dialog.ui->listView->visualRect(dialog.list_model->index(row, 0));
    dialog.on_listView_customContextMenuRequested(rect.center());
    return texts;
}

// Both texts stay empty when no box appears, so comparing them with a non-empty message also
// proves that a box was shown.
struct MessageSeen {
    QString text, informative;
};

// Answers the next message box by its default, remembering what it said.
void RecordNextMessage(MessageSeen& seen)
{
    // The caller's object is held by reference and must live until the box has been answered. An
    // ASSERT in here leaves just this handler, not the test, which then goes on to its own checks.
    OnNextDialog([&seen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        EXPECT_NE(nullptr, qobject_cast<Dialog*>(box->parentWidget())); // in front of the browser
        seen.text = box->text();
        seen.informative = box->informativeText();
        box->accept();
    });
}

// Types the text into the next input dialog and accepts it. Where a refusal is expected, callers
// arm this before RecordNextMessage, since the handlers are used in the order in which the dialogs
// open. The text is captured by value and may be a temporary.
void AnswerNextInput(const QString& text)
{
    OnNextDialog([text](QWidget* widget) {
        auto* input = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(nullptr, input);
        EXPECT_NE(nullptr, qobject_cast<Dialog*>(input->parentWidget()));
        input->setTextValue(text);
        input->accept();
    });
}

} // namespace

TEST(BrowserWindow, DisplayNamesDropExtensionAndOrderingPrefixOutsideFavorites)
{
    // Outside the favourites a leading dot and at most two digits go, with the space after them:
    // "123 Iris" keeps its third digit and becomes "3 Iris", and "3D Cube" loses its 3 although no
    // space follows. In ".qiva" the leading dot goes first, which leaves no extension to cut,
    // while "01.qiva" loses everything. Under the favourites folder, matched without regard to
    // case, "01 Mine" keeps its number because the user chose that name.
    const struct {
        const char* file;
        const char* path;
        const char* shown;
    } cases[] = {
        { "01 Cross Fade.qivt", "/lib/A/01 Cross Fade.qivt", "Cross Fade" },
        { ".07 Cross Fade.qivt", "/lib/A/.07 Cross Fade.qivt", "Cross Fade" },
        { "123 Iris.qivt", "/lib/A/123 Iris.qivt", "3 Iris" },
        { "01 Mine.qivt", "/lib/--My Favorites--/01 Mine.qivt", "01 Mine" },
        { "01 Mine.qivt", "/lib/--my favorites--/01 Mine.qivt", "01 Mine" },
        { "3D Cube.qiva", "/lib/A/3D Cube.qiva", "D Cube" },
        { ".qiva", "/lib/A/.qiva", "qiva" },
        { "01.qiva", "/lib/A/01.qiva", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, Utf8(Dialog::display_name(c.file, c.path))) << c.file;
}

TEST(BrowserWindow, ListsPresetsInCaseInsensitiveNameOrder)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "02 B.qivt");
    library.AddPreset("Wipes", "01 A.qivt");
    library.AddPreset("Wipes", ".03 C.qivt");
    // A .qiva file is left out of a window opened with "TW", which lists the .qivt files here.
    library.AddPreset("Wipes", "ignored.qiva");
    auto dialog = library.Open("TW");

    EXPECT_EQ("Velquin Effscope -- Tessaro", Utf8(dialog->windowTitle()));
    EXPECT_EQ(library.lib + "/Wipes", dialog->current_dir);
    // The order follows the file names and not the shown ones: ".03 C.qivt" sorts before "01
    // A.qivt" because of its dot, so C comes first.
    EXPECT_EQ((QStringList { "C", "A", "B" }), DisplayedNames(*dialog));
    EXPECT_EQ(library.lib + "/Wipes/.03 C.qivt", dialog->current_item); // the first one is selected
    // The bar's format doubles as the window's message line; dpb is what it holds once a folder
    // with presets has been listed.
    EXPECT_EQ(QString(dpb), dialog->ui->progressBar->format());
}

// Follows one preset through hiding, temporary showing and restoring, then restores a whole folder
// in which one preset is hidden in the user's settings and the other by its file mode.
TEST(BrowserWindow, HideRestoreAndRestoreAllAreTheUsersOwn)
{
    BrowserLibrary library;
    const QString a = library.AddPreset("Wipes", "01 A.qivt");
    const QString b = library.AddPreset("Wipes", "02 B.qivt");
    auto dialog = library.Open("TW");

    PresetMenu(*dialog, 0, "Hide this preset");
    // Kept in the user's own state: the file every user sees is left as it was.
    EXPECT_EQ(0664, ModeBits(a));
    // is_hidden looks at the file's mode alone, whereas preset_hidden also takes in the user's own
    // list. After a hide from the menu the two therefore differ.
    EXPECT_FALSE(Dialog::is_hidden(a));
    EXPECT_TRUE(dialog->preset_hidden(a));
    EXPECT_EQ(QStringList { a }, OpenBrowserSettings()->value("hiddenPresets").toStringList());
    EXPECT_EQ((QStringList { "B" }), DisplayedNames(*dialog));
    // Tells that the folder holds hidden presets even while they are not listed; the menu's
    // folder-wide items depend on there being some.
    EXPECT_EQ(1, dialog->has_hidden);
    EXPECT_EQ((QStringList { "B" }), DisplayedNames(*library.Open("TW"))) << "a new window of this user";

    // With A out of the list, row 0 is now B. The menu offers to hide it, and has the two
    // folder-wide items because A is hidden.
    QStringList items = PresetMenu(*dialog, 0, "Temporarily show hidden presets");
    EXPECT_EQ((QStringList { "Temporarily show hidden presets", "Restore all hidden presets from this folder",
                             "Hide this preset", "Copy to My Favorites", "Copy to My Favorites >> [new subfolder]" }),
              items);
    EXPECT_EQ((QStringList { "A [Hidden]", "B" }), DisplayedNames(*dialog));

    // Hidden presets are shown at this point, so row 0 is A again and its menu offers to restore
    // instead of to hide.
    items = PresetMenu(*dialog, 0, "Restore this preset as visible");
    EXPECT_TRUE(items.contains("Restore this preset as visible"));
    EXPECT_FALSE(dialog->preset_hidden(a));
    EXPECT_EQ(QStringList {}, OpenBrowserSettings()->value("hiddenPresets").toStringList());

    // A preset marked hidden in its file (by an earlier version) is hidden too; restoring it
    // clears the mark.
    ASSERT_EQ(0, chmod(QFile::encodeName(b).constData(), 0674));
    // Row 0 is A, so A goes into the user's list while B carries the mark in its mode. Both ways
    // of hiding are then present in one folder, and the folder-wide restore below has to undo each
    // of them.
    PresetMenu(*dialog, 0, "Hide this preset");
    dialog->show_hidden = 0;
    // An empty path goes first, so that the next call is a change of folder and not a repeat of
    // the current one; that makes the list take up the new show_hidden value.
    dialog->update_listView_dir(QString());
    dialog->update_listView_dir(library.lib + "/Wipes");
    EXPECT_EQ(0, dialog->list_model->rowCount());
    // The empty part of the list offers the folder-wide items.
    QStringList emptyItems;
    // PresetMenu cannot serve here, as it aims at a row and the list has none.
    OnNextMenu([&emptyItems](QMenu* menu) {
        emptyItems = MenuTexts(menu);
        ChooseMenuItem(menu, "Restore all hidden presets from this folder");
    });
    dialog->on_listView_customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ((QStringList { "Restore all hidden presets from this folder", "Temporarily show hidden presets" }),
              emptyItems);
    EXPECT_EQ(0664, ModeBits(a));
    // B's mode went from 0664 to 0674 by the mark and must be back at 0664 exactly, with no other
    // bit changed.
    EXPECT_EQ(0664, ModeBits(b));
    EXPECT_EQ((QStringList { "A", "B" }), DisplayedNames(*dialog));
    EXPECT_EQ(0, dialog->has_hidden);
    EXPECT_EQ(QStringList {}, OpenBrowserSettings()->value("hiddenPresets").toStringList());
}

// Copies a preset that the user has hidden, to show that the copy does not inherit the hiding,
// then covers overwriting and a refused folder name.
TEST(BrowserWindow, CopiesToFavoritesAsAVisibleFileAndOffersTheFavoriteFolders)
{
    BrowserLibrary library;
    const QString a = library.AddPreset("Wipes", "01 A.qivt");
    QDir().mkpath(library.lib + "/--My Favorites--/Mine");
    QDir().mkpath(library.lib + "/--My Favorites--/alpha");
    auto dialog = library.Open("TW");
    PresetMenu(*dialog, 0, "Hide this preset");
    // Listing hidden presets too keeps the hidden one at row 0, where the menu calls below expect
    // it.
    dialog->show_hidden = 1;
    dialog->update_listView_dir(QString());
    dialog->update_listView_dir(library.lib + "/Wipes");

    // The favourites sub-folders appear as copy targets sorted without regard to case, so "alpha"
    // comes before "Mine"; a case-sensitive order would put the capital first.
    const QStringList items = PresetMenu(*dialog, 0, "Copy to My Favorites");
    EXPECT_EQ((QStringList { "Do not show hidden presets", "Restore all hidden presets from this folder",
                             "Restore this preset as visible", "Copy to alpha", "Copy to Mine", "Copy to My Favorites",
                             "Copy to My Favorites >> [new subfolder]" }),
              items);
    // The copy keeps the whole file name, with the "01 " prefix that the list does not show.
    const QString copy = library.lib + "/--My Favorites--/01 A.qivt";
    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ("Copied to My Favorites", Utf8(dialog->ui->progressBar->format()));
    // The copy is given mode 0666, not the 0664 that a preset added to the library has.
    EXPECT_EQ(0666, ModeBits(copy));
    PresetMenu(*dialog, 0, "Copy to Mine");
    EXPECT_EQ("Copied to My Favorites/Mine", Utf8(dialog->ui->progressBar->format()));
    EXPECT_FALSE(Dialog::is_hidden(copy));

    // A second copy asks before replacing; Cancel keeps the existing file.
    QFile::resize(copy, 3);
    OnNextDialog([](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("The file already exists.", Utf8(box->text()));
        EXPECT_EQ("Do you want to overwrite it?", Utf8(box->informativeText()));
        box->button(QMessageBox::Cancel)->click();
    });
    PresetMenu(*dialog, 0, "Copy to My Favorites");
    // The favourite was cut to 3 bytes beforehand, so this size shows that the existing file was
    // kept and no copy written over it.
    EXPECT_EQ(3, QFileInfo(copy).size());

    // A new sub-folder with a forbidden name is refused before anything is made.
    MessageSeen seen;
    // Three windows open one after another here: the menu, the name input and the error box. The
    // input is armed before the message because both are dialogs and are answered in turn; the
    // menu's handler is separate and may be armed between or after them.
    AnswerNextInput("a:b");
    OnNextMenu([](QMenu* menu) { ChooseMenuItem(menu, "Copy to My Favorites >> [new subfolder]"); });
    RecordNextMessage(seen);
    const QRect rect = dialog->ui->listView->visualRect(dialog->list_model->index(0, 0));
    dialog->on_listView_customContextMenuRequested(rect.center());
    EXPECT_EQ("Error: The operation failed", Utf8(seen.text));
    EXPECT_EQ("A folder name can't contain : / or begin with a .", Utf8(seen.informative));
    EXPECT_FALSE(QFileInfo::exists(library.lib + "/--My Favorites--/a:b"));
}

// Checks the names a favourite may not be given, then one that is accepted, and at last deletes
// the renamed preset.
TEST(BrowserWindow, RenamesFavoritesOnlyWithinTheirFolder)
{
    BrowserLibrary library;
    const QString mine = library.AddPreset("--My Favorites--", "Mine.qivt");
    library.AddPreset("--My Favorites--", "Other.qivt");
    auto dialog = library.Open("TW");
    dialog->update_listView_dir(library.lib + "/--My Favorites--");
    // The calls below act on row 0, so they depend on Mine being sorted before Other.
    ASSERT_EQ(mine, ItemPath(*dialog, 0));

    // Names are typed without their extension. "MINE" is refused although it differs from the
    // preset's own name in case alone, which shows that existing names are compared without regard
    // to case. A slash has a message of its own, apart from the one for a colon or a leading dot.
    const struct {
        const char* name;
        const char* informative;
    } refused[] = {
        { "MINE", "File already exist" },
        { "Other", "File already exist" },
        { "a:b", "A file name can't contain : or begin with a ." },
        { ".x", "A file name can't contain : or begin with a ." },
        { "sub/Escaped", "A file name can't contain /" },
    };
    for (const auto& c : refused) {
        MessageSeen seen;
        AnswerNextInput(c.name);
        RecordNextMessage(seen);
        // One call runs the whole chain of menu, name input and refusal. The preset stays at row 0
        // after each refusal, which lets the next name start from the same state.
        const QStringList items = PresetMenu(*dialog, 0, "Rename this preset");
        EXPECT_EQ("Error: The operation failed", Utf8(seen.text)) << c.name;
        EXPECT_EQ(c.informative, Utf8(seen.informative)) << c.name;
        EXPECT_TRUE(QFileInfo(mine).isFile()) << c.name;
        EXPECT_EQ((QStringList { "Hide this preset", "Rename this preset", "Delete this preset",
                                 "Copy to My Favorites >> [new subfolder]" }),
                  items);
    }
    // The slash must not be taken as a path into a sub-folder either.
    EXPECT_FALSE(QFileInfo::exists(library.lib + "/--My Favorites--/sub/Escaped.qivt"));

    // The extension is added by the window: "Renamed" becomes "Renamed.qivt".
    AnswerNextInput("Renamed");
    PresetMenu(*dialog, 0, "Rename this preset");
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo(library.lib + "/--My Favorites--/Renamed.qivt").isFile());

    OnNextDialog([](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("Fx Browser", Utf8(box->windowTitle()));
        box->button(QMessageBox::Yes)->click();
    });
    // After the rename the order is Other, Renamed, so the renamed preset is now at row 1 and
    // Other has to survive.
    PresetMenu(*dialog, 1, "Delete this preset");
    EXPECT_EQ((QStringList { "Other" }), DisplayedNames(*dialog));
}

TEST(BrowserWindow, PreviewMenuOffersTheModesViews)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    auto dialog = library.Open("TW");
    QStringList items;
    OnNextMenu([&items](QMenu* menu) {
        items = MenuTexts(menu);
        ChooseMenuItem(menu, "Source2");
    });
    // "Source2" stands at index 2 of the menu, counted from Output at 0, and the same number is
    // expected in preview_view.
    dialog->on_graphicsView_customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ((QStringList { "Output", "Source1", "Source2", "Use default images" }), items);
    EXPECT_EQ(2, dialog->preview_view);
}

// An empty folder and an unreadable one both give an empty list, so the message is what tells them
// apart.
TEST(BrowserWindow, AFolderThatCannotBeReadSaysSo)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    QDir().mkpath(library.lib + "/Empty");
    QDir().mkpath(library.lib + "/Locked");
    ASSERT_EQ(0, chmod(QFile::encodeName(library.lib + "/Locked").constData(), 0));
    auto dialog = library.Open("TW");

    const struct {
        const char* folder;
        bool withoutRights;
        const char* shown;
    } cases[] = { { "/Empty", false, "Empty folder" }, { "/Locked", true, "This folder cannot be read" } };
    for (const auto& c : cases) {
        // Listed with the file-system identity of a user without rights (root reads every folder).
        const int before = c.withoutRights ? setfsuid(65534) : -1;
        // Selecting the folder has to list it within this call: the identity is put back straight
        // afterwards, before Settle lets events run. A listing put off until then would be made
        // with full rights and find the locked folder merely empty.
        dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + c.folder));
        if (c.withoutRights)
            setfsuid(static_cast<uid_t>(before));
        Settle();
        EXPECT_EQ(library.lib + c.folder, dialog->current_dir);
        EXPECT_EQ(c.shown, Utf8(dialog->ui->progressBar->format())) << c.folder;
    }
    // Gives the rights back, as a user other than root could not read the folder to clear it away.
    chmod(QFile::encodeName(library.lib + "/Locked").constData(), 0755);
}

TEST(BrowserWindow, APresetWithoutPreviewStepsThroughTheAnimationWithoutFrames)
{
    BrowserLibrary library;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 A.qivt")), ""); // nothing to render
    auto dialog = library.Open("TW");
    ASSERT_EQ(library.lib + "/Wipes/01 A.qivt", dialog->current_item);
    EXPECT_TRUE(dialog->frames.isEmpty());
    // With no frames to pick from, neither the first step nor a later one may index into the empty
    // list; both leave the picture null.
    for (int frame : { 0, 29 }) {
        dialog->timeline_framechanged(frame);
        EXPECT_TRUE(dialog->pixmap_item->pixmap().isNull()) << frame;
    }
}

TEST(BrowserWindow, PresetsCopiedWithEveryExecuteBitAreVisible)
{
    // A file counts as hidden when its group execute bit is set without the others: 0674 and 0670
    // are hidden, while 0777, 0755 and 0711, as a copy between file systems may leave them, are
    // visible. 0664 has no execute bit and is visible too.
    const struct {
        int mode;
        bool hidden;
    } cases[] = { { 0777, false }, { 0755, false }, { 0711, false }, { 0664, false }, { 0674, true }, { 0670, true } };
    BrowserLibrary library;
    QStringList visible;
    for (const auto& c : cases) {
        // The mode is written into the name as four octal digits, such as "Mode 0755.qivt", so
        // each case has a file of its own and a wrong entry in the list names its mode.
        const QString path = library.AddPreset("Wipes", QString("Mode %1.qivt").arg(c.mode, 4, 8, QChar('0')));
        ASSERT_EQ(0, chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(c.mode)));
        EXPECT_EQ(c.hidden, Dialog::is_hidden(path)) << std::oct << c.mode;
        if (!c.hidden)
            visible << Dialog::display_name(QFileInfo(path).fileName(), path);
    }
    auto dialog = library.Open("TW");
    // The names differ just in digits of equal length, so a plain sort gives the same order as the
    // window's.
    visible.sort();
    EXPECT_EQ(visible, DisplayedNames(*dialog));
    EXPECT_EQ(1, dialog->has_hidden);
}

TEST(BrowserWindow, FolderNamesThatLeaveTheirFolderAreRefused)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QString favorites = library.lib + "/--My Favorites--";
    QDir().mkpath(favorites + "/Sub");
    auto dialog = library.Open("TW");
    // The names cover a slash inside, a way up and on, the parent itself and a colon. Each is
    // tried in two places that take a folder name, and both must refuse it with the same message.
    for (const char* name : { "a/b", "../x", "..", "a:b" }) {
        SCOPED_TRACE(name);
        // As a new sub-folder of the favourites.
        MessageSeen seen;
        AnswerNextInput(name);
        RecordNextMessage(seen);
        PresetMenu(*dialog, 0, "Copy to My Favorites >> [new subfolder]");
        EXPECT_EQ("A folder name can't contain : / or begin with a .", Utf8(seen.informative));

        // As the new name of a favourites folder.
        MessageSeen renamed;
        AnswerNextInput(name);
        RecordNextMessage(renamed);
        OnNextMenu([](QMenu* menu) { ChooseMenuItem(menu, "Rename this folder"); });
        const QModelIndex sub = dialog->dir_model->index(favorites + "/Sub");
        // The row needs a rectangle before it can be clicked. The folder model reads in the
        // background, so the tree is opened and the row waited for; an invalid rectangle would
        // send the request elsewhere.
        dialog->ui->treeView->expandAll();
        SettleUntil([&] { return dialog->ui->treeView->visualRect(sub).isValid(); });
        dialog->on_treeView_customContextMenuRequested(dialog->ui->treeView->visualRect(sub).center());
        EXPECT_EQ("A folder name can't contain : / or begin with a .", Utf8(renamed.informative));
        EXPECT_TRUE(QFileInfo(favorites + "/Sub").isDir());
    }
    // Nothing left the favourites, and nothing new came into them.
    EXPECT_EQ((QStringList { "--My Favorites--", "Wipes" }), QDir(library.lib).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Sub has neither moved nor been given a new name, and no "a" or "a:b" stands beside it.
    EXPECT_EQ((QStringList { "Sub" }), QDir(favorites).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Looks one level further up as well, where "../x" would land if it were taken from the
    // library folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(library.lib).path() + "/x"));
}

// The listed folders are those with sub-folders of their own; Deep is a leaf and has nothing to
// expand.
TEST(BrowserWindow, TheFolderTreeOpensExpandedOnceItsFoldersAreRead)
{
    BrowserLibrary library;
    library.AddPreset("Wipes/Soft/Deep", "01 A.qivt");
    library.AddPreset("Zooms", "01 B.qivt");
    auto dialog = library.Open("TW");
    const QStringList folders { library.lib, library.lib + "/Wipes", library.lib + "/Wipes/Soft" };
    // QFileSystemModel fills in its folders from a background thread, so the tree cannot be open
    // as soon as the window is. This is polled until it holds or the rounds run out.
    auto expanded = [&] {
        for (const QString& folder : folders)
            if (!dialog->ui->treeView->isExpanded(dialog->dir_model->index(folder)))
                return false;
        return true;
    };
    for (int wait = 0; wait < 100 && !expanded(); ++wait)
        Settle(20);
    // Asked again one by one, so that a failure names the folder that stayed closed.
    for (const QString& folder : folders)
        EXPECT_TRUE(dialog->ui->treeView->isExpanded(dialog->dir_model->index(folder))) << Utf8(folder);
}

// Tries a copy through a link in the favourites, then through the favourites folder when that is
// itself a link. What decides is where the link leads, not that it is a link.
TEST(BrowserWindow, CopiesNeverGoThroughAFavoritesLinkThatLeadsOutOfTheLibrary)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QString favorites = library.lib + "/--My Favorites--";
    // Another user's home, and a link to it among the favourites folders; a link that stays
    // inside the library is a folder like any other.
    const QString home = QFileInfo(library.lib).path() + "/home-of-another-user";
    QDir().mkpath(home);
    QDir().mkpath(favorites + "/Mine");
    ASSERT_TRUE(QFile::link(home, favorites + "/Team Picks"));
    ASSERT_TRUE(QFile::link(favorites + "/Mine", favorites + "/Alias"));
    auto dialog = library.Open("TW");

    MessageSeen seen;
    RecordNextMessage(seen);
    PresetMenu(*dialog, 0, "Copy to Team Picks");
    EXPECT_EQ("Error: The operation failed", Utf8(seen.text));
    EXPECT_EQ(Utf8(favorites + "/Team Picks leads out of the library; nothing was copied."), Utf8(seen.informative));
    PresetMenu(*dialog, 0, "Copy to Alias");
    // The copy made through Alias arrives in Mine, the folder it leads to.
    EXPECT_TRUE(QFileInfo(favorites + "/Mine/01 A.qivt").isFile());

    // The favourites folder itself a link out: neither a copy nor a new sub-folder lands there.
    QDir(favorites).removeRecursively();
    ASSERT_TRUE(QFile::link(home, favorites));
    // The second message names the folder "New" that was asked for, though it does not exist yet:
    // the check comes before the folder is made.
    const struct {
        const char* item;
        const char* folder;
        QString informative;
    } cases[] = {
        { "Copy to My Favorites", nullptr, favorites + " leads out of the library; nothing was copied." },
        { "Copy to My Favorites >> [new subfolder]", "New",
          favorites + "/New leads out of the library; nothing was copied." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        MessageSeen refused;
        // The first case opens no name input. A handler armed for one would be given the error box
        // instead and fail on its type.
        if (c.folder)
            AnswerNextInput(c.folder);
        RecordNextMessage(refused);
        PresetMenu(*dialog, 0, c.item);
        EXPECT_EQ(Utf8(c.informative), Utf8(refused.informative));
    }
    EXPECT_EQ(QStringList {}, QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The favourites path is a link by now, so removing it as a file takes away the link alone.
    // The folder it led to lies beside the library and is removed separately.
    QFile::remove(favorites);
    QDir(home).removeRecursively();
}

// Covers the limits of the walk that opens the tree: a folder is walked once however many links
// lead to it, one link out of the library is followed, and the depth is bounded by kTreeDepth.
TEST(BrowserWindow, TheFolderTreeWalksEachFolderOnceFollowsALinkOnceAndStopsAtItsDepth)
{
    BrowserLibrary library;
    library.AddPreset("Wipes/Soft", "01 A.qivt");
    const QString lib = library.lib;
    // Three links to the library itself and one to a parent: each is a folder walked already.
    for (const char* loop : { "/Loop 1", "/Loop 2", "/Loop 3" })
        ASSERT_TRUE(QFile::link(".", lib + loop));
    ASSERT_TRUE(QFile::link("..", lib + "/Wipes/Up"));
    // A link out of the library is followed, a link inside what it leads to is not.
    const QString elsewhere = QFileInfo(lib).path() + "/Elsewhere";
    const QString further = QFileInfo(lib).path() + "/Further";
    QDir().mkpath(elsewhere + "/Inner");
    QDir().mkpath(further + "/Deeper");
    ASSERT_TRUE(QFile::link(elsewhere, lib + "/Shared"));
    ASSERT_TRUE(QFile::link(further, elsewhere + "/Onward"));
    // A chain of folders deeper than the walk goes: "Deep" is one below the library.
    QString chain = lib + "/Deep";
    // With Deep at level 1, the loop adds d2 up to d(kTreeDepth + 2). The folder just below the
    // limit thus has a child on disk, so finding no rows under it later proves that the walk did
    // not read it.
    for (int level = 2; level <= Dialog::kTreeDepth + 2; ++level)
        chain += QString("/d%1").arg(level);
    QDir().mkpath(chain);
    const QString deep = QFileInfo(chain).path(); // one below the limit
    const QString deepest = QFileInfo(deep).path(); // at the limit

    auto dialog = library.Open("TW");
    auto tree = [&dialog](const QString& path) { return dialog->dir_model->index(path); };
    const QStringList walked { lib, lib + "/Wipes", lib + "/Wipes/Soft", lib + "/Shared", deepest };
    SettleUntil([&] {
        for (const QString& folder : walked)
            if (!dialog->ui->treeView->isExpanded(tree(folder)))
                return false;
        return true;
    });
    // The folders that should open are open by now. The extra time lets a walk that goes too far
    // show itself before the folders that must stay closed are checked.
    Settle(300);
    for (const QString& folder : walked)
        EXPECT_TRUE(dialog->ui->treeView->isExpanded(tree(folder))) << Utf8(folder);
    EXPECT_EQ(2, dialog->dir_model->rowCount(tree(lib + "/Shared"))) << "Inner and the link Onward";
    // These folders still have rows of their own in the tree; what must be absent is anything read
    // beneath them.
    for (const QString& folder : { lib + "/Loop 1", lib + "/Loop 2", lib + "/Loop 3", lib + "/Wipes/Up",
                                   lib + "/Shared/Onward", deep }) {
        EXPECT_FALSE(dialog->ui->treeView->isExpanded(tree(folder))) << Utf8(folder);
        EXPECT_EQ(0, dialog->dir_model->rowCount(tree(folder))) << Utf8(folder);
    }
    // The library, Wipes, Soft, the favourites, Shared, Inner, and Deep down to the limit.
    EXPECT_EQ(Dialog::kTreeDepth + 6, dialog->tree_folders.size());
    // Both folders lie beside the library, not in it. Removing the first takes the link Onward
    // with it but not its target, so the second is removed by itself.
    QDir(elsewhere).removeRecursively();
    QDir(further).removeRecursively();
}

TEST(BrowserWindow, TheListFollowsItsFolderAndF5ReadsItAgain)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    const QString b = library.AddPreset("Wipes", "02 B.qivt");
    auto dialog = library.Open("TW");
    const QString selected = dialog->current_item;
    // Waits until the list shows exactly these names and returns whether it did, so a missing,
    // extra or misplaced preset counts as a failure.
    auto listed = [&dialog](const QStringList& names) {
        return SettleUntil([&] { return DisplayedNames(*dialog) == names; });
    };
    // Another user adds and deletes presets: the list follows within a second or so.
    library.AddPreset("Wipes", "03 C.qivt");
    EXPECT_TRUE(listed({ "A", "B", "C" }));
    ASSERT_TRUE(QFile::remove(b));
    EXPECT_TRUE(listed({ "A", "C" }));
    // A is still in the folder, so reading the list again must not move the selection away from
    // it.
    EXPECT_EQ(selected, dialog->current_item);

    // Unwatched, the folder is read again by F5, as a keyboard gives it.
    dialog->folder_watcher->removePaths(dialog->folder_watcher->directories());
    library.AddPreset("Wipes", "04 D.qivt");
    // Gives a change time to arrive. The new preset still being absent shows that the watcher is
    // really off, and that F5 alone brings it in below.
    Settle(300);
    EXPECT_EQ((QStringList { "A", "C" }), DisplayedNames(*dialog));
    // Key presses that act as shortcuts are matched against the active window, so it is made
    // active first.
    QApplication::setActiveWindow(dialog.get());
    QTest::keyClick(dialog->ui->listView, Qt::Key_F5);
    EXPECT_TRUE(listed({ "A", "C", "D" }));
    EXPECT_EQ(selected, dialog->current_item);
}

TEST(BrowserWindow, TheGradientMapLibraryOpensOnMapsAndOffersNoEmptyExpanders)
{
    BrowserLibrary library;
    QDir().mkpath(library.lib + "/Empty/Nothing");
    library.AddPreset("Maps/Irises", "01 A.qivs");
    auto dialog = library.Open("S");
    // Empty comes before Maps by name, yet the window opens on the folder under Maps.
    EXPECT_EQ(library.lib + "/Maps/Irises", dialog->current_dir);
    EXPECT_EQ((QStringList { "A" }), DisplayedNames(*dialog));
    const struct {
        const char* folder;
        bool expander;
    } cases[] = { { "/Empty", true }, { "/Empty/Nothing", false }, { "/Maps", true }, { "/Maps/Irises", false },
                  { "/--My Favorites--", false } };
    // A folder may claim children until it has been read, so the expander is waited for and not
    // read once. "/Empty" has one because of the folder inside it, though neither holds a preset.
    for (const auto& c : cases) {
        const QModelIndex index = dialog->dir_model->index(library.lib + c.folder);
        EXPECT_TRUE(SettleUntil([&] { return dialog->dir_model->hasChildren(index) == c.expander; })) << c.folder;
    }
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + "/Empty/Nothing"));
    EXPECT_EQ("Empty folder", Utf8(dialog->ui->progressBar->format()));
}

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Alpha is ignored.
double Luminance(QRgb colour)
{
    // Undoes the sRGB curve for one channel. A value of 10 gives about 0.0392 and takes the
    // straight part near black; 11 and above take the power curve.
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The lighter colour goes on top whichever way round the two are given, so the ratio runs from 1
// for equal colours to 21 for black on white: 1.05 / 0.05.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget shows at the middle of its left edge, inside the outermost pixel.
QRgb LeftEdge(QWidget* widget)
{
    // Draws the widget as it is now into an image, so focus changes have to be settled before this
    // is called.
    const QImage picture = widget->grab().toImage();
    return picture.pixel(1, picture.height() / 2);
}

} // namespace

TEST(BrowserWindow, KeyboardFocusShowsPlainlyOnTheDarkWindow)
{
    // The palette belongs to the whole application. It is kept here and put back at the end, after
    // the inner block has destroyed the window that used the dark one.
    const QPalette palette = QApplication::palette();
    QApplication::setPalette(DarkPalette(palette));
    {
        BrowserLibrary library;
        library.AddPreset("Wipes", "01 A.qivt");
        auto dialog = library.Open("TW");
        QApplication::setActiveWindow(dialog.get());
        const QRgb window = dialog->palette().color(QPalette::Window).rgb();
        QWidget* const widgets[] = { dialog->ui->treeView, dialog->ui->listView, dialog->ui->graphicsView,
                                     dialog->ui->pushButton_2, dialog->ui->pushButton };
        for (QWidget* widget : widgets) {
            SCOPED_TRACE(Utf8(widget->objectName()));
            // Focus is first moved to another widget, so that the edge is also sampled without
            // focus. The first widget borrows the second for this, the rest borrow the first.
            QWidget* other = widget == widgets[0] ? widgets[1] : widgets[0];
            other->setFocus(Qt::TabFocusReason);
            Settle();
            const QRgb without = LeftEdge(widget);
            // Focus arrives as if by the Tab key, since a style may draw its focus mark for
            // keyboard focus alone.
            widget->setFocus(Qt::TabFocusReason);
            Settle();
            ASSERT_TRUE(widget->hasFocus());
            const QRgb with = LeftEdge(widget);
            // 3 to 1 is the WCAG minimum for parts of a control. The edge is held against the
            // window and, below, against itself without focus: an edge that is bright all the time
            // would pass the first check but not the second.
            EXPECT_GE(Contrast(with, window), 3.0) << std::hex << with;
            EXPECT_GE(Contrast(with, without), 3.0) << std::hex << with << " " << without;
        }
    }
    QApplication::setPalette(palette);
}
