// The browser's pictures of presets: the merge of a preset's values into the plug-in's current
// effect, thumbnails and the 30-frame animation. Effects and transitions are rendered by the
// system's own engine through the render front; gradient maps are drawn directly.
#include "browser_app/PreviewRenderer.h"

#include "engine/FxTarleText.h"
#include "foundation/FxBlockReader.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxXML.h"
#include "tarle/FxGenPipeline.h"
#include "tarle/FxImage.h"
#include "tarle/FxTrgFile.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A preset file as the previews read it: the signature and a whole 64 KiB block.
constexpr int kPresetBytes = 32 + 65536;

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
bool ReadPreset(const QByteArray& file, std::string& bytes)
{
    if (!FxReadRegularFile(file.constData(), kPresetBytes, bytes) || bytes.empty())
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

unsigned char* PresetRenderBlock(const QByteArray& current, unsigned char* preset)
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

QString ResolveTarle(const QString& installDir, const QByteArray& file, QByteArray& referenced)
{
    // A gradient-map preset is a short reference text; more than a block's worth is never read.
    std::string text;
    if (!FxReadRegularFile(file.constData(), 65536, text) || text.empty())
        return QString();
    text.back() = '\0';
    // Relative references are below the install folder; absolute ones stored earlier stand.
    QString reference = QFile::decodeName(QByteArray::fromStdString(
        FxExpandTarlePath(QFile::encodeName(installDir).constData(), text.c_str()).str()));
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

PreviewRenderer::PreviewRenderer(const QString& installDir, const QString& systemDir)
{
    server.SetBasePath(QFile::encodeName(installDir + "/System/CR").constData());
    server.SetSettingsPath(QFile::encodeName(systemDir + "/").constData());
    server.SetID(1, 0);
    server.SetMode(2);
}

bool PreviewRenderer::RenderFrame(const PreviewInputs& inputs, unsigned char* block, int frame, QImage& output)
{
    const bool transition = inputs.kind == 'T';
    const QImage& first = inputs.source1;
    const QImage& second = transition ? inputs.source2 : inputs.source1;
    output = first.copy();
    tagDSADAPTER request {};
    request.FilterMode = transition ? 0x10008 : 0x10001;
    request.FrameRate = 30;
    request.Duration = kFrames;
    request.Frame = frame;
    request.PixelFormat = 3; // whole frame, 8-bit channels
    request.SetupValue = 3;
    request.Width = first.width();
    request.Height = first.height();
    request.Input1Pitch = static_cast<int32_t>(first.bytesPerLine());
    request.Input2Pitch = static_cast<int32_t>(second.bytesPerLine());
    request.OutputPitch = static_cast<int32_t>(output.bytesPerLine());
    request.Widescreen = 1;
    const uint32_t rendererFlags = 256;
    std::memcpy(request.Unused72, &rendererFlags, sizeof rendererFlags);
    request.PixelAspect = 1.0;
    request.pInput1 = const_cast<uchar*>(first.constBits());
    request.pInput2 = const_cast<uchar*>(second.constBits());
    request.pOutput = output.bits();
    request.pInstance = block;
    const bool rendered = server.AutoProcess(&request) != 0;
    premultiply(reinterpret_cast<uint32_t*>(output.bits()), static_cast<size_t>(output.width()) * output.height());
    return rendered;
}

QImage PreviewRenderer::Thumbnail(const PreviewInputs& inputs, const QByteArray& path)
{
    const QImage& first = inputs.source1;
    if (first.width() <= 0 || first.height() <= 0)
        return QImage();
    const int width = inputs.thumbnail.width(), height = inputs.thumbnail.height();
    if (inputs.kind == 'S') {
        QByteArray referenced;
        const QString reference = ResolveTarle(inputs.installDir, path, referenced);
        if (reference.isEmpty())
            return QImage();
        if (EndsWithImage(reference)) {
            QImage map;
            if (!map.loadFromData(referenced))
                return QImage();
            return map.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        if (reference.endsWith(".trg", Qt::CaseInsensitive)) {
            if (referenced.size() < static_cast<int>(kFxTrgSignatureSize + sizeof(tagFULL_GEN_DATA)))
                return QImage();
            QImage map(width, height, QImage::Format_Grayscale8);
            map.fill(0);
            tagFULL_GEN_DATA block;
            std::memcpy(&block, referenced.constData() + kFxTrgSignatureSize, sizeof block);
            GenTarle_8(width, height, map.bytesPerLine(), &block, map.bits(), 1.0, 0);
            return map.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return QImage();
    }

    const bool transition = inputs.kind == 'T';
    if (transition && inputs.source2.size() != first.size())
        return QImage();
    std::string bytes;
    if (!ReadPreset(path, bytes))
        return QImage();
    auto* preset = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned char* block = PresetRenderBlock(inputs.current, preset);
    QImage thumbnail;
    if (server.CheckFx(static_cast<unsigned>(first.width()), static_cast<unsigned>(first.height()), 4,
                       transition ? 2 : 1, block) &
        CFx3DSettings::kCheckFound) {
        QImage output;
        // A frame the renderer did not draw is no thumbnail: the source picture is not shown
        // as if the preset had rendered.
        if (RenderFrame(inputs, block, 15, output))
            thumbnail = output;
    }
    if (block != preset + 32)
        std::free(block);
    return thumbnail;
}

int PreviewRenderer::Animation(const PreviewInputs& inputs, const QByteArray& path,
                               const std::function<bool(const QImage&)>& frame, int from, int to)
{
    from = std::clamp(from, 0, kFrames);
    to = std::clamp(to, from, kFrames);
    const QImage& first = inputs.source1;
    if (inputs.kind != 'S') {
        const bool transition = inputs.kind == 'T';
        if (first.width() <= 0 || first.height() <= 0 || (transition && inputs.source2.size() != first.size()))
            return 0;
        if (inputs.view >= 1) {
            const QImage still =
                (inputs.view == 1 ? first : inputs.source2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int made = 0; made < to - from; ++made)
                if (!frame(still))
                    return made;
            return to - from;
        }
        std::string bytes;
        if (!ReadPreset(path, bytes))
            return 0;
        auto* preset = reinterpret_cast<unsigned char*>(bytes.data());
        unsigned char* block = PresetRenderBlock(inputs.current, preset);
        int made = 0;
        if (server.CheckFx(static_cast<unsigned>(first.width()), static_cast<unsigned>(first.height()), 4,
                           transition ? 2 : 1, block) &
            CFx3DSettings::kCheckFound)
            for (; made < to - from; ++made) {
                QImage output;
                if (!RenderFrame(inputs, block, from + made, output)) {
                    made = 0;
                    break;
                }
                if (!frame(output.convertToFormat(QImage::Format_ARGB32_Premultiplied)))
                    break;
            }
        if (block != preset + 32)
            std::free(block);
        return made;
    }

    const int height = inputs.wide ? 360 : 480;
    QByteArray referenced;
    const QString reference = ResolveTarle(inputs.installDir, path, referenced);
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
    if (generated) {
        tagFULL_GEN_DATA block;
        std::memcpy(&block, referenced.constData() + kFxTrgSignatureSize, sizeof block);
        GenTarle_8(640, height, map.bytesPerLine(), &block, map.bits(), 1.0, 0);
    }
    if (inputs.view != 0) {
        const QImage still = map.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int made = 0; made < to - from; ++made)
            if (!frame(still))
                return made;
        return to - from;
    }
    for (int made = 0; made < to - from; ++made) {
        const int offset = 128 * (from + made) / 7 - 255;
        for (int y = 0; y < height; ++y) {
            const uchar* source = map.constScanLine(y);
            uchar* target = out.scanLine(y);
            for (int x = 0; x < 640; ++x)
                target[x] = static_cast<uchar>(std::clamp(source[x] + offset, 0, 255));
        }
        if (!frame(out.convertToFormat(QImage::Format_ARGB32_Premultiplied)))
            return made;
    }
    return to - from;
}
