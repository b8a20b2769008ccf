#pragma once
// The frame record the render library's frame entry takes for one browser preview, as the
// browser's render front hands it on: a frame of a 30-frame clip at 30 frames a second, whole
// 8-bit frames, renderer flags 256, over packed 32-bit pictures (pitches counted in pixels).
// The installed-browser tests and the thumbnail benchmark render the engine's own frame with it.
#include "renderlink/FxAdapter.h"

#include <QImage>

#include <cstring>

inline tagDSADAPTER PreviewFrameRecord(const QImage& input1, const QImage& input2, QImage& output, void* block,
                                       bool transition, int frame)
{
    tagDSADAPTER record {};
    record.FilterMode = transition ? 0x10008 : 0x10001;
    record.FrameRate = 30;
    record.Duration = 30;
    record.Frame = frame;
    record.PixelFormat = 3;
    record.SetupValue = 3;
    record.Width = output.width();
    record.Height = output.height();
    record.Input1Pitch = record.Input2Pitch = record.OutputPitch = output.width();
    record.Widescreen = 1;
    const uint32_t rendererFlags = 256;
    std::memcpy(record.Unused72, &rendererFlags, sizeof rendererFlags);
    record.PixelAspect = 1.0;
    // The frame entry only reads its inputs.
    record.pInput1 = const_cast<uchar*>(input1.constBits());
    record.pInput2 = const_cast<uchar*>(input2.constBits());
    record.pOutput = output.bits();
    record.pInstance = block;
    return record;
}
