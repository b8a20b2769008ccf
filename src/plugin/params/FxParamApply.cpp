/*
 * Writes a preset's values into the host parameters of an effect. UpdateUI parses the effect's own
 * description and the preset, then CFxParamApplier walks the first for host indexes and looks up
 * each parameter in the second by element name. Numbers pass through one shared key buffer and
 * Write to SetParamKeys, while check boxes and pop-ups are set directly by SetInteger. Each
 * control refills the buffer, so a fill must be followed by its Write before the next one starts.
 */
#include "plugin/params/FxParamApply.h"

#include "plugin/FxIdentity.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Host index of the shell's "Progress" slider, the first one behind the fixed parameters 0 to 4.
constexpr int kProgressSlider = 5;

} // namespace

// `keys` stays the caller's; it must have room for FX_KEY_BUFFER_ENTRIES entries and outlive
// Apply.
CFxParamApplier::CFxParamApplier(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    AEGP_PluginID aegpid, const FxProgressWindow& window, FxKeyEntry* keys)
    : m_in(in_data), m_out(out_data), m_params(params), m_aegpid(aegpid), m_window(window), m_keys(keys),
      m_premiere(FxIsPremiere(in_data))
{
}

void CFxParamApplier::Apply(CFxXML& own, CFxXML& preset)
{
    std::string form;
    // Decides how Point interprets coordinates; a preset that does not name its form counts as not
    // stored.
    m_storedOffsets = preset.GetGlobalValue(FX_OFFSET_FORM, &form) && form == FX_OFFSET_FORM_STORED;
    // The column helpers use this pointer unchecked, so they work only while Apply runs.
    m_preset = &preset;
    // Takes the same host and hvprogress settings as the walk in DefineUI, because the host
    // indexes have to come out as they were registered.
    CFxParamWalker walker(own, FxWalkHost{m_premiere, hvprogress, false});
    walker.Walk([&](const FxParamEntry& entry) -> PF_Err {
        // A parameter's controls are consecutive: the whole parameter is applied at its first.
        if (entry.kind != FxEntryKind::control || entry.control != 0 || !entry.param)
            return PF_Err_NONE;
        const FxDescParam& p = *entry.param;
        if (p.progress == FxProgressRole::progress)
            rprogress = 1;
        // A parameter that the preset does not contain keeps its current value.
        if (void* q = m_preset->GetParameterByName(p.elementName.c_str()))
            ApplyParam(p, q, static_cast<int>(entry.hostIndex));
        return PF_Err_NONE;
    });
    m_preset = nullptr;
}

// `q` is the parameter in the preset and `h` the host index of its first control; further controls
// follow at h + 1 and up.
void CFxParamApplier::ApplyParam(const FxDescParam& p, void* q, int h)
{
    double value = 0;
    switch (p.kind) {
    case FxControlKind::checkbox:
        if (IntegerColumn(q, 0, value))
            SetInteger(h, PF_Param_CHECKBOX, value);
        break;
    case FxControlKind::popup:
        // From the preset's count from 0 to the host's count from 1: 2 selects choice 3.
        if (IntegerColumn(q, 0, value))
            SetInteger(h, PF_Param_POPUP, value + 1);
        break;
    case FxControlKind::tarleButton:
        Tarle(q);
        break;
    case FxControlKind::color:
    case FxControlKind::colorAlpha:
        Colour(p, q, h);
        break;
    case FxControlKind::point:
        Point(p, q, h);
        break;
    case FxControlKind::sliders:
        Sliders(p, q, h);
        break;
    case FxControlKind::angles:
        Angles(p, q, h);
        break;
    case FxControlKind::autoRandom:
        Random(p, q, h);
        break;
    case FxControlKind::none:
        break;
    }
}

void CFxParamApplier::Tarle(void* q)
{
    std::string reference;
    // Without a reference the current map stays and no new render is asked for.
    if (!m_preset->GetParameterData(q, 0, &reference))
        return;
    FxSetTarleReference(m_in, reference);
    // The hidden progress value changes so that the host renders with the new map.
    FxNudgeProgress(m_in, m_params);
    if (m_out)
        m_out->out_flags |= PF_OutFlag_FORCE_RERENDER;
}

