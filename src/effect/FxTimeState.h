#pragma once
// Where an effect instance stands in time: the clip's frame count, the active frame, the
// current normalised time (0 the first frame, 1 the last, frame f at f / (duration - 1)) and
// the switches that decide how key edits move it. The effect instance owns one; the
// value-over-time operations read and move it.

struct FxTimeState {
    int discretize = 1; // snap times to the frame grid
    int duration = 1; // frames of the clip or transition
    int activeFrame = 0;
    double time = 0.5;
    int syncState = 1; // key edits move the current time to the key
    int editState = 1; // a value edit away from a key inserts a key
    int updated = 0; // set by every stored value edit
};

// t clamped to [0, 1]; a NaN counts as 0, so no later conversion to a frame index sees it.
inline double FxClampTime(double t)
{
    if (!(t > 0.0))
        return 0.0;
    return t > 1.0 ? 1.0 : t;
}

// t clamped to [0, 1] and, while snapping is on, moved to the nearest frame; with fewer than
// two frames every time is 0.
double FxDiscretizeTime(const FxTimeState& state, double t);

// Moves the current time (snapped) and the active frame to t. Parameter states are not
// rebuilt.
void FxSetTime(FxTimeState& state, double t);
