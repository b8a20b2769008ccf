// The render commands. For every frame the instance block is built from the host's values,
// the progress shortcut decides whether the frame needs the renderer at all (at the start of
// a transition the output is a copy of input 1, at its end a copy of the second layer), the
// second input is brought into the output's size and format, and the frame record goes to the
// render front. Both commands hold `crs` only while they ask the front about the frame and
// hand the frame over: the host's callbacks (check-outs, copies, fills) run outside it, so a
// host that renders the second layer's own effects through this plug-in on the same thread,
// from inside a check-out, finds the lock free, and parameter reading and checks run beside
// other threads' frames.
#include "plugin/frame/FxRenderRoutes.h"

#include "renderlink/client/Fx3DServer.h"
#include "plugin/helpers/FxBrowserBuild.h"
#include "plugin/frame/FxCriticalSection.h"
#include "renderlink/client/FxCopyPixels.h"
#include "plugin/FxIdentity.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/commands/FxPlatformCommand.h"
#include "plugin/helpers/FxPresetRoutes.h"
#include "plugin/helpers/FxPreview.h"
#include "plugin/frame/FxRenderFrame.h"
#include "renderlink/client/FxServer.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kLayerCheckout = 0;
constexpr int kProbeCheckout = 998;
constexpr int kSecondCheckout = 4;

// Holds crs for a scope.
class RenderLock {
public:
    RenderLock() { crs.Lock(); }
    ~RenderLock() { crs.Unlock(); }
    RenderLock(const RenderLock&) = delete;
    RenderLock& operator=(const RenderLock&) = delete;
};

// What the render commands read of the global data, taken at the start of the command.
struct RenderGlobals {
    bool loaded = false;
    uint32_t fxtype = 0;
    uint32_t progress = 0;   // host index of the progress parameter, 0 none
    int host = 0;
    bool progressSlider = false;  // the progress parameter is one of the effect's own float sliders
};

bool ReadGlobals(const PF_InData* in_data, RenderGlobals& globals)
{
    FxGlobalLock global(in_data);
    if (!global)
        return false;
    globals.loaded = global->loaded != 0;
    globals.fxtype = global->fxtype;
    globals.progress = global->progress;
    globals.host = global->host;
    // Only the effect's own parameters can be a progress slider: host indexes 5 to count + 4.
    const uint32_t p = global->progress;
    const uint32_t count = std::min<uint32_t>(global->numparams, FX_PARAM_RECORDS);
    if (p >= FX_FIRST_EFFECT_PARAM && p < FX_FIRST_EFFECT_PARAM + count) {
        const my_param_data& record = global->params[p - FX_FIRST_EFFECT_PARAM];
        globals.progressSlider = (record.flags & FX_RECORD_PROGRESS) && record.type == PF_Param_FLOAT_SLIDER;
    }
    return true;
}

// Without global data or the resource effect there is nothing to render a frame with: both
// render commands fail it in every host and leave the output as the host gave it.
constexpr PF_Err kNothingToRenderWith = PF_Err_INTERNAL_STRUCT_DAMAGED;

// The instance block buffer of one frame.
std::unique_ptr<uint8_t[]> NewBlockBuffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[FX_SETTINGS_BUFFER]); }

enum ProgressMode { renderFrame = 0, atStart = 1, atEnd = 2 };

// Premiere's progress pop-up on a curve of its own (above 1) drives the progress by time:
// every frame renders. An unreadable pop-up counts the same.
bool PremiereCurveChosen(PF_InData* in_data, PF_ParamDef* params[])
{
    PF_ParamDef def{};
    return !GetParamDef(FX_PROGRESS_PRESETS_PARAM, in_data, &def, params) || def.u.popup.value > 1;
}

// The pop-up of the build's `skipskip` above 1 cancels the shortcut of an effect slider.
bool SkipSkipCancels(PF_InData* in_data)
{
    if (!skipskip)
        return false;
    PF_ParamDef def{};
    return !GetParamDef(skipskip, in_data, &def, nullptr) || def.u.popup.value > 1;
}

// The shortcut from a progress in percent. Only a transition's end is its second layer: a
// two-input filter renders at 100 like at any other value, in both render commands.
ProgressMode ByPercent(double percent, bool transition)
{
    if (percent == 0)
        return atStart;
    return percent > 99.9 && transition ? atEnd : renderFrame;
}

ProgressMode ByFraction(double percent, bool transition)
{
    const double f = std::clamp(percent * 0.01, 0.0, 1.0);
    if (f == 0)
        return atStart;
    return f > 0.999 && transition ? atEnd : renderFrame;
}

