/*
 * Fills the controller window and carries out its actions on two settings stores, the plug-in
 * folder and the user's own files. The constructor builds labels and links; initUI then loads the
 * render settings, the recorded versions and the installed bundles before it draws the status
 * rows. The status tab, the information box and the text report draw on the same `installed` flags
 * and `g_versionTexts`. The stored_renderer and stored_mode fields mirror what the render store
 * holds, so saving, resetting and rolling the lists back all compare with or return to them.
 */
#include "browser_app/SettingsDialog.h"

#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "foundation/FxDesktopOpen.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxRoot.h"
#include "shader/gl/FxOGLContext.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// All zero until initUI runs, so a status built before that shows an empty version. Eight bytes
// hold seven characters and the closing zero.
char g_versionTexts[9][8];

namespace {

// Both stores use this one key: the render settings in the shared folder and the versions recorded
// in the install folder.
const char* const kSubkey = "SOFTWARE\\Velquin Software\\Virtuon";

// One status row's fixed texts. `page` becomes the link of the name label and `description` the
// body of the Information box.
struct ProductRow {
    const char* name;
    const char* page; // the product's web page (empty for the common components)
    const char* description;
};

// Indexed by SettingsDialog::Row, so the order must match that enum: kRows[rowTessaro] is entry 1.
// A new row goes into both at the same place, and the loops over Ui_SettingsDialog::kRows need an
// entry here for each number they reach.
const ProductRow kRows[] = {
    { "Fondelle", "https://velquin.example/products/fondelle",
      "Fondelle blends one shot into the next with soft dissolves, fades through colour and light leaks." },
    { "Tessaro", "https://velquin.example/products/tessaro",
      "Tessaro drives transitions with gradient maps: wipes, irises, shapes and textures with soft, glowing "
      "or glassy edges." },
    { "Brumelo", "https://velquin.example/products/brumelo",
      "Brumelo turns one shot into the next through mist, smoke and burning edges." },
    { "Cubrix", "https://velquin.example/products/cubrix",
      "Cubrix turns shots on cards, cubes and pages in three dimensions." },
    { "Mirabellion", "https://velquin.example/products/mirabellion",
      "Mirabellion is a set of looks and transitions: blurs, glows, kaleidoscopes, flowing textures and "
      "organic focus." },
    { "Cinevra", "https://velquin.example/products/cinevra",
      "Cinevra gives footage the colour, grain and glow of film stocks." },
    { "Clarivo", "https://velquin.example/products/clarivo",
      "Clarivo sharpens, softens and cleans up footage: sharpening without halos and soft-focus haze." },
    { "Common Components", "", "" },
};

// Bundles of each status row.
bool Has(const bool* installed, SettingsDialog::Bundle bundle) { return installed[bundle]; }

QString Version(int row) { return QString::fromLatin1(g_versionTexts[row]); }

// With join ", V" and version "4.x" this gives "Installed, V4.x". A missing bundle drops both the
// join and the version.
QString OneBundle(bool present, const QString& version, const char* join)
{
    return present ? QString("Installed") + join + version : QString("Not Installed");
}

// The one path used to load, save and reset the render settings; the versions come from
// InstalledVersionsPath() instead.
QString LmPath() { return SharedSystemFolder() + "/lm.reg"; }

// Turns a fixed system path into the one FxRootPath maps it to. The text is copied into the
// QString within the same expression, so nothing holds on to the returned pointer.
QString Rooted(const char* path) { return QString::fromLocal8Bit(static_cast<const char*>(FxRootPath(path))); }

// Runs the profiler for one data type; its output as text, empty when it is not installed,
// fails or prints nothing.
QString Profile(const char* dataType)
{
    // Looks the program up in the search path first, so a system without it costs no start attempt
    // and the report simply leaves those lines out.
    const QString program = QStandardPaths::findExecutable("system_profiler");
    if (program.isEmpty())
        return QString();
    QProcess profiler;
    profiler.start(program, { "-xml", dataType }, QIODevice::ReadOnly);
    // Blocks the calling thread: the run itself may take up to 120000 ms, two minutes, before it
    // counts as failed.
    if (!profiler.waitForStarted() || !profiler.waitForFinished(120000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed,
        // which Qt does not expect to happen while its process still runs.
        profiler.kill();
        profiler.waitForFinished();
        return QString();
    }
    // Keeps at most 32767 bytes and then cuts at the first zero byte. A document cut short still
    // serves, because getXmlKey searches plain text and does not parse XML.
    QByteArray output = profiler.readAllStandardOutput().left(32767);
    const int zero = output.indexOf('\0');
    if (zero >= 0)
        output.truncate(zero);
    return QString::fromUtf8(output);
}

} // namespace

// A plain text search, not an XML parser. With the text "x<key>a</key><string>Foo</string>" and
// the key "<key>a</key>", the key is at 1, "<string>" at 13, the value runs from 21 to 24 and the
// result is "Foo ".
int getXmlKey(const QString& text, const QString& key, QString& value)
{
    if (text.isEmpty() || key.isEmpty())
        return 0;
    // Takes the first occurrence. A key at position 0 counts as not found; in a real document the
    // XML header stands before it.
    const int at = text.indexOf(key);
    if (at <= 0)
        return 0;
    // Searching starts behind the key, so a "<string>" that belongs to an earlier key is not
    // taken.
    const int open = text.indexOf("<string>", at + key.size());
    if (open < 0)
        return 0;
    // 8 is the length of "<string>", which puts `start` on the first character of the value.
    const int start = open + 8;
    const int close = text.indexOf("</string>", start);
    if (close < 0 || close == start || close - start > 80)
        return 0;
    // The trailing blank lets the report append several values in a row without adding separators.
    value = text.mid(start, close - start) + " ";
    return 1;
}

// Sets up texts and links but leaves the lists, versions and statuses empty; initUI must run
// afterwards to fill them.
SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SettingsDialog)
{
    ui->setupUi(this);
    for (int row = 0; row < Ui_SettingsDialog::kRows; ++row) {
        const ProductRow& product = kRows[row];
        // The common components have no web page, so their name is plain bold text and gives no
        // link to activate.
        ui->name_labels[row]->setText(
            row == rowCommon
                ? QString("<p><span style=\" font-weight:600;\">%1</span></p>").arg(product.name)
                : QString("<p><a href=\"%1\"><span style=\" font-weight:600; text-decoration: underline; "
                          "color:#000000;\">%2</span></a></p>")
                      .arg(product.page, product.name));
        connect(ui->name_labels[row], &QLabel::linkActivated, this, &SettingsDialog::status_label_linkActivated);
    }
    // The help folder the install lays out in the shared folder, where the plug-ins' help
    // pages are too; the controller itself is in the desktop's applications menu.
    const QString help = Rooted("/Users/Shared/Velquin/Tavelline/Help");
    // The one arg call fills both %1 marks, the link target and the visible path. Escaping keeps
    // characters such as "&" or "<" in the path from being read as markup.
    ui->label_shelp->setText(
        QString("<p style=\"font-size:13pt;\"><br/>Right-click plugin names for info/options.  Please be sure to "
                "read the very useful <b>Getting Started</b> files in your help folder "
                "<a href=\"%1\"><span style=\" font-weight:600; text-decoration: underline; color:#0068da;\">%1</span></a>."
                " For <b>FAQs</b> and <b>technical support</b> <a href=\"https://velquin.example/help\">click here</a>"
                ".   Check for newer <b>versions</b> <a href=\"https://velquin.example/versions\">here</a>."
                "  You can open this app any time from your desktop's applications menu: "
                "<b>Velquin FX Controller</b>.</p>")
            .arg(help.toHtmlEscaped()));
    connect(ui->label_shelp, &QLabel::linkActivated, this, &SettingsDialog::status_label_linkActivated);
    ui->label->setText(
        "<p>Switch the render engine to a different renderer if you see unexpected results (such as black output) "
        "when applying plugins, then re-start your video editing program to see if the problem is solved. If there "
        "is still a problem, please click the <b>Export Text Report</b> button below. Then contact us about the "
        "problem and paste the exported text into our <a href=\"https://velquin.example/support\"><span style=\" "
        "text-decoration: underline; color:#0000ff;\">contact form</span></a>.</p>");
}

