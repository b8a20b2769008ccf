#include "foundation/FxMultiProcess.h"

#include <algorithm>

int NumThreadsToUse = 1;

int DoFxMultiProcess(int count, FX_MP_WORKER worker, void* data)
{
    if (!worker || !data)
        return 1;
    // Written back only when out of range, so concurrent callers never race on a store.
    if (NumThreadsToUse < 1 || NumThreadsToUse > 16)
        NumThreadsToUse = std::clamp(NumThreadsToUse, 1, 16);
    // The whole range goes to one worker on the calling thread: the engine renders on the
    // thread that called it, and its GL context is bound there.
    tagFX_MP_RANGE range { data, 0, count, 0 };
    worker(&range);
    return 0;
}