// The progress shortcut. The render command reads the main progress through its parameter
// array; the smart render command checks every value out.
ProgressMode Shortcut(PF_InData* in_data, PF_ParamDef* params[], const RenderGlobals& globals, bool smart)
{
    const bool premiere = FxIsPremiere(in_data);
    const bool transition = globals.fxtype == 16;
    PF_ParamDef def{};
    if (globals.progress == FX_PROGRESS_PARAM) {
        if (!GetParamDef(FX_PROGRESS_PARAM, in_data, &def, smart ? nullptr : params))
            return renderFrame;
        if (smart)
            return ByPercent(def.u.slider.value, transition);
        if (premiere && PremiereCurveChosen(in_data, params))
            return renderFrame;
        return ByFraction(def.u.slider.value, transition);
    }
    if (!globals.progressSlider || !GetParamDef(int(globals.progress), in_data, &def, nullptr))
        return renderFrame;
    ProgressMode mode;
    if (!smart && premiere)
        mode = PremiereCurveChosen(in_data, params) ? renderFrame : ByFraction(def.u.slider.value, transition);
    else
        mode = ByPercent(def.u.slider.value, transition);
    return SkipSkipCancels(in_data) ? renderFrame : mode;
}

bool HasPixels(const PF_EffectWorld* world) { return world && world->data; }

PF_Err HostCopy(PF_InData* in_data, PF_EffectWorld* source, PF_EffectWorld* destination)
{
    if (!in_data->utils || !in_data->utils->copy)
        return PF_Err_BAD_CALLBACK_PARAM;
    return in_data->utils->copy(in_data->effect_ref, source, destination, nullptr, nullptr);
}

PF_Err HostFillTransparent(PF_InData* in_data, PF_EffectWorld* world)
{
    if (!in_data->utils || !in_data->utils->fill)
        return PF_Err_BAD_CALLBACK_PARAM;
    return in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, world);
}

// The first error of a command: later ones do not replace it.
void Keep(PF_Err& first, PF_Err err)
{
    if (first == PF_Err_NONE)
        first = err;
}

// The second input of a frame whose output has input 1's size. A layer of another size or
// format is copied (scaled) into the output, which then serves; a missing layer gives a
// transparent black output, or input 1 in its place when the build asks for that. Errors
// go into `err`; nothing is copied once an error is pending.
FxSecondInput ChooseSecond(PF_InData* in_data, bool twoInputs, PF_EffectWorld* input1, PF_EffectWorld* layer,
    PF_PixelFormat layerFormat, PF_EffectWorld* output, PF_PixelFormat outputFormat, int dup, PF_Err& err)
{
    FxSecondInput second{input1->data, input1->rowbytes};
    if (!twoInputs)
        return second;
    if (HasPixels(layer)) {
        if (layer->width == output->width && layer->height == output->height && layerFormat == outputFormat) {
            second = FxSecondInput{layer->data, layer->rowbytes, true, false};
        } else {
            if (err == PF_Err_NONE)
                err = HostCopy(in_data, layer, output);
            second = FxSecondInput{output->data, output->rowbytes};
        }
    } else if (dup) {
        second.clearAlpha = true;
    } else {
        if (err == PF_Err_NONE)
            err = HostFillTransparent(in_data, output);
        second = FxSecondInput{output->data, output->rowbytes};
    }
    return second;
}

// The front's capability bits for a frame, asked under the render lock; none for a format the
// front cannot take, which is then never sent.
unsigned CheckFrame(int32_t width, int32_t height, const FxPixelFormatInfo& format, bool twoInputs, const void* block)
{
    if (!format.known)
        return 0;
    RenderLock lock;
    return gSRVR.CheckFx(unsigned(width), unsigned(height), unsigned(format.bytesPerPixel), twoInputs ? 2u : 1u, block);
}

// Tells the host, once per session, of a render server program that cannot serve: it names
// the program and says whether the render library draws the frames that follow.
void TellUntoldServerFailure(PF_OutData* out_data)
{
    CFxString program;
    bool libraryStandsIn = false;
    if (!CFxServer::TakeUntoldFailure(program, libraryStandsIn))
        return;
    const std::string ending = libraryStandsIn ? "\" could not be run: this frame was not drawn; the next frames are "
                                                 "drawn by the render library."
                                               : "\" could not be run: no frame can be drawn until it is installed again.";
    std::string name = program.str();
    // The whole path when it fits the host's message, else the program's own name.
    if (name.size() + ending.size() + 24 >= PF_MAX_RETURN_MSG)
        name = name.substr(name.rfind('/') + 1);
    AEFX_SetErrorMessage(out_data, ("The render server \"" + name + ending).c_str());
}