SettingsDialog::~SettingsDialog() { delete ui; }

// Meant to run once per dialog, because addItems appends and a second run would double the entries
// of both lists. Versions and installed flags have to be in place before updateStatus, which
// builds its texts from them.
void SettingsDialog::initUI()
{
    CFxRegistry settings(kAppStoreLineBufferBytes);
    settings.SetMode(0, 1, 1, QFile::encodeName(LmPath()).constData(), nullptr);
    // These defaults stay in force for a value that cannot be read, for instance when the store
    // does not exist yet.
    stored_renderer = 1;
    stored_mode = 1;
    uint32_t value = 0;
    settings.ReadDWORDLM(kSubkey, "DefaultRenderer", value);
    if (settings.ReadDWORDLM(kSubkey, "DirectRenderer", value))
        stored_renderer = value;
    if (settings.ReadDWORDLM(kSubkey, "RenderServer", value))
        stored_mode = value;

    ui->comboBox_dr->addItems({ "Cg", "OpenGL" });
    // The stored number is also the list index: 0 selects "Cg", 1 selects "OpenGL". A larger
    // number has no entry, so -1 leaves the list without a selection.
    ui->comboBox_dr->setCurrentIndex(stored_renderer <= 1 ? static_cast<int>(stored_renderer) : -1);
    ui->comboBox_rs->addItems({ "Local Server", "Render Library" });
    ui->comboBox_rs->setCurrentIndex(stored_mode <= 1 ? static_cast<int>(stored_mode) : -1);

    // The text shown for a row whose version cannot be read below.
    for (auto& text : g_versionTexts)
        std::strcpy(text, "4.x");
    CFxRegistry versions(kAppStoreLineBufferBytes);
    // The versions the install recorded, in the install folder that only the installer may
    // change: a file in the shared folder would be anybody's to write.
    versions.SetMode(0, 1, 1, QFile::encodeName(InstalledVersionsPath()).constData(), nullptr);
    // Maps the recorded names to rows. A row made of several bundles shows one recorded version
    // for them all: "V_Smirlo Pro" speaks for the whole Clarivo row.
    const struct {
        const char* name;
        int row;
    } versionKeys[] = {
        { "V_Cubrix", rowCubrix },       { "V_Brumelo", rowBrumelo },       { "V_Fondelle", rowFondelle },
        { "V_Tessaro", rowTessaro },     { "V_Smirlo Pro", rowClarivo },    { "V_MB Tintolo", rowMirabellion },
        { "V_Cinevra Pro", rowCinevra }, { "V_FxEngine", rowCommon },
    };
    for (const auto& key : versionKeys) {
        // A fresh zeroed buffer for each key keeps the tail of a longer version out of a shorter
        // one. Seven bytes are copied and the eighth is set to zero, so the text always ends
        // inside its entry.
        char text[8] = {};
        if (versions.ReadStringLM(kSubkey, key.name, text, 7)) {
            std::memcpy(g_versionTexts[key.row], text, 7);
            g_versionTexts[key.row][7] = '\0';
        }
    }

    getInitialState();
    updateStatus();
    // These controls exist in the form but are not offered to the user.
    for (QWidget* hidden : std::initializer_list<QWidget*> { ui->label_dc, ui->comboBox_dc, ui->label_tl, ui->comboBox_tl })
        hidden->hide();
    // `initial_tab` is read here, so a caller that wants another tab sets it before calling
    // initUI.
    ui->tabWidget->setCurrentIndex(initial_tab);
    // On a screen smaller than the form, the window fits the screen's free area with room for
    // the window manager's frame; the tabs' pages scroll.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(16, 48)));
}

