#include "plugin/params/FxProgressWindow.h"

#include "plugin/commands/FxShell.h"

namespace {

constexpr uint32_t kFloatSliderType = 10;

// Host index of the first record in use with all the flag bits (and the type, when given).
uint32_t FindRecord(const my_global_data& global, uint32_t flag, bool floatSlider)
{
    for (const my_param_data& record : global.params)
        if (record.used && (record.flags & flag) == flag && (!floatSlider || record.type == kFloatSliderType))
            return record.index;
    return 0;
}

// The keys of a whole-layer read, or 0 when there are too few or too many to span a window.
int ReadKeys(PF_InData* in_data, const my_global_data& global, uint32_t index, FxKeyEntry* keys)
{
    if (!index)
        return 0;
    const int count = GetParamKeys(static_cast<int>(index), 0, keys, in_data, global.aegpid, 0, 1, 0);
    return count >= 2 && count <= FX_MAX_KEYS ? count : 0;
}

} // namespace

FxProgressWindow FxChooseProgressWindow(PF_InData* in_data, const my_global_data& global, FxKeyEntry* keys)
{
    FxProgressWindow window;
    if (!in_data || !keys)
        return window;
    if (rprogress) {
        window.reverse = iprogress ? 1 : 0;
        const int count = ReadKeys(in_data, global, FindRecord(global, FX_RECORD_PROGRESS, true), keys);
        if (count && keys[count - 1][0] > keys[0][0]) {
            window.start = keys[0][0];
            window.span = keys[count - 1][0] - keys[0][0];
        }
        return window;
    }
    if (!autoscale)
        return window;
    const int count = ReadKeys(in_data, global, FindRecord(global, FX_RECORD_RANGE_SLIDER, false), keys);
    // Scan for a ramp: the last key at one end (below 1 or above 99) before the first key at
    // the other end; keys in between are passed over.
    enum { none, low, high } seen = none;
    double start = 0, end = 0;
    bool ended = false;
    for (int k = 0; k < count && !ended; ++k) {
        const double time = keys[k][0], value = keys[k][1];
        const bool isLow = value < 1, isHigh = value > 99;
        if (!isLow && !isHigh)
            continue;
        if (seen == none || (seen == low && isLow) || (seen == high && isHigh)) {
            if (seen == none)
                seen = isLow ? low : high;
            start = time;
        } else {
            end = time;
            ended = true;
        }
    }
    if (ended && end > start) {
        window.start = start;
        window.span = end - start;
        window.reverse = seen == high ? 1 : 0;
    }
    return window;
}