// Hands the frame to the front under the render lock. A frame the front did not render is
// the command's error (the front left the output as it was): cancelled when the user asked the
// host to stop while it waited, else damaged, and the host hears of a server that cannot run.
// A front that runs out of memory on the way fails the frame as out of memory, and the command
// still checks its layers back in.
PF_Err Submit(tagDSADAPTER& record, const RenderGlobals& globals, const PF_InData* in_data, PF_OutData* out_data)
{
    RenderLock lock;
    try {
        if (FxSubmitFrame(record, globals.host, !FxIsPremiere(in_data)))
            return PF_Err_NONE;
        if (FxCommandCancelled())
            return PF_Interrupt_CANCEL;
        TellUntoldServerFailure(out_data);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

void CapturePreview(int bytesPerPixel, const PF_EffectWorld* input1, const FxSecondInput& second,
    const PF_EffectWorld* layer, const FxPixelFormatInfo& format)
{
    if (!getpreview.exchange(0))
        return;
    GetPreview(FX_PREVIEW_WIDTH, bytesPerPixel, input1, second.direct ? layer : nullptr, format.channelOrder);
}

} // namespace

PF_Err DoRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output)
{
    RenderGlobals globals;
    if (!ReadGlobals(in_data, globals) || !globals.loaded)
        return kNothingToRenderWith;
    if (!FxBrowserFrameReady(in_data))
        return PF_Err_NONE;
    // A frame without its instance block is not drawn: the host hears why.
    std::unique_ptr<uint8_t[]> block = NewBlockBuffer();
    if (!block)
        return PF_Err_OUT_OF_MEMORY;
    PF_EffectWorld* input1 = params && params[0] ? &params[0]->u.layer.world : nullptr;
    const int size = int((uint32_t(in_data->height) << 16) | (uint32_t(in_data->width) & 0xFFFF));
    // Without a block that carries the instance's values the frame fails; nothing is written.
    if (!GetTData(in_data, out_data, block.get(), params, size))
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    const ProgressMode mode = Shortcut(in_data, params, globals, false);
    AEFX_SuiteScoper<PF_WorldSuite2> worlds(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);
    AEFX_SuiteScoper<PF_PixelFormatSuite1> formats(in_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, out_data);
    if (!worlds || !formats) {
        AEFX_SetErrorMessage(out_data, kFxMissingSuiteText);
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    const bool twoInputs = FxTwoInputs(globals.fxtype);
    PF_Err err = PF_Err_NONE;
    PF_ParamDef layerParam{};
    bool checkedOut = false;
    PF_EffectWorld* layer = nullptr;
    if (twoInputs) {
        err = in_data->inter.checkout_param
                  ? in_data->inter.checkout_param(in_data->effect_ref, FX_LAYER_PARAM, in_data->current_time,
                        in_data->time_step, in_data->time_scale, &layerParam)
                  : PF_Err_BAD_CALLBACK_PARAM;
        checkedOut = err == PF_Err_NONE;
        if (checkedOut && HasPixels(&layerParam.u.layer.world))
            layer = &layerParam.u.layer.world;
    }

    if (output && HasPixels(input1) && HasPixels(output) && input1->width == output->width &&
        input1->height == output->height) {
        PF_PixelFormat outputFormat = PF_PixelFormat_INVALID;
        if (err == PF_Err_NONE)
            err = formats->GetPixelFormat(output, &outputFormat);
        const FxPixelFormatInfo format = FxPixelFormatOf(outputFormat);
        if (err == PF_Err_NONE && !format.known)
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        PF_PixelFormat layerFormat = PF_PixelFormat_INVALID;
        if (layer && err == PF_Err_NONE)
            err = formats->GetPixelFormat(layer, &layerFormat);
        const FxSecondInput second =
            ChooseSecond(in_data, twoInputs, input1, layer, layerFormat, output, outputFormat, FxFrameDupI2(in_data), err);

        if (err == PF_Err_NONE)
            CapturePreview(format.bytesPerPixel, input1, second, layer, format);
        const unsigned bits = CheckFrame(output->width, output->height, format, twoInputs, block.get());
        if (mode == renderFrame && CFx3DSettings::Renderable(bits)) {
            uint32_t fieldBits = FX_FIELD_WHOLE;
            int32_t height = output->height;
            if (FxIsPremiere(in_data) && (in_data->field == PF_Field_UPPER || in_data->field == PF_Field_LOWER)) {
                fieldBits = in_data->field == PF_Field_UPPER ? FX_FIELD_UPPER : FX_FIELD_LOWER;
                height *= 2;
            }
            tagDSADAPTER record = FxFrameRecord(twoInputs, format, fieldBits, output->width, height, *input1, second,
                *output, output->data, block.get());
            FxFillTiming(record, in_data, in_data->time_step);
            FxStoredTiming(record, in_data, params, false);
            Keep(err, Submit(record, globals, in_data, out_data));
        } else if (err == PF_Err_NONE) {
            if (mode == atEnd && twoInputs) {
                // The end of a transition is its second layer; input 1 standing in for a
                // missing one has faded out by then, as in the smart render.
                if (second.direct)
                    err = HostCopy(in_data, layer, output);
                else if (second.clearAlpha)
                    err = HostFillTransparent(in_data, output);
            } else {
                err = HostCopy(in_data, input1, output);
            }
        }
    }

    if (checkedOut) {
        const PF_Err checkin = in_data->inter.checkin_param
                                   ? in_data->inter.checkin_param(in_data->effect_ref, &layerParam)
                                   : PF_Err_BAD_CALLBACK_PARAM;
        Keep(err, checkin);
    }
    return err;
}

PF_Err DoSmartPreRender(PF_InData* in_data, PF_OutData*, PF_PreRenderExtra* extra)
{
    if (!extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer)
        return PF_Err_BAD_CALLBACK_PARAM;
    RenderGlobals globals;
    if (!ReadGlobals(in_data, globals))
        return PF_Err_NONE;
    PF_RenderRequest request = extra->input->output_request;
    request.rect = PF_LRect{0, 0, in_data->width, in_data->height};
    request.preserve_rgb_of_zero_alpha = 1;
    PF_CheckoutResult result{};
    PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, kLayerCheckout, &request, in_data->current_time,
        in_data->time_step, in_data->time_scale, &result);
    if (err != PF_Err_NONE)
        return err;
    UnionLRect(&result.max_result_rect, &extra->output->result_rect);
    UnionLRect(&result.max_result_rect, &extra->output->max_result_rect);
    extra->output->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    if (!FxTwoInputs(globals.fxtype))
        return PF_Err_NONE;

    // The second layer is asked for at its own size when it has one.
    PF_RenderRequest probe{};
    PF_CheckoutResult probed{};
    err = extra->cb->checkout_layer(in_data->effect_ref, FX_LAYER_PARAM, kProbeCheckout, &probe,
        in_data->current_time, in_data->time_step, in_data->time_scale, &probed);
    if (err != PF_Err_NONE)
        return err;
    if (probed.ref_width > 0 || probed.ref_height > 0)
        request.rect = PF_LRect{0, 0, probed.ref_width, probed.ref_height};
    PF_CheckoutResult second{};
    return extra->cb->checkout_layer(in_data->effect_ref, FX_LAYER_PARAM, kSecondCheckout, &request,
        in_data->current_time, in_data->time_step, in_data->time_scale, &second);
}

