// Stand-in for the frame entry while the engine is not linked: the server has no engine and
// leaves every frame as it came, which is what the frame entry does with a null engine.
// Replaced by the frame entry over CFxEngine (see server/FxFrameEntry.h).
#include "server/FxFrameEntry.h"

void* ServerEngine()
{
    return nullptr;
}

void iProcessFrame(void*, void*, int)
{
}
