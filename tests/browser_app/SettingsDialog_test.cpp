/*
 * Exercises the settings dialog against real files: plug-in bundles, the render settings store,
 * the exported report, the recent lists and the browser window's state. A ControllerFixture clears
 * the shared folders and installs bundles, the test adds the stores it needs, and then Open builds
 * the dialog on what it finds. Clicks and slot calls follow, and the checks compare labels, lists
 * and whole file contents. Boxes and menus are answered by handlers armed beforehand. Outside
 * programs are replaced through PATH, which belongs to the whole process, so each test that
 * changes it has to put it back.
 */
#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/SettingsDialog.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRoot.h"
#include "shader/gl/FxOGLContext.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>
#include <string>
#include <sys/stat.h>

namespace {

// The registry-style path under which the stores keep their values; StoreLines joins a value's
// name to it with a backslash.
const std::string kKey = "SOFTWARE\\Velquin Software\\Virtuon";

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
std::string System() { return Utf8(SharedSystemFolder()); }
// The render settings store. Tests put a file, nothing or even a folder at this path to steer what
// the dialog can read and write.
std::string LmPath() { return System() + "/lm.reg"; }

// The GL renderer an engine context of this process draws with, as the report names it.
std::string RendererInUse()
{
    // Init returns 0 on success; otherwise the name is empty. The context lives just for this
    // call.
    CFxOGLContext context;
    return context.Init() == 0 ? context.Renderer() : std::string();
}

// Builds the exact text of a store file, two lines for each value with CRLF ends. {
// "RenderServer", "0" } gives a KEY line ending in "\RenderServer" and then "VAL:0". The values
// keep the order they are given in, which matters because the tests compare whole files.
std::string StoreLines(std::initializer_list<std::pair<const char*, const char*>> values)
{
    std::string lines;
    for (const auto& [name, value] : values)
        lines += "KEY:" + kKey + "\\" + name + "\r\nVAL:" + value + "\r\n";
    return lines;
}

// A clean system folder and plug-in folder with the named bundles installed.
struct ControllerFixture {
    // The folders are the same for each fixture and are emptied here, so files a test wants must
    // be written after the fixture is made, and two fixtures must not be in use at once. An empty
    // folder with the ".plugin" ending is enough to count as an installed bundle.
    explicit ControllerFixture(std::initializer_list<const char*> bundles = {})
    {
        TestApplication();
        QDir(SharedSystemFolder()).removeRecursively();
        QDir().mkpath(SharedSystemFolder());
        plugins = QString::fromLocal8Bit(
            static_cast<const char*>(FxRootPath("/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp")));
        QDir(plugins).removeRecursively();
        for (const char* bundle : bundles)
            QDir().mkpath(plugins + "/" + bundle + ".plugin");
    }
    // Builds and shows a new dialog that the caller owns. Stores and version files have to be in
    // place before this call, as the tests check what the dialog shows right after it.
    std::unique_ptr<SettingsDialog> Open()
    {
        auto dialog = std::make_unique<SettingsDialog>();
        dialog->initUI();
        dialog->show();
        Settle();
        return dialog;
    }
    QString plugins;
};

// The texts come in the order of the status labels, the same order that the row constants of
// SettingsDialog index.
QStringList Statuses(const SettingsDialog& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.ui->status_labels)
        texts << label->text();
    return texts;
}

// Context-menu request over a row's status label, as the tab widget reports it.
void RequestMenuOnRow(SettingsDialog& dialog, int row)
{
    // The slot expects a point in the tab widget's coordinates, and the label sits deeper in the
    // layout, so the point goes through screen coordinates. The dialog must be shown and its first
    // tab in front for the label to have its place.
    QLabel* label = dialog.ui->status_labels[row];
    const QPoint inTab = dialog.ui->tabWidget->mapFromGlobal(label->mapToGlobal(QPoint(2, 2)));
    dialog.on_tabWidget_customContextMenuRequested(inTab);
}

} // namespace

