// The browser on the installed system: the packaged preset libraries, the stock preview
// pictures and the real render library.
#include "browser_app/AppLocations.h"
#include "browser_app/Dialog.h"
#include "browser_app/SettingsDialog.h"
#include "browser_app/VelquinFxApp.h"
#include "common/BrowserFixture.h"
#include "common/InstallStep.h"
#include "common/PreviewFrameRecord.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxRoot.h"
#include "plugin/FxBuilds.h"
#include "support/RootSweeper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QListView>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <tuple>

namespace {

// Runs the install step once per test program, then checks the installed tree it left behind by
// driving the real browser dialog, loading the installed render library and reading files
// directly. Most checks compare two independent views of the same thing, such as a thumbnail with
// an engine frame, or the presets listed with the files on disk. The tests share that one tree and
// the browser's settings file, so a test that adds, removes or moves something there has to undo
// it or start from a known state. Minimum counts keep a loop over an empty folder from passing
// unnoticed.
void InstallOnce()
{
    // The lambda runs on the first call only. Later calls reuse the stored text, so a failed
    // install is reported again by each test that asks for it, without a second attempt.
    static const std::string failure = [] {
        const auto [status, output] = RunInstallStep(FX_SOURCE_DIR, FX_BUILD_DIR);
        RootSweeper::KeepForProgram();
        return status == 0 ? std::string() : "install step failed:\n" + output;
    }();
    ASSERT_EQ(failure, "");
}

// cleanPath folds the ".." away: "/a/System" with kind "Effects" gives "/a/Effects". The tests
// compare these paths as text with the dialog's folders and the menu entry's arguments, so an
// unfolded path would not match.
QString PresetLibraries(const char* kind) { return QDir::cleanPath(SharedSystemFolder() + "/../" + kind); }

// The folders and the mode are set before initFX. No widgets are built here: a test that looks at
// the tree or the list calls initUI and show itself, while the thumbnail tests do without them.
std::unique_ptr<Dialog> OpenBrowser(const QString& libraries, const QString& mode)
{
    auto dialog = std::make_unique<Dialog>();
    dialog->std_palette = QApplication::palette();
    dialog->system_dir = SharedSystemFolder();
    dialog->install_dir = InstallFolder();
    dialog->lib_dir = libraries;
    dialog->mode = mode;
    dialog->initFX();
    return dialog;
}

// The engine's own frame 15 of the block over the same pictures, through the render library's
// frame entry, premultiplied as the browser shows it.
QImage EngineFrame(const Dialog& dialog, unsigned char* block, bool transition)
{
    using Open = void* (*)(int);
    using Close = void (*)(void*, int);
    using Process = void (*)(void*, void*, int);
    const QByteArray path =
        QFile::encodeName(InstallFolder() + "/System/CR/OGL/QivServer.bundle/Contents/Frameworks/libQivServer.so");
    // Loaded on the first call and kept for the rest of the program. RTLD_NOW makes an unresolved
    // symbol fail here rather than in the middle of a frame, and RTLD_LOCAL keeps the library's
    // symbols out of later lookups by other libraries.
    static void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    // A null image has size 0 by 0, so the caller's size check fails instead of a missing function
    // being called.
    if (!library)
        return QImage();
    auto open = reinterpret_cast<Open>(dlsym(library, "OpenEffect"));
    auto close = reinterpret_cast<Close>(dlsym(library, "CloseEffect"));
    auto process = reinterpret_cast<Process>(dlsym(library, "ProcessFrame"));
    // copy() gives the engine pixel buffers of its own, so the dialog's pictures stay unchanged
    // for the next preset.
    QImage input1 = dialog.src_image1.copy();
    // An effect has a single source, so its second input is another copy of the first picture.
    QImage input2 = transition ? dialog.src_image2.copy() : dialog.src_image1.copy();
    // Copied for its size and format. A frame the engine left unwritten would come back as the
    // source picture, which the test's separate comparison with the source helps to tell apart.
    QImage output = dialog.src_image1.copy();
    tagDSADAPTER record = PreviewFrameRecord(input1, input2, output, block, transition, 15);
    void* engine = open(1);
    process(engine, &record, 1);
    close(engine, 1);
    // The width is widened to size_t before the multiplication, so the pixel count is not computed
    // in int.
    premultiply(reinterpret_cast<uint32_t*>(output.bits()), size_t(output.width()) * output.height());
    return output;
}

// Takes the largest gap between matching bytes, so one wrong channel in one pixel is enough to
// show: 10, 20, 30, 255 against 10, 23, 29, 255 gives 3. Both images must have four bytes per
// pixel, and b must be at least as large as a, because a's size bounds both loops. Going row by
// row through the scan lines leaves any row padding out.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(left[x]) - int(right[x])));
    }
    return largest;
}

