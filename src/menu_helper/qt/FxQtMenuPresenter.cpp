#include "menu_helper/qt/FxQtMenuPresenter.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace {

QString FromBytes(const CFxString& text) { return QString::fromUtf8(text.str().data(), text.GetLength()); }

bool HasDisplaySetting()
{
    for (const char* name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The application's style with menus that scroll when they do not fit the screen: a folder of
// thousands of presets stays one column on the screen, every preset reachable by scrolling or
// from the keyboard (the plain style would lay it out in columns far past the screen's edge).
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* MenuStyle()
{
    // One for the application's life; it goes with the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = new ScrollingMenuStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

FxQtMenuPresenter::FxQtMenuPresenter(const char* programPath) : m_program(programPath ? programPath : "VelquinFxUI")
{
    // Qt sees the program path only: nothing on the command line may set Qt's own options.
    m_argv[0] = m_program.data();
}

FxQtMenuPresenter::~FxQtMenuPresenter() = default;

bool FxQtMenuPresenter::EnsureApplication()
{
    if (QApplication::instance())
        return true;
    if (!HasDisplaySetting()) {
        std::fputs("no display to show the menu or panel on\n", stderr);
        return false;
    }
    // Widgets and fonts follow the screen's density together, with no variable set.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    m_application = std::make_unique<QApplication>(m_argc, m_argv);
    return true;
}

QPoint FxQtMenuPresenter::ScreenPoint(const FxMenuPoint& at)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    return QPoint(area.left() + at.x, area.top() + area.height() - at.y);
}

QString FxQtMenuPresenter::MenuText(const CFxString& title)
{
    QString text = FromBytes(title);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

void FxQtMenuPresenter::Fill(QMenu& target, const FxMenu& menu)
{
    target.setStyle(MenuStyle());
    // A long menu scrolls within the screen's free area rather than reaching its edge.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        target.setMaximumHeight(screen->availableGeometry().height() * 9 / 10);
    for (int i = 0; i < menu.GetCount(); ++i) {
        const FxMenuItem& item = menu.GetItem(i);
        QAction* action = nullptr;
        if (item.submenu) {
            auto* submenu = new QMenu(MenuText(item.title), &target);
            submenu->setObjectName(FromBytes(item.submenu->GetTitle()));
            Fill(*submenu, *item.submenu);
            action = target.addMenu(submenu);
        } else {
            action = target.addAction(MenuText(item.title));
        }
        action->setEnabled(item.enabled);
        action->setData(item.Choosable() ? item.tag : 0);
    }
}

int FxQtMenuPresenter::PopUp(const FxMenu& menu, const FxMenuPoint* at)
{
    if (!EnsureApplication())
        return 0;
    QMenu popup;
    popup.setObjectName(FromBytes(menu.GetTitle()));
    Fill(popup, menu);
    // The first item goes to the point.
    QAction* first = popup.actions().value(0);
    const QAction* chosen = popup.exec(at ? ScreenPoint(*at) : QCursor::pos(), first);
    return chosen ? chosen->data().toInt() : 0;
}

bool FxQtMenuPresenter::RunPanel(const FxPanel& panel, CFxString& path)
{
    if (!EnsureApplication())
        return false;
    // The message's first line is the title; further lines go below the file list.
    const QStringList lines = FromBytes(panel.message).split(QLatin1Char('\n'));
    QFileDialog dialog(nullptr, lines.value(0), QFile::decodeName(panel.folder.str().c_str()));
    dialog.setObjectName(panel.save ? QStringLiteral("savePanel") : QStringLiteral("openPanel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (panel.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!panel.types.empty())
            dialog.setDefaultSuffix(FromBytes(panel.types.front()));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!panel.types.empty()) {
        QStringList patterns;
        for (const CFxString& type : panel.types)
            patterns << QStringLiteral("*.") + FromBytes(type);
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (lines.size() > 1) {
        auto* message = new QLabel(lines.mid(1).join(QLatin1Char('\n')), &dialog);
        message->setObjectName(QStringLiteral("panelMessage"));
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = CFxString(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    return true;
}
