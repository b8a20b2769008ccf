// A small plug-in that the simulated host's tests drive through every command. It keeps a
// global record and a per-instance sequence record in host handles, registers one parameter
// of each kind, renders a wipe from its input to its second layer with the host's copy and
// fill callbacks, writes keyframes through the AEGP suites, draws into the custom panel and
// answers the arbitrary-data calls. Missing suites and refused host calls end a command with
// the host's error, as the shell does.
#include "plugin/api/EffectApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// GlobalSetup fills this on the stack and copies it into a host handle. Later commands reach it by
// locking in->global_data, and WriteKeys and UpdateParamsUI read aegpId from it.
struct GlobalRecord {
    int32_t loaded;
    // Given by the host when GlobalSetup registers with AEGP, and handed back as the id in later
    // AEGP calls. It stays 0 in Premiere, where no registration takes place.
    AEGP_PluginID aegpId;
    int32_t elementsMark;  // 0, 1 (version 11 or older), 2
    // Counts the pixel formats the host accepted, from 0 to 3; it stays 0 outside Premiere.
    int32_t formats;
};

// The sequence record the host keeps with the project.
struct SequenceRecord {
    int32_t valid;
    int32_t labelsSet;     // cleared by flatten
    // Grows by the number of drag events in a finished drag, not by one per click; see the drag
    // case in Event.
    int32_t clicks;
    // Held inline rather than through a pointer, so that CopySequence can duplicate the whole
    // record with one memcpy.
    char note[20];
};

// These are positions in the params array, so they must follow the order in which ParamsSetup adds
// the parameters. The input layer takes position 0 without being added. The uu.id values are a
// separate numbering: the mix is at index 2 but has id 16.
enum ParamIndex : int32_t {
    kInput = 0,
    kPanel,      // arbitrary data with the custom panel
    kMix,        // float slider 0..100: the wipe's progress
    kKeys,       // button: writes keyframes on kMix
    kCheck,      // check box
    kAngle,
    kColor,
    kPoint,
    kStyle,      // pop-up
    kGroupStart,
    kGroupEnd,
    kLayer,      // the second input
    kParamCount
};

// Registered with the arbitrary parameter in ParamsSetup and compared in Arbitrary, which refuses
// to create or dispose of a value when the host passes back a different one.
constexpr uint64_t kRefcon = 0x564951;

// Decides between the two host families: pixel formats and the transition input are set up in
// Premiere, while AEGP registration and the stream and keyframe work are left to the other host.
bool Premiere(const PF_InData* in)
{
    return in->appl_id == PF_APPL_ID_PREMIERE;
}

// Gives null both when the host has no suite table and when it refuses the suite, so callers need
// a single test. The template type is not checked against name and version; the caller must pair
// them correctly, and must release a suite it got with the same name and version.
template <typename Suite>
const Suite* Acquire(const PF_InData* in, const char* name, int32_t version)
{
    const void* suite = nullptr;
    if (!in->pica_basicP || in->pica_basicP->AcquireSuite(name, version, &suite) != PF_Err_NONE)
        return nullptr;
    return static_cast<const Suite*>(suite);
}

// A null handle gives a null record without a host call, so callers can test for a missing record
// and an unset handle in one step. After a successful lock the caller owes the host an
// unlock_handle.
template <typename Record>
Record* Lock(const PF_InData* in, PF_Handle handle)
{
    return handle ? static_cast<Record*>(in->utils->lock_handle(handle)) : nullptr;
}