void CFxParamApplier::Colour(const FxDescParam& p, void* q, int h)
{
    double red = 0;
    // Red decides for the swatch: if its column is missing, green and blue are not looked at. Its
    // keys also set the number and times for the other two.
    if (Column(q, 0, red)) {
        const int count = KeyCount(q, 0);
        for (int k = 0; k < count && k < FX_KEY_BUFFER_ENTRIES; ++k) {
            FxKeyEntry& e = m_keys[k];
            // Slot 0 takes the time and slots 2 to 4 red, green and blue; slot 1 is the constant
            // 1.0.
            e[2] = KeyValue(q, 0, k, &e[0]);
            e[1] = 1.0;
            e[3] = KeyValue(q, 1, k);
            e[4] = KeyValue(q, 2, k);
        }
        // Without keys, entry 0 alone carries the plain colour at time 0, and the count of 0 tells
        // Write that it is a value.
        if (!count) {
            m_keys[0][0] = 0;
            m_keys[0][1] = 1.0;
            m_keys[0][2] = red;
            m_keys[0][3] = ColumnOr0(q, 1);
            m_keys[0][4] = ColumnOr0(q, 2);
        }
        Write(h, count);
    }
    double alpha = 0;
    // Independent of red: a preset with only the fourth column still sets the slider behind the
    // swatch. That slider runs from 0 to 1, hence the scale of 1.
    if (p.kind == FxControlKind::colorAlpha && Column(q, 3, alpha))
        Scalar(q, 3, h + 1, 1.0, 0.0);
}

void CFxParamApplier::Sliders(const FxDescParam& p, void* q, int h)
{
    double first = 0;
    // A missing first column skips the whole parameter, whereas a missing later one is written as
    // 0 through ColumnOr0.
    if (!Column(q, 0, first))
        return;
    // Matches the unit in which FxEntryDefinition registered the slider: 0.25 is written as 25 to
    // a percent slider.
    const double scale = p.floatOnly ? 1.0 : 100.0;
    for (int c = 0; c < p.controls; ++c) {
        // Premiere keeps its progress to itself; After Effects takes the main progress on the
        // shell's "Progress" slider.
        if (p.progress != FxProgressRole::none && m_premiere)
            continue;
        Scalar(q, c, p.progress == FxProgressRole::mainProgress ? kProgressSlider : h + c, scale, 0.0);
    }
}

void CFxParamApplier::Point(const FxDescParam& p, void* q, int h)
{
    double x = 0;
    if (!Column(q, 0, x))
        return;
    // The inverse of the reading, in the form the preset says it holds.
    const auto fraction = [&](double v, const PF_RationalScale& downsample) {
        double f = FxPointFraction(p, v, m_storedOffsets);
        // In Premiere the downsampling is divided out: at 1/2, a fraction of 0.25 becomes 0.25 * 2
        // / 1 = 0.5. A zero in either part leaves the fraction alone, which also avoids a division
        // by zero.
        if (m_premiere && downsample.num && downsample.den)
            f = f * downsample.den / downsample.num;
        return f;
    };
    const auto entry = [&](FxKeyEntry& e, double vx, double vy) {
        // Slots 1 and 2 take pixels: a width of 1920 and a fraction of 0.5 give 960. Slot 0, the
        // time, is the caller's to set.
        e[1] = m_in->width * fraction(vx, m_in->downsample_x);
        e[2] = m_in->height * fraction(vy, m_in->downsample_y);
        e[3] = e[4] = 0;
    };
    const int count = KeyCount(q, 0);
    for (int k = 0; k < count && k < FX_KEY_BUFFER_ENTRIES; ++k) {
        // The time comes from x; y is read at the same key number and its own time is not used.
        const double vx = KeyValue(q, 0, k, &m_keys[k][0]);
        entry(m_keys[k], vx, KeyValue(q, 1, k));
    }
    if (!count) {
        m_keys[0][0] = 0;
        entry(m_keys[0], x, ColumnOr0(q, 1));
    }
    Write(h, count);
}

void CFxParamApplier::Angles(const FxDescParam& p, void* q, int h)
{
    double first = 0;
    if (!Column(q, 0, first))
        return;
    // The same rule as for the registered default, so 0.25 turns are written as 90, or 180 with
    // the offset.
    const double offset = addangle && p.uiSubType != "ctarle" ? 90 : 0;
    for (int c = 0; c < p.controls; ++c)
        Scalar(q, c, h + c, 360.0, offset);
}

void CFxParamApplier::Random(const FxDescParam& p, void* q, int h)
{
    double first = 0;
    if (!Column(q, 0, first))
        return;
    for (int c = 0; c < 3; ++c)
        Scalar(q, c, h + c, 100.0, 0.0);
    double style = 0;
    // Without a style menu the index h + 3 is not this parameter's, so it is left alone. An empty
    // style column also leaves the pop-up as it is.
    if (p.styleMenu && IntegerColumn(q, 3, style))
        SetInteger(h + 3, PF_Param_POPUP, style + 1);
}

