// The browser's previews: set-up (library parent, source images, the current effect data the
// plug-in handed over, the render front), the merge of a preset's values into the current
// effect, thumbnails and the 30-frame animation. Effects and transitions are rendered by the
// system's own engine through the render front; gradient maps are drawn directly.
#include "browser_app/AppLocations.h"
#include "browser_app/BrowserSettings.h"
#include "browser_app/Dialog.h"
#include "engine/FxBlockReader.h"
#include "engine/FxTarleText.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxXML.h"
#include "tarle/FxGenPipeline.h"
#include "tarle/FxImage.h"
#include "tarle/FxTrgFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

constexpr int kFrames = 30;
// Pictures of this many bytes or more are mapped on their own and given back when freed.
constexpr int kMappedPictureBytes = 128 * 1024;
// A preset file as the previews read it: the signature and a whole 64 KiB block.
constexpr int kPresetBytes = 32 + 65536;

QImage LoadSource(const QString& path)
{
    QImage image(path);
    if (!image.isNull() && image.width() < 480)
        image = image.scaledToWidth(480, Qt::SmoothTransformation);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

// The description text of the block in `bytes` from `offset` on; false when the block does not
// stand whole inside the bytes or carries no text (a compressed text is unpacked).
bool BlockText(const unsigned char* bytes, size_t size, size_t offset, std::string& text)
{
    if (size <= offset)
        return false;
    FxBlockView view;
    if (FxReadBlock(bytes + offset, size - offset, view) != FX_BLOCK_OK || view.shortForm)
        return false;
    return FxGetPayloadText(view, text);
}

// A preset file as the previews read it: at most its first kPresetBytes, padded with zero bytes
// to that length. False for an empty file or anything but a regular file.
bool ReadPreset(const QString& path, std::string& bytes)
{
    if (!FxReadRegularFile(QFile::encodeName(path).constData(), kPresetBytes, bytes) || bytes.empty())
        return false;
    bytes.resize(kPresetBytes, '\0');
    return true;
}

void StoreWord(unsigned char* block, size_t offset, uint32_t value) { std::memcpy(block + offset, &value, 4); }

bool EndsWithImage(const QString& path)
{
    for (const char* ending : { ".jpg", ".jpeg", ".bmp", ".gif", ".png" })
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void premultiply(uint32_t* pixels, size_t count)
{
    if (!pixels)
        return;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = pixels[i];
        const uint32_t alpha = pixel >> 24;
        // 255 stays 255: an opaque pixel keeps its colours.
        const uint32_t factor = alpha == 255 ? 256 : alpha;
        uint32_t result = pixel & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            result |= ((((pixel >> shift) & 0xFF) * factor) >> 8) << shift;
        pixels[i] = result;
    }
}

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

    server.SetBasePath(QFile::encodeName(install_dir + "/System/CR").constData());
    server.SetSettingsPath(QFile::encodeName(system_dir + "/").constData());
    server.SetID(1, 0);
    server.SetMode(2);
}

unsigned char* Dialog::get_preset_data(const QByteArray& current, unsigned char* preset)
{
    unsigned char* own = preset + 32;
    if (current.size() < 36 || std::memcmp(current.constData() + 32, "EFX\0", 4) != 0)
        return own;
    // Both texts are read through the block reader, so they lie inside their bytes and a
    // compressed text is unpacked before the merge.
    std::string currentText, presetText;
    const auto* currentBytes = reinterpret_cast<const unsigned char*>(current.constData());
    if (!BlockText(currentBytes, static_cast<size_t>(current.size()), 32, currentText))
        return own;
    BlockText(preset, kPresetBytes, 32, presetText);

    // The merge is printed into the block: a current text that does not parse gives none.
    CFxXML merged, values;
    if (!merged.Load(currentText.c_str()))
        return own;
    values.Load(presetText.c_str());
    merged.CopyData(&values, 1);
    std::string text;
    merged.GetText(&text);
    const size_t length = text.size();
    if (length + 257 > 65534)
        return own;

    auto* block = static_cast<unsigned char*>(std::calloc(kPresetBytes, 1));
    if (!block)
        return own;
    std::memcpy(block, currentBytes + 32, sizeof(tagFX_FILE_HEADER));
    std::memcpy(block + 256, text.data(), length);
    StoreWord(block, offsetof(tagFX_FILE_HEADER, totalSize), static_cast<uint32_t>(length + 257));
    uint32_t flags = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags));
    flags = (flags & ~(0x02u | 0x10u | 0x20u)) | 0x10u;
    StoreWord(block, offsetof(tagFX_FILE_HEADER, flags), flags);
    StoreWord(block, offsetof(tagFX_FILE_HEADER, payloadStoredSize), static_cast<uint32_t>(length + 1));
    StoreWord(block, offsetof(tagFX_FILE_HEADER, payloadTextLength), static_cast<uint32_t>(length + 1));
    return block;
}

