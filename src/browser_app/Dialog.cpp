#include "browser_app/Dialog.h"

#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/LibraryFolderModel.h"
#include "foundation/FxExchangeFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimeLine>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFavorites = "--My Favorites--";
const char* const kOperationFailed = "Error: The operation failed";
const char* const kFolderNameRule = "A folder name can't contain : / or begin with a .";
const char* const kFolderExists = "Folder already exist";
const char* const kCannotShow = "cannot show this preset";
// The frames that show keyboard focus (see initUI).
const char* const kFocusStyle =
    "QTreeView, QListView, QGraphicsView { border: 2px solid rgb(53, 53, 53); }"
    "QTreeView:focus, QListView:focus, QGraphicsView:focus { border: 2px solid rgb(120, 170, 255); }";
// A button's frame, in the colours of the button's own palette.
QString ButtonFocusStyle(const QPalette& palette)
{
    return QString("QPushButton { background-color: %1; color: %2; border: 2px solid rgb(75, 75, 75);"
                   " border-radius: 3px; padding: 3px 12px; }"
                   "QPushButton:focus { border-color: rgb(120, 170, 255); }"
                   "QPushButton:pressed { background-color: %3; }")
        .arg(palette.color(QPalette::Button).name(), palette.color(QPalette::ButtonText).name(),
             palette.color(QPalette::Mid).name());
}
// How many times the preview animation runs through.
constexpr int kPreviewLoops = 4;
// How long the folder is left to settle after a change before it is listed again.
constexpr int kRefreshDelayMs = 200;

// Icon-size choices: item text and width; the height follows the preview proportion.
const struct {
    const char* text;
    int width;
} kIconSizes[] = {
    { "Extra Small Icons", 128 }, { "Small Icons", 160 }, { "Medium Icons", 192 },
    { "Large Icons", 240 },       { "Extra Large Icons", 320 },
};

int ClampIconIndex(int index) { return index < 0 ? 0 : index > 4 ? 4 : index; }

bool BadFolderName(const QString& name)
{
    return name.startsWith('.') || name.contains(':') || name.contains('/');
}

// A listing hands the window its events after this many entries at the least, so a small
// folder is listed at once.
constexpr int kListingSliceEntries = 32;