void SettingsDialog::getInitialState()
{
    // The folder names in the order of the Bundle enum, since the loop uses the enum's number as
    // the index here and in `installed`. A bundle added to one must be added at the same place in
    // the other.
    static const char* const bundles[bundleCount] = {
        "Tessaro",  "TessaroG", "Fondelle",  "Brumelo",   "Cubrix",   "CinevraPro", "Cinevra",
        "Tintolo",  "TintoloT", "SmirloPro", "HazwitPro", "KenloPro", "Effscope",   "Transcope",
    };
    const QString folder = Rooted("/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp/");
    // Flags are set and not cleared, so a second call finds newly added bundles but keeps those
    // removed since. A bundle is a directory; a plain file of that name does not count.
    for (int bundle = 0; bundle < bundleCount; ++bundle)
        if (QFileInfo(folder + bundles[bundle] + ".plugin").isDir())
            installed[bundle] = true;
}

// One bundle of a row is enough to count it as installed, which also decides whether its menu
// offers a reset. The default case serves rowCommon.
bool SettingsDialog::row_installed(int row) const
{
    switch (row) {
    case rowFondelle: return installed[bundleFondelle];
    case rowTessaro: return installed[bundleTessaro] || installed[bundleTessaroG];
    case rowBrumelo: return installed[bundleBrumelo];
    case rowCubrix: return installed[bundleCubrix];
    case rowMirabellion: return installed[bundleTintolo] || installed[bundleTintoloT];
    case rowCinevra: return installed[bundleCinevra] || installed[bundleCinevraPro];
    case rowClarivo: return installed[bundleSmirloPro] || installed[bundleHazwitPro] || installed[bundleKenloPro];
    default: return installed[bundleEffscope] || installed[bundleTranscope];
    }
}

