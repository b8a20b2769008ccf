/*
 * Moves values between preset entries and the host's parameters, in both directions. The functions
 * that work on keyframes build an AegpCall on the stack: it acquires the suites, Open gets the
 * effect and its stream, Layer gives the span that turns fractions into host times, and the
 * destructor hands the handles back. Old keys are deleted only once the stream and the layer span
 * are known, so an earlier failure leaves the animation as it was. GetParamDef and
 * GetSliderIntegral go through the parameter callbacks instead and need no AEGP id. The state that
 * outlives a call is autoscale, which GetParamKeys reads.
 */
#include "plugin/params/FxParamKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// While this is 0, GetParamKeys ignores its start and span and gives fractions of the whole layer.
int autoscale = 0;

namespace {

bool IsPremiere(const PF_InData* in_data) { return in_data->appl_id == PF_APPL_ID_PREMIERE; }

double Clamp(double value, double low, double high)
{
    // Both comparisons below are false for NaN, which would let it through; it becomes the lower
    // bound instead.
    if (std::isnan(value))
        return low;
    return value < low ? low : (value > high ? high : value);
}

// Numbers that come from preset files: converted to integers without leaving their range.
int32_t ToInt32(double value)
{
    // Tested before Clamp, which would turn NaN into the smallest integer rather than 0.
    if (std::isnan(value))
        return 0;
    // Casting a double outside the int32 range is undefined behaviour, so the value is clamped
    // first. The cast drops the fraction towards zero.
    return static_cast<int32_t>(Clamp(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127; 1.0 and above give 255, NaN
// gives 0.
uint8_t ToByte(double value) { return static_cast<uint8_t>(Clamp(value * 255.0, 0.0, 255.0)); }

// A host time brought into another time scale: value x scale / own scale, truncated.
bool Rescale(const A_Time& time, uint32_t scale, int32_t& value)
{
    // A zero scale would divide by zero; the caller treats false like a failed host call.
    if (time.scale == 0)
        return false;
    // The product of a 32-bit value and a 32-bit scale fits in 64 bits, so nothing overflows
    // before the division. A time of 5 at scale 2, brought to scale 30, gives 75; 1 at scale 3,
    // brought to scale 100, gives 33.
    const int64_t scaled = int64_t(time.value) * int64_t(scale) / int64_t(time.scale);
    value = ToInt32(double(scaled));
    return true;
}

// The AEGP side of one call: the suites, the effect of this instance and one parameter's
// stream, disposed and released when the call ends.
class AegpCall {
public:
    // Acquires the suites only. No handle is held until Open, which also checks that each suite
    // was obtained.
    AegpCall(PF_InData* in_data, AEGP_PluginID aegpid)
        : m_inData(in_data), m_id(aegpid), m_pf(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1),
          m_effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion2),
          m_streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion9),
          m_layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion13),
          m_keys(in_data, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion3)
    {
    }
    // The body runs before the suite members are destroyed, so the suites are still held while the
    // handles are disposed. A handle is non-null only after its host call succeeded.
    ~AegpCall()
    {
        if (m_stream)
            m_streams->AEGP_DisposeStream(m_stream);
        if (m_effect)
            m_effects->AEGP_DisposeEffect(m_effect);
    }
    // A copy would own the same two handles and dispose them a second time.
    AegpCall(const AegpCall&) = delete;
    AegpCall& operator=(const AegpCall&) = delete;

    // The effect and the stream of host parameter `index`.
    bool Open(int index)
    {
        if (!m_pf || !m_effects || !m_streams || !m_layers || !m_keys)
            return false;
        if (m_pf->AEGP_GetNewEffectForEffect(m_id, m_inData->effect_ref, &m_effect) != PF_Err_NONE || !m_effect) {
            // Whatever a failed call left in the handle is dropped, so that the destructor does
            // not dispose it.
            m_effect = nullptr;
            return false;
        }
        if (m_streams->AEGP_GetNewEffectStreamByIndex(m_id, m_effect, index, &m_stream) != PF_Err_NONE || !m_stream) {
            m_stream = nullptr;
            return false;
        }
        return true;
    }

    // The effect's layer with its in point and duration (layer time), in the in-data's scale.
    bool Layer(AEGP_LayerH& layer, int32_t& inPoint, int32_t& duration)
    {
        // Both times end up in the in-data's scale, the one InsertKey uses, so they can be added
        // and compared directly. The chain stops at the first failure, and the outputs count only
        // when the result is true.
        A_Time in{}, length{};
        return m_pf->AEGP_GetEffectLayer(m_inData->effect_ref, &layer) == PF_Err_NONE
            && m_layers->AEGP_GetLayerInPoint(layer, AEGP_LTimeMode_LayerTime, &in) == PF_Err_NONE
            && m_layers->AEGP_GetLayerDuration(layer, AEGP_LTimeMode_LayerTime, &length) == PF_Err_NONE
            && Rescale(in, m_inData->time_scale, inPoint) && Rescale(length, m_inData->time_scale, duration);
    }

    // Deletes every keyframe of the stream, last first.
    bool DeleteKeys()
    {
        int32_t count = 0;
        if (m_keys->AEGP_GetStreamNumKFs(m_stream, &count) != PF_Err_NONE)
            return false;
        // Deleting a key shifts the indices of the keys after it; going backwards keeps the
        // remaining indices valid. A failure part way leaves the earlier keys in place and the
        // later ones gone.
        for (int32_t key = count - 1; key >= 0; --key)
            if (m_keys->AEGP_DeleteKeyframe(m_stream, key) != PF_Err_NONE)
                return false;
        return true;
    }

    // Inserts a keyframe at `time` (in-data scale) holding the four components.
    bool InsertKey(int32_t time, const double (&components)[4], int32_t* inserted = nullptr)
    {
        const A_Time at{ time, m_inData->time_scale };
        int32_t key = 0;
        if (m_keys->AEGP_InsertKeyframe(m_stream, AEGP_LTimeMode_LayerTime, &at, &key) != PF_Err_NONE)
            return false;
        // The value is fetched from the host and only its components are overwritten, so its other
        // fields stay as the host filled them.
        AEGP_StreamValue value{};
        if (m_keys->AEGP_GetNewKeyframeValue(m_id, m_stream, key, &value) != PF_Err_NONE)
            return false;
        std::memcpy(value.value, components, sizeof value.value);
        // The result is kept in a variable because the value has to be disposed whether or not
        // setting it worked.
        const bool set = m_keys->AEGP_SetKeyframeValue(m_stream, key, &value) == PF_Err_NONE;
        m_streams->AEGP_DisposeStreamValue(&value);
        if (inserted)
            *inserted = key;
        return set;
    }

    // The stream's value at time 0 (before expressions).
    bool ValueAtStart(AEGP_StreamRefH stream, AEGP_StreamValue& value)
    {
        // On true the caller owns the value and has to dispose it with AEGP_DisposeStreamValue.
        const A_Time zero{ 0, m_inData->time_scale };
        return m_streams->AEGP_GetNewStreamValue(m_id, stream, AEGP_LTimeMode_LayerTime, &zero, 1, &value)
            == PF_Err_NONE;
    }

    PF_InData* m_inData;
    AEGP_PluginID m_id;
    AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> m_pf;
    AEFX_SuiteScoper<AEGP_EffectSuite2> m_effects;
    AEFX_SuiteScoper<AEGP_StreamSuite> m_streams;
    AEFX_SuiteScoper<AEGP_LayerSuite> m_layers;
    AEFX_SuiteScoper<AEGP_KeyframeSuite3> m_keys;
    // Both handles are owned by this object and stay null until Open fills them.
    AEGP_EffectRefH m_effect = nullptr;
    AEGP_StreamRefH m_stream = nullptr;
};

// A time at fraction `f` of the layer span, truncated to the host's time value.
int32_t TimeAt(int32_t inPoint, int32_t duration, double fraction)
{
    // The sum is formed in double, so a large in point plus duration cannot overflow. An in point
    // of 10, a duration of 100 and a fraction of 0.256 give 35.6, thus 35.
    return ToInt32(std::trunc(double(inPoint) + double(duration) * fraction));
}

// Premiere Pro: the parameter's current value from one entry, by its type.
void SetCurrentValue(PF_ParamDef& def, const FxKeyEntry& entry, const PF_InData* in_data)
{
    // The entry's time, entry[0], plays no part here: a current value has no position on the
    // layer.
    switch (def.param_type) {
    case PF_Param_ANGLE:
        // Angles are 16.16 fixed-point degrees: 90 becomes 5898240. Rounding keeps a product just
        // below a whole number from losing one unit.
        def.u.angle.value = ToInt32(std::round(entry[1] * 65536.0));
        break;
    case PF_Param_COLOR:
        // Components come in the order alpha, red, green, blue, so alpha is the first one after
        // the time.
        def.u.color.value.alpha = ToByte(entry[1]);
        def.u.color.value.red = ToByte(entry[2]);
        def.u.color.value.green = ToByte(entry[3]);
        def.u.color.value.blue = ToByte(entry[4]);
        break;
    case PF_Param_POINT: {
        // Points are 16.16 fixed-point pixels of the downsampled frame. At a downsample of 1/2, x
        // = 100 is stored as 50 x 65536 = 3276800. A ratio with a zero part is skipped, which also
        // avoids dividing by zero.
        double x = entry[1] * 65536.0, y = entry[2] * 65536.0;
        if (in_data->downsample_x.num && in_data->downsample_x.den)
            x = x * in_data->downsample_x.num / in_data->downsample_x.den;
        if (in_data->downsample_y.num && in_data->downsample_y.den)
            y = y * in_data->downsample_y.num / in_data->downsample_y.den;
        def.u.point.x_value = ToInt32(x);
        def.u.point.y_value = ToInt32(y);
        break;
    }
    case PF_Param_FLOAT_SLIDER:
        def.u.slider.value = entry[1];
        break;
    default:
        break;
    }
    // This flag tells the host that the plug-in changed the parameter; it is or-ed in so that
    // flags already set survive.
    def.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

// Fits entry times into the range [r, e] of the layer and stretches that range to 0..1:
// entries piled up at r keep only the last, a second entry at e ends the list.
int FitToRange(FxKeyEntry* entries, int count, double start, double span, int reverse)
{
    // A reversed range is mirrored on the layer: start 0.2 and span 0.3 cover 0.2 to 0.5, reversed
    // 0.5 to 0.8. The caller rules out a span of 0, by which the times are divided below.
    const double r = Clamp(reverse ? 1.0 - (start + span) : start, 0.0, 1.0);
    const double e = r + span;
    const double low = std::min(r, e), high = std::max(r, e);
    int kept = 0;
    // Needs entries in ascending time. For the range 0.2 to 0.5, the times 0, 0.1, 0.35, 0.6, 0.9
    // clamp to 0.2, 0.2, 0.35, 0.5, 0.5. The entries from 0.1, 0.35 and 0.6 stay and are stretched
    // to 0, 0.5 and 1.
    for (int i = 0; i < count; ++i) {
        entries[i][0] = Clamp(entries[i][0], low, high);
        // Exact comparison works because Clamp returns the bound itself. The later entry replaces
        // the earlier one, as it is the key nearest to the start of the range.
        if (kept > 0 && entries[i][0] == r && entries[kept - 1][0] == r) {
            std::memmove(entries[kept - 1], entries[i], sizeof(FxKeyEntry));
            continue;
        }
        if (kept > 0 && entries[i][0] == e && entries[kept - 1][0] == e)
            break;
        // Compacts in place: kept never exceeds i, so no entry still to be visited is overwritten.
        if (kept != i)
            std::memmove(entries[kept], entries[i], sizeof(FxKeyEntry));
        ++kept;
    }
    for (int i = 0; i < kept; ++i)
        entries[i][0] = Clamp((entries[i][0] - r) / span, 0.0, 1.0);
    return kept;
}

} // namespace

int GetParamDef(int index, PF_InData* in_data, PF_ParamDef* def, PF_ParamDef* params[])
{
    // Index 0 is the effect's input layer, not a control.
    if (index <= 0 || !in_data || !def)
        return 0;
    // With an array the definition is copied straight from it, without a host call.
    if (params) {
        // The array holds the instance's parameters only.
        if (index >= in_data->num_params || !params[index])
            return 0;
        *def = *params[index];
        return 1;
    }
    if (!in_data->inter.checkout_param)
        return 0;
    PF_ParamDef param{};
    if (in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
            in_data->time_scale, &param)
        != PF_Err_NONE)
        return 0;
    *def = param;
    // The copy is taken before the check-in, which gives the definition back to the host. The
    // result of the check-in does not affect the return value.
    if (in_data->inter.checkin_param)
        in_data->inter.checkin_param(in_data->effect_ref, &param);
    return 1;
}