// Clears every execute bit; with `hide` set, then sets the hidden mark (group execute).
bool MarkHidden(const QByteArray& file, bool hide)
{
    struct stat st {};
    if (stat(file.constData(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 0666;
    if (hide)
        mode |= S_IXGRP;
    return chmod(file.constData(), mode) == 0;
}

// The hidden mark in a file's mode: group execute set and others execute clear.
bool HiddenMode(mode_t mode) { return (mode & S_IXGRP) && !(mode & S_IXOTH); }

// True when the name matches one of the name filters ("*.qivt": by its ending, ignoring case).
bool MatchesFilters(const QString& name, const QStringList& filters)
{
    for (const QString& filter : filters) {
        if (filter.startsWith('*') ? name.endsWith(filter.mid(1), Qt::CaseInsensitive)
                                   : name.compare(filter, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A name in a listed folder: its bytes, and its text as shown.
struct FolderEntry {
    QByteArray name;
    QString text;
};

// The names in a folder that match the filters, as the file system spells them, in name order
// ignoring case (no "." and ".."; hidden names included); what kind of file each is is left to
// the caller. False when the folder cannot be read.
bool ReadFolderNames(const QByteArray& folder, const QStringList& filters, std::vector<FolderEntry>& entries)
{
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString text = QFile::decodeName(name);
        if (MatchesFilters(text, filters))
            entries.push_back({ name, text });
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = a.text.compare(b.text, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return true;
}

// Reads a whole file (following a link at its name, never waiting on a pipe); false with the
// reason in `why` when it is no regular file or cannot be read.
bool ReadWholeFile(const QByteArray& file, QByteArray& bytes, QString& why)
{
    const int fd = open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    bool read_all = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!read_all)
        why = "not a regular file";
    bytes.clear();
    char buffer[65536];
    while (read_all) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            read_all = false;
        }
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<int>(got));
    }
    close(fd);
    return read_all;
}

// The part of a path after its last '/'.
QByteArray FileName(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// A folder or preset path read from the state file, made absolute: "" when it would lead out
// of the library (a ".." step, or not below the library once the parent is put back).
QString StoredLibraryPath(QString value, const QString& libDir, const QString& libParent)
{
    if (value.isEmpty() || value.split('/').contains(".."))
        return QString();
    value.prepend(libParent);
    return value == libDir || value.startsWith(libDir + "/") ? value : QString();
}

// True when the folder, as the system resolves it, lies inside the library: links that stay
// inside it are fine. A folder still to be made counts by its nearest existing parent; a
// dangling link leads nowhere and counts as outside.
bool InsideLibrary(const QString& folder, const QString& libDir)
{
    const QString library = QFileInfo(libDir).canonicalFilePath();
    QString probe = folder;
    struct stat st {};
    while (lstat(QFile::encodeName(probe).constData(), &st) != 0) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return false;
        probe = parent;
    }
    const QString resolved = QFileInfo(probe).canonicalFilePath();
    return !library.isEmpty() && !resolved.isEmpty() && (resolved == library || resolved.startsWith(library + "/"));
}

// The first folder below `folder` (in name order, each folder before the ones below it, at most
// `depth` levels down) that holds a file matching the filters; empty when there is none.
QString FirstFolderWith(const QString& folder, const QStringList& filters, int depth)
{
    if (depth <= 0)
        return QString();
    const QFileInfoList folders =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& below : folders) {
        if (below.isSymLink())
            continue;
        if (!QDir(below.filePath()).entryList(filters, QDir::Files).isEmpty())
            return below.filePath();
        const QString deeper = FirstFolderWith(below.filePath(), filters, depth - 1);
        if (!deeper.isEmpty())
            return deeper;
    }
    return QString();
}

// The reason the system gave for the last refused file operation.
QString SystemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

// A folder being listed: its names in order, and how far the listing has come.
struct Dialog::FolderListing {
    QString folder;
    QByteArray file;
    std::vector<FolderEntry> entries;
    size_t next = 0;
    int listed = 0;
    int restoreRow = -1;
    bool unhide = false;
    bool unhidden = false;
    // More than one slice: the caller saw the listing still busy.
    bool sliced = false;
    // The items made so far; they go into the list together once the folder is listed.
    QList<QStandardItem*> items;
    ~FolderListing() { qDeleteAll(items); }
};

Dialog::Dialog(QWidget* parent) : QDialog(parent), ui(new Ui_Dialog)
{
    ui->setupUi(this);
    preview_watchdog = new QTimer(this);
    preview_watchdog->setSingleShot(true);
    connect(preview_watchdog, &QTimer::timeout, this, &Dialog::preview_overran);
    // A change in the shown folder, by this user or any other, lists it again once it settles.
    refresh_timer = new QTimer(this);
    refresh_timer->setSingleShot(true);
    connect(refresh_timer, &QTimer::timeout, this, &Dialog::refresh);
    folder_watcher = new QFileSystemWatcher(this);
    connect(folder_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { refresh_timer->start(kRefreshDelayMs); });
    auto* reread = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reread, &QShortcut::activated, this, &Dialog::refresh);
    listing_timer = new QTimer(this);
    listing_timer->setSingleShot(true);
    connect(listing_timer, &QTimer::timeout, this, &Dialog::list_slice);
}

Dialog::~Dialog()
{
    // The preview thread is told to stop after its current frame and not waited for long.
    cancel_job();
    previews.reset();
    delete ui;
}

QString Dialog::settings_key(const char* name) const
{
    QString base = lib_parent_len > 0 ? lib_dir.mid(lib_parent_len) : lib_dir;
    base.replace('/', '\\');
    return base + "[" + name + (transition_mode() ? "T" : "") + "]";
}

QString Dialog::display_name(const QString& fileName, const QString& absolutePath)
{
    QString name = fileName.size() > 5 ? fileName.left(fileName.size() - 5) : fileName;
    if (absolutePath.contains(kFavorites, Qt::CaseInsensitive))
        return name;
    // An ordering prefix: one '.', up to two digits, one blank, each only when present.
    if (!name.isEmpty() && name[0] == '.')
        name.remove(0, 1);
    for (int digit = 0; digit < 2; ++digit)
        if (!name.isEmpty() && name[0].isDigit() && name[0].unicode() < 128)
            name.remove(0, 1);
    if (!name.isEmpty() && name[0] == ' ')
        name.remove(0, 1);
    return name;
}

bool Dialog::is_hidden(const QString& path)
{
    const int permissions = static_cast<int>(QFile::permissions(path));
    return (permissions & hide_flag) && !(permissions & nhide_flag);
}

bool Dialog::preset_hidden(const QString& path) const { return hidden_presets.contains(path) || is_hidden(path); }

bool Dialog::save_hidden_presets()
{
    auto settings = OpenBrowserSettings();
    settings->setValue("hiddenPresets", hidden_presets);
    QString why;
    if (SaveBrowserSettings(*settings, &why))
        return true;
    show_failure(kOperationFailed, why);
    return false;
}

bool Dialog::set_preset_hidden(const QString& path, const QByteArray& file, bool hide)
{
    // The user's own list: hiding a preset never changes the file every user sees.
    const bool listed = hidden_presets.contains(path);
    if (hide && !listed)
        hidden_presets.append(path);
    if (!hide)
        hidden_presets.removeAll(path);
    if (listed != hide && !save_hidden_presets())
        return false;
    struct stat st {};
    if (!hide && stat(file.constData(), &st) == 0 && HiddenMode(st.st_mode) && !MarkHidden(file, false)) {
        show_failure(kOperationFailed, SystemReason());
        return false;
    }
    return true;
}

void Dialog::show_empty_preview()
{
    if (pixmap_item)
        pixmap_item->setPixmap(QPixmap());
    if (preview_message)
        preview_message->setVisible(false);
}

void Dialog::show_preview_result(bool shown)
{
    // A preset that cannot be shown says so instead of leaving the last preset's frame.
    if (!shown && pixmap_item)
        pixmap_item->setPixmap(QPixmap());
    if (preview_message)
        preview_message->setVisible(!shown);
    fit_preview();
}

QIcon Dialog::placeholder_icon()
{
    // At the largest thumbnail size, so the view only ever scales it down to its cells.
    const QSize size(kIconSizes[4].width, wide() ? kIconSizes[4].width * 9 / 16 : kIconSizes[4].width * 3 / 4);
    if (placeholder.isNull() || placeholder_size != size) {
        QPixmap picture(size);
        picture.fill(QColor(70, 70, 70));
        placeholder = QIcon(picture);
        placeholder_size = size;
    }
    return placeholder;
}

void Dialog::initUI()
{
    // 1. Title.
    QString title = tarle_mode() ? "Velquin Tarle Library" : "Velquin Effscope";
    const int lastSlash = lib_dir.lastIndexOf('/');
    if (lastSlash > 0)
        title += " -- " + lib_dir.mid(lastSlash + 1);
    auto settings = OpenBrowserSettings();
    setWindowTitle(title);
    hidden_presets = settings->value("hiddenPresets").toStringList();

    // 2. Icon sizes.
    for (const auto& size : kIconSizes)
        ui->comboBox->addItem(size.text);
    const int iconIndex = ClampIconIndex(settings->value("iconSize", 0).toInt());
    set_icon_size(iconIndex);
    ui->comboBox->blockSignals(true);
    ui->comboBox->setCurrentIndex(iconIndex);
    ui->comboBox->blockSignals(false);

    // 3. Palettes.
    // The choice's text in blue, light enough to read on the dark grey (contrast 5.2:1 or more).
    QPalette choicePalette = ui->comboBox->palette();
    choicePalette.setColor(QPalette::All, QPalette::Text, QColor(120, 170, 255));
    choicePalette.setColor(QPalette::All, QPalette::ButtonText, QColor(120, 170, 255));
    ui->comboBox->setPalette(choicePalette);
    // Every role of the standard palette is set explicitly: a palette taken from the
    // application sets none, and a widget given it would inherit the dark one all the same.
    QPalette standard;
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            standard.setBrush(group, QPalette::ColorRole(role), std_palette.brush(group, QPalette::ColorRole(role)));
    std_palette = standard;
    ui->pushButton_2->setPalette(std_palette);

    // 4. Folder tree.
    dir_model = new LibraryFolderModel(this);
    dir_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    dir_model->setRootPath(lib_dir);
    current_dir = dir_model->filePath(dir_model->index(lib_dir));
    ui->treeView->setModel(dir_model);
    ui->treeView->setRootIndex(dir_model->index(lib_dir));
    for (int column = 1; column < dir_model->columnCount(); ++column)
        ui->treeView->hideColumn(column);
    ui->treeView->expandAll();
    // The model reads the folders in the background: each one is opened out as it arrives.
    admit_tree_folder(current_dir, 0, false);
    connect(dir_model, &QFileSystemModel::directoryLoaded, this, &Dialog::directoryLoaded);

    // 5. Preset list.
    list_model = new QStandardItemModel(this);
    name_filters = QStringList(tarle_mode() ? "*.qivs" : transition_mode() ? "*.qivt" : "*.qiva");
    list_dir.setNameFilters(name_filters);
    // Pipes, devices and links to them are listed too, as presets that cannot be used.
    list_dir.setFilter(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    list_dir.setSorting(QDir::Name | QDir::IgnoreCase);
    ui->listView->setModel(list_model);
    // One line of name under each picture, cut in the middle when too long (the whole name is
    // the item's tool tip): one long name never makes every cell tall.
    ui->listView->setWordWrap(false);
    ui->listView->setTextElideMode(Qt::ElideMiddle);

    // 6. Preview, with the message shown in place of a preset that cannot be shown.
    scene = new QGraphicsScene(this);
    ui->graphicsView->setScene(scene);
    pixmap_item = scene->addPixmap(QPixmap());
    pixmap_item->setTransformationMode(Qt::SmoothTransformation);
    ui->graphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->graphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->graphicsView->viewport()->installEventFilter(this);
    preview_message = scene->addSimpleText(kCannotShow);
    preview_message->setBrush(QApplication::palette().color(QPalette::Text));
    preview_message->setVisible(false);

    // 7. Selection handlers.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Dialog::treeview_selchanged);
    connect(ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Dialog::listview_selchanged);
    connect(ui->listView, &QListView::doubleClicked, this, &Dialog::listview_doubleClicked);
    // Scrolling or resizing brings other items into view: their thumbnails are made then.
    connect(ui->listView->verticalScrollBar(), &QScrollBar::valueChanged, this, &Dialog::schedule_thumbnails);
    ui->listView->viewport()->installEventFilter(this);

    // 8. The folder to open.
    QString folder = StoredLibraryPath(settings->value(settings_key("Dir")).toString(), lib_dir,
                                       lib_parent_len > 0 ? lib_parent : QString());
    if (folder.isEmpty()) {
        const QString favorites = lib_dir + FOLDER_SEPARATOR + kFavorites;
        folder = favorites;
        if (tarle_mode()) {
            if (lib_dir.contains("Tarles Pro"))
                folder = lib_dir + "/Tarles/Irises1";
            if (lib_dir.contains("MB Tarles"))
                folder = lib_dir + "/Irises1";
            // A library opens on maps: when the folder above has none, on the first folder that
            // has some.
            if (QDir(folder).entryList(name_filters, QDir::Files).isEmpty()) {
                const QString withMaps = FirstFolderWith(lib_dir, name_filters, 4);
                if (!withMaps.isEmpty())
                    folder = withMaps;
            }
        } else {
            const QDir library(lib_dir);
            const QFileInfoList entries =
                library.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QFileInfo& entry : entries)
                if (!entry.filePath().contains(kFavorites)) {
                    folder = entry.filePath();
                    break;
                }
        }
    }

    // 9. The preset to select again.
    restore_item = StoredLibraryPath(settings->value(settings_key("Item")).toString(), lib_dir,
                                     lib_parent_len > 0 ? lib_parent : QString());

    // 10. Show the folder; its selection lists it.
    const QModelIndex folderIndex = QFileInfo(folder).isDir() ? dir_model->index(folder) : QModelIndex();
    if (folderIndex.isValid()) {
        ui->treeView->scrollTo(folderIndex);
        ui->treeView->setCurrentIndex(folderIndex);
    }

    // 11. Splitters.
    // With no state kept, the preview and the list share the height evenly (left to their size
    // hints, the preview was squeezed into a strip above the list).
    if (!ui->splitter->restoreState(settings->value("vsplit").toByteArray()))
        ui->splitter->setSizes({ 1000, 1000 });
    ui->splitter_2->restoreState(settings->value("hsplit").toByteArray());

    // 12. Time line.
    timeline = new QTimeLine(2000, this);
    timeline->setFrameRange(0, 29);
    // A few loops, then the preview rests on its last frame and the window uses no processor
    // while nothing changes; a new selection starts it again.
    timeline->setLoopCount(kPreviewLoops);
    connect(timeline, &QTimeLine::frameChanged, this, &Dialog::timeline_framechanged);
    timeline->start();

    // Keyboard focus shows as a light blue frame (5.2:1 against the window's dark grey, 3.7:1
    // against the buttons' frame without focus) on the tree, the list, the preview and the
    // buttons; the frames are there without focus too, so nothing moves when focus goes round.
    // The buttons keep their own palettes' colours.
    setStyleSheet(QString(kFocusStyle));
    ui->pushButton->setStyleSheet(ButtonFocusStyle(ui->pushButton->palette()));
    ui->pushButton_2->setStyleSheet(ButtonFocusStyle(std_palette));

    // 13. Progress bar.
    ui->progressBar->setStyleSheet("QProgressBar::chunk{background-color: #555555; width: 10px;\tmargin: 0.5px;\t}");
    ui->progressBar->setFormat(dpb);

    // On a screen smaller than the form (1024 x 768), the window fits the screen's free area
    // with room for the window manager's frame; its layouts take the rest.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(16, 48)));
}

void Dialog::on_comboBox_currentIndexChanged(int index) { set_icon_size(index); }

void Dialog::set_icon_size(int index)
{
    index = ClampIconIndex(index);
    const int width = kIconSizes[index].width;
    const int height = wide() ? width * 9 / 16 : width * 3 / 4;
    ui->listView->setIconSize(QSize(width, height));
    // Every cell is the picture's size and one line of name, whatever the pictures it holds now.
    const int line = ui->listView->fontMetrics().height();
    ui->listView->setGridSize(QSize(width + 8, height + line + 10));
    thumb_w = 320;
    thumb_h = wide() ? 180 : 240;
    icon_size = index;
    // Thumbnails are kept at the size shown: the ones in view are made again at the new size.
    if (list_model) {
        for (int row = 0; row < list_model->rowCount(); ++row) {
            QStandardItem* item = list_model->item(row);
            if (item->flags() == Qt::NoItemFlags)
                continue;
            item->setData(true, thumbnail_pending_role);
            // Until it is made again, the old picture stands in at the new size, so the cells
            // take that size at once.
            const QIcon old = item->icon();
            if (old.cacheKey() != placeholder.cacheKey() && !old.availableSizes().isEmpty())
                item->setIcon(QIcon(old.pixmap(old.availableSizes().first())
                                        .scaled(QSize(width, height), Qt::KeepAspectRatio, Qt::FastTransformation)));
        }
        schedule_thumbnails();
    }
}

void Dialog::update_listView_dir(const QString& folder)
{
    if (listing() && folder == folder_listing->folder && !unhide_all)
        return;
    if (!listing() && folder == current_dir) {
        ui->listView->selectionModel()->select(list_model->index(0, 0), QItemSelectionModel::Select);
        return;
    }
    folder_listing.reset();
    listing_timer->stop();
    has_hidden = 0;
    item_count = 0;
    if (timeline)
        timeline->stop();
    // The shown animation's other frames are not made for a folder no longer shown.
    animation_rest_wanted = false;
    ++listing_serial;
    list_model->clear();
    // Only the shown folder is watched.
    if (!folder_watcher->directories().isEmpty())
        folder_watcher->removePaths(folder_watcher->directories());
    if (!folder.isEmpty())
        folder_watcher->addPath(folder);

    if (folder.isEmpty()) {
        list_dir.setPath(lib_dir);
        current_dir.clear();
        show_empty_preview();
        return;
    }
    list_dir.setPath(folder);
    // The names are read as the file system spells them: one that is not valid UTF-8 is shown
    // with replacement characters and still reaches its own file.
    auto listing = std::make_unique<FolderListing>();
    listing->folder = folder;
    listing->file = QFile::encodeName(folder);
    folder_unreadable = !ReadFolderNames(listing->file, name_filters, listing->entries);
    if (listing->entries.empty()) {
        current_dir = folder;
        show_empty_preview();
        return;
    }

    busy = 1;
    ui->progressBar->setFormat("Loading... %p%");
    ui->progressBar->setRange(0, static_cast<int>(listing->entries.size()));
    ui->progressBar->setValue(0);
    // Restoring every hidden preset lists the folder whole at once: the listing after it
    // must find no mark left.
    listing->unhide = unhide_all != 0;
    folder_listing = std::move(listing);
    list_slice();
}

void Dialog::list_slice()
{
    if (!folder_listing)
        return;
    FolderListing& listing = *folder_listing;
    QElapsedTimer slice;
    slice.start();
    for (int done = 0; listing.next < listing.entries.size(); ++done) {
        // A big folder hands the window its events every slice.
        if (!listing.unhide && done >= kListingSliceEntries && slice.elapsed() >= listing_slice_ms)
            break;
        const FolderEntry& entry = listing.entries[listing.next];
        ui->progressBar->setValue(static_cast<int>(listing.next));
        ++listing.next;
        const QByteArray file = listing.file + '/' + entry.name;
        struct stat st {};
        const bool exists = stat(file.constData(), &st) == 0;
        struct stat link {};
        // Folders are not listed; a link that leads nowhere is, as an unusable preset.
        if (exists ? S_ISDIR(st.st_mode) : lstat(file.constData(), &link) != 0)
            continue;
        const QString path = listing.folder + '/' + entry.text;
        bool hiddenShown = false;
        if (hidden_presets.contains(path) || (exists && HiddenMode(st.st_mode))) {
            if (listing.unhide) {
                if (exists && HiddenMode(st.st_mode))
                    MarkHidden(file, false);
                hidden_presets.removeAll(path);
                listing.unhidden = true;
                continue;
            }
            has_hidden = 1;
            if (!show_hidden)
                continue;
            hiddenShown = true;
        }
        QString name = display_name(entry.text, path);
        if (hiddenShown)
            name += " [Hidden]";
        // Only a regular file is ever opened: a pipe or device (or a link to one) is listed as
        // unusable, can be neither selected nor opened, and keeps the placeholder picture.
        const bool usable = exists && S_ISREG(st.st_mode);
        if (!usable)
            name += " [Unusable]";
        // Thumbnails are made later, only for the items the user can see (fill_thumbnails).
        auto* item = new QStandardItem(placeholder_icon(), name);
        item->setToolTip(name);
        item->setData(usable, thumbnail_pending_role);
        if (!usable)
            item->setFlags(Qt::NoItemFlags);
        item->setData(entry.text, Qt::AccessibleTextRole);
        item->setData(path, Qt::AccessibleDescriptionRole);
        item->setData(file, file_path_role);
        if (path == restore_item)
            listing.restoreRow = listing.listed;
        ++listing.listed;
        listing.items.append(item);
    }
    if (listing.next < listing.entries.size()) {
        listing.sliced = true;
        listing_timer->start(0);
        return;
    }
    finish_listing();
}

void Dialog::finish_listing()
{
    const std::unique_ptr<FolderListing> listing = std::move(folder_listing);
    if (listing->unhidden)
        save_hidden_presets();
    item_count = listing->listed;
    if (item_count == 0)
        show_empty_preview();
    else {
        // Added as rows: the list view lays out what a row insertion tells it of, and a new
        // column would leave its batched layout to chance.
        list_model->setColumnCount(1);
        list_model->invisibleRootItem()->appendRows(listing->items);
    }
    listing->items.clear();

    current_dir = listing->folder;
    if (timeline && timeline->state() != QTimeLine::Running)
        timeline->start();
    ui->progressBar->setValue(0);
    ui->progressBar->setFormat(dpb);
    busy = 0;
    // The caller could not tell a folder listed in slices to be empty.
    if (listing->sliced && item_count < 1)
        ui->progressBar->setFormat("Empty folder");

    const QModelIndex selected = list_model->index(listing->restoreRow >= 0 ? listing->restoreRow : 0, 0);
    ui->listView->selectionModel()->select(selected, QItemSelectionModel::Select);
    ui->listView->scrollTo(selected);
    schedule_thumbnails();
}

void Dialog::refresh()
{
    if (current_dir.isEmpty() && !listing())
        return;
    restore_item = current_item;
    relist();
    if (item_count < 1 && busy == 0)
        ui->progressBar->setFormat(folder_unreadable ? "This folder cannot be read" : "Empty folder");
}

void Dialog::relist()
{
    // A folder still being listed is listed again from its start.
    const QString folder = listing() ? folder_listing->folder : current_dir;
    if (folder.isEmpty())
        return;
    folder_listing.reset();
    current_dir.clear();
    update_listView_dir(folder);
}

void Dialog::treeview_selchanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!selected.indexes().isEmpty()) {
        update_listView_dir(dir_model->filePath(selected.indexes().first()));
        if (item_count < 1 && busy == 0)
            ui->progressBar->setFormat(folder_unreadable ? "This folder cannot be read" : "Empty folder");
        return;
    }
    update_listView_dir(QString());
    show_empty_preview();
    if (!deselected.indexes().isEmpty())
        ui->treeView->selectionModel()->select(deselected.indexes().first(), QItemSelectionModel::ClearAndSelect);
}

