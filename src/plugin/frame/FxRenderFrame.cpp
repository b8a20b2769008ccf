/*
 * Turns a host frame into a record for the render front and submits it. The pixel format gives the
 * record's format bits, the worlds give pitches and pointers, and the input data gives the timing
 * in whole steps. Submission claims the global front through an atomic flag, and a frame that
 * loses the claim builds a front for itself.
 */
#include "plugin/frame/FxRenderFrame.h"

#include "foundation/FxRoot.h"
#include "renderlink/client/Fx3DServer.h"
#include "plugin/FxIdentity.h"
#include "plugin/frame/FxIdleRelease.h"
#include "plugin/FxLocations.h"
#include "plugin/commands/FxShell.h"

#include <algorithm>

FxPixelFormatInfo FxPixelFormatOf(PF_PixelFormat format)
{
    FxPixelFormatInfo info;
    const int bytes = PF_PixelFormatBytes(format);
    // Zero bytes marks an unrecognised format: the result keeps `known` false, which the render
    // commands test before they send a frame.
    if (bytes == 0)
        return info;
    info.known = true;
    info.bytesPerPixel = bytes;
    info.formatBits = FxPixelSizeFormat(bytes);
    info.channelOrder = PF_PixelFormatIsARGB(format) ? 1 : 0;
    return info;
}

tagDSADAPTER FxFrameRecord(bool twoInputs, const FxPixelFormatInfo& format, uint32_t fieldBits, int32_t width,
    int32_t height, const PF_EffectWorld& input1, const FxSecondInput& second, const PF_EffectWorld& output,
    void* outputPixels, void* block)
{
    tagDSADAPTER record{};
    record.FilterMode = twoInputs ? FX_FILTER_TWO_INPUTS : FX_FILTER_ONE_INPUT;
    record.PixelFormat = fieldBits | format.formatBits;
    record.Width = width;
    record.Height = height;
    record.Input1Pitch = input1.rowbytes;
    record.Input2Pitch = second.rowbytes;
    record.OutputPitch = output.rowbytes;
    record.pInput1 = input1.data;
    record.pInput2 = second.pixels;
    record.pOutput = outputPixels;
    record.ClearAlpha2 = second.clearAlpha ? 1 : 0;
    record.pInstance = block;
    return record;
}

int32_t FxFrameRate(uint32_t timeScale, int32_t timeStep)
{
    const int64_t scale = timeScale ? int64_t(timeScale) : 1;
    const int64_t step = timeStep ? int64_t(timeStep) : 1;
    // Whole division drops the fraction: 30000 / 1001 gives 29, while 1 / 2 gives 0 and is raised
    // to 3. The clamp works in 64 bits, so the narrowing cast cannot overflow.
    return int32_t(std::clamp<int64_t>(scale / step, 3, 120));
}

void FxFillTiming(tagDSADAPTER& record, const PF_InData* in_data, int32_t timeStep)
{
    const int64_t step = timeStep ? int64_t(timeStep) : 1;
    record.FrameRate = FxFrameRate(in_data->time_scale, timeStep);
    record.Duration = int32_t(in_data->total_time / step);
    record.Frame = int32_t(in_data->current_time / step);
    const PF_RationalScale aspect = in_data->pixel_aspect_ratio;
    // A zero denominator counts as square pixels instead of dividing by zero.
    record.PixelAspect = aspect.den ? double(aspect.num) / double(aspect.den) : 1.0;
}

int FxSubmitFrame(tagDSADAPTER& record, int hostKind, bool afterEffects)
{
    int expected = 0;
    // Test and claim are one atomic step, so two threads cannot both take the global front.
    if (srvrbusy.compare_exchange_strong(expected, 1)) {
        // The flag falls back however the frame ends, or every later frame would take a
        // front of its own.
        struct Busy {
            ~Busy() { srvrbusy = 0; }
        } busy;
        gSRVR.SetID(uint32_t(hostKind), 0);
        const int rendered = gSRVR.AutoProcess(&record);
        // Touched whether or not the frame was rendered, which restarts the quiet period.
        gIdleRelease.Touch();
        return rendered;
    }
    // The global front is rendering another frame: this one goes through a front of its own,
    // set up as global set-up sets the global one, in library mode, closed after the frame.
    const bool effectRule = g_FxBuild.kind == FxBuildKind::effect || g_FxBuild.kind == FxBuildKind::effectBrowser;
    CFx3DServer front(effectRule ? CFx3DServer::alphaRuleEffect : CFx3DServer::alphaRuleTransition);
    CFxString location;
    // Without a location there is no base path to set, so the frame counts as not rendered.
    if (!GetLocation(location))
        return 0;
    front.SetBasePath(location + FxShellHost::lpSysH);
    if (afterEffects)
        front.SetHost(1);
    front.SetID(uint32_t(hostKind), 0);
    if (*lpRegS)
        front.SetSettingsPath(FxRootPath(lpRegS));
    return front.AutoProcess(&record);
}
