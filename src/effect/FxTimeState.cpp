/*
 * Rounds normalised times to the frame grid and keeps the current time and the active frame in
 * step.
 */
#include "effect/FxTimeState.h"

double FxDiscretizeTime(const FxTimeState& state, double t)
{
    t = FxClampTime(t);
    if (!state.discretize)
        return t;
    if (state.duration < 2)
        return 0.0;
    const int steps = state.duration - 1;
    // Adding 0.5 makes the truncating cast round to nearest: with 11 frames, t = 0.26 gives 3.1,
    // so frame 3 and time 0.3.
    const double frame = static_cast<double>(static_cast<long long>(0.5 + t * steps));
    return FxClampTime(frame / steps);
}

void FxSetTime(FxTimeState& state, double t)
{
    t = FxClampTime(t);
    if (state.duration < 2) {
        state.activeFrame = 0;
        state.time = 0.0;
        return;
    }
    state.time = FxDiscretizeTime(state, t);
    state.activeFrame = static_cast<int>(0.5 + state.time * (state.duration - 1));
}