void Dialog::listview_selchanged(const QItemSelection& selected, const QItemSelection&)
{
    if (timeline)
        timeline->stop();
    if (!selected.indexes().isEmpty()) {
        const QStandardItem* item = list_model->itemFromIndex(selected.indexes().first());
        current_item = item ? item->data(Qt::AccessibleDescriptionRole).toString() : QString();
        current_file = item ? item->data(file_path_role).toByteArray() : QByteArray();
        // The 30 frames are made on the preview thread and shown as they come.
        start_animation();
        return;
    }
    ++animation_serial;
    animation_wanted = false;
    animation_rest_wanted = false;
    frames.clear();
    show_empty_preview();
    current_item.clear();
    current_file.clear();
}

void Dialog::timeline_framechanged(int frame)
{
    if (pixmap_item && frame >= 0 && frames.size() > frame) {
        const QSize before = pixmap_item->pixmap().size();
        pixmap_item->setPixmap(frames[frame]);
        if (frames[frame].size() != before)
            fit_preview();
    }
}

void Dialog::fit_preview()
{
    // The whole picture is scaled into the view, proportions kept, with no scroll bars.
    if (!scene || !pixmap_item)
        return;
    if (pixmap_item->pixmap().isNull()) {
        // The message keeps the size of the window's text, in the middle of the view.
        if (!preview_message || !preview_message->isVisible())
            return;
        ui->graphicsView->resetTransform();
        scene->setSceneRect(preview_message->sceneBoundingRect());
        ui->graphicsView->centerOn(preview_message);
        return;
    }
    scene->setSceneRect(pixmap_item->sceneBoundingRect());
    ui->graphicsView->fitInView(pixmap_item, Qt::KeepAspectRatio);
}