// Builds the text for both the tab and the report; the callers differ in `join`. Rows with several
// bundles name the part that is present, so Tessaro with the bundleTessaroG bundle alone reads
// "Installed (Extras), V4.x" on the tab.
QString SettingsDialog::row_status(int row, const char* join) const
{
    const QString version = Version(row);
    const bool* has = installed;
    // Expects at least one of the two flags to be set: with neither it would return the
    // `onlySecond` text. The row_installed checks before its uses guarantee that.
    auto pick = [](bool first, bool second, const char* both, const char* onlyFirst, const char* onlySecond) {
        return QString(first && second ? both : first ? onlyFirst : onlySecond);
    };
    switch (row) {
    case rowFondelle: return OneBundle(Has(has, bundleFondelle), version, join);
    case rowBrumelo: return OneBundle(Has(has, bundleBrumelo), version, join);
    case rowCubrix: return OneBundle(Has(has, bundleCubrix), version, join);
    case rowTessaro:
        if (!row_installed(row))
            return "Not Installed";
        return pick(has[bundleTessaro], has[bundleTessaroG], "Installed", "Installed (Transition)",
                    "Installed (Extras)") + join + version;
    case rowMirabellion:
        if (!row_installed(row))
            return "Not Installed";
        return pick(has[bundleTintolo], has[bundleTintoloT], "Installed", "Installed (Effects only)",
                    "Installed (Transitions only)") + join + version;
    case rowCinevra:
        if (!row_installed(row))
            return "Not Installed";
        return "Installed" + pick(has[bundleCinevra], has[bundleCinevraPro], " (regular and Pro)", " (regular version)",
                                  " (Pro version)") + join + version;
    case rowClarivo: {
        if (!row_installed(row))
            return "Not Installed";
        // Lists the parts found unless all three are there. Smirlo and Kenlo without Hazwit give
        // "Installed: Smirlo Pro Kenlo Pro, V4.x" on the tab.
        QString text = "Installed";
        if (has[bundleSmirloPro] && has[bundleHazwitPro] && has[bundleKenloPro])
            text += " (All)";
        else {
            text += ":";
            if (has[bundleSmirloPro])
                text += " Smirlo Pro";
            if (has[bundleHazwitPro])
                text += " Hazwit Pro";
            if (has[bundleKenloPro])
                text += " Kenlo Pro";
        }
        return text + join + version;
    }
    // The common components put the version first and show it even when neither scope bundle is
    // installed; `join` plays no part here.
    default:
        if (!row_installed(row))
            return "Version " + version + ", FX Scopewell -- Not Installed";
        return "Version " + version + ", " +
               pick(has[bundleEffscope], has[bundleTranscope], "FX Scopewell -- Installed", "Effscope Installed",
                    "Transcope Installed");
    }
}