TEST(Controller, StatusRowsFollowTheInstalledBundles)
{
    // Several rows sum up more than one bundle. Tessaro alone reads "(Transition)", TessaroG alone
    // "(Extras)" and both together plain "Installed"; Cinevra and CinevraPro combine in the same
    // way. The last status belongs to the common row, which names Effscope or Transcope when one
    // is there and FX Scopewell for both or neither.
    const struct {
        std::initializer_list<const char*> bundles;
        std::vector<const char*> statuses;
    } cases[] = {
        { {},
          { "Not Installed", "Not Installed", "Not Installed", "Not Installed", "Not Installed", "Not Installed",
            "Not Installed", "Version 4.x, FX Scopewell -- Not Installed" } },
        { { "Fondelle", "Tessaro", "Tintolo", "CinevraPro", "SmirloPro", "KenloPro", "Effscope" },
          { "Installed, V4.x", "Installed (Transition), V4.x", "Not Installed", "Not Installed",
            "Installed (Effects only), V4.x", "Installed (Pro version), V4.x",
            "Installed: Smirlo Pro Kenlo Pro, V4.x", "Version 4.x, Effscope Installed" } },
        { { "TessaroG", "TintoloT", "Cinevra", "HazwitPro", "Transcope", "Brumelo", "Cubrix" },
          { "Not Installed", "Installed (Extras), V4.x", "Installed, V4.x", "Installed, V4.x",
            "Installed (Transitions only), V4.x", "Installed (regular version), V4.x", "Installed: Hazwit Pro, V4.x",
            "Version 4.x, Transcope Installed" } },
        { { "Tessaro", "TessaroG", "Tintolo", "TintoloT", "Cinevra", "CinevraPro", "SmirloPro", "HazwitPro", "KenloPro",
            "Effscope", "Transcope" },
          { "Not Installed", "Installed, V4.x", "Not Installed", "Not Installed", "Installed, V4.x",
            "Installed (regular and Pro), V4.x", "Installed (All), V4.x", "Version 4.x, FX Scopewell -- Installed" } },
    };
    for (const auto& c : cases) {
        // A new fixture for each case clears the bundles of the case before.
        ControllerFixture fixture(c.bundles);
        auto dialog = fixture.Open();
        QStringList expected;
        for (const char* status : c.statuses)
            expected << status;
        EXPECT_EQ(expected, Statuses(*dialog));
        EXPECT_EQ(0, dialog->ui->tabWidget->currentIndex());
        EXPECT_FALSE(dialog->ui->comboBox_dc->isVisible());
        EXPECT_FALSE(dialog->ui->label_tl->isVisible());
    }
}

TEST(Controller, VersionsOfSixCharactersAreShownAndLongerOnesIgnored)
{
    ControllerFixture fixture({ "Tessaro", "Cubrix", "Fondelle" });
    // "4.5.10" has six characters and is shown as it is; "4.5.100" has seven and is passed over,
    // so the row falls back to "V4.x".
    WriteWholeFile(Utf8(InstalledVersionsPath()), StoreLines({ { "V_Tessaro", "4.5.10" }, { "V_Cubrix", "4.5.100" } }));
    // The shared folder's file is anybody's to write: its versions are never shown.
    WriteWholeFile(System() + "/lmh.reg", StoreLines({ { "V_Fondelle", "9.9.9" }, { "V_Tessaro", "9.9.9" } }));
    auto dialog = fixture.Open();
    EXPECT_EQ("Installed (Transition), V4.5.10", Utf8(dialog->ui->status_labels[SettingsDialog::rowTessaro]->text()));
    EXPECT_EQ("Installed, V4.x", Utf8(dialog->ui->status_labels[SettingsDialog::rowCubrix]->text()));
    EXPECT_EQ("Installed, V4.x", Utf8(dialog->ui->status_labels[SettingsDialog::rowFondelle]->text()));
    // The report splits what the row sums up: Tessaro and its extras have a line each, and the
    // version stands there without the "V".
    const QString report = dialog->reportText();
    EXPECT_TRUE(report.contains("\nTessaro Installed, 4.5.10\nTessaro Extras Not Installed\n")) << Utf8(report);
}

