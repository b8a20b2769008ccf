// Render-server requests with the engine behind them: a request of the fuzzer's making goes the
// server's way (planes located and checked for its command word, the host code taken, the frame
// record built) into the frame entry of a real engine, which reads the instance block, loads
// the effect it names or carries, and renders the frame.
// The input is compact, so the fuzzer spends its changes where they are read: the command word,
// the request's first 240 bytes (host code, size, frame record head, region), a 16-bit length
// and that many bytes of instance block, then the planes.
#include "FuzzInput.h"

#include "renderlink/FxAdapter.h"
#include "server/exports/FxExports.h"
#include "server/FxFrameEntry.h"
#include "server/FxServerProcess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void* g_engine = nullptr;

} // namespace

void* ServerEngine()
{
    return g_engine;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    g_engine = OpenEffectFile(2, nullptr);
    if (!g_engine)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = offsetof(tagDSADAPTER64, Instance);
    if (size < 4 + kHead + 2)
        return 0;
    uint32_t command = 0;
    std::memcpy(&command, data, 4);
    const uint8_t* head = data + 4;
    const size_t blockLength = std::min<size_t>(head[kHead] | (size_t{head[kHead + 1]} << 8), size - (4 + kHead + 2));
    const uint8_t* block = head + kHead + 2;
    const uint8_t* planes = block + blockLength;
    const size_t planeBytes = size - (4 + kHead + 2 + blockLength);

    // Held exactly, in memory the request owns, as the server holds what the client sent.
    std::vector<char> request(kRequestPlanesOffset + planeBytes, 0);
    std::memcpy(request.data(), head, kHead);
    std::memcpy(request.data() + kHead, block, blockLength);
    std::memcpy(request.data() + kRequestPlanesOffset, planes, planeBytes);
    tagRENDER_PLANES located{};
    if (!LocateRenderPlanes(request.data(), request.size(), command, located))
        return 0;
    // As the server's frame call: only planes of 1 to 8192 pixels a side, the request's host code.
    auto* adapter = reinterpret_cast<tagDSADAPTER64*>(request.data());
    if (adapter->Width < 1 || adapter->Width > 8192 || adapter->Height < 1 || adapter->Height > 8192)
        return 0;
    tagDSADAPTER record;
    BuildFrameRecord(record, located, adapter);
    ProcessFrame(g_engine, &record, static_cast<int>(adapter->HostCode));
    return 0;
}