QString Dialog::resolve_tarle(const QString& path, QByteArray& referenced) const
{
    // A gradient-map preset is a short reference text; more than a block's worth is never read.
    std::string text;
    if (!FxReadRegularFile(QFile::encodeName(path).constData(), 65536, text) || text.empty())
        return QString();
    text.back() = '\0';
    // Relative references are below the install folder; absolute ones stored earlier stand.
    QString reference = QFile::decodeName(QByteArray::fromStdString(
        FxExpandTarlePath(QFile::encodeName(install_dir).constData(), text.c_str()).str()));
    reference.replace('\\', '/');
    // The file the preset names is read whole: it must be a regular file of a picture's size
    // (a device or a pipe named there would never end).
    std::string bytes;
    if (!FxReadImageFile(QFile::encodeName(reference).constData(), bytes) || bytes.empty())
        return QString();
    // A picture is held to what the map class would decode: refused from its header when it
    // is beyond the largest frame or out of proportion to its file.
    if (EndsWithImage(reference) && !FxImageFitsToDecode(bytes))
        return QString();
    referenced = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    return reference;
}

bool Dialog::render_frame(unsigned char* block, int frame, QImage& output)
{
    output = src_image1.copy();
    const QImage& second = transition_mode() ? src_image2 : src_image1;
    tagDSADAPTER request {};
    request.FilterMode = transition_mode() ? 0x10008 : 0x10001;
    request.FrameRate = 30;
    request.Duration = kFrames;
    request.Frame = frame;
    request.PixelFormat = 3; // whole frame, 8-bit channels
    request.SetupValue = 3;
    request.Width = src_image1.width();
    request.Height = src_image1.height();
    request.Input1Pitch = static_cast<int32_t>(src_image1.bytesPerLine());
    request.Input2Pitch = static_cast<int32_t>(second.bytesPerLine());
    request.OutputPitch = static_cast<int32_t>(output.bytesPerLine());
    request.Widescreen = 1;
    const uint32_t rendererFlags = 256;
    std::memcpy(request.Unused72, &rendererFlags, sizeof rendererFlags);
    request.PixelAspect = 1.0;
    request.pInput1 = const_cast<uchar*>(src_image1.constBits());
    request.pInput2 = const_cast<uchar*>(second.constBits());
    request.pOutput = output.bits();
    request.pInstance = block;
    const bool rendered = server.AutoProcess(&request) != 0;
    premultiply(reinterpret_cast<uint32_t*>(output.bits()), static_cast<size_t>(output.width()) * output.height());
    return rendered;
}