PF_Err GlobalSetup(PF_InData* in, PF_OutData* out)
{
    // As the engine a plug-in loads does, a diagnostic line on standard output.
    std::puts("test plug-in: global set-up");
    out->my_version = PF_VersionWord(1, 0, 0, PF_STAGE_DEVELOP, 1);
    // Several of these flags have a counterpart in Dispatch: the custom UI flag goes with
    // register_ui and Event, the update flag with UpdateParamsUI, and the dialog flag with
    // DoDialog. Dropping a flag while keeping its handler would leave the handler without calls.
    out->out_flags = PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI |
                     PF_OutFlag_I_DO_DIALOG;
    // Smart rendering brings in PreRender and SmartRender beside the plain Render, and the
    // flattened-data flag lets the host ask CopySequence for a copy while it keeps the live
    // record.
    out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                      PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA;
    const auto* handles = Acquire<PF_HandleSuite2>(in, kPFHandleSuite, kPFHandleSuiteVersion2);
    if (!handles)
        return PF_Err_BAD_CALLBACK_PARAM;
    GlobalRecord record{1, 0, 0, 0};
    if (Premiere(in)) {
        if (const auto* formats = Acquire<PF_PixelFormatSuite1>(in, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1)) {
            // Clearing first makes the supported list exactly the formats added below, with 32-bit
            // float offered first.
            formats->ClearSupportedPixelFormats(in->effect_ref);
            for (PF_PixelFormat f : {PrPixelFormat_BGRA_4444_32f, PrPixelFormat_BGRA_4444_8u, PrPixelFormat_BGRA_4444_16u})
                if (formats->AddSupportedPixelFormat(in->effect_ref, f) == PF_Err_NONE)
                    ++record.formats;
            in->pica_basicP->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
        }
        if (const auto* info = Acquire<PrAppInfoSuite3>(in, kPrAppInfoSuite, kPrAppInfoSuiteVersion3)) {
            int32_t code = 0, version = 0;
            if (info->GetAppInfo(PrAppInfo_FourCC, &code) == PF_Err_NONE && code == PF_APPL_ID_PREMIERE_ELEMENTS)
                record.elementsMark = info->GetAppInfo(PrAppInfo_Version, &version) == PF_Err_NONE && version > 11 ? 2 : 1;
            in->pica_basicP->ReleaseSuite(kPrAppInfoSuite, kPrAppInfoSuiteVersion3);
        }
    }
    PF_Handle global = handles->host_new_handle(sizeof(GlobalRecord));
    // If the host cannot supply the handle, set-up still reports success but publishes no global
    // data. ParamsSetup, SequenceSetup and ChangedParam test for that and return without doing
    // anything.
    if (global) {
        auto* locked = static_cast<GlobalRecord*>(handles->host_lock_handle(global));
        bool keep = true;
        if (!Premiere(in)) {
            // Outside Premiere the record is kept only if AEGP registration succeeds, since the
            // later stream and keyframe calls need the id. A missing utility suite counts as a
            // failed registration.
            keep = false;
            if (const auto* util = Acquire<AEGP_UtilitySuite7>(in, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7)) {
                keep = util->AEGP_RegisterWithAEGP(nullptr, "FxHostTestPlugin", &record.aegpId) == PF_Err_NONE;
                in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
            }
        }
        *locked = record;
        handles->host_unlock_handle(global);
        // Ownership is settled here: either the host receives the handle through out->global_data,
        // or it is disposed of at once.
        if (keep)
            out->global_data = global;
        else
            handles->host_dispose_handle(global);
    }
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in, PF_OutData* out)
{
    if (in->global_data)
        in->utils->dispose_handle(in->global_data);
    // Clears the host's reference so that the handle just disposed of is not used again.
    out->global_data = nullptr;
    return PF_Err_NONE;
}

// The name goes in through the host's own string callback, and the index -1 appends the parameter
// to the end of the list. The resulting position is therefore decided purely by the order of
// calls.
PF_Err Add(PF_InData* in, PF_ParamDef& def, const char* name)
{
    in->utils->ansi.strcpy(def.name, name);
    return in->inter.add_param(in->effect_ref, -1, &def);
}

// Adds eleven parameters in ParamIndex order; with the implicit input that makes the twelve
// reported as kParamCount. Inserting or moving one means changing the enum to match, because
// rendering, events and keyframes address parameters by index.
PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    if (!in->global_data)
        return PF_Err_NONE;
    PF_Err err = PF_Err_NONE;
    PF_ParamDef def;
