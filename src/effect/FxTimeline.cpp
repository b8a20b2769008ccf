/*
 * Joins the parameter set to the instance's time state: times are snapped or compared here, while
 * the set stores the keys and values. FxUpdateValue decides whether an edit overwrites the active
 * key or goes through FxInsertValueKey into a new one.
 */
#include "effect/FxTimeline.h"

#include <cmath>

int FxUpdateState(CFxData& data, const FxTimeState& state, int select)
{
    return data.UpdateState(state.activeFrame, state.duration, select);
}

int FxSetParamActiveKey(CFxData& data, FxTimeState& state, int id, int key)
{
    const int result = data.SetParamActiveKey(id, key);
    data.UpdateValue(id, 1);
    if (state.syncState && result)
        FxSetTime(state, data.GetKeyTime(id, key));
    return result;
}

int FxSetKeyPoint(CFxData& data, FxTimeState& state, int id, int key, CFxKeyPoint* p)
{
    if (!p)
        return 0;
    // The snapped time is written back into the caller's point.
    p->m_Time = FxDiscretizeTime(state, p->m_Time);
    const int result = data.SetKeyPoint(id, key, p);
    if (state.syncState)
        FxSetTime(state, p->m_Time);
    if (!(state.syncState && result))
        FxUpdateState(data, state, 0);
    return result;
}

int FxUpdateValue(CFxData& data, FxTimeState& state, int id, int direction)
{
    if (direction == 0)
        state.updated = 1;
    // Without keys there is no key time to compare, so the edit goes straight to the set.
    if (!data.HaveKeys(id))
        return data.UpdateValue(id, direction);
    const double keyTime = data.GetKeyTime(id, data.GetActiveKey(id));
    if (direction != 0) {
        if (keyTime == state.time)
            data.UpdateValue(id, direction);
        FxUpdateState(data, state, 0);
        return 0;
    }
    if (state.duration < 2)
        return 0;
    // The tolerance is half a frame: with 11 frames the key may lie up to 0.05 from the current
    // time.
    if (std::fabs(keyTime - state.time) <= 0.5 / (state.duration - 1)) {
        // The active key lies on the current frame: the edit goes into it.
        data.UpdateValue(id, 0);
        return 0;
    }
    // The parameter becomes the active one only when a key was really inserted.
    if (state.editState && FxInsertValueKey(data, state, id, state.time))
        data.SetActiveParam(id);
    FxUpdateState(data, state, 0);
    return 0;
}

int FxInsertKey(CFxData& data, const FxTimeState& state, int id, double t, const FxValueSource& valueAt)
{
    FxKeyInsertion how;
    how.grid = &state;
    how.wholeGroup = true;
    how.valueAt = valueAt;
    return data.InsertKeyAt(id, t, how);
}

int FxInsertValueKey(CFxData& data, const FxTimeState& state, int id, double t)
{
    FxKeyInsertion how;
    how.grid = &state;
    how.wholeGroup = true;
    how.fromValueBuffer = true;
    return data.InsertKeyAt(id, t, how);
}
