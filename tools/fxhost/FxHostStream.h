#pragma once
// One parameter's value over time in the simulated host: a static value, or keyframes with
// their interpolation and temporal ease, evaluated at any time. Times are in the host's time
// scale. Values have four components (see AEGP_StreamValue for their meaning by type).
//
// Between two keyframes the segment follows the first key's out interpolation and the second
// key's in interpolation: hold keeps the first value; linear on both sides is a straight line;
// otherwise a cubic Bezier in (time, value) whose handles are set by the temporal ease
// (influence as a fraction of the segment, speed in value units per second), a linear side
// taking the handle a third of the way along the straight line. Before the first key the first
// key's value holds, after the last the last key's.
#include "plugin/api/EffectSuites.h"

#include <array>
#include <vector>

struct FxHostKeyframe {
    int64_t time = 0;
    std::array<double, 4> value{};
    AEGP_KeyframeInterpolationType inType = AEGP_KeyInterp_LINEAR;
    AEGP_KeyframeInterpolationType outType = AEGP_KeyInterp_LINEAR;
    std::array<AEGP_KeyframeEase, 4> inEase{};
    std::array<AEGP_KeyframeEase, 4> outEase{};
};

class FxHostStream {
public:
    std::array<double, 4> staticValue{};
    AEGP_LayerIDVal layerId = 0;  // layer parameters
    std::vector<FxHostKeyframe> keys;  // in time order, one per time

    // The value at a time; timeScale converts ease speeds (per second) into host units.
    std::array<double, 4> ValueAt(int64_t time, uint32_t timeScale) const;
    // Inserts a key holding the value at that time, or finds the key already there; its index.
    int InsertKey(int64_t time, uint32_t timeScale);
    // Sets a key's value, inserting the key when there is none at that time.
    void SetKey(int64_t time, const std::array<double, 4>& value, uint32_t timeScale);
};