void SettingsDialog::updateStatus()
{
    for (int row = 0; row < Ui_SettingsDialog::kRows; ++row)
        ui->status_labels[row]->setText(row_status(row, ", V"));
}

// Serves both OK and Apply. The stored fields change only after a successful save, so they keep
// describing the store.
void SettingsDialog::saveRS()
{
    const int renderer = ui->comboBox_dr->currentIndex();
    const int mode = ui->comboBox_rs->currentIndex();
    // Nothing is written when both lists still show the stored values, so pressing OK without a
    // change does not touch the file.
    if (renderer == static_cast<int>(stored_renderer) && mode == static_cast<int>(stored_mode))
        return;
    CFxRegistry settings(kAppStoreLineBufferBytes);
    const QByteArray path = QFile::encodeName(LmPath());
    // The chain stops at the first failure, so SaveLM is reached only after both values were
    // accepted. `path` is a named variable so that its bytes stay valid up to that call.
    bool saved = settings.SetMode(0, 0, 1, path.constData(), nullptr) &&
                 settings.WriteDWORDLM(kSubkey, "DirectRenderer", renderer == 1 ? 1 : 0) &&
                 settings.WriteDWORDLM(kSubkey, "RenderServer", mode == 1 ? 1 : 0) && settings.SaveLM();
    if (!saved) {
        // The lists go back to what the store still holds, and the user learns why.
        settings.Clear();
        ui->comboBox_dr->setCurrentIndex(stored_renderer <= 1 ? static_cast<int>(stored_renderer) : -1);
        ui->comboBox_rs->setCurrentIndex(stored_mode <= 1 ? static_cast<int>(stored_mode) : -1);
        QMessageBox box(QMessageBox::Warning, windowTitle(), "The render settings could not be saved.",
                        QMessageBox::Ok, this);
        box.setInformativeText(LmPath() + " could not be written; the settings in use stay as they were.");
        box.exec();
        return;
    }
    stored_renderer = static_cast<unsigned>(renderer);
    stored_mode = static_cast<unsigned>(mode);
}

// The window closes after a failed save too, once the user has dismissed the warning.
void SettingsDialog::on_pushButton_ok_clicked()
{
    saveRS();
    close();
}

void SettingsDialog::on_pushButton_c_clicked() { close(); }

void SettingsDialog::on_pushButton_rsapl_clicked() { saveRS(); }