void Dialog::write_result(const QByteArray& file)
{
    // The path as the file system spells it, so that the plug-in opens this very file.
    QByteArray bytes = file;
    bytes.append('\0');
    const std::string answer = FxUserExchangeFile("preset.qivo");
    if (!FxReplaceFile(answer.c_str(), bytes.constData(), static_cast<size_t>(bytes.size()), FX_EXCHANGE_FILE_MODE)) {
        const int error = errno;
        answer_lost = true;
        std::fprintf(stderr, "Velquin FX: the choice cannot be handed back: %s cannot be written (%s)\n",
            answer.empty() ? "the answer file" : answer.c_str(), std::strerror(error));
    }
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->listView->viewport() && event->type() == QEvent::Resize)
        schedule_thumbnails();
    if (watched == ui->graphicsView->viewport() && event->type() == QEvent::Resize)
        fit_preview();
    return QDialog::eventFilter(watched, event);
}

void Dialog::reject()
{
    // Escape leaves as Cancel does: through the close, which keeps the window's state.
    close();
}

void Dialog::on_pushButton_clicked()
{
    struct stat st {};
    if (!current_file.isEmpty() && stat(current_file.constData(), &st) == 0 && S_ISREG(st.st_mode))
        write_result(current_file);
    close();
}

void Dialog::listview_doubleClicked(const QModelIndex& index)
{
    if (index.isValid()) {
        const QStandardItem* item = list_model->itemFromIndex(index);
        const QByteArray file = item ? item->data(file_path_role).toByteArray() : QByteArray();
        // A vanished preset's path still goes back; one that is there but no regular file never does.
        struct stat st {};
        if (stat(file.constData(), &st) != 0 || S_ISREG(st.st_mode))
            write_result(file);
    }
    close();
}

