#pragma once
// Dialog: the preset browser window. A folder tree of one preset library on the left, the
// animated preview of the selected preset above the thumbnails of the current folder, and a
// bottom row with progress, icon size, "Cancel" and "Open". The user's own presets live in the
// library's "--My Favorites--" folder, where they can be copied, renamed and deleted; any preset
// can be hidden (a mark in its file's execute bits, so it travels with the file). The chosen
// preset's path goes back to the plug-in in "preset.qivo"; the window's state lives in "fxb.ini".
// The window's thread never renders: the preview animation and the thumbnails are made one job
// at a time on a preview thread (PreviewThread) and shown as they arrive. A job that overruns
// its time limit gives up that thread and its renderer for a new one, and its preset shows
// "cannot show this preset". The shown folder is watched, and F5 reads it again.
#include "browser_app/PreviewThread.h"
#include "browser_app/UiDialog.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QItemSelection>
#include <QList>
#include <QPalette>
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QFileSystemModel;
class QFileSystemWatcher;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QTimeLine;
class QTimer;

// The hidden mark: group execute set and others execute clear (Qt's permission flags).
inline constexpr int hide_flag = 0x10;
inline constexpr int nhide_flag = 0x1;

// The image as a pixmap through premultiplied 32-bit ARGB.
QPixmap image_to_pixmap(const QImage& image);

// Item role of the preset list: true while a listed preset still waits for its thumbnail.
inline constexpr int thumbnail_pending_role = Qt::UserRole + 1;
// Item role of the preset list: true when the preset's thumbnail says it cannot be shown.
inline constexpr int cannot_show_role = Qt::UserRole + 2;
// Item role of the preset list: the preset's path as the file system spells it (bytes). The
// shown name and the path text are decoded from it and may have lost bytes that are not valid
// UTF-8; the file is always reached through this one.
inline constexpr int file_path_role = Qt::UserRole + 3;
// Item role of the preset list: the name of the effect its thumbnail is drawn with, read when
// first needed (empty when the renderer does not pick it from the preset).
inline constexpr int effect_role = Qt::UserRole + 4;

class Dialog : public QDialog {
    Q_OBJECT
public:
    enum class PreviewJob { None, Animation, Thumbnail };
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

    // Preview set-up from the command line's library and mode: library parent, images,
    // current effect data; called once before initUI.
    void initFX();
    // Window set-up: title, icon sizes, models, the folder and preset to show, the time line.
    void initUI();
    // Lists the presets of a folder and selects one.
    void update_listView_dir(const QString& folder);
    // Hands the preview thread its next job when it has none: the first frame of the selected
    // preset's animation, then the thumbnails of the listed presets in view that do not have one
    // yet, then the animation's other frames.
    void fill_thumbnails();
    void schedule_thumbnails();
    // Scales the preview picture (or the message in its place) into its view.
    void fit_preview();
    // Asks for the selected preset's animation; its frames are shown as they arrive and the
    // time line runs once all are there.
    void start_animation();
    // Lists the current folder again, keeping the selected preset when it is still there.
    void refresh();
    // The block to render for a preset file's bytes (signature and a 64 KiB block): the
    // current effect of the plug-in with the preset's parameter values, in a new 65568-byte
    // buffer that the caller frees, or the preset's own block (preset + 32) when there is no
    // current effect or the merged text does not fit.
    unsigned char* get_preset_data(const QByteArray& current, unsigned char* preset);
    // A preset's thumbnail, made on the preview thread while the caller waits; an empty icon
    // when none can be made.
    QIcon update_icon(const QString& path);
    // Fills `frames` with the preset's animation, made on the preview thread while the caller
    // waits; the number of frames made.
    int update_animation(const QString& path);
    // What the previews are made from now.
    PreviewInputs preview_inputs() const;
    // True while the preview thread has a job of the window's or one waits to be handed over,
    // and while a folder is being listed.
    bool previews_busy() const
    {
        return job != PreviewJob::None || animation_wanted || animation_rest_wanted || listing();
    }
    // True while a folder is being listed: a big folder is listed a slice at a time, and the
    // window handles its events between the slices.
    bool listing() const { return folder_listing != nullptr; }

