// The Qt view in process: the program's main shows real QMenus and QFileDialogs (offscreen
// unless QT_QPA_PLATFORM names another platform), and the widget driver answers them as a
// user would while they are up. The screenshot test takes its picture on an X display.
#include "menu_helper/qt/FxQtMenuPresenter.h"

#include "common/QtWidgetDriver.h"
#include "menu_helper/FxMenuHelperMain.h"
#include "support/MenuHelperFixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FxQtMenuPresenterTest : public MenuHelperFolders {
protected:
    void SetUp() override
    {
        TestApplication();
        MenuHelperFolders::SetUp();
        ASSERT_TRUE(WriteWholeFile(ResultFile(), "old answer"));
    }

    // The program's main with the Qt view over an old answer; the diagnostics go nowhere.
    static void RunMain(const std::vector<std::string>& args)
    {
        std::vector<const char*> argv = { "VelquinFxUI" };
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        FxQtMenuPresenter presenter("VelquinFxUI");
        FILE* sink = std::fopen("/dev/null", "w");
        EXPECT_EQ(FxMenuHelperMain(static_cast<int>(argv.size()), argv.data(), presenter, sink), 0);
        std::fclose(sink);
    }
    std::string Answer() const
    {
        return fs::exists(ResultFile()) ? ReadWholeFile(ResultFile()) : std::string("(missing)");
    }
};

std::string WithZero(const std::string& text) { return text + '\0'; }