// Takes effect at once, without Apply. The lists are set first and go back to the stored values if
// the store cannot be reset.
void SettingsDialog::on_pushButton_rsrst_clicked()
{
    ui->comboBox_dr->setCurrentIndex(static_cast<int>(default_renderer));
    ui->comboBox_rs->setCurrentIndex(static_cast<int>(default_mode));
    // The render settings read as their defaults once their store is gone, or empty where the
    // shared folder keeps another user's store from going.
    const QByteArray path = QFile::encodeName(LmPath());
    struct stat st {};
    // Three ways to succeed, tried in order: the file is removed, there is no file to be found, or
    // its content is replaced with zero bytes. lstat looks at the entry itself, so a symbolic link
    // whose target is gone still counts as present.
    const bool reset = std::remove(path.constData()) == 0 || lstat(path.constData(), &st) != 0 ||
                       FxReplaceFile(path.constData(), "", 0, 0666);
    if (!reset) {
        // Taken before the lists and the message box are touched, since calls made there may
        // change errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ui->comboBox_dr->setCurrentIndex(stored_renderer <= 1 ? static_cast<int>(stored_renderer) : -1);
        ui->comboBox_rs->setCurrentIndex(stored_mode <= 1 ? static_cast<int>(stored_mode) : -1);
        QMessageBox box(QMessageBox::Warning, windowTitle(), "The render settings could not be reset.",
                        QMessageBox::Ok, this);
        box.setInformativeText(LmPath() + " could not be written (" + why + "); the settings in use stay as they were.");
        box.exec();
        return;
    }
    // The stored fields now equal what the lists show, so a following OK saves nothing and does
    // not create the store again.
    stored_renderer = default_renderer;
    stored_mode = default_mode;
}

void SettingsDialog::on_tabWidget_tabBarClicked(int) {}

namespace {

const char* const kNoOpener = "no program to open it was found (xdg-open)";

} // namespace

void SettingsDialog::on_label_linkActivated(const QString& link) { open_link(link, link.toUtf8()); }

// A path goes to the opener in the file system's encoding, a web address as UTF-8. Links that
// start with neither "/" nor "h" are ignored.
void SettingsDialog::status_label_linkActivated(const QString& link)
{
    if (link.startsWith('/'))
        open_link(link, QFile::encodeName(link));
    else if (link.startsWith('h'))
        open_link(link, link.toUtf8());
}

// `link` is the text for the message, `target` the encoded bytes for the opener; the caller picks
// the encoding.
void SettingsDialog::open_link(const QString& link, const QByteArray& target)
{
    // A link that opens nothing says so, with the place to go to by hand.
    if (!FxOpenForUser(target.constData()))
        ui->label_report->setText(link + " could not be opened: " + kNoOpener + ".");
}

// Blocks while the profiler runs, twice in a row, and opens a graphics context as well. It reads
// the lists and the installed flags, so it needs initUI to have run.
QString SettingsDialog::reportText() const
{
    QString report = QSysInfo::prettyProductName() + " " + QSysInfo::currentCpuArchitecture() + "\n";

    const QString displays = Profile("SPDisplaysDataType");
    if (!displays.isEmpty()) {
        // getXmlKey leaves `value` alone when it fails, so each append depends on its result;
        // otherwise the previous value would appear twice.
        QString value;
        if (getXmlKey(displays, "<key>sppci_model</key>", value))
            report += value;
        if (getXmlKey(displays, "<key>_spdisplays_vram</key>", value))
            report += value;
        // The second key is tried when the first gives no value, so at most one resolution is
        // added.
        if (getXmlKey(displays, "<key>spdisplays_resolution</key>", value) ||
            getXmlKey(displays, "<key>_spdisplays_resolution</key>", value))
            report += value;
        report += "\n";
    }
    const QString hardware = Profile("SPHardwareDataType");
    if (!hardware.isEmpty()) {
        QString value;
        for (const char* key : { "<key>cpu_type</key>", "<key>machine_model</key>", "<key>physical_memory</key>" })
            if (getXmlKey(hardware, key, value))
                report += value;
        report += "\n";
    }
    report += "\n";

    report += "Fondelle " + row_status(rowFondelle, ", ") + "\n";
    // The report gives the two Tessaro bundles a line each, where the tab merges them into one
    // status; both lines carry the row's version.
    report += "Tessaro " + OneBundle(installed[bundleTessaro], Version(rowTessaro), ", ") + "\n";
    report += "Tessaro Extras " + OneBundle(installed[bundleTessaroG], Version(rowTessaro), ", ") + "\n";
    report += "Brumelo " + row_status(rowBrumelo, ", ") + "\n";
    report += "Cubrix " + row_status(rowCubrix, ", ") + "\n";
    report += "Mirabellion " + row_status(rowMirabellion, ", ") + "\n";
    report += "Cinevra " + row_status(rowCinevra, ", ") + "\n";
    report += "Clarivo " + row_status(rowClarivo, ", ") + "\n";
    // The version added below is the ninth text, index 8. No version key fills it, so it stays at
    // the "4.x" set by initUI.
    QString scopewell = "Not Installed";
    if (row_installed(rowCommon))
        scopewell = QString(" ") +
                    (installed[bundleEffscope] && installed[bundleTranscope] ? "Installed"
                     : installed[bundleEffscope]                              ? "Effscope Installed"
                                                                              : "Transcope Installed") +
                    ", " + QString::fromLatin1(g_versionTexts[8]);
    report += "Scopewell " + scopewell + "\n";
    report += "\n";
    // These are the choices now shown in the lists, which may differ from the saved ones until
    // Apply or OK. A list without a selection adds an empty text.
    report += "Renderer: " + ui->comboBox_dr->currentText() + "\n";
    report += "Render via: " + ui->comboBox_rs->currentText() + "\n";
    CFxOGLContext context;
    // Init returns 0 on success; after a failure the renderer is not asked for. A failure and an
    // empty name both end as "not available".
    const std::string renderer = context.Init() == 0 ? context.Renderer() : std::string();
    report += "GL renderer: " + (renderer.empty() ? QString("not available") : QString::fromStdString(renderer)) + "\n";
    return report;
}

