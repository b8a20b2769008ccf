#include "common/ServerFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Request layout as the client fills it: the frame record's head at byte 24, the instance
// block at byte 240, the pixel planes (output, source 1, source 2) from byte 0x200F0.
constexpr size_t kRecord = 24;
constexpr size_t kInstance = 240;
constexpr size_t kInstanceRoom = 65536;
constexpr size_t kPlanes = 0x200F0;

uint32_t Word(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    if (bytes.size() >= offset + 4)
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

int BlockInputs(const std::string& block)
{
    const uint32_t type = Word(block, 16);
    return type == 16 || (type >= 2 && type <= 4) ? 2 : 1;
}

bool RenderThroughServer(RenderClient& client, const std::string& server, const std::string& block,
    const ServerFrame& frame, std::vector<uint8_t>& output)
{
    const int inputs = BlockInputs(block);
    const int pixelSize = 4 * frame.depth;
    if (Word(block, 0) != 0x00584645 || block.size() > kInstanceRoom || frame.width <= 0 || frame.height <= 0
        || frame.sources.empty() || (frame.depth != 1 && frame.depth != 2 && frame.depth != 4))
        return false;
    std::vector<uint8_t> request = MakeRenderRequest(frame.width, frame.height, inputs, pixelSize, 1);
    const size_t plane = size_t(frame.width) * size_t(frame.height) * size_t(pixelSize);
    // The frame lies in a clip of 1001 frames at 25 frames a second; its rows run top first.
    PutWord(request, kRecord + 4, 25);
    PutWord(request, kRecord + 8, 1001);
    PutWord(request, kRecord + 12, static_cast<uint32_t>(std::lround(frame.completion * 1000)));
    PutWord(request, kRecord + 36, 1);
    std::memset(request.data() + kInstance, 0, kInstanceRoom);
    std::memcpy(request.data() + kInstance, block.data(), block.size());
    for (int i = 0; i < inputs; ++i) {
        const uint8_t* source = frame.sources[std::min<size_t>(size_t(i), frame.sources.size() - 1)];
        std::memcpy(request.data() + kPlanes + plane * size_t(i + 1), source, plane);
    }
    if (!client.Process(server, RenderCommand(inputs, pixelSize), request) || request.size() < kPlanes + plane)
        return false;
    output.assign(request.begin() + kPlanes, request.begin() + kPlanes + plane);
    return true;
}