void CFxParamApplier::Scalar(void* q, int column, int index, double scale, double offset)
{
    const int count = KeyCount(q, column);
    for (int k = 0; k < count && k < FX_KEY_BUFFER_ENTRIES; ++k) {
        FxKeyEntry& e = m_keys[k];
        // Scale comes before offset, and the time in slot 0 gets neither. The unused slots are
        // cleared because the buffer may still hold a colour from an earlier control.
        e[1] = KeyValue(q, column, k, &e[0]) * scale + offset;
        e[2] = e[3] = e[4] = 0;
    }
    if (!count) {
        m_keys[0][0] = 0;
        m_keys[0][1] = ColumnOr0(q, column) * scale + offset;
        m_keys[0][2] = m_keys[0][3] = m_keys[0][4] = 0;
    }
    Write(index, count);
}

void CFxParamApplier::Write(int index, int count)
{
    // Index 0 is the effect's input layer and num_params is one past the last parameter; both are
    // passed over silently.
    if (index <= 0 || index >= m_in->num_params)
        return;
    // Keys go into the progress window; a value stands over the whole layer.
    const FxProgressWindow window = count ? m_window : FxProgressWindow{};
    SetParamKeys(index, count, m_keys, m_in, m_params, m_aegpid, window.start, window.span, window.reverse);
}

void CFxParamApplier::SetInteger(int index, PF_ParamType type, double value)
{
    // The type test protects the union: a pop-up value stored in a parameter of another type would
    // overwrite that type's data.
    if (!m_params || index <= 0 || index >= m_in->num_params || !m_params[index] ||
        m_params[index]->param_type != type)
        return;
    PF_ParamDef& def = *m_params[index];
    int32_t v = FxDescriptionInteger(value);
    if (type == PF_Param_CHECKBOX) {
        def.u.checkbox.value = v != 0 ? 1 : 0;
    } else {
        // A preset's choice stays among the pop-up's own.
        if (def.u.popup.num_choices > 0)
            v = std::clamp(v, 1, def.u.popup.num_choices);
        def.u.popup.value = v;
    }
    // The host takes over a changed value only when this flag is set.
    def.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

bool CFxParamApplier::Column(void* q, int column, double& value)
{
    std::string text;
    // Unlike IntegerColumn, this accepts a column whose text is empty. `value` is untouched when
    // the answer is false.
    if (!m_preset->GetParameterData(q, column, &text))
        return false;
    value = FxLeadingNumber(text);
    return true;
}

bool CFxParamApplier::IntegerColumn(void* q, int column, double& value)
{
    // Integer controls take only a value that is there.
    std::string text;
    if (!m_preset->GetParameterData(q, column, &text) || text.empty())
        return false;
    value = FxLeadingNumber(text);
    return true;
}

double CFxParamApplier::ColumnOr0(void* q, int column)
{
    double value = 0;
    return Column(q, column, value) ? value : 0;
}

int CFxParamApplier::KeyCount(void* q, int column)
{
    // Keys count only while the column's key state is on; otherwise callers see 0 and use the
    // plain value.
    return m_preset->GetParameterDataKeysState(q, column) ? static_cast<int>(m_preset->GetParameterDataKeysNum(q, column))
                                                          : 0;
}

// `time` may be null, as for green, blue and y, which share the time of their first column.
double CFxParamApplier::KeyValue(void* q, int column, int key, double* time)
{
    std::string v, t, b1, b2, a1, a2;
    m_preset->GetParameterDataKey(q, column, key, &v, &t, &b1, &b2, &a1, &a2);
    if (time)
        *time = FxLeadingNumber(t);
    return FxLeadingNumber(v);
}

// Answers 1 once the preset has been applied. The checks all come before the first write, so 0
// means that no parameter was changed.
int UpdateUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* text, unsigned)
{
    if (!in_data || !text || !in_data->global_data || !in_data->sequence_data)
        return 0;
    FxGlobalLock global(in_data);
    if (!global || !global->loaded)
        return 0;
    CFxXML own, preset;
    // The copy is bounded by the field's size, so a text without a NUL is handled without altering
    // the global data.
    const std::string description(global->description, strnlen(global->description, sizeof global->description));
    if (!own.Load(description.c_str()) || !preset.Load(text))
        return 0;
    // Zero-filled by the trailing (); a failed allocation gives null and the answer 0 instead of
    // an exception.
    std::unique_ptr<FxKeyEntry[]> keys(new (std::nothrow) FxKeyEntry[FX_KEY_BUFFER_ENTRIES]());
    if (!keys)
        return 0;
    // The default window stays in Premiere or when neither switch is on. Choosing one borrows the
    // key buffer, which is free until the applier starts.
    FxProgressWindow window;
    if ((autoscale || iprogress) && !FxIsPremiere(in_data))
        window = FxChooseProgressWindow(in_data, *global.get(), keys.get());
    CFxParamApplier(in_data, out_data, params, global->aegpid, window, keys.get()).Apply(own, preset);
    return 1;
}
