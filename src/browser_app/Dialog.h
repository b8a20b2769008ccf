#pragma once
// Dialog: the preset browser window. A folder tree of one preset library on the left, the
// animated preview of the selected preset above the thumbnails of the current folder, and a
// bottom row with progress, icon size, "Cancel" and "Open". The user's own presets live in the
// library's "--My Favorites--" folder, where they can be copied, renamed and deleted; any preset
// can be hidden (a mark in its file's execute bits, so it travels with the file). The chosen
// preset's path goes back to the plug-in in "preset.qivo"; the window's state lives in "fxb.ini".
// Everything runs on the GUI thread.
#include "browser_app/UiDialog.h"
#include "plugin/Fx3DServer.h"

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

class QFileSystemModel;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QMenu;
class QStandardItemModel;
class QTimeLine;
class QTimer;

// The hidden mark: group execute set and others execute clear (Qt's permission flags).
inline constexpr int hide_flag = 0x10;
inline constexpr int nhide_flag = 0x1;

// Premultiplies 32-bit pixels (alpha in bits 24-31) by their alpha: c becomes (c x a) >> 8,
// with an opaque pixel kept as it is.
void premultiply(uint32_t* pixels, size_t count);
// The image as a pixmap through premultiplied 32-bit ARGB.
QPixmap image_to_pixmap(const QImage& image);

// Item role of the preset list: true while a listed preset still waits for its thumbnail.
inline constexpr int thumbnail_pending_role = Qt::UserRole + 1;

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

    // Preview set-up from the command line's library and mode: library parent, images,
    // current effect data; called once before initUI.
    void initFX();
    // Window set-up: title, icon sizes, models, the folder and preset to show, the time line.
    void initUI();
    // Lists the presets of a folder and selects one.
    void update_listView_dir(const QString& folder);
    // Makes the thumbnails of the listed presets in view that do not have one yet, for a short
    // slice of time, and comes back for the rest after the window has handled its events.
    void fill_thumbnails();
    void schedule_thumbnails();
    // Scales the preview picture (or the message in its place) into its view.
    void fit_preview();
    // Makes the selected preset's animation and starts the time line.
    void start_animation();
    // The block to render for a preset file's bytes (signature and a 64 KiB block): the
    // current effect of the plug-in with the preset's parameter values, in a new 65568-byte
    // buffer that the caller frees, or the preset's own block (preset + 32) when there is no
    // current effect or the merged text does not fit.
    unsigned char* get_preset_data(const QByteArray& current, unsigned char* preset);
    // A preset's thumbnail; an empty icon when none can be made.
    QIcon update_icon(const QString& path);
    // Fills `frames` with the preset's animation; the number of frames made.
    int update_animation(const QString& path);

    // The shown name of a preset file (extension and ordering prefix dropped outside the
    // favourites folder).
    static QString display_name(const QString& fileName, const QString& absolutePath);
    // The picture of a preset without a thumbnail: a plain cell of the largest icon size.
    QIcon placeholder_icon();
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
    // Renders thumbnails and animations; its renderer stays up for the window's life. A folder
    // may hold presets of dozens of effects, and each warm renderer holds tens of megabytes:
    // besides the renderer slot's own effect only the one used last keeps a renderer (any other
    // takes its slot), so the memory stays bounded however many effects a folder holds.
    static constexpr int kWarmEffects = 1;
    CFx3DServer server { CFx3DServer::alphaRuleEffect, kWarmEffects };
    Ui_Dialog* ui = nullptr;
    QString current_dir;
    QString current_item;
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
    // After an animation was made: its frames, or the message that the preset cannot be shown.
    void show_preview_result(bool shown);
    // The gradient-map file a gradient-map preset names, read whole into `referenced`; the
    // resolved path, empty when the preset or the file cannot be read.
    QString resolve_tarle(const QString& path, QByteArray& referenced) const;
    // Renders one frame of the block over the first source picture into `output`
    // (premultiplied); false when the render front did not draw it.
    bool render_frame(unsigned char* block, int frame, QImage& output);
    void relist();
    void set_icon_size(int index);
    void write_result(const QString& path);
    // Message box with the error title line and an explanation, in the standard palette.
    void show_failure(const QString& text, const QString& informative);
    // Input dialog in the standard palette; false when cancelled.
    bool ask_name(const QString& title, const QString& label, const QString& text, QString& name);
    void copy_preset(const QString& preset, QString target, bool new_subfolder);
    void add_hidden_items(QMenu& menu);
    void run_hidden_action(const QString& text);
    // Hides the preset for this user, or shows it again (and clears the file's mark); false
    // with the reason shown when that could not be kept.
    bool set_preset_hidden(const QString& path, bool hide);
    bool save_hidden_presets();
    // Lets the tree's walk into a folder not walked yet, no deeper than kTreeDepth.
    bool admit_tree_folder(const QString& path, int depth, bool via_link);

    QIcon placeholder;
    QSize placeholder_size;
    QTimer* thumbnail_timer = nullptr;
    QTimer* animation_timer = nullptr;
};
