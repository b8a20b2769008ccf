// The server process's tests run without an engine: the frame entry with a null engine sets
// the host profile and leaves every frame as it came.
#include "server/FxFrameEntry.h"

void* ServerEngine()
{
    return nullptr;
}

void ReleaseEngineFrameMemory(void*)
{
}