void Dialog::on_pushButton_2_clicked() { close(); }

void Dialog::closeEvent(QCloseEvent* event)
{
    auto settings = OpenBrowserSettings();
    settings->setValue("geometry", saveGeometry());
    settings->setValue("vsplit", ui->splitter->saveState());
    settings->setValue("hsplit", ui->splitter_2->saveState());
    // A folder still being listed is the one shown.
    QString folder = listing() ? folder_listing->folder : current_dir;
    QString item = current_item;
    if (lib_parent_len > 0) {
        folder.remove(0, lib_parent_len);
        item.remove(0, lib_parent_len);
    }
    if (!folder.isEmpty()) {
        settings->setValue(settings_key("Dir"), folder);
        if (!item.isEmpty())
            settings->setValue(settings_key("Item"), item);
    }
    const int index = ui->comboBox->currentIndex();
    if (index >= 0 && index <= 4)
        settings->setValue("iconSize", index);
    settings->setValue("defaultImages", default_images);
    QString why;
    if (!SaveBrowserSettings(*settings, &why))
        show_failure("The browser's settings could not be saved.", why);
    event->accept();
}

bool Dialog::admit_tree_folder(const QString& path, int depth, bool via_link)
{
    struct stat st {};
    if (depth > kTreeDepth || stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QPair<quint64, quint64> key(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
    if (tree_walked.contains(key))
        return false;
    tree_walked.insert(key);
    tree_folders.insert(path, TreeFolder { depth, via_link });
    return true;
}

void Dialog::directoryLoaded(const QString& path)
{
    const QModelIndex index = dir_model->index(path);
    // Only the folders the walk let in are opened out by it; any other the user opens by hand.
    const auto walked = tree_folders.constFind(path);
    if (!index.isValid() || walked == tree_folders.constEnd())
        return;
    const TreeFolder parent = walked.value();
    while (dir_model->canFetchMore(index))
        dir_model->fetchMore(index);
    for (int row = dir_model->rowCount(index) - 1; row >= 0; --row) {
        const QModelIndex child = dir_model->index(row, 0, index);
        const QString childPath = dir_model->filePath(child);
        struct stat st {};
        const bool link = lstat(QFile::encodeName(childPath).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        // A link is followed once: none inside a folder a link led to.
        if (link && parent.via_link)
            continue;
        if (!admit_tree_folder(childPath, parent.depth + 1, parent.via_link || link))
            continue;
        while (dir_model->canFetchMore(child))
            dir_model->fetchMore(child);
    }
    ui->treeView->expand(index);
}

void Dialog::show_failure(const QString& text, const QString& informative)
{
    QMessageBox box(this);
    box.setPalette(std_palette);
    box.setText(text);
    box.setInformativeText(informative);
    box.exec();
}

bool Dialog::ask_name(const QString& title, const QString& label, const QString& text, QString& name)
{
    QInputDialog input(this);
    input.setPalette(std_palette);
    input.setWindowTitle(title);
    input.setLabelText(label);
    input.setTextValue(text);
    input.setInputMode(QInputDialog::TextInput);
    if (input.exec() != QDialog::Accepted)
        return false;
    name = input.textValue();
    return true;
}

void Dialog::add_hidden_items(QMenu& menu)
{
    menu.addAction(show_hidden ? "Do not show hidden presets" : "Temporarily show hidden presets");
}

void Dialog::run_hidden_action(const QString& text)
{
    if (text == "Restore all hidden presets from this folder") {
        unhide_all = 1;
        relist();
        unhide_all = 0;
        relist();
    } else if (text == "Temporarily show hidden presets") {
        show_hidden = 1;
        relist();
    } else if (text == "Do not show hidden presets") {
        show_hidden = 0;
        relist();
    }
}

void Dialog::on_listView_customContextMenuRequested(const QPoint& pos)
{
    const QPoint globalPos = ui->listView->viewport()->mapToGlobal(pos);
    const QModelIndex index = ui->listView->indexAt(pos);
    const QStandardItem* item = index.isValid() ? list_model->itemFromIndex(index) : nullptr;

    if (!item) {
        if (!has_hidden)
            return;
        QMenu menu(this);
        menu.addAction("Restore all hidden presets from this folder");
        add_hidden_items(menu);
        if (QAction* chosen = menu.exec(globalPos))
            run_hidden_action(chosen->text());
        return;
    }

    const QString preset = item->data(Qt::AccessibleDescriptionRole).toString();
    const QByteArray file = item->data(file_path_role).toByteArray();
    const int lastSlash = preset.lastIndexOf('/');
    if (preset.isEmpty() || lastSlash < 1 || preset.size() - lastSlash - 1 <= 5)
        return;
    const QString presetFolder = preset.left(lastSlash);
    const QString favorites = lib_dir + FOLDER_SEPARATOR + kFavorites;

    QMenu menu(this);
    if (has_hidden) {
        add_hidden_items(menu);
        menu.addAction("Restore all hidden presets from this folder");
    }
    struct stat st {};
    const bool hidden =
        hidden_presets.contains(preset) || (stat(file.constData(), &st) == 0 && HiddenMode(st.st_mode));
    menu.addAction(hidden ? "Restore this preset as visible" : "Hide this preset");
    if (preset.contains(kFavorites)) {
        menu.addAction("Rename this preset");
        menu.addAction("Delete this preset");
    }
    const QFileInfoList favoriteFolders = QDir(favorites).entryInfoList(
        QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : favoriteFolders) {
        if (folder.filePath() == presetFolder)
            continue;
        QAction* copy = menu.addAction("Copy to " + folder.fileName());
        copy->setStatusTip(folder.filePath());
        copy->setToolTip(folder.fileName());
    }
    if (presetFolder.compare(favorites, Qt::CaseInsensitive) != 0)
        menu.addAction("Copy to My Favorites");
    QAction* newFolder = menu.addAction("Copy to My Favorites >> [new subfolder]");

    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    const QString text = chosen->text();
    if (text == "Hide this preset" || text == "Restore this preset as visible") {
        set_preset_hidden(preset, file, text == "Hide this preset");
        relist();
    } else if (text == "Rename this preset") {
        QString name;
        const QString fileName = preset.mid(lastSlash + 1);
        if (!ask_name("Rename", "Enter Name", fileName.left(fileName.size() - 5), name))
            return;
        if (name.startsWith('.') || name.contains(':')) {
            show_failure(kOperationFailed, "A file name can't contain : or begin with a .");
            return;
        }
        // A '/' would move the preset out of its folder.
        if (name.contains('/')) {
            show_failure(kOperationFailed, "A file name can't contain /");
            return;
        }
        const QString extension = transition_mode() ? ".qivt" : tarle_mode() ? ".qivs" : ".qiva";
        const QString renamed = presetFolder + FOLDER_SEPARATOR + name + extension;
        if (renamed.compare(preset, Qt::CaseInsensitive) == 0 || QFileInfo::exists(renamed)) {
            show_failure(kOperationFailed, "File already exist");
            return;
        }
        if (std::rename(file.constData(), QFile::encodeName(renamed).constData()) != 0)
            show_failure(kOperationFailed, SystemReason());
        relist();
    } else if (text == "Delete this preset") {
        QMessageBox question(QMessageBox::Question, "Fx Browser",
                             "Do you want to permanently delete " + preset + "?",
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() != QMessageBox::Yes)
            return;
        if (unlink(file.constData()) != 0)
            show_failure(kOperationFailed, SystemReason());
        relist();
    } else if (text.startsWith("Copy to ")) {
        copy_preset(file, chosen->statusTip(), chosen == newFolder);
    } else {
        run_hidden_action(text);
    }
}

void Dialog::copy_preset(const QByteArray& file, QString target, bool new_subfolder)
{
    const QString favorites = lib_dir + FOLDER_SEPARATOR + kFavorites;
    if (!target.contains(favorites))
        target = favorites;
    if (new_subfolder) {
        QString name;
        if (!ask_name("New Folder", "Enter Name", "folder_name", name))
            return;
        if (BadFolderName(name)) {
            show_failure(kOperationFailed, kFolderNameRule);
            return;
        }
        target = favorites + FOLDER_SEPARATOR + name;
        if (QFileInfo::exists(target)) {
            show_failure(kOperationFailed, kFolderExists);
            return;
        }
        if (!InsideLibrary(target, lib_dir)) {
            show_failure(kOperationFailed, target + " leads out of the library; nothing was copied.");
            return;
        }
        if (!QDir().mkpath(target)) {
            show_failure(kOperationFailed, SystemReason());
            return;
        }
    }

    // A favourites folder may be a link another user made: the copy goes only where the folder
    // really is, and only when that is inside the library.
    if (!InsideLibrary(target, lib_dir)) {
        show_failure(kOperationFailed, target + " leads out of the library; nothing was copied.");
        return;
    }
    const QString resolved = QFileInfo(target).canonicalFilePath();
    if (!resolved.isEmpty())
        target = resolved;
    const QByteArray destination = QFile::encodeName(target) + '/' + FileName(file);
    struct stat st {};
    if (lstat(destination.constData(), &st) == 0) {
        QMessageBox question(this);
        question.setPalette(std_palette);
        question.setText("The file already exists.");
        question.setInformativeText("Do you want to overwrite it?");
        question.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        if (question.exec() != QMessageBox::Ok)
            return;
    }
    // The copy is made beside the destination and only then put in its place, so a failed
    // copy leaves the existing file as it was.
    QByteArray bytes;
    QString why;
    if (!ReadWholeFile(file, bytes, why)) {
        show_failure(kOperationFailed, why);
        return;
    }
    if (!FxReplaceFile(destination.constData(), bytes.constData(),
                       static_cast<size_t>(bytes.size()), 0666)) {
        show_failure(kOperationFailed, SystemReason());
        return;
    }
    QString where = target.mid(favorites.size());
    ui->progressBar->setFormat("Copied to My Favorites" + where);
}

void Dialog::on_graphicsView_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu(this);
    QAction* output = menu.addAction("Output");
    QAction* source1 = menu.addAction(transition_mode() ? "Source1" : "Source");
    QAction* source2 = transition_mode() ? menu.addAction("Source2") : nullptr;
    QAction* defaults = nullptr;
    for (QAction* view : { output, source1, source2 })
        if (view)
            view->setCheckable(true);
    output->setChecked(preview_view == 0);
    source1->setChecked(preview_view == 1);
    if (source2)
        source2->setChecked(preview_view == 2);
    if (!tarle_mode()) {
        menu.addSeparator();
        defaults = menu.addAction("Use default images");
        defaults->setCheckable(true);
        defaults->setChecked(default_images != 0);
    }

    QAction* chosen = menu.exec(ui->graphicsView->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == output)
        preview_view = 0;
    else if (chosen == source1)
        preview_view = 1;
    else if (chosen == source2)
        preview_view = 2;
    else if (chosen == defaults) {
        default_images = default_images == 0 ? 1 : 0;
        const QString first = default_images ? (wide() ? "dwp1.bmp" : "dp1.bmp") : "hp1.bmp";
        const QString second = default_images ? (wide() ? "dwp2.bmp" : "dp2.bmp") : "hp2.bmp";
        auto load = [](const QString& path) {
            QImage image(path);
            if (!image.isNull() && image.width() < 480)
                image = image.scaledToWidth(480, Qt::SmoothTransformation);
            return image;
        };
        src_image1 = load(PreviewImagePath(first));
        if (transition_mode())
            src_image2 = load(PreviewImagePath(second));
        relist();
    }
    start_animation();
}

void Dialog::on_treeView_customContextMenuRequested(const QPoint& pos)
{
    const QModelIndex index = ui->treeView->indexAt(pos);
    if (!index.isValid())
        return;
    const QString folder = dir_model->filePath(index);
    const QFileInfo info(folder);
    const QString parent = info.path();
    if (!parent.contains(kFavorites))
        return;

    QMenu menu(this);
    QAction* rename = menu.addAction("Rename this folder");
    QAction* remove = nullptr;
    if (QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        remove = menu.addAction("Delete this folder");
    QAction* chosen = menu.exec(ui->treeView->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == remove) {
        if (!QDir(parent).rmdir(info.fileName()))
            show_failure(kOperationFailed, SystemReason());
        return;
    }
    if (chosen != rename)
        return;
    QString name;
    if (!ask_name("Rename Folder", "Enter Name", info.fileName(), name))
        return;
    if (BadFolderName(name)) {
        show_failure(kOperationFailed, kFolderNameRule);
        return;
    }
    const QString renamed = parent + FOLDER_SEPARATOR + name;
    if (QFileInfo::exists(renamed)) {
        show_failure(kOperationFailed, kFolderExists);
        return;
    }
    if (!QDir(parent).rename(info.fileName(), name)) {
        show_failure(kOperationFailed, SystemReason());
        return;
    }
    update_listView_dir(renamed);
}