TEST(Controller, OkWithoutChangeWritesNothingAndAChangeWritesBothValues)
{
    ControllerFixture fixture;
    auto dialog = fixture.Open();
    EXPECT_EQ("OpenGL", Utf8(dialog->ui->comboBox_dr->currentText()));
    EXPECT_EQ("Render Library", Utf8(dialog->ui->comboBox_rs->currentText()));
    // Nothing was changed, so OK must not create the store just to hold the defaults.
    dialog->ui->pushButton_ok->click();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(LmPath())));

    // A value the dialog does not manage. It has to come through a save untouched and in its
    // place, with the two render values added after it.
    const std::string other = StoreLines({ { "TileSize8", "4096" } });
    WriteWholeFile(LmPath(), other);
    dialog = fixture.Open();
    dialog->ui->comboBox_rs->setCurrentIndex(0);
    dialog->ui->pushButton_rsapl->click();
    // Just the second list was changed, yet both values are written, so the store holds the full
    // choice and not half of it.
    EXPECT_EQ(other + StoreLines({ { "DirectRenderer", "1" }, { "RenderServer", "0" } }), ReadWholeFile(LmPath()));
    // The remembered value moves along with the file, since it is what a later change is measured
    // against.
    EXPECT_EQ(0u, dialog->stored_mode);
    EXPECT_TRUE(dialog->isVisible()); // "Apply changes" keeps the window open
}

TEST(Controller, StoredValuesOtherThanZeroOrOneSelectNothing)
{
    ControllerFixture fixture;
    // 7 is neither of the two known choices, so that list shows no selection, while the valid 0
    // beside it is still taken.
    WriteWholeFile(LmPath(), StoreLines({ { "DirectRenderer", "7" }, { "RenderServer", "0" } }));
    auto dialog = fixture.Open();
    EXPECT_EQ(-1, dialog->ui->comboBox_dr->currentIndex());
    EXPECT_EQ(0, dialog->ui->comboBox_rs->currentIndex());
    dialog->ui->pushButton_ok->click();
    // OK with no selection in the first list saves 0 for it, and the stored 7 is gone.
    EXPECT_EQ(StoreLines({ { "DirectRenderer", "0" }, { "RenderServer", "0" } }), ReadWholeFile(LmPath()));
}

TEST(Controller, ResetToDefaultRemovesTheRenderSettingsStore)
{
    ControllerFixture fixture;
    WriteWholeFile(LmPath(), StoreLines({ { "DirectRenderer", "0" }, { "RenderServer", "0" } }));
    auto dialog = fixture.Open();
    dialog->ui->pushButton_rsrst->click();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(LmPath())));
    // With the store gone both lists go to index 1, the same choice a dialog shows when it finds
    // no store.
    EXPECT_EQ(1, dialog->ui->comboBox_dr->currentIndex());
    EXPECT_EQ(1, dialog->ui->comboBox_rs->currentIndex());
    // The reset choice also counts as the stored one, so a following OK sees no change and does
    // not bring the file back.
    dialog->ui->pushButton_ok->click();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(LmPath())));
}

TEST(Controller, AResetThatCannotWriteTheRenderSettingsSaysSo)
{
    ControllerFixture fixture;
    WriteWholeFile(LmPath(), StoreLines({ { "DirectRenderer", "0" }, { "RenderServer", "0" } }));
    auto dialog = fixture.Open();
    // A folder with a file in it where the store was: it can be neither removed nor written.
    ASSERT_EQ(0, std::remove(LmPath().c_str()));
    // Writing a file below the store's path makes a folder of that name. As it is not empty, it
    // can be neither deleted like a file nor opened for writing, which closes both ways a reset
    // could take.
    ASSERT_TRUE(WriteWholeFile(LmPath() + "/kept", "x"));
    QString text, informative;
    OnNextDialog([&text, &informative](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        text = box->text();
        informative = box->informativeText();
        box->accept();
    });
    dialog->ui->pushButton_rsrst->click();
    EXPECT_EQ("The render settings could not be reset.", Utf8(text));
    EXPECT_TRUE(informative.startsWith(QString::fromStdString(LmPath()) + " could not be written")) << Utf8(informative);
    // The lists still show the 0 that was read when the dialog opened: a reset that did not reach
    // the disk must not look as if it had.
    EXPECT_EQ(0, dialog->ui->comboBox_dr->currentIndex());
    EXPECT_EQ(0, dialog->ui->comboBox_rs->currentIndex());
    EXPECT_EQ(0u, dialog->stored_renderer);
    // The failed reset must not have cleared away what lay in the folder either.
    EXPECT_EQ("x", ReadWholeFile(LmPath() + "/kept"));
    QDir(QString::fromStdString(LmPath())).removeRecursively();
}

