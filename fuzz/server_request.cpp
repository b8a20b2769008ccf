// Render-server requests: the request buffer's planes located and checked for the command
// word it starts with, the frame record built over them, and the frame entry run with it (with
// no engine: the host profile is set and the planes are left as they are).
#include "FuzzInput.h"

#include "server/FxFrameEntry.h"
#include "server/FxServerProcess.h"

#include <cstring>
#include <vector>

void* ServerEngine()
{
    return nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t command = 0;
    std::memcpy(&command, data, 4);
    // Held exactly, in memory the request owns.
    std::vector<char> request(data + 4, data + size);
    tagRENDER_PLANES planes{};
    if (!LocateRenderPlanes(request.data(), request.size(), command, planes))
        return 0;
    tagDSADAPTER record{};
    BuildFrameRecord(record, planes, reinterpret_cast<tagDSADAPTER64*>(request.data()));
    iProcessFrame(ServerEngine(), &record, 2);
    return 0;
}