int GetSliderIntegral(int index, PF_InData* in_data, PF_ParamDef* def)
{
    if (index <= 0 || !in_data || !def || in_data->current_time < 0 || in_data->time_step <= 0
        || !in_data->inter.checkout_param || !in_data->inter.checkin_param)
        return 0;
    // The first sample stands outside the loop because it decides success: without it there is no
    // mean, while a later failure only shortens the sum.
    const auto& inter = in_data->inter;
    double sum = 0.0;
    int taken = 0;
    PF_ParamDef param{};
    if (inter.checkout_param(in_data->effect_ref, index, 0, in_data->time_step, in_data->time_scale, &param)
        != PF_Err_NONE)
        return 0;  // nothing read: no mean to give
    sum += param.u.slider.value;
    ++taken;
    // A failed check-in still counts the sample just read, but ends the sampling.
    bool going = inter.checkin_param(in_data->effect_ref, &param) == PF_Err_NONE;
    const int64_t step = in_data->local_time_step;
    // The counter is 64-bit so that adding the step cannot overflow near the end of the int32
    // range; the cast back is exact because time is below current_time. With a step of 30 and a
    // current time of 100, the samples are at 0, 30, 60 and 90.
    for (int64_t time = step; going && step > 0 && time < in_data->current_time; time += step) {
        if (inter.checkout_param(in_data->effect_ref, index, int32_t(time), in_data->time_step, in_data->time_scale,
                &param)
            != PF_Err_NONE)
            break;
        sum += param.u.slider.value;
        ++taken;
        *def = param;
        going = inter.checkin_param(in_data->effect_ref, &param) == PF_Err_NONE;
    }
    // At least one sample was taken, so the divisor is never 0. After a single sample this is the
    // only field of def written; the rest stays as the caller left it.
    def->u.slider.value = sum / taken;
    return 1;
}