TEST(Controller, AFailedWriteIsShownAndTheListsKeepTheStoredChoice)
{
    ControllerFixture fixture;
    // Unlike the reset test, the folder is there before the dialog opens, so nothing can be read
    // and the lists start from their default, index 1.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(LmPath()))); // a folder where the store should be
    auto dialog = fixture.Open();
    dialog->ui->comboBox_dr->setCurrentIndex(0);
    QString text;
    OnNextDialog([&text](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        text = box->text();
        box->accept();
    });
    dialog->ui->pushButton_rsapl->click();
    EXPECT_EQ("The render settings could not be saved.", Utf8(text));
    // The list was at 0 when "Apply changes" was pressed and goes back to 1, so it keeps in step
    // with what is stored.
    EXPECT_EQ(1, dialog->ui->comboBox_dr->currentIndex());
    EXPECT_EQ(1u, dialog->stored_renderer);
}

TEST(Controller, GetXmlKeyTakesShortNonEmptyStringValues)
{
    // Holds a normal value, an empty one and two at the length limit: 80 characters are accepted,
    // 81 are not.
    const QString xml = "<dict><key>sppci_model</key><string>GPU 9000</string><key>empty</key><string></string>"
                        "<key>long</key><string>" +
                        QString(81, 'x') + "</string><key>eighty</key><string>" + QString(80, 'y') + "</string>";
    // A value that is found comes back with a space added, which lets the report string several
    // together. A key that is missing, empty or not followed by a string gives 0.
    const struct {
        const char* key;
        int result;
        QString value;
    } cases[] = {
        { "<key>sppci_model</key>", 1, "GPU 9000 " }, { "<key>empty</key>", 0, "unchanged" },
        { "<key>long</key>", 0, "unchanged" },        { "<key>eighty</key>", 1, QString(80, 'y') + " " },
        { "<dict>", 0, "unchanged" },                  { "<key>missing</key>", 0, "unchanged" },
        { "", 0, "unchanged" },
    };
    for (const auto& c : cases) {
        // A fresh marker for each case, to show that a failed lookup leaves the caller's text
        // alone.
        QString value = "unchanged";
        EXPECT_EQ(c.result, getXmlKey(xml, c.key, value)) << c.key;
        EXPECT_EQ(c.value, value) << c.key;
    }
}

namespace {

// Writes the stand-in programs (name, script) into the System folder's "bin" and puts it first
// on PATH (the caller puts PATH back); the folder.
std::string StandInsFirstOnPath(std::initializer_list<std::pair<std::string, std::string>> programs)
{
    const std::string bin = System() + "/bin";
    QDir().mkpath(QString::fromStdString(bin));
    for (const auto& [name, script] : programs) {
        // The script needs its execute bits before it can be started by name, hence the chmod
        // after writing.
        WriteWholeFile(bin + "/" + name, script);
        chmod((bin + "/" + name).c_str(), 0755);
    }
    // The old search path stays behind the new folder, because the scripts themselves call sh,
    // sleep, dirname and the like from it.
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    return bin;
}

} // namespace

