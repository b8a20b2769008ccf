// The browser's previews: set-up (library parent, source images, the current effect data the
// plug-in handed over, the preview thread) and the jobs the window hands that thread: the
// selected preset's first frame, then the thumbnails in view, one at a time, then the rest of
// its animation.
#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/Dialog.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTimeLine>
#include <QTimer>

#include <cstddef>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/stat.h>

namespace {

// Pictures of this many bytes or more are mapped on their own and given back when freed.
constexpr int kMappedPictureBytes = 128 * 1024;

QImage LoadSource(const QString& path)
{
    QImage image(path);
    if (!image.isNull() && image.width() < 480)
        image = image.scaledToWidth(480, Qt::SmoothTransformation);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

} // namespace

QPixmap image_to_pixmap(const QImage& image)
{
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void Dialog::initFX()
{
    // Every thumbnail passes through frame-sized pictures that live for a moment, between the
    // small thumbnails that stay: left to the allocator's own rule, which moves such sizes into
    // the heap once a few were freed, the kept thumbnails pin the freed frames' pages there, and
    // a scroll through thousands of presets would hold tens of megabytes it does not use.
    static const bool mapped = mallopt(M_MMAP_THRESHOLD, kMappedPictureBytes) == 1;
    (void)mapped;
    auto settings = OpenBrowserSettings();

    const int lastSlash = lib_dir.lastIndexOf('/');
    if (lastSlash > 0) {
        lib_parent_len = lastSlash + 1;
        lib_parent = lib_dir.left(lib_parent_len);
    }

    default_images = settings->value("defaultImages", 0).toInt();
    QString first = default_images ? (wide() ? "dwp1.bmp" : "dp1.bmp") : "hp1.bmp";
    QString second = default_images ? (wide() ? "dwp2.bmp" : "dp2.bmp") : "hp2.bmp";
    if (!QFileInfo(PreviewImagePath(first)).isFile())
        first = "dwp1.bmp";
    if (!QFileInfo(PreviewImagePath(second)).isFile())
        second = "dwp2.bmp";

    if (tarle_mode()) {
        src_image1 = QImage(320, 240, QImage::Format_Grayscale8);
        src_image1.fill(0);
    } else {
        src_image1 = LoadSource(PreviewImagePath(first));
        if (transition_mode())
            src_image2 = LoadSource(PreviewImagePath(second));

        if (lib_dir.contains("Cubrix"))
            no_current_data = 1;
        if (!no_current_data) {
            current_data.clear();
            // The plug-in's hand-off in the user's own folder: taken only from a regular file of
            // this user (never through a link), whole, of 1 to 65535 bytes.
            std::string bytes;
            if (FxReadAnswerFile(FxUserExchangeFile("preset.qivi").c_str(), 65535, timespec {}, bytes) &&
                bytes.size() >= 36 &&
                std::memcmp(bytes.data() + 32, "EFX\0", 4) == 0)
                current_data = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
        }
    }

    // A result left from an earlier run is never taken for this one's, in every mode.
    const QString staleResult = QFile::decodeName(FxUserExchangeFile("preset.qivo").c_str());
    if (!staleResult.isEmpty() && (QFileInfo(staleResult).exists() || QFileInfo(staleResult).isSymLink()))
        QFile::remove(staleResult);

    start_preview_thread();
}

void Dialog::start_preview_thread()
{
    previews = std::make_unique<PreviewThread>(this, install_dir, system_dir, preview_limit_ms);
}

unsigned char* Dialog::get_preset_data(const QByteArray& current, unsigned char* preset)
{
    return PresetRenderBlock(current, preset);
}

PreviewInputs Dialog::preview_inputs() const
{
    PreviewInputs inputs;
    inputs.source1 = src_image1;
    inputs.source2 = src_image2;
    inputs.current = current_data;
    inputs.kind = tarle_mode() ? 'S' : transition_mode() ? 'T' : 'F';
    inputs.wide = wide();
    inputs.installDir = install_dir;
    inputs.view = preview_view;
    inputs.thumbnail = QSize(thumb_w, thumb_h);
    return inputs;
}

QIcon Dialog::update_icon(const QString& path)
{
    if (!previews)
        start_preview_thread();
    const PreviewInputs inputs = preview_inputs();
    QImage thumbnail;
    const QByteArray file = QFile::encodeName(path);
    previews->Run([&](PreviewRenderer& renderer) { thumbnail = renderer.Thumbnail(inputs, file); });
    return thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail));
}

