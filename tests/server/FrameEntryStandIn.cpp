// The server process's tests run without an engine: the frame entry with a null engine sets
// the host profile and leaves every frame as it came, and an idle server giving back its frame
// memory only trims the heap.
#include "server/FxFrameEntry.h"

void* ServerEngine()
{
    return nullptr;
}