TEST(Controller, ExportWritesTheReportAndHandsItToTheOpener)
{
    ControllerFixture fixture({ "Fondelle", "Effscope" });
    // Copied into a string at once: the pointer from getenv need not stay valid after setenv
    // changes the variable.
    const std::string path = std::getenv("PATH");
    // The profiler script answers by its second argument, giving display data for
    // SPDisplaysDataType and processor data for anything else. The opener script writes its
    // arguments to a temporary file and renames it, so opened.txt is complete from the moment it
    // exists.
    const std::string bin = StandInsFirstOnPath({
        { "system_profiler", "#!/bin/sh\n"
                             "if [ \"$2\" = SPDisplaysDataType ]; then\n"
                             "  echo '<plist><key>sppci_model</key><string>Model A</string>"
                             "<key>_spdisplays_resolution</key><string>1920 x 1080</string>'\n"
                             "else\n"
                             "  echo '<plist><key>cpu_type</key><string>Core</string><key>physical_memory</key><string>24 GB</string>'\n"
                             "fi\n" },
        // The opener waits for its editor, here until the test lets it go (at most two
        // minutes): the window goes on meanwhile.
        { "xdg-open", "#!/bin/sh\nfor i in $(seq 1200); do [ -e \"$(dirname \"$0\")/release\" ] && break; sleep 0.1; done\n"
                      "printf '%s' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                      "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened.txt\"\n" },
    });

    auto dialog = fixture.Open();
    dialog->ui->pushButton_e->click();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(bin + "/opened.txt"))) << "the click waited for the opener";
    // The user's own report, in the user's own folder.
    const std::string report = FxUserExchangeFile("report.txt");
    EXPECT_EQ("Report saved to " + report + " and opened in your text editor.", Utf8(dialog->ui->label_report->text()));
    // Lets the opener script finish; until this file exists it goes on waiting in its loop.
    WriteWholeFile(bin + "/release", "");
    QElapsedTimer waited;
    waited.start();
    // The script gives up its own wait after 1200 rounds of 0.1 seconds, about 120 seconds, so
    // twice that is ample and still ends a hang.
    while (!QFileInfo::exists(QString::fromStdString(bin + "/opened.txt")) && waited.elapsed() < 240000)
        Settle(20);
    setenv("PATH", path.c_str(), 1);

    // Each profiler value brings its trailing space from getXmlKey, hence "Model A 1920 x 1080 "
    // before the line end. The two machine lines come from two separate profiler calls. The last
    // product line names Effscope because it is installed without Transcope.
    const std::string expected = Utf8(QSysInfo::prettyProductName() + " " + QSysInfo::currentCpuArchitecture()) +
                                 "\n"
                                 "Model A 1920 x 1080 \n"
                                 "Core 24 GB \n"
                                 "\n"
                                 "Fondelle Installed, 4.x\n"
                                 "Tessaro Not Installed\n"
                                 "Tessaro Extras Not Installed\n"
                                 "Brumelo Not Installed\n"
                                 "Cubrix Not Installed\n"
                                 "Mirabellion Not Installed\n"
                                 "Cinevra Not Installed\n"
                                 "Clarivo Not Installed\n"
                                 "Scopewell  Effscope Installed, 4.x\n"
                                 "\n"
                                 "Renderer: OpenGL\n"
                                 "Render via: Render Library\n"
                                 "GL renderer: " + RendererInUse() + "\n";
    EXPECT_EQ(expected, ReadWholeFile(report));
    EXPECT_NE(std::string::npos, expected.find(" (EGL device)\n")) << "a device serves on this machine";
    struct stat st {};
    // The report is for its owner alone: 0600 leaves the group and others no access.
    stat(report.c_str(), &st);
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_FALSE(QFileInfo::exists(SharedSystemFolder() + "/report.txt"));
    // The script prints its arguments without anything between them, so an exact match means that
    // the opener was handed the report's path and nothing more.
    EXPECT_EQ(report, ReadWholeFile(bin + "/opened.txt"));
}

TEST(Controller, WithoutAProfilerTheMachineLinesAreLeftOut)
{
    ControllerFixture fixture;
    const std::string path = std::getenv("PATH");
    // A folder that does not exist leaves no program to be found by name, the profiler among them.
    setenv("PATH", "/nonexistent", 1);
    auto dialog = fixture.Open();
    const QString report = dialog->reportText();
    setenv("PATH", path.c_str(), 1);
    // The blank line follows the architecture directly: the two machine lines are dropped, not
    // printed empty.
    EXPECT_TRUE(report.contains(QSysInfo::currentCpuArchitecture() + "\n\nFondelle Not Installed\n")) << Utf8(report);
    EXPECT_TRUE(report.contains("\nScopewell Not Installed\n"));
}