// Every listed preset in view has its thumbnail, the folder is listed whole and the selected
// preset's animation is made.
bool PreviewsInViewMade(Dialog& dialog) { return !dialog.previews_busy() && ThumbnailsInViewFilled(dialog); }

// The screenshots are taken on an X display (xvfb-run) of the installed system; elsewhere they
// skip, unless they must be taken (FX_REQUIRE_SCREENSHOTS), where they fail.
class InstalledScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the platform name is known only once the application object exists.
        TestApplication();
        if (QGuiApplication::platformName() != "xcb") {
            // Being set is what counts, even to an empty value, since getenv then returns a
            // non-null pointer.
            ASSERT_EQ(nullptr, std::getenv("FX_REQUIRE_SCREENSHOTS")) << "no X display for the screenshots";
            GTEST_SKIP() << "screenshots are taken on an X display (xvfb-run)";
        }
        // Reached only on an X display, so a skipped screenshot does not cost an install.
        InstallOnce();
    }
};

} // namespace

// Makes each preset's thumbnail through the browser and the same frame through the render library
// directly, then requires the two to agree. A second comparison, with the untouched source, keeps
// two unrendered pictures from counting as agreement.
TEST(InstalledBrowser, EveryPresetThumbnailIsTheEnginesFrameFifteen)
{
    TestApplication();
    InstallOnce();
    int presets = 0;
    for (const auto& [kind, mode, pattern] :
         { std::tuple { "Transitions", "TW", "*.qivt" }, std::tuple { "Effects", "FW", "*.qiva" } }) {
        auto dialog = OpenBrowser(PresetLibraries(kind), mode);
        ASSERT_FALSE(dialog->src_image1.isNull());
        // "TW" gives true and "FW" false, which decides whether the engine gets the second
        // picture.
        const bool transition = mode[0] == 'T';
        QDirIterator files(PresetLibraries(kind), { pattern }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            ++presets;
            const QIcon icon = dialog->update_icon(path);
            ASSERT_FALSE(icon.isNull()) << path.toStdString();
            // Asking for the icon's first available size avoids scaling, which would blur the
            // comparison. ARGB32 supplies the four bytes per pixel that LargestDifference reads.
            const QImage thumbnail =
                icon.pixmap(icon.availableSizes().first()).toImage().convertToFormat(QImage::Format_ARGB32);
            QImage source = dialog->src_image1.copy();
            // The source gets the same premultiplication as the engine's frame, so alpha alone
            // does not make it differ.
            premultiply(reinterpret_cast<uint32_t*>(source.bits()), size_t(source.width()) * source.height());
            // At least one channel of one pixel has to move by 4 or more levels for the preset to
            // count as visibly applied.
            EXPECT_GT(LargestDifference(thumbnail, source), 3) << path.toStdString();

            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.read(32 + 65536);
            // A file may end before the block does, so the rest is filled with zeros: 1,000 bytes
            // read get 64,568 more, and a full read gets none. The engine is thus handed a block
            // of the full 65,536 bytes.
            bytes.append(QByteArray(32 + 65536 - bytes.size(), '\0'));
            const QImage engine = EngineFrame(*dialog, reinterpret_cast<unsigned char*>(bytes.data()) + 32, transition);
            // Has to precede the pixel comparison, which takes matching sizes for granted.
            ASSERT_EQ(engine.size(), thumbnail.size());
            // One level of difference per channel is allowed, enough for rounding but not for a
            // different picture.
            EXPECT_LE(LargestDifference(thumbnail, engine), 1) << path.toStdString();
        }
    }
    EXPECT_GT(presets, 40);
}