// Relies on the local names in, def and err, and leaves ParamsSetup with the host's error at the
// first parameter it refuses. In that case num_params is not set and the custom UI is not
// registered.
#define ADD(name)                                  \
    if ((err = Add(in, def, name)) != PF_Err_NONE) \
        return err;

    // The definition is reset before each parameter because one variable serves them all;
    // otherwise flags, sizes or union fields of the previous kind would leak into the next.
    def = PF_ParamDef{};
    def.param_type = PF_Param_ARBITRARY_DATA;
    def.uu.id = 4;
    def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
    def.ui_width = 192;
    def.ui_height = 66;
    def.u.arb.id = 4;
    def.u.arb.refcon = kRefcon;
    ADD("Presets");

    def = PF_ParamDef{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    def.uu.id = 16;
    def.flags = PF_ParamFlag_SUPERVISE;
    // Both upper limits are set to 100 and the lower ones stay at zero from the reset, so ReadMix
    // can divide by 100 to get a fraction.
    def.u.slider.valid_max = def.u.slider.slider_max = 100;
    def.u.slider.precision = 1;
    def.u.slider.display_flags = PF_ValueDisplayFlag_PERCENT;
    def.u.slider.curve_tolerance = 0.05f;
    ADD("Mix");

    def = PF_ParamDef{};
    def.param_type = PF_Param_BUTTON;
    def.uu.id = 5;
    def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    def.u.button.label = "Ease the mix";
    ADD("Keys");

    def = PF_ParamDef{};
    def.param_type = PF_Param_CHECKBOX;
    def.uu.id = 6;
    def.u.checkbox.label = "";
    ADD("Check");

    def = PF_ParamDef{};
    def.param_type = PF_Param_ANGLE;
    def.uu.id = 7;
    // Angles are fixed-point, so a whole number of degrees is multiplied by PF_FIXED_ONE. The
    // point's coordinates below are scaled in the same way.
    def.u.angle.value = def.u.angle.default_value = 90 * PF_FIXED_ONE;
    ADD("Angle");

    def = PF_ParamDef{};
    def.param_type = PF_Param_COLOR;
    def.uu.id = 9;
    def.u.color.value = def.u.color.default_value = PF_Pixel{255, 255, 128, 0};
    ADD("Color");

    def = PF_ParamDef{};
    def.param_type = PF_Param_POINT;
    def.uu.id = 10;
    def.u.point.x_default = def.u.point.x_value = 50 * PF_FIXED_ONE;
    def.u.point.y_default = def.u.point.y_value = 25 * PF_FIXED_ONE;
    ADD("Center");

    def = PF_ParamDef{};
    def.param_type = PF_Param_POPUP;
    def.uu.id = 11;
    def.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    // The count must match the entries between the bars in the choices string. The separator "(-"
    // is an entry too, which makes three.
    def.u.popup.num_choices = 3;
    def.u.popup.value = def.u.popup.default_value = 2;
    def.u.popup.choices = "Wipe|(-|Cut";
    ADD("Style");

    def = PF_ParamDef{};
    def.param_type = PF_Param_GROUP_START;
    def.uu.id = 12;
    def.flags = PF_ParamFlag_START_COLLAPSED;
    ADD("Group");
    def = PF_ParamDef{};
    // The closing entry takes up a parameter index of its own, kGroupEnd, and so counts towards
    // num_params.
    def.param_type = PF_Param_GROUP_END;
    def.uu.id = 13;
    ADD("");

    if (Premiere(in)) {
        if (const auto* transition = Acquire<PF_TransitionSuite2>(in, kPFTransitionSuite, kPFTransitionSuiteVersion2)) {
            // Names the second input by its coming index: the layer parameter is added just below,
            // so kLayer must stay its position. The call's result is not checked, and a host
            // without this suite still gets the parameter.
            transition->RegisterTransitionInputParam(in->effect_ref, kLayer);
            in->pica_basicP->ReleaseSuite(kPFTransitionSuite, kPFTransitionSuiteVersion2);
        }
    }
    def = PF_ParamDef{};
    def.param_type = PF_Param_LAYER;
    def.uu.id = 8;
    def.u.layer.default_layer = PF_LayerDefault_NONE;
    ADD("Layer");
#undef ADD

    PF_CustomUIInfo ui{};
    ui.events = PF_CustomEFlag_EFFECT;
    err = in->inter.register_ui(in->effect_ref, &ui);
    out->num_params = kParamCount;
    return err;
}

// Replaces any record the host already holds with a new one. Without global data no record is
// made, and the later users of the sequence record have to cope with a null handle.
PF_Err SequenceSetup(PF_InData* in, PF_OutData* out)
{
    if (!in->global_data)
        return PF_Err_NONE;
    if (in->sequence_data)
        in->utils->dispose_handle(in->sequence_data);
    PF_Handle handle = in->utils->new_handle(sizeof(SequenceRecord));
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    auto* record = Lock<SequenceRecord>(in, handle);
    *record = SequenceRecord{1, 0, 0, "fresh"};
    in->utils->unlock_handle(handle);
    out->sequence_data = handle;
    return PF_Err_NONE;
}