TEST(Controller, RowResetsDeleteExactlyThatProductsRecentLists)
{
    // Some names, such as "Tessaro.mru", exist in both folders, which shows whether a reset
    // reaches the right one. "Tarles.mru" is in both as well and belongs to no row below, so it
    // has to survive each reset.
    const char* transitions[] = { "Fondelle.mru", "Fondelle AP.mru", "Tessaro.mru", "Tessaro AP.mru",
                                  "Tessaro Glass.mru", "Tessaro Slice.mru", "Brumelo.mru", "Brumelo AP.mru",
                                  "Cubrix.mru", "Tarles.mru" };
    const char* effects[] = { "Tessaro.mru", "Tessaro Glass.mru", "Cinevra.mru", "Cinevra Pro.mru", "Fuzzan.mru",
                              "Mirrane AP.mru", "Hazwit Pro.mru", "Smirlo Pro AP.mru", "Tarles.mru" };
    // The prefixes T/ and E/ stand for the Transitions and Effects folders. Fondelle, Brumelo and
    // Cubrix clear transitions alone, Mirabellion, Cinevra and Clarivo effects alone, and Tessaro
    // both.
    const struct {
        int row;
        const char* bundle;
        std::set<std::string> deleted;
    } cases[] = {
        { SettingsDialog::rowFondelle, "Fondelle", { "T/Fondelle.mru", "T/Fondelle AP.mru" } },
        { SettingsDialog::rowTessaro, "TessaroG",
          { "T/Tessaro.mru", "T/Tessaro AP.mru", "T/Tessaro Glass.mru", "T/Tessaro Slice.mru", "E/Tessaro.mru",
            "E/Tessaro Glass.mru" } },
        { SettingsDialog::rowBrumelo, "Brumelo", { "T/Brumelo.mru", "T/Brumelo AP.mru" } },
        { SettingsDialog::rowCubrix, "Cubrix", { "T/Cubrix.mru" } },
        { SettingsDialog::rowMirabellion, "TintoloT", { "E/Fuzzan.mru", "E/Mirrane AP.mru" } },
        { SettingsDialog::rowCinevra, "Cinevra", { "E/Cinevra.mru", "E/Cinevra Pro.mru" } },
        { SettingsDialog::rowClarivo, "KenloPro", { "E/Hazwit Pro.mru", "E/Smirlo Pro AP.mru" } },
    };
    for (const auto& c : cases) {
        // The row's product must be installed, or its menu would have no reset item to choose.
        ControllerFixture fixture({ c.bundle });
        const std::string t = FxUserExchangeFolder() + "/Fx/Transitions/", e = FxUserExchangeFolder() + "/Fx/Effects/";
        for (const char* name : transitions)
            WriteWholeFile(t + name, "x");
        for (const char* name : effects)
            WriteWholeFile(e + name, "x");
        auto dialog = fixture.Open();
        QStringList items;
        OnNextMenu([&items, &c](QMenu* menu) {
            items = MenuTexts(menu);
            // The reset is picked by its position after "Information" because its text is not the
            // same for each product. If it is absent, value(1) gives an empty string and nothing
            // is chosen.
            ChooseMenuItem(menu, items.value(1));
        });
        OnNextDialog([](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(nullptr, box);
            EXPECT_EQ("Reset Settings", Utf8(box->text()));
            box->button(QMessageBox::Ok)->click();
        });
        RequestMenuOnRow(*dialog, c.row);
        ASSERT_EQ(2, items.size()) << c.bundle;
        EXPECT_EQ("Information", Utf8(items[0]));
        // Collects all that disappeared and compares it as a set, so a list deleted by mistake
        // fails the test as surely as one left behind.
        std::set<std::string> gone;
        for (const char* name : transitions)
            if (!QFileInfo::exists(QString::fromStdString(t + name)))
                gone.insert(std::string("T/") + name);
        for (const char* name : effects)
            if (!QFileInfo::exists(QString::fromStdString(e + name)))
                gone.insert(std::string("E/") + name);
        EXPECT_EQ(c.deleted, gone) << c.bundle;
    }
}