int SetParamKeys(int index, int count, const FxKeyEntry* entries, PF_InData* in_data, PF_ParamDef* params[],
    AEGP_PluginID aegpid, double start, double span, int reverse)
{
    // Even with a count of 0 the list must hold one filled entry, since entries[0] supplies the
    // static value.
    if (count < 0 || count > FX_MAX_KEYS || !entries || index <= 0 || !in_data)
        return 0;
    if (IsPremiere(in_data)) {
        // Only the first entry is used, whatever the count.
        if (params && index < in_data->num_params && params[index])
            SetCurrentValue(*params[index], entries[0], in_data);
        return 0;
    }
    if (!aegpid)
        return 0;
    AegpCall call(in_data, aegpid);
    AEGP_LayerH layer = nullptr;
    int32_t inPoint = 0, duration = 0;
    // The order matters: the keys are deleted last, once the stream is open and the layer span is
    // known.
    if (!call.Open(index) || !call.Layer(layer, inPoint, duration) || !call.DeleteKeys())
        return 0;
    // A static value can be set only on a stream without keyframes, which DeleteKeys has just
    // ensured.
    if (count == 0) {
        AEGP_StreamValue value{};
        if (!call.ValueAtStart(call.m_stream, value))
            return 0;
        std::memcpy(value.value, &entries[0][1], sizeof value.value);
        call.m_streams->AEGP_SetStreamValue(aegpid, call.m_stream, &value);
        call.m_streams->AEGP_DisposeStreamValue(&value);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // Walking backwards while mirroring keeps the times ascending: entries at 0, 0.25 and 1
        // reversed are placed at 0, 0.75 and 1.
        const FxKeyEntry& entry = entries[reverse ? count - 1 - i : i];
        const double f = reverse ? 1.0 - entry[0] : entry[0];
        // The mirrored fraction is scaled into the range: start 0.5 and span 0.5 put an entry at
        // 0.5 on 0.75 of the layer.
        const int32_t time = TimeAt(inPoint, duration, start + Clamp(f, 0.0, 1.0) * span);
        const double components[4] = { entry[1], entry[2], entry[3], entry[4] };
        if (!call.InsertKey(time, components))
            break;
    }
    return 0;
}

