/*
 * Answers two host commands, a parameter the user changed and the refresh of the parameter panel.
 * Both lock the global data, which describes the effect's parameters, and the sequence data, which
 * holds the instance's state, and send their changes through one updater that keeps the first
 * error. The `labels` field of the sequence data passes the labelling from one to the other: the
 * refresh does its work while it is not 1 and then sets it, and from then on the change handler
 * renews the labels. Modifier keys and double notices go through variables shared beyond a single
 * call.
 */
#include "plugin/commands/FxParamChange.h"

#include "plugin/FxIdentity.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/params/FxParamKeys.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/helpers/FxPresetLists.h"
#include "plugin/helpers/FxPresetRoutes.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <cstring>

namespace {

// Preset buttons whose last chosen item the sequence data remembers (slot 0 is never used).
constexpr int kRememberedSlots = 8;

// The instance's sequence data, locked for the command.
class SequenceLock {
public:
    // Leaves the pointer null when there is no handle, no lock callback or a block too short for
    // the head, so callers must test the lock before they use it.
    explicit SequenceLock(const PF_InData* in_data) : m_inData(in_data)
    {
        if (!in_data->sequence_data || !in_data->utils || !in_data->utils->lock_handle)
            return;
        // Fields are read straight from the block, so a shorter one is refused. A host without the
        // size callback skips this test.
        if (in_data->utils->get_handle_size && in_data->utils->get_handle_size(in_data->sequence_data) < FX_SEQUENCE_HEAD_SIZE)
            return;
        m_data = static_cast<my_sequence_data*>(in_data->utils->lock_handle(in_data->sequence_data));
    }
    ~SequenceLock()
    {
        // Only a lock that succeeded is undone.
        if (m_data && m_inData->utils->unlock_handle)
            m_inData->utils->unlock_handle(m_inData->sequence_data);
    }
    // A copy would unlock the same handle a second time.
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;
    my_sequence_data* operator->() const { return m_data; }
    my_sequence_data& operator*() const { return *m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    const PF_InData* m_inData;
    my_sequence_data* m_data = nullptr;
};

// Re-registers host parameters with changed UI flags or names. The first refused change is
// the command's error and stops the changes after it.
class ParamUpdater {
public:
    ParamUpdater(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
        : m_inData(in_data), m_params(params), m_suite(in_data, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, out_data)
    {
    }

    PF_Err Error() const { return m_err; }
    // Later errors never replace the first, and PF_Err_NONE changes nothing, so callers can pass
    // every result straight in.
    void Fail(PF_Err err)
    {
        if (m_err == PF_Err_NONE)
            m_err = err;
    }

    // The parameter's definition from the array, or null.
    PF_ParamDef* Param(int index) const
    {
        // Index 0, the input layer, counts as absent, as does anything from num_params up.
        return m_params && index > 0 && index < m_inData->num_params ? m_params[index] : nullptr;
    }

    // Changes a copy and leaves the array's entry alone, so each call starts from the flags the
    // array holds and not from those an earlier call sent.
    void SetUIFlag(int index, int32_t flag, bool set)
    {
        PF_ParamDef* param = Param(index);
        if (m_err != PF_Err_NONE || !param)
            return;
        PF_ParamDef def = *param;
        def.ui_flags = set ? def.ui_flags | flag : def.ui_flags & ~flag;
        Update(index, def);
    }

    // Writes the gradient-map label into the parameter's name when it differs.
    void Relabel(int index, const CFxString& label)
    {
        PF_ParamDef* param = Param(index);
        if (m_err != PF_Err_NONE || !param)
            return;
        // A name that already matches costs no host call, so callers may relabel freely.
        if (std::strncmp(param->name, label, sizeof param->name) == 0)
            return;
        PF_ParamDef def = *param;
        // strncpy adds no terminator when the label reaches the limit, so whatever follows the
        // copied text must already be zero.
        std::memset(def.name, 0, sizeof def.name);
        std::strncpy(def.name, label, PF_MAX_EFFECT_PARAM_NAME_LEN);
        Update(index, def);
        // The array takes the new name only once the host has accepted it. The comparison above
        // then finds it on the next call, while a refused name still counts as different.
        if (m_err == PF_Err_NONE)
            std::memcpy(param->name, def.name, sizeof def.name);
    }

private:
    void Update(int index, const PF_ParamDef& def)
    {
        // A missing suite becomes the command's error only here, so a command with nothing to
        // change still succeeds.
        if (!m_suite) {
            Fail(PF_Err_BAD_CALLBACK_PARAM);
            return;
        }
        Fail(m_suite->PF_UpdateParamUI(m_inData->effect_ref, index, &def));
    }

    PF_InData* m_inData;
    PF_ParamDef** m_params;
    AEFX_SuiteScoper<PF_ParamUtilsSuite3> m_suite;
    PF_Err m_err = PF_Err_NONE;
};

bool IsPresetButton(const my_param_data& record)
{
    return (record.flags & FX_RECORD_PRESETS) && record.type == PF_Param_BUTTON && record.text[0];
}

// The slot of the preset button at or before record r: how many preset buttons records 0..r
// hold.
int PresetButtonSlot(const my_global_data& global, uint32_t r, uint32_t count)
{
    // With records button, slider, button the slots are 1, 1 and 2: a control shares the slot of
    // the button before it. The result is 0 when no preset button has come yet.
    int n = 0;
    for (uint32_t k = 0; k <= r && k < count; ++k)
        n += IsPresetButton(global.params[k]) ? 1 : 0;
    return n;
}

// Premiere Elements reports one click on a button twice: the first notice is set aside and the
// second acts. True when this notice is the one set aside.
bool SwallowFirstNotice(const my_global_data& global, int index)
{
    if (global.elements == 0)
        return false;
    // For two notices of parameter 7, the first stores 7 and returns true, and the second finds 7,
    // clears it and returns false. The caller must return at once on true, because running to its
    // end would clear the stored index.
    if (lastucp != index) {
        lastucp = index;
        return true;
    }
    lastucp = 0;
    return false;
}

int PopupValue(ParamUpdater& updater, int index)
{
    // A missing pop-up reads as 0, which is below every choice the callers test for.
    const PF_ParamDef* param = updater.Param(index);
    return param ? param->u.popup.value : 0;
}

// Loads a preset file into the instance with the modifier keys' options: Command keeps the
// keys' timing as stored, Shift applies the progress of the preset.
void LoadPresetWithKeys(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path, bool shift,
    bool command)
{
    // Both options are shared variables, set just for this load and put back to 0 so that they do
    // not carry over to a later one.
    autoscale = command ? 0 : 1;
    iprogress = shift ? 1 : 0;
    LoadPresetFile(in_data, out_data, params, path);
    autoscale = 0;
    iprogress = 0;
}

uint32_t KeyModeBits(uint32_t fxtype, bool command)
{
    // Type 16 leaves out the WHOLE bit and Command leaves out the FIT bit: type 16 with Command
    // gives 0, any other type without Command gives both.
    return (fxtype != 16 ? FX_PROGRESS_WHOLE : 0u) | (command ? 0u : FX_PROGRESS_FIT);
}

void RelabelChoosers(const my_global_data& global, const my_sequence_data& sequence, uint32_t count,
    ParamUpdater& updater, PF_OutData* out_data)
{
    // One label serves all the buttons. The caller must have checked count against
    // FX_PARAM_RECORDS, since the loop does not.
    const CFxString label = FxTarleLabel(FxTarleText(sequence));
    for (uint32_t k = 0; k < count; ++k) {
        if (!(global.params[k].flags & FX_RECORD_TARLE_BUTTON))
            continue;
        // Asked for even when the label stays the same, because a different map can carry the same
        // label.
        out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
        updater.Relabel(int(global.params[k].index), label);
    }
}

} // namespace

CFxString FxTarleLabel(const std::string& reference)
{
    CFxString name;
    if (!GetTarleName(reference.c_str(), name))
        name = "Default";
    std::string label = "Tarle: " + std::string(static_cast<const char*>(name));
    // The prefix takes 7 bytes of the limit. Cutting here means Relabel compares the same text
    // that it stores.
    if (label.size() > PF_MAX_EFFECT_PARAM_NAME_LEN)
        label.resize(PF_MAX_EFFECT_PARAM_NAME_LEN);
    return CFxString(label);
}

// One parameter may pass through several of the steps below, which run in order: the progress
// preset, the parameter's own record, then the labels. Missing data or an effect that is not
// loaded ends the command quietly with success.
PF_Err DoUserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    PF_UserChangedParamExtra* extra)
{
    bool shift = FxKeyDown(FX_KEY_SHIFT);
    bool command = FxKeyDown(FX_KEY_COMMAND);
    FxGlobalLock global(in_data);
    SequenceLock sequence(in_data);
    if (!extra || !global || !sequence || !global->loaded)
        return PF_Err_NONE;
    const uint32_t count = global->numparams;
    const int i = extra->param_index;
    // Only the instance's own parameters: the five fixed ones and the effect's count.
    if (i < 1 || i > 127 || uint32_t(i) >= count + FX_FIRST_EFFECT_PARAM)
        return PF_Err_NONE;
    const bool premiere = FxIsPremiere(in_data);
    // This is a host parameter index, not a record number. It is range-checked before each use,
    // and FX_FIRST_EFFECT_PARAM is subtracted to reach its record.
    const uint32_t p = global->progress;
    const uint32_t fxtype = global->fxtype;
    ParamUpdater updater(in_data, out_data, params);
    bool relabel = i == FX_PRESETS_PARAM;

    if (i == FX_PROGRESS_PRESETS_PARAM) {
        const int v = PopupValue(updater, FX_PROGRESS_PRESETS_PARAM);
        // Read again, so the key mode follows the key as it is now; shift keeps its value from the
        // start of the command.
        command = FxKeyDown(FX_KEY_COMMAND);
        if (premiere) {
            // A curve of Premiere's own drives the progress: the sliders are not for hand editing.
            updater.SetUIFlag(FX_PROGRESS_PARAM, PF_PUI_DISABLED, v > 1);
            if (p >= FX_FIRST_EFFECT_PARAM && p < count + FX_FIRST_EFFECT_PARAM)
                updater.SetUIFlag(int(p), PF_PUI_DISABLED, v > 1);
        }
        if (v >= 3) {
            for (uint32_t k = 0; k < count && k < FX_PARAM_RECORDS; ++k) {
                if (!(global->params[k].flags & FX_RECORD_RANGE_SLIDER))
                    continue;
                // Items 3 to 11 are curves 0 to 8, and items from 12 on count from 0 again with
                // the OUT bit. Item 5 gives curve 2, item 14 gives curve 2 with OUT.
                const uint32_t curve = v <= 11 ? uint32_t(v - 3) : uint32_t(v - 12);
                const uint32_t mode = curve | KeyModeBits(fxtype, command) | (v > 11 ? FX_PROGRESS_OUT : 0u);
                if (global->params[k].index != 0)
                    SetProgressKeys(int(global->params[k].index), mode, in_data, global->aegpid);
                // Only the first range slider gets the keys; the search ends there even if its
                // index is 0.
                break;
            }
        }
    }

    if (i >= FX_PROGRESS_PARAM) {
        const uint32_t r = uint32_t(i) - FX_FIRST_EFFECT_PARAM;
        const my_param_data& record = global->params[r];
        PF_ParamDef* presetPopup = updater.Param(FX_PROGRESS_PRESETS_PARAM);
        if ((record.flags & FX_RECORD_RANGE_SLIDER) && !premiere && presetPopup && presetPopup->u.popup.value >= 2) {
            // Editing the progress slider by hand leaves the chosen progress preset.
            presetPopup->u.popup.value = 1;
            // The host takes over a value written into the array only when this flag marks it as
            // changed.
            presetPopup->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
        }
        if ((record.flags & FX_RECORD_PRESETS) && record.type == PF_Param_POPUP && record.text[0]) {
            const int v = PopupValue(updater, i);
            // The first two items are not presets, so item 3 is file 0 of the folder.
            if (v >= 3) {
                if (record.flags & FX_RECORD_PROGRESS) {
                    rprogress = 1;
                    if (p >= FX_FIRST_EFFECT_PARAM && p <= 127 && p < count + FX_FIRST_EFFECT_PARAM) {
                        const my_param_data& slider = global->params[p - FX_FIRST_EFFECT_PARAM];
                        // A slider with two or more keys already has an animation, which is left
                        // as it is.
                        if ((slider.flags & FX_RECORD_PROGRESS) && slider.type == PF_Param_FLOAT_SLIDER &&
                            GetParamNumKeys(int(p), in_data, global->aegpid) <= 1)
                            SetProgressKeys(int(p),
                                (shift ? FX_PROGRESS_WHOLE_ALT : FX_PROGRESS_WHOLE_ALT | FX_PROGRESS_OUT) |
                                    KeyModeBits(fxtype, command),
                                in_data, global->aegpid);
                    }
                }
                CFxString path;
                if (GetPresetFile(CFxString(record.text), path, v - 3)) {
                    LoadPresetWithKeys(in_data, out_data, params, path, shift, command);
                    relabel = true;
                }
            }
        }
        if (IsPresetButton(record)) {
            if (SwallowFirstNotice(*global.get(), i))
                return updater.Error();
            const int n = PresetButtonSlot(*global.get(), r, count);
            int word = 10;
            // The low 16 bits select the dialog and the high bits carry the remembered item: item
            // 3 gives 0x3000A. A button in slot 8 or above opens without one.
            if (n < kRememberedSlots && count >= 1 && count <= FX_PARAM_RECORDS)
                word |= int(sequence->presetItems[n]) << 16;
            const CFxString folder(record.text);
            CFxString chosen = folder;
            autoscale = command ? 0 : 1;
            const int result = DoDllUI(in_data, out_data, params, chosen, word, 0, 0);
            autoscale = 0;
            if (result > 0) {
                if (n < kRememberedSlots)
                    sequence->presetItems[n] = uint8_t(result & 0xFF);
                // The dialog gets the folder in `chosen` and may replace it, so an unchanged or
                // empty text means there is no file to load.
                if (!chosen.IsEmpty() && chosen != folder) {
                    LoadPresetWithKeys(in_data, out_data, params, chosen, shift, command);
                    relabel = true;
                }
            }
        }
        if (record.flags & FX_RECORD_TARLE_BUTTON) {
            if (SwallowFirstNotice(*global.get(), i))
                return updater.Error();
            shift = FxKeyDown(FX_KEY_SHIFT);
            command = FxKeyDown(FX_KEY_COMMAND);
            const bool option = FxKeyDown(FX_KEY_OPTION);
            // When several keys are held, Option wins over Command and Command over Shift.
            const int word = option ? 0x104 : command ? 0x105 : shift ? 0x101 : 0x108;
            if (DoExtUI(in_data, out_data, params, word, 0, 0)) {
                updater.Relabel(i, FxTarleLabel(FxTarleText(*sequence)));
                // The hidden progress value changes with every new map, so the host renders anew.
                if (PF_ParamDef* dprogress = updater.Param(FX_DPROGRESS_PARAM)) {
                    dprogress->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
                    dprogress->u.slider.value += 1.0;
                    // 99 steps to 100 and so to 0, which still differs from the value before.
                    if (dprogress->u.slider.value >= 100.0)
                        dprogress->u.slider.value = 0.0;
                }
                out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
            }
        }
        if (!(record.flags & FX_RECORD_PRESETS) && record.group != 0 && count >= 1 && count <= FX_PARAM_RECORDS) {
            // A control of a topic changed: the preset button before it forgets its last item.
            const int n = PresetButtonSlot(*global.get(), r, count);
            // Without a preset button before the control n is 0, and the write goes to the slot
            // that no button reads.
            if (n < kRememberedSlots)
                sequence->presetItems[n] = 0;
        }
    }

    // Until the first refresh has set `labels`, the labels are left to DoUpdateParamsUI.
    if (relabel && global->loaded && sequence->labels == 1 && count >= 1 && count <= FX_PARAM_RECORDS)
        RelabelChoosers(*global.get(), *sequence, count, updater,
            out_data);
    // Any change handled to the end forgets a notice set aside earlier, so only two notices in a
    // row count as one click.
    lastucp = 0;
    return updater.Error();
}

// Does its work once per instance state, until `labels` is 1. Premiere hides parameters through
// their UI flags, After Effects through their streams.
PF_Err DoUpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    FxGlobalLock global(in_data);
    SequenceLock sequence(in_data);
    if (!global || !sequence)
        return PF_Err_NONE;
    const uint32_t count = global->numparams;
    if (count < 1 || count > FX_PARAM_RECORDS || !global->loaded || sequence->labels == 1)
        return PF_Err_NONE;
    const uint32_t p = global->progress;
    ParamUpdater updater(in_data, out_data, params);
    const CFxString label = FxTarleLabel(FxTarleText(*sequence));
    auto hiddenOnRefresh = [](const my_param_data& record) {
        return (record.flags & FX_RECORD_PROGRESS_ANY) && (record.flags & FX_RECORD_DISPATCHED);
    };

