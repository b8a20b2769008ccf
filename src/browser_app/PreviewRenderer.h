#pragma once
// PreviewRenderer: makes the browser's pictures of presets (a thumbnail, the 30-frame
// animation) through its own render front. It touches no widget, so it may run on a thread of
// its own; one renderer is used by one thread at a time. What it draws from is handed over with
// each request (PreviewInputs), so the window may change its pictures meanwhile.
#include "renderlink/client/Fx3DServer.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// Premultiplies 32-bit pixels (alpha in bits 24-31) by their alpha: c becomes (c x a) >> 8,
// with an opaque pixel kept as it is.
void premultiply(uint32_t* pixels, size_t count);

struct PreviewInputs {
    QImage source1;
    QImage source2;
    // The plug-in's current effect (signature and block), empty when there is none.
    QByteArray current;
    // 'S' gradient maps, 'T' transitions, anything else effects.
    char kind = 'F';
    bool wide = false;
    QString installDir;
    // 0 the rendered output, 1 the first source, 2 the second.
    int view = 0;
    QSize thumbnail { 320, 240 };
};

class PreviewRenderer {
public:
    static constexpr int kFrames = 30;
    // Besides the renderer slot's own effect only the one used last keeps a renderer, so the
    // memory stays bounded however many effects a folder holds.
    static constexpr int kWarmEffects = 1;

    // The front renders in the mode the render settings below `systemDir` name.
    PreviewRenderer(const QString& installDir, const QString& systemDir);

    // A preset's thumbnail (premultiplied ARGB32 for effects and transitions); a null image
    // when the preset cannot be shown. `file` is the preset's path as the file system spells
    // it (a name need not be valid UTF-8).
    QImage Thumbnail(const PreviewInputs& inputs, const QByteArray& file);
    // The preset's animation, frames `from` to `to` (not included) of its kFrames: `frame` is
    // called with each frame as it is made and stops the making by answering false. The number
    // of frames made (0 when the preset cannot be shown; a stopped animation counts the frames
    // handed over).
    int Animation(const PreviewInputs& inputs, const QByteArray& file, const std::function<bool(const QImage&)>& frame,
                  int from = 0, int to = kFrames);

    CFx3DServer server { CFx3DServer::alphaRuleEffect, kWarmEffects };

private:
    bool RenderFrame(const PreviewInputs& inputs, unsigned char* block, int frame, QImage& output);
};

// The block to render for a preset file's bytes (signature and a 64 KiB block): the current
// effect with the preset's parameter values, in a new 65568-byte buffer that the caller frees,
// or the preset's own block (preset + 32) when there is no current effect or the merged text
// does not fit.
unsigned char* PresetRenderBlock(const QByteArray& current, unsigned char* preset);
// The gradient-map file a gradient-map preset names, read whole into `referenced`; the
// resolved path, empty when the preset or the file cannot be read.
QString ResolveTarle(const QString& installDir, const QByteArray& file, QByteArray& referenced);