int Dialog::update_animation(const QString& path)
{
    if (!previews)
        start_preview_thread();
    // An animation on its way is not shown over this one.
    ++animation_serial;
    frames.clear();
    const PreviewInputs inputs = preview_inputs();
    QList<QImage> made;
    int count = 0;
    const QByteArray file = QFile::encodeName(path);
    previews->Run([&](PreviewRenderer& renderer) {
        count = renderer.Animation(inputs, file, [&made](const QImage& frame) {
            made.append(frame);
            return true;
        });
    });
    if (count == PreviewRenderer::kFrames)
        for (const QImage& frame : made)
            frames.append(QPixmap::fromImage(frame));
    return frames.size();
}

QByteArray Dialog::unshowable_key(const QByteArray& file)
{
    struct stat st {};
    stat(file.constData(), &st);
    return file + '\n' + QByteArray::number(static_cast<qlonglong>(st.st_size)) + '\n' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

QIcon Dialog::cannot_show_icon()
{
    const QSize size = placeholder_icon().availableSizes().value(0);
    if (cannot_show.isNull() || cannot_show_size != size) {
        QPixmap picture(size);
        picture.fill(QColor(70, 70, 70));
        QPainter painter(&picture);
        QFont font = painter.font();
        font.setPixelSize(size.height() / 8);
        painter.setFont(font);
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(picture.rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         "cannot show this preset");
        painter.end();
        cannot_show = QIcon(picture);
        cannot_show_size = size;
    }
    return cannot_show;
}

void Dialog::schedule_thumbnails()
{
    if (!thumbnail_timer) {
        thumbnail_timer = new QTimer(this);
        thumbnail_timer->setSingleShot(true);
        connect(thumbnail_timer, &QTimer::timeout, this, &Dialog::fill_thumbnails);
    }
    thumbnail_timer->start(0);
}

void Dialog::start_animation()
{
    ++animation_serial;
    frames.clear();
    if (timeline)
        timeline->stop();
    // An animation being made for an earlier selection ends at its next frame.
    if (job == PreviewJob::Animation && job_cancel)
        *job_cancel = true;
    animation_wanted = true;
    animation_rest_wanted = false;
    fill_thumbnails();
}

void Dialog::cancel_job()
{
    if (job_cancel)
        *job_cancel = true;
}

void Dialog::fill_thumbnails()
{
    // While a folder is listed, its preset to select is not known yet: its animation comes
    // first once the listing is done.
    if (job != PreviewJob::None || !previews || !list_model || listing())
        return;
    if (animation_wanted) {
        animation_wanted = false;
        start_animation_job(0);
        return;
    }
    // The items in view that still wait, in list order, those of the effect drawn last first
    // (its renderer is warm, where another effect's is made anew); each gets its thumbnail at
    // the size the list shows, so a folder of thousands of presets holds only small pictures,
    // and only of what the user has seen.
    const QRect view = ui->listView->viewport()->rect();
    int chosen = -1;
    for (int row = 0; row < list_model->rowCount(); ++row) {
        QStandardItem* item = list_model->item(row);
        if (!item->data(thumbnail_pending_role).toBool())
            continue;
        const QRect cell = ui->listView->visualRect(item->index());
        if (cell.isEmpty()) {
            if (chosen >= 0)
                break;
            // The list lays its items out in batches: come back when this one has its place.
            if (thumbnail_timer)
                thumbnail_timer->start(10);
            return;
        }
        if (!cell.intersects(view))
            continue;
        QVariant effect = item->data(effect_role);
        if (!effect.isValid()) {
            effect = effect_of(item->data(file_path_role).toByteArray());
            item->setData(effect, effect_role);
        }
        if (chosen < 0)
            chosen = row;
        if (effect.toByteArray() == last_effect) {
            chosen = row;
            break;
        }
    }
    if (chosen >= 0)
        return start_thumbnail_job(chosen);
    if (animation_rest_wanted) {
        animation_rest_wanted = false;
        start_animation_job(1);
        return;
    }
    // The view is filled: what the renderers closed meanwhile (another effect took their slot)
    // held goes back to the system, on the preview thread (it takes a while on a large heap).
    if (trim_due) {
        trim_due = false;
        previews->Post([](PreviewRenderer&, const PreviewThread::Deliver&) { malloc_trim(0); });
    }
}

QByteArray Dialog::effect_of(const QByteArray& file) const
{
    if (tarle_mode() || !current_data.isEmpty())
        return QByteArray();
    // The name in the header of the preset's block, after the file's 32-byte signature.
    constexpr size_t nameAt = 32 + offsetof(tagFX_FILE_HEADER, effectName);
    std::string bytes;
    if (!FxReadRegularFile(file.constData(), nameAt + sizeof(tagFX_FILE_HEADER::effectName), bytes) ||
        bytes.size() <= nameAt)
        return QByteArray();
    const char* name = bytes.data() + nameAt;
    return QByteArray(name, static_cast<int>(strnlen(name, bytes.size() - nameAt)));
}

void Dialog::start_animation_job(int from)
{
    const QByteArray path = current_file;
    if (path.isEmpty())
        return fill_thumbnails();
    if (unshowable.contains(unshowable_key(path))) {
        show_preview_result(false);
        return fill_thumbnails();
    }
    if (tarle_mode()) {
        busy = 1;
        ui->progressBar->setFormat("Processing... %p%");
        ui->progressBar->setRange(0, PreviewRenderer::kFrames);
        ui->progressBar->setValue(0);
    }
    job = PreviewJob::Animation;
    job_file = path;
    last_effect = effect_of(path);
    job_cancel = std::make_shared<std::atomic<bool>>(false);
    const int serial = animation_serial;
    const int started = ++job_serial;
    // The first frame comes alone, so the thumbnails in view need not wait for the other 29;
    // gradient maps are drawn directly and quickly, all at once, under their progress bar.
    const int to = from == 0 && !tarle_mode() ? 1 : PreviewRenderer::kFrames;
    previews->Post([this, inputs = preview_inputs(), path, cancel = job_cancel, serial, started, from,
                    to](PreviewRenderer& renderer, const PreviewThread::Deliver& deliver) {
        deliver([this, started] { job_started(started); });
        int made = 0;
        if (!*cancel)
            made = renderer.Animation(
                inputs, path,
                [&](const QImage& frame) {
                    if (*cancel)
                        return false;
                    deliver([this, serial, frame] { animation_frame(serial, frame); });
                    return true;
                },
                from, to);
        // The frame the animation reached: `to` when every frame asked for was made.
        const int reached = made == to - from ? to : from;
        deliver([this, serial, from, reached] { animation_done(serial, from, reached); });
    });
}

void Dialog::animation_frame(int serial, const QImage& frame)
{
    if (job == PreviewJob::Animation)
        preview_watchdog->start(preview_limit_ms);
    if (serial != animation_serial)
        return;
    frames.append(QPixmap::fromImage(frame));
    if (tarle_mode())
        ui->progressBar->setValue(frames.size());
    // The first frame is shown at once; the time line runs once all are there.
    if (frames.size() == 1 && pixmap_item) {
        if (preview_message)
            preview_message->setVisible(false);
        pixmap_item->setPixmap(frames.first());
        fit_preview();
    }
}

void Dialog::animation_done(int serial, int from, int reached)
{
    end_job();
    if (tarle_mode()) {
        ui->progressBar->setValue(0);
        ui->progressBar->setFormat(dpb);
        busy = 0;
    }
    if (serial == animation_serial) {
        // The first frame is shown; the others are made once the thumbnails in view are.
        if (reached > from && reached == frames.size() && reached < PreviewRenderer::kFrames) {
            animation_rest_wanted = true;
            return fill_thumbnails();
        }
        // A preset whose frames did not all render is one that cannot be shown: none of its
        // frames passes for it.
        if (reached < PreviewRenderer::kFrames || frames.size() < PreviewRenderer::kFrames)
            frames.clear();
        if (pixmap_item)
            show_preview_result(!frames.isEmpty());
        if (timeline && !frames.isEmpty()) {
            timeline->stop();
            timeline->start();
        }
    }
    fill_thumbnails();
}

void Dialog::start_thumbnail_job(int row)
{
    QStandardItem* item = list_model->item(row);
    const QByteArray path = item->data(file_path_role).toByteArray();
    if (unshowable.contains(unshowable_key(path))) {
        set_thumbnail(item, QImage());
        return schedule_thumbnails();
    }
    job = PreviewJob::Thumbnail;
    job_file = path;
    last_effect = item->data(effect_role).toByteArray();
    job_cancel = std::make_shared<std::atomic<bool>>(false);
    const int listing = listing_serial;
    // The picture is scaled to the size the list shows on the preview thread too.
    const QSize shown = ui->listView->iconSize();
    const int started = ++job_serial;
    previews->Post([this, inputs = preview_inputs(), path, cancel = job_cancel, listing, shown,
                    started](PreviewRenderer& renderer, const PreviewThread::Deliver& deliver) {
        deliver([this, started] { job_started(started); });
        QImage thumbnail = *cancel ? QImage() : renderer.Thumbnail(inputs, path);
        if (!thumbnail.isNull())
            thumbnail = thumbnail.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        deliver([this, listing, path, thumbnail] { thumbnail_done(listing, path, thumbnail); });
    });
}

bool Dialog::preview_time_running() const { return preview_watchdog && preview_watchdog->isActive(); }

void Dialog::job_started(int serial)
{
    // The time limit counts from when the job has the renderer: the wait for a given-up
    // renderer to let go of the render library is no part of this preset's time.
    if (job != PreviewJob::None && serial == job_serial)
        preview_watchdog->start(preview_limit_ms);
}

void Dialog::thumbnail_done(int listing, const QByteArray& path, const QImage& thumbnail)
{
    const bool cancelled = job_cancel && *job_cancel;
    end_job();
    trim_due = true;
    if (listing == listing_serial && !cancelled)
        for (int row = 0; row < list_model->rowCount(); ++row) {
            QStandardItem* item = list_model->item(row);
            if (item->data(file_path_role).toByteArray() == path) {
                set_thumbnail(item, thumbnail);
                break;
            }
        }
    fill_thumbnails();
}

void Dialog::set_thumbnail(QStandardItem* item, const QImage& thumbnail)
{
    const QSize shown = ui->listView->iconSize();
    item->setData(false, thumbnail_pending_role);
    if (thumbnail.isNull()) {
        const QIcon icon = cannot_show_icon();
        item->setIcon(QIcon(icon.pixmap(icon.availableSizes().value(0))
                                .scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setData(true, cannot_show_role);
        return;
    }
    item->setData(false, cannot_show_role);
    // A thumbnail made at another size than the one shown now is scaled here.
    const QPixmap picture = QPixmap::fromImage(thumbnail);
    const bool fits = thumbnail.size() == thumbnail.size().scaled(shown, Qt::KeepAspectRatio);
    item->setIcon(QIcon(fits ? picture : picture.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Dialog::end_job()
{
    job = PreviewJob::None;
    job_file.clear();
    job_cancel.reset();
    if (preview_watchdog)
        preview_watchdog->stop();
}

void Dialog::preview_overran()
{
    if (job == PreviewJob::None)
        return;
    // The renderer cannot be interrupted: its thread is given up and a new one takes over.
    cancel_job();
    previews->Abandon();
    start_preview_thread();
    unshowable.insert(unshowable_key(job_file));
    const PreviewJob overran = job;
    const QByteArray path = job_file;
    end_job();
    if (overran == PreviewJob::Animation) {
        if (tarle_mode()) {
            ui->progressBar->setValue(0);
            ui->progressBar->setFormat(dpb);
            busy = 0;
        }
        if (path == current_file) {
            frames.clear();
            show_preview_result(false);
        }
    } else {
        for (int row = 0; row < list_model->rowCount(); ++row)
            if (list_model->item(row)->data(file_path_role).toByteArray() == path)
                set_thumbnail(list_model->item(row), QImage());
    }
    fill_thumbnails();
}