    if (FxIsPremiere(in_data)) {
        // The same rule as when the user picks a progress preset: any item above 1 locks the
        // slider.
        if (p >= FX_FIRST_EFFECT_PARAM && p < count + FX_FIRST_EFFECT_PARAM &&
            PopupValue(updater, FX_PROGRESS_PRESETS_PARAM) >= 2)
            updater.SetUIFlag(int(p), PF_PUI_DISABLED, true);
        for (uint32_t k = 0; k < count; ++k) {
            const my_param_data& record = global->params[k];
            if (hiddenOnRefresh(record))
                updater.SetUIFlag(int(record.index), PF_PUI_INVISIBLE, true);
            if (record.flags & FX_RECORD_TARLE_BUTTON)
                updater.Relabel(int(record.index), label);
        }
        sequence->labels = 1;
        out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
        return updater.Error();
    }

    AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> effects(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1,
        out_data);
    AEFX_SuiteScoper<AEGP_StreamSuite> streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion7, out_data);
    AEFX_SuiteScoper<AEGP_DynamicStreamSuite2> dynamic(in_data, kAEGPDynamicStreamSuite,
        kAEGPDynamicStreamSuiteVersion2, out_data);
    AEFX_SuiteScoper<AEGP_EffectSuite2> effectSuite(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion2, out_data);
    // Checked before anything is changed. `labels` stays unset on this return, so the next refresh
    // tries again.
    if (!effects || !streams || !dynamic || !effectSuite) {
        AEFX_SetErrorMessage(out_data, kFxMissingSuiteText);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    AEGP_EffectRefH effect = nullptr;
    // If this fails, the recorded error keeps the loop below from touching any stream or name.
    updater.Fail(effects->AEGP_GetNewEffectForEffect(global->aegpid, in_data->effect_ref, &effect));
    for (uint32_t k = 0; k < count; ++k) {
        const my_param_data& record = global->params[k];
        if (hiddenOnRefresh(record) && updater.Error() == PF_Err_NONE) {
            AEGP_StreamRefH stream = nullptr;
            PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(global->aegpid, effect, int32_t(record.index), &stream);
            if (err == PF_Err_NONE) {
                // The last two arguments hide the stream without making an undo step.
                err = dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, 1);
                // The stream is given back even when hiding failed, and the earlier error is the
                // one kept.
                const PF_Err disposed = streams->AEGP_DisposeStream(stream);
                if (err == PF_Err_NONE)
                    err = disposed;
            }
            updater.Fail(err);
        }
        if (record.flags & FX_RECORD_TARLE_BUTTON)
            updater.Relabel(int(record.index), label);
    }
    // Runs after a failure too, since the reference obtained above must be disposed of in every
    // case.
    if (effect)
        updater.Fail(effectSuite->AEGP_DisposeEffect(effect));
    // Set even if a change was refused, so the pass is not repeated.
    sequence->labels = 1;
    return updater.Error();
}
