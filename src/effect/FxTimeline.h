#pragma once
// The value-over-time operations that depend on where the effect instance stands in time:
// moving to a key, key moves that snap to the frame grid, value edits that either change the
// key under the current frame or insert a new one, and group-wide key insertion that keeps
// the curve's shape. The effect instance forwards its members here with its own time state
// and evaluation hooks; the parameter set keeps the parts that need no time state.
#include "effect/FxData.h"
#include "effect/FxTimeState.h"

// Every parameter's state word for the active frame; with select non-zero each parameter's
// key nearest to that frame becomes its active key.
int FxUpdateState(CFxData& data, const FxTimeState& state, int select);

// Makes `key` the group's active key, loads the value buffers from it and, in sync mode,
// moves the current time to it.
int FxSetParamActiveKey(CFxData& data, FxTimeState& state, int id, int key);

// Writes a key point (its time snapped to the grid, then kept between its neighbours) to
// the group; in sync mode the current time follows the key.
int FxSetKeyPoint(CFxData& data, FxTimeState& state, int id, int key, CFxKeyPoint* p);

// Direction 1 loads the value buffer from the key; direction 0 stores an edited buffer: into
// the active key when it lies on the current frame, else (edit state set) into a new key at
// the current time.
int FxUpdateValue(CFxData& data, FxTimeState& state, int id, int direction);

// One key at time t (snapped) in every parameter of id's group. FxInsertKey gives it the
// curve's value (through valueAt, the instance's own evaluation), FxInsertValueKey the
// parameter's value buffer. A time that already holds a key inserts nothing there.
int FxInsertKey(CFxData& data, const FxTimeState& state, int id, double t, const FxValueSource& valueAt);
int FxInsertValueKey(CFxData& data, const FxTimeState& state, int id, double t);