int GetParamKeys(int index, int limit, FxKeyEntry* entries, PF_InData* in_data, AEGP_PluginID aegpid, double start,
    double span, int reverse)
{
    // The limit is only checked, it does not shorten the list: the buffer must have room for
    // FX_KEY_BUFFER_ENTRIES entries whatever limit is passed.
    if (limit > FX_MAX_KEYS || !entries || index <= 0 || !in_data || !aegpid)
        return 0;
    AegpCall call(in_data, aegpid);
    AEGP_LayerH layer = nullptr;
    int32_t inPoint = 0, duration = 0, count = 0;
    if (!call.Open(index) || !call.Layer(layer, inPoint, duration)
        || call.m_keys->AEGP_GetStreamNumKFs(call.m_stream, &count) != PF_Err_NONE)
        return 0;
    // The duration is a divisor below.
    if (duration == 0)
        duration = 1;
    // Leaves room for the extra entry at the layer start: 127 keys and that one fill the 128
    // entries.
    if (count > FX_MAX_KEYS)
        count = FX_MAX_KEYS;
    // The static value goes into entry 0, but the result stays 0, so a caller can tell it from a
    // list with one key.
    if (count <= 0) {
        AEGP_StreamValue value{};
        if (call.ValueAtStart(call.m_stream, value)) {
            entries[0][0] = 0.0;
            std::memcpy(&entries[0][1], value.value, sizeof value.value);
            call.m_streams->AEGP_DisposeStreamValue(&value);
        }
        return 0;
    }
    int written = 0;
    // A failed call ends the list with what has been read. The value is requested last in the
    // chain, so a break leaves none to dispose.
    for (int i = 0; i < count; ++i) {
        const int32_t key = reverse ? count - 1 - i : i;
        A_Time time{};
        int32_t at = 0;
        AEGP_StreamValue value{};
        // Key times are brought into the in-data's scale like the in point and duration.
        if (call.m_keys->AEGP_GetKeyframeTime(call.m_stream, key, AEGP_LTimeMode_LayerTime, &time) != PF_Err_NONE
            || !Rescale(time, in_data->time_scale, at)
            || call.m_keys->AEGP_GetNewKeyframeValue(aegpid, call.m_stream, key, &value) != PF_Err_NONE)
            break;
        // With an in point of 100 and a duration of 200, a key at 150 gives 0.25, or 0.75
        // reversed. Keys outside the layer span land on 0 or 1.
        double f = Clamp((double(at) - double(inPoint)) / double(duration), 0.0, 1.0);
        if (reverse)
            f = 1.0 - f;
        // The value before the first key is that key's: hold it from the layer's start.
        if (written == 0 && f > 0.0) {
            entries[written][0] = 0.0;
            std::memcpy(&entries[written][1], value.value, sizeof value.value);
            ++written;
        }
        entries[written][0] = f;
        std::memcpy(&entries[written][1], value.value, sizeof value.value);
        ++written;
        call.m_streams->AEGP_DisposeStreamValue(&value);
    }
    // Runs after the lead entry has been added, so the range start has a value even when the first
    // key lies later. The test for 0 guards the division by span in FitToRange.
    if (autoscale && span != 1.0 && span != 0.0 && written > 0)
        written = FitToRange(entries, written, start, span, reverse);
    return written;
}