// Re-set-up, flatten and get-flattened: a fresh copy of the record.
PF_Err CopySequence(PF_InData* in, PF_OutData* out, PF_Cmd cmd)
{
    // A missing record is acceptable on re-set-up, where there may be nothing to restore, but it
    // is an error for the two flatten commands, which have to deliver data.
    if (!in->sequence_data)
        return cmd == PF_Cmd_SEQUENCE_RESETUP ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Bounds the copy by the smaller of the two sizes. The record is 32 bytes, so a stored handle
    // of 64 bytes gives 32 and one of 20 bytes gives 20, and memcpy never writes past the new
    // handle.
    const uint64_t size = std::min<uint64_t>(in->utils->get_handle_size(in->sequence_data), sizeof(SequenceRecord));
    auto* old = Lock<SequenceRecord>(in, in->sequence_data);
    // Cleared in the old record before the memcpy, so the copy carries the cleared flag and the
    // next UpdateParamsUI sets the label again.
    if (cmd == PF_Cmd_SEQUENCE_FLATTEN)
        old->labelsSet = 0;
    PF_Handle copy = in->utils->new_handle(sizeof(SequenceRecord));
    if (!copy) {
        in->utils->unlock_handle(in->sequence_data);
        return cmd == PF_Cmd_SEQUENCE_RESETUP ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    auto* record = Lock<SequenceRecord>(in, copy);
    std::memcpy(record, old, size);
    record->valid = 1;
    in->utils->unlock_handle(copy);
    in->utils->unlock_handle(in->sequence_data);
    // Re-set-up and flatten replace the old handle, so it is disposed of. Get-flattened hands over
    // an extra copy while the host goes on using the live record, which must therefore survive.
    if (cmd != PF_Cmd_GET_FLATTENED_SEQUENCE_DATA)
        in->utils->dispose_handle(in->sequence_data);
    out->sequence_data = copy;
    return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in, PF_OutData* out)
{
    if (in->sequence_data)
        in->utils->dispose_handle(in->sequence_data);
    in->sequence_data = out->sequence_data = nullptr;
    return PF_Err_NONE;
}

// The mix at the current time, checked out and in again.
PF_Err ReadMix(PF_InData* in, double& mix)
{
    PF_ParamDef def{};
    PF_Err err = in->inter.checkout_param(in->effect_ref, kMix, in->current_time, in->time_step, in->time_scale, &def);
    if (err != PF_Err_NONE)
        return err;
    // Turns percent into a fraction and keeps it within 0 to 1: 25 gives 0.25, and 140 would give
    // 1. Wipe relies on that range to keep its edge inside the output.
    mix = std::clamp(def.u.slider.value / 100.0, 0.0, 1.0);
    return in->inter.checkin_param(in->effect_ref, &def);
}

// Output = the second layer left of the wipe edge, the input right of it; transparent black
// where there is no second layer.
PF_Err Wipe(PF_InData* in, PF_EffectWorld* input, PF_EffectWorld* second, PF_EffectWorld* output, double mix)
{
    // The wipe asks whether the user wants it to stop, as a long render would.
    if (in->inter.abort) {
        // A non-zero answer is returned as the command's result before any pixel has been written.
        if (const PF_Err stop = in->inter.abort(in->effect_ref))
            return stop;
    }
    // The whole input goes down first and the wiped part is laid over it, so at an edge of 0 the
    // finished picture is simply the input.
    PF_Err err = in->utils->copy(in->effect_ref, input, output, nullptr, nullptr);
    // Rounds down to a whole column: an output 1920 wide at a mix of 0.25 gives columns 0 to 479.
    // A mix small enough to round to 0 draws nothing of the second layer.
    const int32_t edge = static_cast<int32_t>(output->width * mix);
    if (err != PF_Err_NONE || edge <= 0)
        return err;
    PF_LRect area{0, 0, edge, output->height};
    // Both forms of absence occur: SmartRender may pass a null world, while Render passes the
    // address of a world whose data may be null.
    if (!second || !second->data)
        return in->utils->fill(in->effect_ref, nullptr, &area, output);
    // The source part is measured on the second layer's own width, so both rectangles cover the
    // same fraction. At a mix of 0.25, a layer 100 wide gives 25 columns for the 50 columns of an
    // output 200 wide.
    PF_LRect from{0, 0, static_cast<int32_t>(second->width * mix), second->height};
    // A very narrow second layer can round to no columns although the output edge is above 0:
    // width 2 at a mix of 0.25 gives 0. The input copied earlier then stays as it is.
    if (from.right <= 0)
        return PF_Err_NONE;
    return in->utils->copy(in->effect_ref, second, output, &from, &area);
}

PF_Err Render(PF_InData* in, PF_ParamDef* params[], PF_LayerDef* output)
{
    double mix = 0;
    PF_Err err = ReadMix(in, mix);
    if (err != PF_Err_NONE)
        return err;
    PF_ParamDef second{};
    err = in->inter.checkout_param(in->effect_ref, kLayer, in->current_time, in->time_step, in->time_scale, &second);
    if (err != PF_Err_NONE)
        return err;
    err = Wipe(in, &params[kInput]->u.layer.world, &second.u.layer.world, output, mix);
    // Every successful check-out needs its check-in, so this runs even if the wipe failed or was
    // stopped. The wipe's error takes precedence over one from the check-in.
    const PF_Err checkin = in->inter.checkin_param(in->effect_ref, &second);
    return err != PF_Err_NONE ? err : checkin;
}

PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra)
{
    PF_RenderRequest request = extra->input->output_request;
    PF_CheckoutResult result{};
    // The third argument, 0 here and 4 below, is the key under which SmartRender fetches the
    // pixels. It is not a parameter index (kLayer is 11), and both functions must use the same
    // keys.
    PF_Err err = extra->cb->checkout_layer(in->effect_ref, kInput, 0, &request, in->current_time, in->time_step,
                                           in->time_scale, &result);
    if (err != PF_Err_NONE)
        return err;
    // The output bounds come from the input layer alone; the second check-out reuses result, but
    // its rectangles are not read.
    extra->output->result_rect = extra->output->max_result_rect = result.max_result_rect;
    // Needed because result_rect is the input's full extent, which can be larger than the area the
    // host requested.
    extra->output->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    return extra->cb->checkout_layer(in->effect_ref, kLayer, 4, &request, in->current_time, in->time_step,
                                     in->time_scale, &result);
}

PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra)
{
    double mix = 0;
    PF_Err err = ReadMix(in, mix);
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* second = nullptr;
    PF_EffectWorld* output = nullptr;
    // Each step runs only if the ones before it succeeded, so the first error is kept and
    // returned.
    if (err == PF_Err_NONE)
        err = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
    if (err == PF_Err_NONE)
        err = extra->cb->checkout_layer_pixels(in->effect_ref, 4, &second);
    if (err == PF_Err_NONE)
        err = extra->cb->checkout_output(in->effect_ref, &output);
    // A missing second layer is left to Wipe, which fills its area, but without an input or output
    // there is nothing to draw and the command ends without an error.
    if (err == PF_Err_NONE && input && output)
        err = Wipe(in, input, second, output, mix);
    // Both keys are checked in whatever happened above, including when a check-out failed or was
    // skipped.
    extra->cb->checkin_layer_pixels(in->effect_ref, 0);
    extra->cb->checkin_layer_pixels(in->effect_ref, 4);
    return err;
}

// The "Keys" button: in After Effects an eased run of the mix from 0 to 100 over the layer,
// through the AEGP suites; in Premiere the mix's current value becomes 100.
PF_Err WriteKeys(PF_InData* in, PF_ParamDef* params[])
{
    if (Premiere(in)) {
        params[kMix]->u.slider.value = 100;
        // The new value alone is not enough: the change flag tells the host to take it over from
        // the params array.
        params[kMix]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        return PF_Err_NONE;
    }
    // The id is copied out and the handle unlocked straight away, so no lock is held during the
    // suite calls and early returns that follow.
    auto* global = Lock<GlobalRecord>(in, in->global_data);
    const AEGP_PluginID id = global ? global->aegpId : 0;
    if (global)
        in->utils->unlock_handle(in->global_data);
    AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> pf(in, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    AEFX_SuiteScoper<AEGP_StreamSuite> streams(in, kAEGPStreamSuite, kAEGPStreamSuiteVersion9);
    AEFX_SuiteScoper<AEGP_LayerSuite> layers(in, kAEGPLayerSuite, kAEGPLayerSuiteVersion13);
    AEFX_SuiteScoper<AEGP_KeyframeSuite3> keys(in, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion3);
    AEFX_SuiteScoper<AEGP_EffectSuite2> effects(in, kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    if (!pf || !streams || !layers || !keys || !effects)
        return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    AEGP_LayerH layer = nullptr;
    A_Time inPoint{}, duration{};
    PF_Err err = pf->AEGP_GetNewEffectForEffect(id, in->effect_ref, &effect);
    if (err == PF_Err_NONE)
        err = streams->AEGP_GetNewEffectStreamByIndex(id, effect, kMix, &stream);
    if (err == PF_Err_NONE)
        err = pf->AEGP_GetEffectLayer(in->effect_ref, &layer);
    if (err == PF_Err_NONE)
        err = layers->AEGP_GetLayerInPoint(layer, AEGP_LTimeMode_LayerTime, &inPoint);
    if (err == PF_Err_NONE)
        err = layers->AEGP_GetLayerDuration(layer, AEGP_LTimeMode_LayerTime, &duration);
    int32_t count = 0;
    if (err == PF_Err_NONE)
        err = keys->AEGP_GetStreamNumKFs(stream, &count);
    // Deleting from the last key down keeps the remaining indices valid, since removing a key
    // shifts those after it.
    for (int32_t k = count - 1; k >= 0 && err == PF_Err_NONE; --k)
        err = keys->AEGP_DeleteKeyframe(stream, k);
    // Layer times come in the layer's own scale: bring them to the input data's.
    const int64_t start = static_cast<int64_t>(inPoint.value) * in->time_scale / inPoint.scale;
    const int64_t span = static_cast<int64_t>(duration.value) * in->time_scale / duration.scale;
    const double values[2] = {0, 100};
    for (int k = 0; k < 2 && err == PF_Err_NONE; ++k) {
        // The first pass lands on the layer's in point and the second on its end: a start of 60
        // and a span of 300 give keys at 60 and 360, both in the input data's time scale.
        A_Time at{static_cast<int32_t>(start + k * span), in->time_scale};
        int32_t index = 0;
        err = keys->AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &at, &index);
        AEGP_StreamValue value{};
        if (err == PF_Err_NONE)
            err = keys->AEGP_GetNewKeyframeValue(id, stream, index, &value);
        if (err == PF_Err_NONE) {
            value.value[0] = values[k];
            err = keys->AEGP_SetKeyframeValue(stream, index, &value);
            // The value obtained from the host must be given back whether or not setting it
            // succeeded, so this stands outside the error check.
            streams->AEGP_DisposeStreamValue(&value);
        }
        if (err == PF_Err_NONE)
            err = keys->AEGP_SetKeyframeInterpolation(stream, index, AEGP_KeyInterp_BEZIER, AEGP_KeyInterp_BEZIER);
        const AEGP_KeyframeEase none{0, 0}, ease{0, 1.0 / 3.0};
        // The arguments are the incoming ease, then the outgoing one. Key 0 eases out and key 1
        // eases in, both at zero speed with one third influence, so the run starts and stops
        // smoothly; the sides facing away get no influence.
        if (err == PF_Err_NONE)
            err = keys->AEGP_SetKeyframeTemporalEase(stream, index, 0, k ? &ease : &none, k ? &none : &ease);
    }
    // The references may have been obtained before a later step failed, so they are released by
    // testing each pointer rather than err. The stream goes before the effect it came from.
    if (stream)
        streams->AEGP_DisposeStream(stream);
    if (effect)
        effects->AEGP_DisposeEffect(effect);
    return err;
}

PF_Err ChangedParam(PF_InData* in, PF_ParamDef* params[], PF_UserChangedParamExtra* extra)
{
    if (!in->global_data || !extra)
        return PF_Err_NONE;
    // Other supervised parameters, such as the mix and the pop-up, also lead here but need no
    // action.
    return extra->param_index == kKeys ? WriteKeys(in, params) : PF_Err_NONE;
}

PF_Err UpdateParamsUI(PF_InData* in, PF_ParamDef* params[])
{
    auto* record = Lock<SequenceRecord>(in, in->sequence_data);
    if (!record)
        return PF_Err_NONE;
    // The flag is read and set under one lock, so the work below runs once per record until a
    // flatten clears it. It is set before that work starts, and an early error does not reset it.
    const bool done = record->labelsSet != 0;
    record->labelsSet = 1;
    in->utils->unlock_handle(in->sequence_data);
    if (done)
        return PF_Err_NONE;
    AEFX_SuiteScoper<PF_ParamUtilsSuite3> utils(in, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    if (!utils)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Works on a copy, so the new label reaches the host through PF_UpdateParamUI and the params
    // array stays unchanged.
    PF_ParamDef def = *params[kKeys];
    std::strcpy(def.name, "Tarle: Default");
    PF_Err err = utils->PF_UpdateParamUI(in->effect_ref, kKeys, &def);
    if (err != PF_Err_NONE || Premiere(in))
        return err;
    auto* global = Lock<GlobalRecord>(in, in->global_data);
    const AEGP_PluginID id = global->aegpId;
    in->utils->unlock_handle(in->global_data);
    AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> pf(in, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    // Asks for version 7 of the stream suite, where WriteKeys asks for version 9, so a host has to
    // offer both for the two commands to work.
    AEFX_SuiteScoper<AEGP_StreamSuite> streams(in, kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
    AEFX_SuiteScoper<AEGP_DynamicStreamSuite2> dynamic(in, kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2);
    AEFX_SuiteScoper<AEGP_EffectSuite2> effects(in, kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    if (!pf || !streams || !dynamic || !effects)
        return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    err = pf->AEGP_GetNewEffectForEffect(id, in->effect_ref, &effect);
    if (err == PF_Err_NONE)
        err = streams->AEGP_GetNewEffectStreamByIndex(id, effect, kCheck, &stream);
    if (err == PF_Err_NONE)
        err = dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, 1);
    if (stream)
        streams->AEGP_DisposeStream(stream);
    if (effect)
        effects->AEGP_DisposeEffect(effect);
    return err;
}

// The options dialog: Shift ticks the check box, Option clears it.
PF_Err DoDialog(PF_InData* in, PF_ParamDef* params[])
{
    AEFX_SuiteScoper<FxInputStateSuite1> input(in, kFxInputStateSuite, kFxInputStateSuiteVersion1);
    // Without the key-state suite there is no way to tell which answer is wanted, so the dialog
    // closes with nothing changed.
    if (!input)
        return PF_Err_NONE;
    int32_t shift = 0, option = 0, command = 0;
    input->IsKeyDown(kFxVirtualKey_Shift, &shift);
    input->IsKeyDown(kFxVirtualKey_Option, &option);
    input->IsKeyDown(kFxVirtualKey_Command, &command);
    // With Command held the dialog misbehaves on purpose: it leaves the sequence data locked.
    if (command && in->sequence_data)
        Lock<SequenceRecord>(in, in->sequence_data);
    if (shift || option) {
        // Shift wins if both keys are held.
        params[kCheck]->u.checkbox.value = shift ? 1 : 0;
        params[kCheck]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

PF_Err Draw(PF_InData* in, PF_EventExtra* event)
{
    AEFX_SuiteScoper<PF_EffectCustomUISuite1> ui(in, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1);
    AEFX_SuiteScoper<DRAWBOT_DrawbotSuite1> drawbot(in, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1);
    AEFX_SuiteScoper<DRAWBOT_SupplierSuite1> supplier(in, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1);
    AEFX_SuiteScoper<DRAWBOT_SurfaceSuite1> surface(in, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion1);
    AEFX_SuiteScoper<PF_AppSuite6> app(in, kPFAppSuite, kPFAppSuiteVersion6);
    if (!ui || !drawbot || !supplier || !surface || !app)
        return PF_Err_BAD_CALLBACK_PARAM;
    DRAWBOT_DrawRef ref = nullptr;
    DRAWBOT_SupplierRef supplierRef = nullptr;
    DRAWBOT_SurfaceRef surfaceRef = nullptr;
    PF_Err err = ui->PF_GetDrawingReference(event->contextH, &ref);
    if (err == PF_Err_NONE)
        err = drawbot->GetSupplier(ref, &supplierRef);
    if (err == PF_Err_NONE)
        err = drawbot->GetSurface(ref, &surfaceRef);
    PF_App_Color background{};
    if (err == PF_Err_NONE)
        err = app->PF_AppGetBgColor(&background);
    if (err != PF_Err_NONE)
        return err;
    const PF_LRect& frame = event->effect_win.current_frame;
    // The host gives 16-bit colour channels while the drawing suite takes floats from 0 to 1, so
    // 65535 becomes 1. The background is painted opaque.
    const DRAWBOT_ColorRGBA back{background.red / 65535.0f, background.green / 65535.0f, background.blue / 65535.0f, 1};
    // This rectangle holds a position and a size rather than four edges: a frame from 10 to 202
    // gives left 10 and width 192.
    const DRAWBOT_RectF32 whole{static_cast<float>(frame.left), static_cast<float>(frame.top),
                                static_cast<float>(frame.right - frame.left), static_cast<float>(frame.bottom - frame.top)};
    err = surface->PaintRect(surfaceRef, &back, &whole);
    DRAWBOT_BrushRef brush = nullptr;
    DRAWBOT_FontRef font = nullptr;
    const DRAWBOT_ColorRGBA text{1.0f, 1.0f, 0.8f, 1.0f};
    float size = 0;
    if (err == PF_Err_NONE)
        err = supplier->NewBrush(supplierRef, &text, &brush);
    if (err == PF_Err_NONE)
        err = supplier->GetDefaultFontSize(supplierRef, &size);
    if (err == PF_Err_NONE)
        err = supplier->NewDefaultFont(supplierRef, size + 1, &font);
    // The zero at the end marks the length, as DrawString receives no character count.
    const DRAWBOT_UTF16Char label[] = {'M', 'e', 'n', 'u', 0};
    // With centre alignment, x is the middle of the frame; y lies 14 units below its top.
    const DRAWBOT_PointF32 origin{whole.left + whole.width / 2, whole.top + 14};
    if (err == PF_Err_NONE)
        err = surface->DrawString(surfaceRef, brush, font, label, &origin, kDRAWBOT_TextAlignment_Center,
                                  kDRAWBOT_TextTruncation_None, 0);
    // Reached on failure too, so a brush is released even when making the font or drawing the text
    // failed.
    if (font)
        supplier->ReleaseObject(font);
    if (brush)
        supplier->ReleaseObject(brush);
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}

// The left and top edges lie outside and the right and bottom ones inside: for a frame from 10 to
// 202, x = 10 misses and x = 202 hits.
bool Inside(const PF_LRect& frame, PF_Point point)
{
    return frame.left < point.x && point.x <= frame.right && frame.top < point.y && point.y <= frame.bottom;
}

PF_Err Event(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra* event)
{
    // Events for other parameters, and calls without event data, are left unhandled.
    if (!event || event->effect_win.index != kPanel)
        return PF_Err_NONE;
    switch (event->e_type) {
    case PF_Event_DRAW: return Draw(in, event);
    case PF_Event_DO_CLICK:
        // Asks the host to follow the click with drag events. The refcon slot is carried along
        // with them and serves as their counter, so it has to start at 0 here.
        event->u.do_click.send_drag = 1;
        event->u.do_click.continue_refcon[3] = 0;
        event->evt_out_flags |= PF_EO_HANDLED_EVENT;
        return PF_Err_NONE;
    case PF_Event_DRAG:
        ++event->u.do_click.continue_refcon[3];
        // Only a release inside the panel counts. If three drag events arrive and the last ends
        // inside, clicks grows by 3; if it ends outside, the record and the flags stay untouched.
        if (event->u.do_click.last_time && Inside(event->effect_win.current_frame, event->u.do_click.screen_point)) {
            if (auto* record = Lock<SequenceRecord>(in, in->sequence_data)) {
                record->clicks += static_cast<int32_t>(event->u.do_click.continue_refcon[3]);
                in->utils->unlock_handle(in->sequence_data);
            }
            // Marking the panel's parameter as changed and forcing a render happen even when there
            // is no sequence record to count in.
            params[kPanel]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            out->out_flags |= PF_OutFlag_FORCE_RERENDER;
            event->evt_out_flags |= PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW;
        }
        return PF_Err_NONE;
    case PF_Event_ADJUST_CURSOR:
        if (Inside(event->effect_win.current_frame, event->u.adjust_cursor.screen_point))
            event->u.adjust_cursor.set_cursor = PF_Cursor_FINGER_POINTER;
        return PF_Err_NONE;
    default: return PF_Err_NONE;
    }
}

// The arbitrary-data value: 8 bytes.
PF_Err Arbitrary(PF_InData* in, PF_ArbParamsExtra* extra)
{
    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC: {
        // The check comes before the allocation, so a refused call leaves the value slot as it
        // was.
        if (extra->u.new_func.refcon != kRefcon)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        PF_Handle value = in->utils->new_handle(8);
        if (!value)
            return PF_Err_OUT_OF_MEMORY;
        *extra->u.new_func.value_slot = value;
        return PF_Err_NONE;
    }
    case PF_Arbitrary_DISPOSE_FUNC:
        if (extra->u.dispose_func.refcon != kRefcon)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        in->utils->dispose_handle(extra->u.dispose_func.value);
        return PF_Err_NONE;
    // Must agree with the size allocated for a new value above.
    case PF_Arbitrary_FLAT_SIZE_FUNC: *extra->u.flat_size_func.flat_size = 8; return PF_Err_NONE;
    default: return PF_Err_NONE;
    }
}

// The type behind extra depends on the command, so each cast is valid only in its own case.
// Commands not listed are answered with success, as is the about command, which shows nothing.
PF_Err Dispatch(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output, void* extra)
{
    switch (cmd) {
    case PF_Cmd_ABOUT: return PF_Err_NONE;
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in, out);
    case PF_Cmd_GLOBAL_SETDOWN: return GlobalSetdown(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    case PF_Cmd_SEQUENCE_SETUP: return SequenceSetup(in, out);
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_FLATTEN:
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: return CopySequence(in, out, cmd);
    case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in, out);
    case PF_Cmd_DO_DIALOG: return DoDialog(in, params);
    case PF_Cmd_RENDER: return Render(in, params, output);
    case PF_Cmd_USER_CHANGED_PARAM: return ChangedParam(in, params, static_cast<PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParamsUI(in, params);
    case PF_Cmd_EVENT: return Event(in, out, params, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_ARBITRARY_CALLBACK: return Arbitrary(in, static_cast<PF_ArbParamsExtra*>(extra));
    case PF_Cmd_SMART_PRE_RENDER: return PreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER: return SmartRender(in, static_cast<PF_SmartRenderExtra*>(extra));
    default: return PF_Err_NONE;
    }
}

}  // namespace

extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra)
{
    // An exception must not cross the C interface into the host, so any that escapes a command is
    // stopped here and the host receives PF_Err_NONE.
    try {
        return Dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (...) {
        return PF_Err_NONE;
    }
}