    // The shown name of a preset file (extension and ordering prefix dropped outside the
    // favourites folder).
    static QString display_name(const QString& fileName, const QString& absolutePath);
    // The picture of a preset without a thumbnail: a plain cell of the largest icon size.
    QIcon placeholder_icon();
    // The thumbnail of a preset that cannot be shown: the cell with "cannot show this preset".
    QIcon cannot_show_icon();
    // True when the file carries the hidden mark (set by earlier versions, for every user).
    static bool is_hidden(const QString& path);
    // True when the preset is hidden for this user: the file's mark, or the user's own list.
    bool preset_hidden(const QString& path) const;

    QString lib_dir;
    QString install_dir;
    QString system_dir;
    QString lib_parent;
    QString mode;
    QPalette std_palette;
    // Set when the chosen preset's path could not be written for the plug-in (a full disk):
    // the program then ends with FX_EXIT_ANSWER_NOT_WRITTEN.
    bool answer_lost = false;
    // Makes thumbnails and animations; made by initFX.
    std::unique_ptr<PreviewThread> previews;
    // How long one frame of a preview may take before its preset counts as one that cannot be
    // shown and its renderer is given up. A slow effect on a busy machine takes well under a
    // second a frame.
    int preview_limit_ms = 8000;
    // Whether the running preview job's time is being counted.
    bool preview_time_running() const;
    // How long one slice of a folder's listing may run before the window handles its events.
    int listing_slice_ms = 30;
    Ui_Dialog* ui = nullptr;
    QString current_dir;
    QString current_item;
    // The selected preset as the file system spells it (see file_path_role).
    QByteArray current_file;
    QString restore_item;
    QDir list_dir;
    QStringList name_filters;
    QFileSystemModel* dir_model = nullptr;
    QStandardItemModel* list_model = nullptr;
    QGraphicsScene* scene = nullptr;
    QGraphicsPixmapItem* pixmap_item = nullptr;
    // "cannot show this preset", shown over the preview when a preset gives no picture.
    QGraphicsSimpleTextItem* preview_message = nullptr;
    QImage src_image1;
    QImage src_image2;
    QList<QPixmap> frames;
    QTimeLine* timeline = nullptr;
    int has_hidden = 0;
    int show_hidden = 0;
    int unhide_all = 0;
    int item_count = 0;
    int icon_size = 0;
    int thumb_w = 240;
    int thumb_h = 180;
    int busy = 0;
    int preview_view = 0;
    int default_images = 0;
    int lib_parent_len = 0;
    int no_current_data = 0;
    // The last listing found its folder unreadable.
    bool folder_unreadable = false;
    QByteArray current_data;
    // The presets this user hid, by absolute path; kept in the user's own "fxb.ini".
    QStringList hidden_presets;
    // The folder tree opens out each folder once: the folders it walks, by path, with their
    // depth below the library and whether a link led there; and by device and inode, so a
    // folder reached again (a link to "." or to a parent) is not walked again.
    struct TreeFolder {
        int depth = 0;
        bool via_link = false;
    };
    static constexpr int kTreeDepth = 16;
    QHash<QString, TreeFolder> tree_folders;
    QSet<QPair<quint64, quint64>> tree_walked;
    QFileSystemWatcher* folder_watcher = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void directoryLoaded(const QString& path);
    void treeview_selchanged(const QItemSelection& selected, const QItemSelection& deselected);
    void listview_selchanged(const QItemSelection& selected, const QItemSelection& deselected);
    void listview_doubleClicked(const QModelIndex& index);
    void timeline_framechanged(int frame);
    void on_listView_customContextMenuRequested(const QPoint& pos);
    void on_graphicsView_customContextMenuRequested(const QPoint& pos);
    void on_comboBox_currentIndexChanged(int index);
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();
    void on_treeView_customContextMenuRequested(const QPoint& pos);

private:
    char first_mode_letter() const { return mode.size() > 0 ? mode[0].toLatin1() : '\0'; }
    bool wide() const { return mode.size() > 1 && mode[1] == QChar('W'); }
    bool transition_mode() const { return first_mode_letter() == 'T'; }
    bool tarle_mode() const { return first_mode_letter() == 'S'; }
    // "fxb.ini" key base of this library, with the mode's suffix added to "Dir" or "Item".
    QString settings_key(const char* name) const;
    void show_empty_preview();
    void start_preview_thread();
    // The selected preset's animation from frame `from` on: its first frame alone, or the rest.
    void start_animation_job(int from);
    void start_thumbnail_job(int row);
    // The effect a preset is drawn with, from its file; empty for gradient maps and when the
    // plug-in's current effect draws every preset.
    QByteArray effect_of(const QByteArray& file) const;
    // The job numbered `serial` has the renderer now: its time limit starts.
    void job_started(int serial);
    void animation_frame(int serial, const QImage& frame);
    // The animation job from frame `from` ended having reached frame `reached`.
    void animation_done(int serial, int from, int reached);
    void thumbnail_done(int listing, const QByteArray& file, const QImage& thumbnail);
    // The running job overran its time: its thread is given up for a new one.
    void preview_overran();
    void end_job();
    void set_thumbnail(QStandardItem* item, const QImage& thumbnail);
    // The key under which a preset that cannot be shown is remembered: its path and what it
    // held when it was tried.
    static QByteArray unshowable_key(const QByteArray& file);
    void cancel_job();
    // After an animation was made: its frames, or the message that the preset cannot be shown.
    void show_preview_result(bool shown);
    void relist();
    // Lists the next slice of the folder being listed; the rest follows from the event loop.
    void list_slice();
    void finish_listing();
    void set_icon_size(int index);
    void write_result(const QByteArray& file);
    // Message box with the error title line and an explanation, in the standard palette.
    void show_failure(const QString& text, const QString& informative);
    // Input dialog in the standard palette; false when cancelled.
    bool ask_name(const QString& title, const QString& label, const QString& text, QString& name);
    void copy_preset(const QByteArray& file, QString target, bool new_subfolder);
    void add_hidden_items(QMenu& menu);
    void run_hidden_action(const QString& text);
    // Hides the preset for this user, or shows it again (and clears the file's mark); false
    // with the reason shown when that could not be kept.
    bool set_preset_hidden(const QString& path, const QByteArray& file, bool hide);
    bool save_hidden_presets();
    // Lets the tree's walk into a folder not walked yet, no deeper than kTreeDepth.
    bool admit_tree_folder(const QString& path, int depth, bool via_link);

    QIcon placeholder;
    QSize placeholder_size;
    QIcon cannot_show;
    QSize cannot_show_size;
    QTimer* thumbnail_timer = nullptr;
    QTimer* preview_watchdog = nullptr;
    QTimer* refresh_timer = nullptr;
    PreviewJob job = PreviewJob::None;
    QByteArray job_file;
    std::shared_ptr<std::atomic<bool>> job_cancel;
    int job_serial = 0;
    // Counts the selections (an animation of an earlier one is not shown) and the listings.
    int animation_serial = 0;
    int listing_serial = 0;
    bool animation_wanted = false;
    // The shown animation has its first frame and waits for the others.
    bool animation_rest_wanted = false;
    // The effect of the preview job handed over last: its renderer is the warm one.
    QByteArray last_effect;
    bool trim_due = false;
    // Presets whose previews overran their time.
    QSet<QByteArray> unshowable;
    // The listing in progress (see listing()).
    struct FolderListing;
    std::unique_ptr<FolderListing> folder_listing;
    QTimer* listing_timer = nullptr;
};