// Builds the text, finds the user's folder, writes the file and opens it, in that order. A failure
// in either of the middle steps ends the export with a message in label_report; a failed opening
// still reports the file as saved.
void SettingsDialog::on_pushButton_e_clicked()
{
    const QByteArray bytes = reportText().toUtf8();
    // The report is the user's own, in the user's own folder, for nobody else to read.
    std::string why;
    const QString report = QFile::decodeName(FxUserExchangeFile("report.txt", &why).c_str());
    // An empty path means there is no usable folder. `why` is set into the middle of the sentence,
    // directly after the folder's name.
    if (report.isEmpty()) {
        ui->label_report->setText("The report could not be written: your folder in " + SharedSystemFolder() + " " +
                                  QString::fromStdString(why) + ".");
        return;
    }
    const QByteArray path = QFile::encodeName(report);
    if (!FxReplaceFile(path.constData(), bytes.constData(), static_cast<size_t>(bytes.size()), FX_EXCHANGE_FILE_MODE)) {
        ui->label_report->setText("The report could not be written to " + report + ": " + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // The opener may wait for the editor it starts; the window never waits for it.
    if (FxOpenForUser(path.constData()))
        ui->label_report->setText("Report saved to " + report + " and opened in your text editor.");
    else
        ui->label_report->setText("Report saved to " + report + "; it could not be opened: " + kNoOpener + ".");
}

// Tests the labels' own rectangles, so a point in the gap between a name and its status gives -1.
// Labels on a tab that is not showing are not visible and cannot match.
int SettingsDialog::row_at(const QPoint& globalPos) const
{
    for (int row = 0; row < Ui_SettingsDialog::kRows; ++row)
        for (const QLabel* label : { ui->name_labels[row], ui->status_labels[row] })
            if (label->isVisible() && label->rect().contains(label->mapFromGlobal(globalPos)))
                return row;
    return -1;
}

void SettingsDialog::on_tabWidget_customContextMenuRequested(const QPoint& pos)
{
    // The rows are on the first tab; a right-click on another tab opens no menu.
    if (ui->tabWidget->currentIndex() != 0)
        return;
    QPoint globalPos = ui->tabWidget->mapToGlobal(pos);
    int row = row_at(globalPos);
    if (row == rowCommon) {
        QMenu menu;
        QAction* reset = menu.addAction("Reset SC window size/pozition");
        if (menu.exec(globalPos) != reset)
            return;
        // The user's own state: empty, so the machine-wide one is not read in its place.
        ResetBrowserSettings();
        // The menu has moved the pointer, so the row is looked up again. If the pointer now rests
        // on a product, that product's menu opens next; otherwise the function ends below.
        globalPos = QCursor::pos();
        row = row_at(globalPos);
    }
    if (row < 0 || row == rowCommon)
        return;

    const QString name = kRows[row].name;
    QMenu menu;
    QAction* information = menu.addAction("Information");
    // Stays null for a product that is not installed, so its menu has just the Information entry.
    QAction* reset = row_installed(row) ? menu.addAction("Reset " + name + " Settings") : nullptr;
    QAction* chosen = menu.exec(globalPos);
    // A dismissed menu returns null, and `reset` may be null as well. Without this test the two
    // would compare equal further down and the reset question would open for a product that is not
    // installed.
    if (!chosen)
        return;
    if (chosen == information) {
        QMessageBox box(QMessageBox::NoIcon, windowTitle(),
                        "<p align='center'>" + name + "<br>" + ui->status_labels[row]->text() + "</p>",
                        QMessageBox::Ok, this);
        box.setInformativeText(kRows[row].description);
        box.exec();
        return;
    }
    if (chosen != reset)
        return;
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), "Reset Settings", QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setInformativeText(name + " settings will be reset to default values.");
    if (box.exec() != QMessageBox::Ok)
        return;

    struct Lists {
        std::initializer_list<const char*> transitions, effects;
    };
    // Indexed by row in the order of the Row enum, without an entry for rowCommon; the check above
    // has already returned for that row, which would read past the end. The same file name can
    // stand in both lists, as "Tessaro.mru" does, because the two kinds live in separate folders.
    static const Lists lists[] = {
        { { "Fondelle.mru", "Fondelle AP.mru" }, {} },
        { { "Tessaro.mru", "Tessaro AP.mru", "Tessaro Glass.mru", "Tessaro Slice.mru" },
          { "Tessaro.mru", "Tessaro Glass.mru" } },
        { { "Brumelo.mru", "Brumelo AP.mru" }, {} },
        { { "Cubrix.mru" }, {} },
        { {},
          { "Fuzzan.mru", "Fuzzan AP.mru", "Mossivo.mru", "Mossivo AP.mru", "Tintolo.mru", "Tintolo AP.mru",
            "Stepova.mru", "Stepova AP.mru", "Granzo.mru", "Granzo AP.mru", "Splodi.mru", "Splodi AP.mru",
            "Aubrel.mru", "Aubrel AP.mru", "Rillan.mru", "Rillan AP.mru", "Mirrane.mru", "Mirrane AP.mru" } },
        { {}, { "Cinevra.mru", "Cinevra Pro.mru" } },
        { {}, { "Hazwit Pro.mru", "Kenlo Pro.mru", "Smirlo Pro.mru", "Smirlo Pro AP.mru" } },
    };
    // The user's own recent lists (FxRecentListPath).
    const std::string userFolder = FxUserExchangeFolder();
    // With an empty folder name the paths below would begin at the root, as in "/Fx/Transitions/".
    if (userFolder.empty())
        return;
    const QString listFolder = QFile::decodeName(userFolder.c_str()) + "/Fx";
    const QString transitions = listFolder + "/Transitions/";
    const QString effects = listFolder + "/Effects/";
    // A list that does not exist makes remove return false, which is ignored: there is nothing to
    // reset then. Resetting Cubrix deletes "Fx/Transitions/Cubrix.mru" in the user's folder and
    // nothing under Effects.
    for (const char* file : lists[row].transitions)
        QFile::remove(transitions + file);
    for (const char* file : lists[row].effects)
        QFile::remove(effects + file);
}