// Each installed library as a plug-in hands it to the browser, with no folder remembered: the
// browser opens on one of the library's category folders with its presets listed and one
// chosen, and the folders of its tree together list every preset installed in the library.
TEST(InstalledBrowser, EachLibraryListsItsShippedPresetsInItsFolders)
{
    TestApplication();
    InstallOnce();
    int libraries = 0;
    for (const auto& [kind, mode, pattern] :
         { std::tuple { "Transitions", "TW", "*.qivt" }, std::tuple { "Effects", "FW", "*.qiva" } }) {
        const QDir root(PresetLibraries(kind));
        for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ++libraries;
            const QString library = root.filePath(name);
            SCOPED_TRACE(library.toStdString());
            // Done for each library, not once, so that nothing stored while the previous one was
            // open can choose the starting folder.
            QFile::remove(BrowserSettingsPath());
            auto dialog = OpenBrowser(library, mode);
            dialog->initUI();
            dialog->show();
            Settle();
            // absolutePath() is the parent of current_dir, so the browser must stand directly in a
            // category folder, neither in the library itself nor deeper.
            EXPECT_EQ(QFileInfo(dialog->current_dir).absolutePath(), library);
            EXPECT_FALSE(dialog->current_dir.contains("--My Favorites--"));
            EXPECT_GT(dialog->list_model->rowCount(), 0);
            // The added slash stops a sibling with a longer name from matching: "/Wipes/" is not
            // the start of "/Wipes 2/a".
            EXPECT_TRUE(dialog->current_item.startsWith(dialog->current_dir + "/"));

            QStringList listed;
            QDirIterator folders(library, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (folders.hasNext()) {
                const QString folder = folders.next();
                // Selecting the folder in the tree takes the path a user's click would. Settle
                // then lets the pending events run before the folder and the list are read.
                dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(folder));
                Settle();
                EXPECT_EQ(dialog->current_dir, folder);
                for (int row = 0; row < dialog->list_model->rowCount(); ++row)
                    listed << dialog->list_model->item(row)->data(Qt::AccessibleDescriptionRole).toString();
            }
            QStringList installed;
            QDirIterator files(library, { pattern }, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
                installed << files.next();
            // Keeps two empty lists from passing as equal.
            EXPECT_GE(installed.size(), 3);
            // The tree and the disk give their files in different orders, so both are sorted.
            // Duplicates are kept, which means a preset listed twice fails as surely as one left
            // out.
            listed.sort();
            installed.sort();
            EXPECT_EQ(listed, installed);
        }
    }
    EXPECT_GE(libraries, 20);
}

TEST_F(InstalledScreenshot, ScreenshotOfALibraryWithThumbnails)
{
    // Kept so that the dialog can be given the standard palette while the application shows the
    // dark one, and so that later tests get the original back.
    const QPalette palette = QApplication::palette();
    const QString library = PresetLibraries("Transitions") + "/Tessaro";
    auto dialog = OpenBrowser(library, "TW");
    dialog->std_palette = palette;
    QApplication::setPalette(DarkPalette(palette));
    dialog->initUI();
    dialog->show();
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library + "/Wipes"));
    dialog->ui->comboBox->setCurrentIndex(2);
    // The picture is taken once the thumbnails in view and the preview are there (a hang ends
    // after five minutes), and painted.
    EXPECT_TRUE(SettleUntil([&dialog] { return PreviewsInViewMade(*dialog); }, 300000));
    EXPECT_GT(dialog->list_model->rowCount(), 0);
    Settle(300);
    // Grabs the window from the screen, so the picture holds what the display really shows.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(dialog->winId());
    QDir().mkpath(FX_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(FX_SCREENSHOT_DIR) + "/browser-tessaro.png"));
    QApplication::setPalette(palette);
}

