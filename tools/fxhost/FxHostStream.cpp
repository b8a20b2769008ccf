/*
 * Evaluates a parameter's keyframe curve and keeps its key list sorted. ValueAt picks the two keys
 * around a time and runs Segment once for each of the four components. InsertKey uses ValueAt to
 * give a new key the value the curve already has there, and SetKey then overwrites it.
 */
#include "fxhost/FxHostStream.h"

#include <algorithm>

namespace {

// Cubic Bezier of one coordinate.
double Bezier(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1.0 - s;
    return r * r * r * p0 + 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s * p3;
}

double Segment(const FxHostKeyframe& a, const FxHostKeyframe& b, int dimension, int64_t time, uint32_t timeScale)
{
    const double v0 = a.value[dimension], v1 = b.value[dimension];
    // Hold on the first key wins whatever the second key's in type is.
    if (a.outType == AEGP_KeyInterp_HOLD)
        return v0;
    const double t0 = static_cast<double>(a.time), t1 = static_cast<double>(b.time);
    const double span = t1 - t0;
    // ValueAt passes keys with a.time <= time < b.time, so the span is above zero and u runs from
    // 0 to just below 1.
    const double u = (static_cast<double>(time) - t0) / span;
    const bool outLinear = a.outType != AEGP_KeyInterp_BEZIER;
    const bool inLinear = b.inType != AEGP_KeyInterp_BEZIER;
    if (outLinear && inLinear)
        return v0 + (v1 - v0) * u;
    const double seconds = span / static_cast<double>(timeScale ? timeScale : 1);
    // Handles in segment-relative time (0..1) and value.
    double x1 = 1.0 / 3.0, y1 = v0 + (v1 - v0) / 3.0;
    double x2 = 2.0 / 3.0, y2 = v1 - (v1 - v0) / 3.0;
    if (!outLinear) {
        const AEGP_KeyframeEase& ease = a.outEase[dimension];
        const double influence = std::clamp(ease.influence, 0.0, 1.0);
        x1 = influence;
        // Speed times the handle's length in seconds: 48 units at scale 24 are 2 s, so speed 10
        // and influence 0.5 raise the handle by 10.
        y1 = v0 + ease.speed * influence * seconds;
    }
    if (!inLinear) {
        const AEGP_KeyframeEase& ease = b.inEase[dimension];
        const double influence = std::clamp(ease.influence, 0.0, 1.0);
        x2 = 1.0 - influence;
        y2 = v1 - ease.speed * influence * seconds;
    }
    // With the handles inside the segment the time curve never falls: bisect for the time.
    double low = 0.0, high = 1.0;
    // Sixty halvings narrow the curve parameter to about the precision of a double.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (Bezier(0.0, x1, x2, 1.0, mid) < u ? low : high) = mid;
    }
    return Bezier(v0, y1, y2, v1, 0.5 * (low + high));
}

}  // namespace

std::array<double, 4> FxHostStream::ValueAt(int64_t time, uint32_t timeScale) const
{
    if (keys.empty())
        return staticValue;
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // The last key lies after the time here, so the scan stops inside the list; a time equal to a
    // key's starts the segment that follows it.
    size_t next = 1;
    while (keys[next].time <= time)
        ++next;
    std::array<double, 4> value{};
    for (int d = 0; d < 4; ++d)
        value[d] = Segment(keys[next - 1], keys[next], d, time, timeScale);
    return value;
}

int FxHostStream::InsertKey(int64_t time, uint32_t timeScale)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), time,
                               [](const FxHostKeyframe& key, int64_t t) { return key.time < t; });
    if (at != keys.end() && at->time == time)
        return static_cast<int>(at - keys.begin());
    FxHostKeyframe key;
    key.time = time;
    // Evaluated before the insert, while the list still describes the old curve; with no keys this
    // is staticValue.
    key.value = ValueAt(time, timeScale);
    const auto inserted = keys.insert(at, key);
    return static_cast<int>(inserted - keys.begin());
}

void FxHostStream::SetKey(int64_t time, const std::array<double, 4>& value, uint32_t timeScale)
{
    keys[static_cast<size_t>(InsertKey(time, timeScale))].value = value;
}
