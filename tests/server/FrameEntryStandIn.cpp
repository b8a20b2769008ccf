// The server process's tests run without an engine: the frame entry with a null engine sets
// the host profile and leaves every frame as it came.
#include "server/FxFrameEntry.h"

void* ServerEngine()
{
    return nullptr;
}

int iProcessFrame(void* engine, void* record, int host)
{
    return RenderFrameRecord(static_cast<CFxEffect*>(engine), static_cast<tagDSADAPTER*>(record), host);
}

void ReleaseEngineFrameMemory(void*)
{
}