namespace {

// The arguments of a desktop entry's Exec line (quoted ones unquoted).
QStringList ExecArguments(const QString& line)
{
    QStringList arguments;
    QString current;
    // The any flag records that a quote was seen, so that "" still yields an empty argument.
    bool quoted = false, any = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash escapes the next character only inside quotes. Outside them, or as the last
        // character of the line, it is kept as ordinary text.
        if (quoted && c == '\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if (c == '"') {
            // A quote switches the mode without ending the argument, so a"b c"d becomes the single
            // argument ab cd.
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // A run of spaces adds no empty arguments, because nothing has been gathered between
            // them.
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments << current;
    return arguments;
}

} // namespace

TEST(InstalledBrowser, DesktopEntriesStartTheInstalledProgramsFromTheApplicationsMenu)
{
    TestApplication();
    InstallOnce();
    const QString root = QString::fromStdString(FxRootPrefix());
    const struct {
        const char* file;
        const char* name;
        QStringList arguments; // after the program
    } entries[] = {
        { "velquin-fx-controller.desktop", "Velquin FX Controller", {} },
        { "velquin-fx-browser.desktop", "Velquin FX Browser", { PresetLibraries("Transitions") + "/Tessaro", "TW" } },
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.file);
        QSettings desktop(root + "/usr/share/applications/" + entry.file, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        EXPECT_EQ("Application", desktop.value("Type").toString().toStdString());
        EXPECT_EQ(entry.name, desktop.value("Name").toString().toStdString());
        EXPECT_TRUE(QFileInfo(desktop.value("Icon").toString()).isFile());
        // Exec is read from the raw text because QSettings would apply its own INI rules to the
        // quotes and backslashes before ExecArguments saw them.
        QFile file(root + "/usr/share/applications/" + entry.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The leading line break makes the key match only at the start of a line, so TryExec= is
        // not taken for it. The second section cuts the value at the end of its line.
        const QString exec = text.section("\nExec=", 1).section('\n', 0, 0);
        const QStringList arguments = ExecArguments(exec);
        // The line must hold env, the root setting and the program, which also makes arguments[2]
        // below a valid index.
        ASSERT_GE(arguments.size(), 3) << exec.toStdString();
        EXPECT_EQ((QStringList { "env", "VELQUIN_ROOT=" + root }), arguments.mid(0, 2));
        EXPECT_TRUE(QFileInfo(arguments[2]).isExecutable()) << arguments[2].toStdString();
        EXPECT_EQ(InstallFolder() + "/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX", arguments[2]);
        EXPECT_EQ(entry.arguments, arguments.mid(3));
        // mid(0, 1) gives the browser's library folder, and nothing for the controller, whose
        // argument list is empty.
        for (const QString& folder : entry.arguments.mid(0, 1))
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
    // The help folder the controller's help text names.
    EXPECT_TRUE(QFileInfo(SharedSystemFolder() + "/../Help/Velquin FX -- Getting Started.htm").isFile());
}

// Every help page a plug-in build opens (its getting-started page, its product page in either
// host) and every local place the controller's texts link to is installed.
TEST(InstalledBrowser, EveryHelpLinkOfThePluginsAndTheControllerNamesAnInstalledFile)
{
    TestApplication();
    InstallOnce();
    const QString help = QFile::decodeName(FxRootPath("/Users/Shared/Velquin/Tavelline").str().c_str());
    int pages = 0;
    for (const FxBuild& row : kFxBuilds)
        for (const int command : { 11, 12 })
            for (const bool premiere : { false, true }) {
                const QString page = help + QString::fromStdString(FxHelpPagePath(row, command, premiere));
                EXPECT_TRUE(QFileInfo(page).isFile()) << row.build << ": " << page.toStdString();
                QFile file(page);
                // A page that cannot be opened gives empty text, so it fails the closing-tag check
                // below and the loop goes on to the remaining pages.
                const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                EXPECT_TRUE(text.contains("</html>")) << page.toStdString();
                for (const char* mac : { "/Applications", "Control-click", "Finder", "Cmd-" })
                    EXPECT_FALSE(text.contains(mac)) << page.toStdString() << ": " << mac;
                ++pages;
            }
    // Two commands in two hosts make four pages for each build.
    EXPECT_EQ(pages, 4 * kFxBuildCount);

    SettingsDialog controller;
    controller.initUI();
    const QRegularExpression link("href=\"([^\"]*)\"");
    int local = 0;
    for (const QLabel* label : controller.findChildren<QLabel*>())
        for (auto match = link.globalMatch(label->text()); match.hasNext();) {
            const QString target = match.next().captured(1);
            // Only absolute paths are looked up on disk; other targets, such as web addresses, are
            // passed over.
            if (!target.startsWith('/'))
                continue;
            EXPECT_TRUE(QFileInfo::exists(target)) << target.toStdString();
            ++local;
        }
    EXPECT_GE(local, 1);
}

// Builds a temporary library of 2000 numbered copies of the shipped transitions inside the
// installed tree, shows it, and removes it again. The checks after the folder is made are EXPECTs,
// which do not return early, so the removal at the end is reached.
TEST_F(InstalledScreenshot, ScreenshotOfAFolderOf2000Presets)
{
    QStringList shipped;
    QDirIterator files(PresetLibraries("Transitions"), { "*.qivt" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        shipped << files.next();
    // An empty list would make the remainder in the copy loop a division by zero.
    ASSERT_FALSE(shipped.isEmpty());
    shipped.sort();
    const QString library = PresetLibraries("Transitions") + "/Generated";
    QDir().mkpath(library + "/--My Favorites--");
    QDir().mkpath(library + "/Many");
    for (int i = 0; i < 2000; ++i) {
        // Drops the extension and the first word, so that a new number can take its place: "012
        // Soft Edge.qivt" at i = 7 becomes "0007 Soft Edge.qivt". The number keeps repeats of one
        // preset apart, which matters because QFile::copy does not overwrite an existing file.
        const QString name = QFileInfo(shipped[i % shipped.size()]).completeBaseName().section(' ', 1);
        QFile::copy(shipped[i % shipped.size()], QString("%1/Many/%2 %3.qivt").arg(library).arg(i, 4, 10, QChar('0')).arg(name));
    }
    QFile::remove(BrowserSettingsPath());
    const QPalette palette = QApplication::palette();
    auto dialog = OpenBrowser(library, "TW");
    dialog->std_palette = palette;
    QApplication::setPalette(DarkPalette(palette));
    dialog->initUI();
    dialog->show();
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library + "/Many"));
    // Until every thumbnail in view is made (a hang ends after five minutes).
    EXPECT_TRUE(SettleUntil([&dialog] { return PreviewsInViewMade(*dialog); }, 300000));
    EXPECT_EQ(2000, dialog->list_model->rowCount());
    Settle(300);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(dialog->winId());
    QDir().mkpath(FX_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(FX_SCREENSHOT_DIR) + "/browser-2000-presets.png"));
    // The dialog goes before its library is deleted, so no open browser is left looking at
    // vanishing files.
    dialog.reset();
    QApplication::setPalette(palette);
    // Left in place, the 2000 copies would be picked up by the tests that walk all transition
    // libraries.
    QDir(library).removeRecursively();
}

TEST(InstalledBrowser, ShippedGradientMapsShowWhereverTheRootIsMoved)
{
    TestApplication();
    InstallOnce();
    // The root moved away for the test: nothing is left where it was installed.
    const QString root = QString::fromStdString(FxRootPrefix());
    const QString moved = root + "-moved";
    ASSERT_TRUE(QDir().rename(root, moved));
    // Renames the root back on every way out of the test, a failed ASSERT included. It is declared
    // after the rename has succeeded and before the dialog, so the dialog is destroyed first.
    struct MoveBack {
        QString from, to;
        ~MoveBack() { QDir().rename(from, to); }
    } moveBack { moved, root };

    // Set up by hand because OpenBrowser takes its folders from helpers that accept no root, and
    // here each folder must lie under the moved one.
    auto dialog = std::make_unique<Dialog>();
    dialog->system_dir = moved + "/Users/Shared/Velquin/Tavelline/System";
    dialog->install_dir = moved + "/Library/Application Support/Velquin/Tavelline";
    dialog->lib_dir = moved + "/Users/Shared/Velquin/Tavelline/Tarles/Tavelline";
    dialog->mode = "SW";
    dialog->initFX();
    ASSERT_FALSE(dialog->src_image1.isNull());
    int maps = 0;
    QDirIterator files(dialog->lib_dir, { "*.qivs" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        ++maps;
        EXPECT_FALSE(dialog->update_icon(path).isNull()) << path.toStdString();
    }
    int stock = 0;
    QDirIterator stockMaps(dialog->install_dir + "/System/Tf", { "*.png", "*.trg" }, QDir::Files,
                           QDirIterator::Subdirectories);
    for (; stockMaps.hasNext(); stockMaps.next())
        ++stock;
    // Without a minimum, zero presets and zero maps would agree below.
    EXPECT_GT(stock, 40);
    // Compares counts, not names: as many gradient presets as stock map files.
    EXPECT_EQ(maps, stock);
}