TEST(Controller, InformationAlwaysAndResetOnlyForInstalledProducts)
{
    ControllerFixture fixture({ "CinevraPro" });
    auto dialog = fixture.Open();
    QStringList items;
    OnNextMenu([&items](QMenu* menu) {
        items = MenuTexts(menu);
        ChooseMenuItem(menu, "");
    });
    // Cubrix is not installed, and its row offers nothing to reset.
    RequestMenuOnRow(*dialog, SettingsDialog::rowCubrix);
    EXPECT_EQ(QStringList { "Information" }, items);

    QString text;
    OnNextMenu([](QMenu* menu) { ChooseMenuItem(menu, "Information"); });
    OnNextDialog([&text](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(nullptr, box);
        text = box->text();
        box->accept();
    });
    // The box repeats the row's own status text, so CinevraPro alone shows as the Pro version here
    // too.
    RequestMenuOnRow(*dialog, SettingsDialog::rowCinevra);
    EXPECT_EQ("<p align='center'>Cinevra<br>Installed (Pro version), V4.x</p>", Utf8(text));

    // The common row resets the user's own browser window state: emptied, so the machine's
    // is not read in its place.
    WriteWholeFile(Utf8(BrowserSettingsPath()), "[General]\niconSize=2\n");
    // The two files hold different values, so that a reset touching the wrong one, or both, can be
    // told apart.
    WriteWholeFile(Utf8(SharedBrowserSettingsPath()), "[General]\niconSize=3\n");
    OnNextMenu([&items](QMenu* menu) {
        items = MenuTexts(menu);
        ChooseMenuItem(menu, "Reset SC window size/pozition");
    });
    RequestMenuOnRow(*dialog, SettingsDialog::rowCommon);
    EXPECT_EQ(QStringList { "Reset SC window size/pozition" }, items);
    EXPECT_EQ("", ReadWholeFile(Utf8(BrowserSettingsPath())));
    // Empty contents alone would not tell an emptied file from a deleted one, so its existence is
    // checked as well.
    EXPECT_TRUE(QFileInfo(BrowserSettingsPath()).isFile());
    EXPECT_EQ("[General]\niconSize=3\n", ReadWholeFile(Utf8(SharedBrowserSettingsPath())));

    // The Render Controller tab shows no menu.
    dialog->ui->tabWidget->setCurrentIndex(1);
    bool shown = false;
    // This handler is expected not to run. It closes the menu all the same, so that a menu shown
    // by mistake makes the test fail and not hang.
    OnNextMenu([&shown](QMenu* menu) {
        shown = true;
        menu->close();
    });
    dialog->on_tabWidget_customContextMenuRequested(QPoint(20, 60));
    Settle(50);
    EXPECT_FALSE(shown);
}

TEST(Controller, ScreenshotsOfBothTabs)
{
    TestApplication();
    // Without an X display the test is skipped, unless FX_REQUIRE_SCREENSHOTS is set; then the
    // missing display is a failure, so a run that needs the pictures cannot pass without them.
    if (QGuiApplication::platformName() != "xcb") {
        ASSERT_EQ(nullptr, std::getenv("FX_REQUIRE_SCREENSHOTS")) << "no X display for the screenshots";
        GTEST_SKIP() << "screenshots are taken on an X display (xvfb-run)";
    }
    ControllerFixture fixture({ "Tessaro", "TessaroG", "Cubrix", "Effscope" });
    auto dialog = fixture.Open();
    dialog->raise();
    // The shot is taken from the screen and not from the widget, so the window has to be in front
    // and fully painted first. The same wait follows each change of tab.
    Settle(300);
    for (int tab = 0; tab < 2; ++tab) {
        dialog->ui->tabWidget->setCurrentIndex(tab);
        Settle(300);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(dialog->winId());
        const QString file = QString(FX_SCREENSHOT_DIR) + (tab ? "/controller-render.png" : "/controller-status.png");
        QDir().mkpath(FX_SCREENSHOT_DIR);
        EXPECT_TRUE(shot.save(file)) << Utf8(file);
    }
}