int GetParamNumKeys(int index, PF_InData* in_data, AEGP_PluginID aegpid)
{
    if (index <= 0 || !in_data || !aegpid)
        return 0;
    AegpCall call(in_data, aegpid);
    int32_t count = 0;
    if (!call.Open(index) || call.m_keys->AEGP_GetStreamNumKFs(call.m_stream, &count) != PF_Err_NONE)
        return 0;
    // The host's full count, not cut at FX_MAX_KEYS as GetParamKeys does.
    return count;
}

int SetProgressKeys(int index, uint32_t flags, PF_InData* in_data, AEGP_PluginID aegpid)
{
    // The code packs two strengths of 0.33 steps: code / 3 for leaving the first key and code % 3
    // for arriving at the second. Code 5 gives 0.33 and 0.66, code 9 gives 0.99 and 0.
    const uint32_t ease = flags & FX_PROGRESS_EASE;
    if (index <= 0 || !in_data || !aegpid || IsPremiere(in_data) || ease > 9)
        return 0;
    const bool out = flags & FX_PROGRESS_OUT;
    // The alternative form looks at bits 29 and 30 together, so it does not apply when
    // FX_PROGRESS_FIT, which is bit 30, is also set.
    const bool whole = (flags & FX_PROGRESS_WHOLE) || (flags & 0x60000000) == FX_PROGRESS_WHOLE_ALT;
    struct Key {
        double fraction, value;
        AEGP_KeyframeEase in, out;
    } keys[2] = {
        { out ? 0.9 : 0.0, out ? 0.0 : 100.0, { 0.0, 0.0 }, { 0.0, (ease / 3) * 0.33 } },
        { out ? 1.0 : 0.1, out ? 100.0 : 0.0, { 0.0, (ease % 3) * 0.33 }, { 0.0, 0.0 } },
    };
    // Only the positions move; the values at the two ends stay as the direction set them.
    if (whole) {
        keys[0].fraction = 0.0;
        keys[1].fraction = 1.0;
    }

    AegpCall call(in_data, aegpid);
    AEGP_LayerH layer = nullptr;
    int32_t u = 0, D = 0;
    if (!call.Open(index) || !call.Layer(layer, u, D))
        return 0;

    // The second layer (parameter 4) at time 0.
    AEGP_StreamRefH second = nullptr;
    // This stream is not held by the AegpCall, so from here to its disposal below no path returns
    // early.
    if (call.m_streams->AEGP_GetNewEffectStreamByIndex(aegpid, call.m_effect, 4, &second) != PF_Err_NONE || !second)
        return 0;
    AEGP_StreamValue secondValue{};
    // Kept apart from ok, which later calls may clear: the value must be disposed exactly when it
    // was obtained.
    const bool haveValue = call.ValueAtStart(second, secondValue);
    bool ok = haveValue;
    // A layer id of 0 means no second layer is chosen. D has to be positive because the fractions
    // are divided by it.
    if (ok && (flags & FX_PROGRESS_FIT) && secondValue.layer_id != 0 && D > 0) {
        AEGP_CompH comp = nullptr;
        AEGP_LayerH other = nullptr;
        A_Time in{}, length{}, inLayer{}, endLayer{};
        int32_t s = 0, t = 0, lengthInScale = 0;
        ok = call.m_layers->AEGP_GetLayerParentComp(layer, &comp) == PF_Err_NONE
            && call.m_layers->AEGP_GetLayerFromLayerID(comp, secondValue.layer_id, &other) == PF_Err_NONE
            && call.m_layers->AEGP_GetLayerInPoint(other, AEGP_LTimeMode_CompTime, &in) == PF_Err_NONE
            && call.m_layers->AEGP_GetLayerDuration(other, AEGP_LTimeMode_CompTime, &length) == PF_Err_NONE
            && Rescale(length, in.scale, lengthInScale);
        if (ok) {
            // Its start and end in composition time, then in the effect layer's time.
            const A_Time end{ ToInt32(double(in.value) + double(lengthInScale)), in.scale };
            ok = call.m_layers->AEGP_ConvertCompToLayerTime(layer, &in, &inLayer) == PF_Err_NONE
                && call.m_layers->AEGP_ConvertCompToLayerTime(layer, &end, &endLayer) == PF_Err_NONE
                && Rescale(inLayer, in_data->time_scale, s) && Rescale(endLayer, in_data->time_scale, t);
        }
        if (ok) {
            // The end is summed in 64 bits. D is above 0, so u is below last, as std::clamp
            // requires of its bounds.
            const int64_t last = int64_t(u) + D;
            s = int32_t(std::clamp<int64_t>(s, u, last));
            t = int32_t(std::clamp<int64_t>(t, u, last));
            // With u = 0, D = 100 and a second layer from 20 to 60, the keys go to 0.2 and 0.6. A
            // start clamped to u needs no change, because the first key is already at 0.
            if (!out) {
                if (u < s && s < last && s < t)
                    keys[0].fraction = double(s - u) / D;
                if (u < t && t <= last)
                    keys[1].fraction = double(t - u) / D;
            } else {
                // Here a start equal to u has to be written, since the first key is otherwise at
                // 0.9: a second layer from 0 to 80 of 100 gives 0 and 0.8.
                if (u <= s && s < last)
                    keys[0].fraction = double(s - u) / D;
                if (u <= t && t <= last && t > s)
                    keys[1].fraction = double(t - u) / D;
            }
        }
    }
    if (haveValue)
        call.m_streams->AEGP_DisposeStreamValue(&secondValue);
    call.m_streams->AEGP_DisposeStream(second);
    // The old keys go only after both positions are known and the second layer's value and stream
    // are released.
    if (!ok || !call.DeleteKeys())
        return 0;

    for (const Key& key : keys) {
        // The slider has one dimension and uses the first component.
        const double components[4] = { key.value, key.value, key.value, key.value };
        if (!call.InsertKey(TimeAt(u, D, Clamp(key.fraction, 0.0, 1.0)), components))
            return 0;
    }
    // The stream was emptied before, and the first key's fraction is below the second's, so k
    // serves as the host's key index as long as the two times differ after truncation.
    for (int32_t k = 0; k < 2; ++k) {
        const Key& key = keys[k];
        // A key without influence on either side keeps the host's interpolation; ease code 0
        // leaves both that way.
        if (!(key.in.influence > 0.0 || key.out.influence != 0.0))
            continue;
        // Ease acts on Bezier keys, so the interpolation is set before it.
        if (call.m_keys->AEGP_SetKeyframeInterpolation(call.m_stream, k, AEGP_KeyInterp_BEZIER, AEGP_KeyInterp_BEZIER)
                != PF_Err_NONE
            || call.m_keys->AEGP_SetKeyframeTemporalEase(call.m_stream, k, 0, &key.in, &key.out) != PF_Err_NONE)
            return 0;
    }
    return 0;
}