PF_Err DoSmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra)
{
    if (!extra || !extra->cb || !extra->cb->checkout_layer_pixels || !extra->cb->checkin_layer_pixels ||
        !extra->cb->checkout_output)
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_SmartRenderCallbacks& cb = *extra->cb;
    RenderGlobals globals;
    if (!ReadGlobals(in_data, globals) || !globals.loaded)
        return kNothingToRenderWith;
    if (!FxBrowserFrameReady(in_data))
        return PF_Err_NONE;
    // A frame without its instance block is not drawn: the host hears why.
    std::unique_ptr<uint8_t[]> block = NewBlockBuffer();
    if (!block)
        return PF_Err_OUT_OF_MEMORY;
    const bool twoInputs = FxTwoInputs(globals.fxtype);
    const int dup = FxFrameDupI2(in_data);

    PF_Err err = PF_Err_NONE;
    PF_EffectWorld* input1 = nullptr;
    PF_EffectWorld* layer = nullptr;
    PF_EffectWorld* output = nullptr;
    if (!GetTData(in_data, out_data, block.get(), nullptr, 0))
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    const ProgressMode mode = Shortcut(in_data, nullptr, globals, true);
    AEFX_SuiteScoper<PF_WorldSuite2> worlds(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);
    if (!worlds) {
        AEFX_SetErrorMessage(out_data, kFxMissingSuiteText);
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    err = cb.checkout_layer_pixels(in_data->effect_ref, kLayerCheckout, &input1);
    const bool input1Out = err == PF_Err_NONE;
    bool layerOut = false;
    if (twoInputs && err == PF_Err_NONE) {
        err = cb.checkout_layer_pixels(in_data->effect_ref, kSecondCheckout, &layer);
        layerOut = err == PF_Err_NONE;
        if (!HasPixels(layer))
            layer = nullptr;
    }
    if (err == PF_Err_NONE)
        err = cb.checkout_output(in_data->effect_ref, &output);

    PF_EffectWorld madeWorld{};
    bool made = false;
    if (HasPixels(input1) && HasPixels(output)) {
        const bool sameSize = input1->width == output->width && input1->height == output->height;
        const bool larger = !sameSize && input1->width <= output->width && input1->height <= output->height;
        if (sameSize || larger) {
            PF_PixelFormat outputFormat = PF_PixelFormat_INVALID;
            if (err == PF_Err_NONE)
                err = worlds->PF_GetPixelFormat(output, &outputFormat);
            const FxPixelFormatInfo format = FxPixelFormatOf(outputFormat);
            if (err == PF_Err_NONE && !format.known)
                err = PF_Err_INTERNAL_STRUCT_DAMAGED;
            PF_PixelFormat layerFormat = PF_PixelFormat_INVALID;
            if (layer && err == PF_Err_NONE)
                err = worlds->PF_GetPixelFormat(layer, &layerFormat);

            FxSecondInput second;
            if (sameSize) {
                second = ChooseSecond(in_data, twoInputs, input1, layer, layerFormat, output, outputFormat, dup, err);
            } else {
                second = FxSecondInput{input1->data, input1->rowbytes};
                if (twoInputs && layer && layer->width == input1->width && layer->height == input1->height &&
                    layerFormat == outputFormat) {
                    second = FxSecondInput{layer->data, layer->rowbytes, true, false};
                } else if (twoInputs && layer) {
                    if (err == PF_Err_NONE)
                        err = worlds->PF_NewWorld(in_data->effect_ref, output->width, output->height, 0, outputFormat,
                            &madeWorld);
                    made = err == PF_Err_NONE;
                    if (err == PF_Err_NONE)
                        err = HostCopy(in_data, layer, &madeWorld);
                    second = FxSecondInput{madeWorld.data, madeWorld.rowbytes};
                } else if (twoInputs && dup) {
                    second.clearAlpha = true;
                } else if (twoInputs) {
                    if (err == PF_Err_NONE)
                        err = HostFillTransparent(in_data, output);
                    second = FxSecondInput{output->data, output->rowbytes};
                }
            }

            if (err == PF_Err_NONE)
                CapturePreview(format.bytesPerPixel, input1, second, layer, format);
            const unsigned bits = CheckFrame(input1->width, input1->height, format, twoInputs, block.get());
            const ProgressMode frameMode = sameSize ? mode : renderFrame;
            if (frameMode == renderFrame && CFx3DSettings::Renderable(bits)) {
                uint8_t* pixels = static_cast<uint8_t*>(output->data);
                if (larger) {
                    // The output buffer reaches beyond the layer: the frame goes where the
                    // layer's first pixel lies in it.
                    const int32_t spareY = output->height - input1->height;
                    const int32_t spareX = output->width - input1->width;
                    if (spareY && output->origin_y < 0 && spareY + output->origin_y >= 0)
                        pixels += int64_t(-output->origin_y) * output->rowbytes;
                    if (spareX && output->origin_x < 0 && spareX + output->origin_x >= 0)
                        pixels += int64_t(-output->origin_x) * format.bytesPerPixel;
                }
                tagDSADAPTER record = FxFrameRecord(twoInputs, format, FX_FIELD_WHOLE, input1->width, input1->height,
                    *input1, second, *output, pixels, block.get());
                FxFillTiming(record, in_data, in_data->local_time_step);
                FxStoredTiming(record, in_data, nullptr, true);
                Keep(err, Submit(record, globals, in_data, out_data));
            } else if (err == PF_Err_NONE) {
                if (frameMode == atEnd && twoInputs)
                    err = layer ? HostCopy(in_data, layer, output) : HostFillTransparent(in_data, output);
                else
                    err = HostCopy(in_data, input1, output);
            }
        }
    }

    if (made)
        Keep(err, worlds->PF_DisposeWorld(in_data->effect_ref, &madeWorld));
    if (input1Out)
        Keep(err, cb.checkin_layer_pixels(in_data->effect_ref, kLayerCheckout));
    if (layerOut)
        Keep(err, cb.checkin_layer_pixels(in_data->effect_ref, kSecondCheckout));
    return err;
}