QIcon Dialog::update_icon(const QString& path)
{
    if (src_image1.width() <= 0 || src_image1.height() <= 0)
        return QIcon();
    if (tarle_mode()) {
        QByteArray referenced;
        const QString reference = resolve_tarle(path, referenced);
        if (reference.isEmpty())
            return QIcon();
        if (EndsWithImage(reference)) {
            QPixmap map;
            if (!map.loadFromData(referenced))
                return QIcon();
            return QIcon(map.scaled(thumb_w, thumb_h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        if (reference.endsWith(".trg", Qt::CaseInsensitive)) {
            if (referenced.size() < static_cast<int>(kFxTrgSignatureSize + sizeof(tagFULL_GEN_DATA)))
                return QIcon();
            QImage map(thumb_w, thumb_h, QImage::Format_Grayscale8);
            map.fill(0);
            tagFULL_GEN_DATA block;
            std::memcpy(&block, referenced.constData() + kFxTrgSignatureSize, sizeof block);
            GenTarle_8(thumb_w, thumb_h, map.bytesPerLine(), &block, map.bits(), 1.0, 0);
            return QIcon(image_to_pixmap(map));
        }
        return QIcon();
    }

    if (transition_mode() && src_image2.size() != src_image1.size())
        return QIcon();
    std::string bytes;
    if (!ReadPreset(path, bytes))
        return QIcon();
    auto* preset = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned char* block = get_preset_data(current_data, preset);
    QIcon icon;
    if (server.CheckFx(static_cast<unsigned>(src_image1.width()), static_cast<unsigned>(src_image1.height()), 4,
                       transition_mode() ? 2 : 1, block) &
        0x1) {
        QImage output;
        render_frame(block, 15, output);
        icon = QIcon(QPixmap::fromImage(output));
    }
    if (block != preset + 32)
        std::free(block);
    return icon;
}

int Dialog::update_animation(const QString& path)
{
    frames.clear();
    if (!tarle_mode()) {
        if (src_image1.width() <= 0 || src_image1.height() <= 0 ||
            (transition_mode() && src_image2.size() != src_image1.size()))
            return 0;
        if (preview_view >= 1) {
            const QPixmap still = image_to_pixmap(preview_view == 1 ? src_image1 : src_image2);
            for (int frame = 0; frame < kFrames; ++frame)
                frames.append(still);
            return kFrames;
        }
        std::string bytes;
        if (!ReadPreset(path, bytes))
            return 0;
        auto* preset = reinterpret_cast<unsigned char*>(bytes.data());
        unsigned char* block = get_preset_data(current_data, preset);
        const bool served = server.CheckFx(static_cast<unsigned>(src_image1.width()),
                                           static_cast<unsigned>(src_image1.height()), 4, transition_mode() ? 2 : 1,
                                           block) &
                            0x1;
        if (served)
            for (int frame = 0; frame < kFrames; ++frame) {
                QImage output;
                render_frame(block, frame, output);
                frames.append(image_to_pixmap(output));
            }
        if (block != preset + 32)
            std::free(block);
        return served ? kFrames : 0;
    }

    const int height = wide() ? 360 : 480;
    QByteArray referenced;
    const QString reference = resolve_tarle(path, referenced);
    if (reference.isEmpty())
        return 0;
    QImage out(640, height, QImage::Format_Grayscale8);
    QImage map(640, height, QImage::Format_Grayscale8);
    out.fill(0);
    map.fill(0);
    if (EndsWithImage(reference)) {
        QImage loaded;
        if (loaded.loadFromData(referenced))
            map = loaded.convertToFormat(QImage::Format_Grayscale8)
                      .scaled(640, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    const bool generated = reference.endsWith(".trg", Qt::CaseInsensitive);
    // A generated-gradient file too short to hold its block makes no animation.
    if (map.isNull() || !map.bits() ||
        (generated && referenced.size() < static_cast<int>(kFxTrgSignatureSize + sizeof(tagFULL_GEN_DATA))))
        return 0;
    busy = 1;
    ui->progressBar->setFormat("Processing... %p%");
    ui->progressBar->setRange(0, kFrames);
    ui->progressBar->setValue(0);
    if (generated) {
        tagFULL_GEN_DATA block;
        std::memcpy(&block, referenced.constData() + kFxTrgSignatureSize, sizeof block);
        GenTarle_8(640, height, map.bytesPerLine(), &block, map.bits(), 1.0, 0);
    }
    if (preview_view == 0) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ui->progressBar->setValue(frame);
            const int offset = 128 * frame / 7 - 255;
            for (int y = 0; y < height; ++y) {
                const uchar* source = map.constScanLine(y);
                uchar* target = out.scanLine(y);
                for (int x = 0; x < 640; ++x)
                    target[x] = static_cast<uchar>(std::clamp(source[x] + offset, 0, 255));
            }
            frames.append(image_to_pixmap(out));
        }
    } else {
        const QPixmap still = image_to_pixmap(map);
        for (int frame = 0; frame < kFrames; ++frame)
            frames.append(still);
    }
    ui->progressBar->setValue(0);
    ui->progressBar->setFormat(dpb);
    busy = 0;
    return kFrames;
}