// Types the name into the panel's file name field and presses its accept button.
void AcceptPanel(QFileDialog* panel, const QString& name)
{
    panel->findChild<QLineEdit*>("fileNameEdit")->setText(name);
    const auto button = panel->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
    panel->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

TEST_F(FxQtMenuPresenterTest, PresetMenuOpensAtThePointAndAnswersTheChosenPreset)
{
    Touch("01 Soft.qivt");
    Touch("Sub/B&W.qivt");
    QString name;
    QStringList top, sub;
    QPoint firstItemAt;
    OnNextMenu([&](QMenu* menu) {
        name = menu->objectName();
        top = MenuTexts(menu);
        firstItemAt = menu->mapToGlobal(menu->actionGeometry(menu->actions().value(0)).topLeft());
        QMenu* folder = OpenSubmenu(menu, "Sub");
        if (!folder) {
            menu->close();
            return;
        }
        sub = MenuTexts(folder);
        ChooseMenuItem(folder, "B&&W");
    });
    RunMain({ "TSxxxxxx0000006400000190", m_presets });
    EXPECT_EQ(name, "Presets Menu");
    EXPECT_EQ(top, (QStringList{ "Sub", "Soft" }));
    // The '&' of the file name is shown as it is, not taken as a shortcut mark.
    EXPECT_EQ(sub, (QStringList{ "B&&W" }));
    EXPECT_EQ(firstItemAt, FxQtMenuPresenter::ScreenPoint({ 100, 400 }));
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Sub/B&W.qivt"));
}

TEST_F(FxQtMenuPresenterTest, AFolderOf2000PresetsStaysOnTheScreenAndEveryPresetCanBeReached)
{
    for (int i = 0; i < 2000; ++i)
        Touch("Many/Preset " + std::to_string(1000 + i) + ".qivt");
    QRect menuArea, screenArea;
    int count = 0;
    bool lastInView = false;
    OnNextMenu([&](QMenu* menu) {
        QMenu* folder = OpenSubmenu(menu, "Many");
        if (!folder) {
            menu->close();
            return;
        }
        Settle();
        menuArea = folder->geometry();
        screenArea = folder->screen()->availableGeometry();
        count = static_cast<int>(folder->actions().size());
        // The last preset, reached from the keyboard, comes into view and is chosen.
        QAction* last = folder->actions().last();
        folder->setActiveAction(last);
        Settle();
        lastInView = folder->rect().contains(folder->actionGeometry(last));
        ChooseMenuItem(folder, last->text());
    });
    RunMain({ "TSxxxxxx0000006400000190", m_presets });
    EXPECT_EQ(2000, count);
    EXPECT_TRUE(screenArea.contains(menuArea)) << menuArea.x() << "," << menuArea.y() << " " << menuArea.width() << "x" << menuArea.height() << " in " << screenArea.width() << "x" << screenArea.height();
    EXPECT_TRUE(lastInView);
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Many/Preset 2999.qivt"));
}

TEST_F(FxQtMenuPresenterTest, MainMenuAnswersTheChosenCommand)
{
    Touch("01 Soft.qivt");
    QStringList rows, presets, recent;
    bool emptyEnabled = true;
    OnNextMenu([&](QMenu* menu) {
        rows = MenuTexts(menu);
        if (QMenu* submenu = OpenSubmenu(menu, "Menu"))
            presets = MenuTexts(submenu);
        if (QMenu* submenu = OpenSubmenu(menu, "Recent")) {
            recent = MenuTexts(submenu);
            emptyEnabled = submenu->actions().value(0)->isEnabled();
        }
        ChooseMenuItem(menu, "Help");
    });
    RunMain({ "TMxxxxxx0000006400000190", m_presets });
    EXPECT_EQ(rows, (QStringList{ "Load", "Save", "Help", "FxHelp", "Menu", "Recent" }));
    EXPECT_EQ(presets, (QStringList{ "Soft" }));
    EXPECT_EQ(recent, (QStringList{ "empty" }));
    EXPECT_FALSE(emptyEnabled);
    EXPECT_EQ(Answer(), std::string("Command:0103\0", 13));
}

TEST_F(FxQtMenuPresenterTest, MenuClosedWithoutAChoiceDeletesTheAnswer)
{
    Touch("01 Soft.qivt");
    OnNextMenu([](QMenu* menu) { menu->close(); });
    RunMain({ "TS", m_presets });
    EXPECT_EQ(Answer(), "(missing)");
}

TEST_F(FxQtMenuPresenterTest, OpenPanelListsItsTypeAndAnswersTheAcceptedFile)
{
    for (const char* file : { "01 Soft.qivt", "x.QIVT", "notes.txt", "other.qiva" })
        Touch(file);
    QString name, title;
    QStringList listed;
    OnNextDialog([&](QWidget* widget) {
        auto* panel = qobject_cast<QFileDialog*>(widget);
        name = widget->objectName();
        title = widget->windowTitle();
        // The folder is listed in the background: wait for the files of the panel's type,
        // whatever the case of their extension.
        auto* model = panel->findChild<QFileSystemModel*>();
        const QModelIndex folder = model->index(QString::fromStdString(m_presets));
        for (int wait = 0; wait < 200 && model->rowCount(folder) < 2; ++wait)
            Settle(10);
        for (int row = 0; row < model->rowCount(folder); ++row)
            listed << model->index(row, 0, folder).data().toString();
        listed.sort();
        AcceptPanel(panel, "01 Soft.qivt");
    });
    RunMain({ "TL", m_presets });
    EXPECT_EQ(name, "openPanel");
    EXPECT_EQ(title, "Load Preset");
    EXPECT_EQ(listed, (QStringList{ "01 Soft.qivt", "x.QIVT" }));
    EXPECT_EQ(Answer(), WithZero(m_presets + "/01 Soft.qivt"));
}

TEST_F(FxQtMenuPresenterTest, SavePanelShowsTheMessageAndAddsTheExtension)
{
    QString name, title, message;
    OnNextDialog([&](QWidget* widget) {
        name = widget->objectName();
        title = widget->windowTitle();
        message = widget->findChild<QLabel*>("panelMessage")->text();
        AcceptPanel(qobject_cast<QFileDialog*>(widget), "Mine");
    });
    RunMain({ "TW", m_presets });
    EXPECT_EQ(name, "savePanel");
    EXPECT_EQ(title, "Save Custom Preset");
    EXPECT_EQ(message, "Please save custom presets inside My Favorites folder.");
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Mine.qivt"));
}

TEST_F(FxQtMenuPresenterTest, CancelledPanelDeletesTheAnswer)
{
    QStringList filters;
    OnNextDialog([&](QWidget* widget) {
        filters = qobject_cast<QFileDialog*>(widget)->nameFilters();
        qobject_cast<QFileDialog*>(widget)->reject();
    });
    RunMain({ "SL", m_presets });
    EXPECT_EQ(filters, (QStringList{ "*.qivs *.jpg *.png *.bmp" }));
    EXPECT_EQ(Answer(), "(missing)");
}

TEST_F(FxQtMenuPresenterTest, PointsCountFromTheBottomOfThePrimaryScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(FxQtMenuPresenter::ScreenPoint({ 0, 0 }), QPoint(screen.left(), screen.top() + screen.height()));
    EXPECT_EQ(FxQtMenuPresenter::ScreenPoint({ 500, 600 }),
              QPoint(screen.left() + 500, screen.top() + screen.height() - 600));
    EXPECT_EQ(FxQtMenuPresenter::MenuText("B&W && more"), "B&&W &&&& more");
}

// A preset menu three folder levels deep, as the program shows it on an X display: the
// submenus are opened one by one, the screen is taken for a person to look at, and the
// deepest preset is chosen.
TEST_F(FxQtMenuPresenterTest, ScreenshotOfAThreeLevelMenu)
{
    if (QGuiApplication::platformName() != "xcb") {
        ASSERT_EQ(nullptr, std::getenv("FX_REQUIRE_SCREENSHOTS")) << "no X display for the screenshots";
        GTEST_SKIP() << "screenshots are taken on an X display (xvfb-run)";
    }
    for (const char* file : { "01 Soft Wipe.qivt", "02 Hard Wipe.qivt", "03 Iris & Star.qivt", "Wipes/01 Left.qivt",
                              "Wipes/02 Right.qivt", "Wipes/Soft/01 Gentle.qivt", "Wipes/Soft/Edges/01 Feather Edge.qivt",
                              "Wipes/Soft/Edges/02 Torn Edge.qivt", "--My Favorites--/01 Mine.qivt" })
        Touch(file);
    std::vector<QRect> menus;
    QImage shot;
    OnNextMenu([&](QMenu* menu) {
        menus.push_back(menu->geometry());
        for (const char* folder : { "Wipes", "Soft", "Edges" }) {
            menu = OpenSubmenu(menu, folder);
            if (!menu)
                return;
            menus.push_back(menu->geometry());
        }
        // Let the deepest menu be painted before the screen is taken.
        Settle(300);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ChooseMenuItem(menu, "Feather Edge");
    });
    // The first item at 100 from the left and 80 from the top.
    char command[32];
    std::snprintf(command, sizeof command, "TSxxxxxx%08X%08X", 100u,
                  static_cast<unsigned>(QGuiApplication::primaryScreen()->geometry().height() - 80));
    RunMain({ command, m_presets });
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(Answer(), WithZero(m_presets + "/Wipes/Soft/Edges/01 Feather Edge.qivt"));

    QDir().mkpath(FX_SCREENSHOT_DIR);
    const QString file = QStringLiteral(FX_SCREENSHOT_DIR "/menu-helper-three-levels.png");
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
    // Every level drawn over the empty screen, each to the right of the one it opened from.
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    for (size_t level = 0; level < menus.size(); ++level) {
        EXPECT_TRUE(shot.rect().contains(menus[level])) << level;
        EXPECT_NE(shot.pixel(menus[level].center()), background) << level;
        if (level > 0) {
            EXPECT_GT(menus[level].left(), menus[level - 1].left()) << level;
        }
    }
}

} // namespace