// The help folder's link goes to the opener, which here waits until it is released as a browser
// may: the window goes on at once, and the opener is not left for the window to collect.
TEST(Controller, HelpLinksNeverWaitForTheOpener)
{
    // The opener script reports twice: opened.txt when it has its argument and done when it ends.
    // Between the two it waits for the release file, which gives the test a span in which the
    // opener is known to be running.
    ControllerFixture fixture;
    const std::string path = std::getenv("PATH");
    const std::string bin = StandInsFirstOnPath({
        { "xdg-open", "#!/bin/sh\nhere=$(dirname \"$0\")\nprintf '%s' \"$@\" > \"$here/opened.tmp\"\n"
                      "mv \"$here/opened.tmp\" \"$here/opened.txt\"\n"
                      "i=0; while [ ! -e \"$here/release\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                      ": > \"$here/done\"\n" },
    });
    auto dialog = fixture.Open();
    // Cuts the target out of the label's rich text: what follows the first href=" up to the next
    // quote.
    const QString help = dialog->ui->label_shelp->text().section("href=\"", 1).section('"', 0, 0);
    ASSERT_TRUE(help.startsWith('/')) << Utf8(dialog->ui->label_shelp->text());
    // Sends the signal that a click on the link would, so the test need not find the link's place
    // in the label.
    emit dialog->ui->label_shelp->linkActivated(help);
    for (int wait = 0; wait < 250 && !QFileInfo::exists(QString::fromStdString(bin + "/opened.txt")); ++wait)
        Settle(20);
    // The script already has its own copy of the environment, so the path can be put back while it
    // is still running.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Utf8(help), ReadWholeFile(bin + "/opened.txt"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(bin + "/done"))) << "the window waited for the opener";
    // Released, the opener ends before the test's folder goes.
    WriteWholeFile(bin + "/release", "");
    // Waits for the script to end, so that it is not still writing into the folder when the next
    // fixture empties it.
    for (int wait = 0; wait < 250 && !QFileInfo::exists(QString::fromStdString(bin + "/done")); ++wait)
        Settle(20);
}

TEST(Controller, HelpNamesLinuxPlacesAndAReportThatCannotBeWrittenSaysSo)
{
    ControllerFixture fixture;
    auto dialog = fixture.Open();
    const QString help = dialog->ui->label_shelp->text();
    for (const char* mac : { "/Applications", "Control-click" })
        EXPECT_FALSE(help.contains(mac)) << mac;
    // The section call drops the last part of the system folder's path, so Help is expected beside
    // that folder and not inside it.
    EXPECT_TRUE(help.contains(SharedSystemFolder().section('/', 0, -2) + "/Help")) << Utf8(help);
    EXPECT_TRUE(help.contains("Right-click"));

    // A folder in the report's place: the report cannot be written, and the window says so.
    const QString report = QFile::decodeName(FxUserExchangeFile("report.txt").c_str());
    // Making a folder below the report's path turns the report itself into a folder, which no
    // write can replace.
    QDir().mkpath(report + "/x");
    dialog->ui->pushButton_e->click();
    // Just the beginning is compared; the reason after the colon is left open.
    EXPECT_TRUE(dialog->ui->label_report->text().startsWith("The report could not be written to " + report + ": "))
        << Utf8(dialog->ui->label_report->text());
    // The report lies in the user's own folder, which the fixture does not empty. Left there, the
    // folder would block the report in later tests.
    QDir(report).removeRecursively();
}

TEST(Controller, WithNoDesktopOpenerTheReportAndTheLinksSaySo)
{
    ControllerFixture fixture;
    const std::string path = std::getenv("PATH");
    // A search path with no opener on it.
    const std::string bin = System() + "/bare";
    QDir().mkpath(QString::fromStdString(bin));
    // Opened while the normal search path still holds, so the two actions below are all that runs
    // without an opener.
    auto dialog = fixture.Open();
    const QString help = dialog->ui->label_shelp->text().section("href=\"", 1).section('"', 0, 0);
    const QString report = QFile::decodeName(FxUserExchangeFile("report.txt").c_str());
    // Each action is kept as a function, so that a button and a link can go through the same
    // steps. Both put their message in the same label.
    const struct {
        const char* action;
        std::function<void()> run;
        QString said;
    } cases[] = {
        { "report", [&] { dialog->ui->pushButton_e->click(); },
          "Report saved to " + report + "; it could not be opened: no program to open it was found (xdg-open)." },
        { "help link", [&] { emit dialog->ui->label_shelp->linkActivated(help); },
          help + " could not be opened: no program to open it was found (xdg-open)." },
    };
    setenv("PATH", bin.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Both messages end in the same way, and the label is cleared so that one left from the
        // action before cannot be mistaken for a new one.
        dialog->ui->label_report->clear();
        c.run();
        // No Settle comes between: a missing opener has to be known and shown by the time the
        // click or link returns.
        EXPECT_EQ(Utf8(c.said), Utf8(dialog->ui->label_report->text()));
    }
    setenv("PATH", path.c_str(), 1);
    // Failing to open the report takes nothing from saving it; the file is there for the user to
    // open by hand.
    EXPECT_TRUE(QFileInfo(report).isFile());
}
