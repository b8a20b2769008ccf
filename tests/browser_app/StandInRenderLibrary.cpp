// A stand-in for the render library: the same three entry points, no engine. Every frame
// record it is handed is written as one line to the file named by FX_STANDIN_RENDER_LOG, and
// the output plane is painted one flat colour, so tests see exactly what a caller asked for.
// A block that holds the text "standin-hold" is held, as a heavy shader would hold a renderer,
// while the file FX_STANDIN_HOLD names exists (at most a minute); the file's name with ".entered"
// added is made when a frame is held, and the frame is logged once it is let go. A block that
// holds "standin-refuse" is refused, as the engine refuses an effect whose shader does not
// compile.
#include "foundation/FxFileHeader.h"
#include "renderlink/FxAdapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_engine;
}

STANDIN_EXPORT void* OpenEffect(int) { return &g_engine; }
STANDIN_EXPORT void CloseEffect(void*, int) {}

STANDIN_EXPORT int ProcessFrame(void*, void* data, int host)
{
    auto* record = static_cast<tagDSADAPTER*>(data);
    uint32_t rendererFlags = 0;
    std::memcpy(&rendererFlags, record->Unused72, sizeof rendererFlags);
    const auto* block = static_cast<const unsigned char*>(record->pInstance);
    uint32_t total = block ? FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize)) : 0;
    if (total > 65536)
        total = 65536;
    const char* hold = std::getenv("FX_STANDIN_HOLD");
    if (hold && block) {
        if (memmem(block, total, "standin-hold", 12)) {
            if (FILE* entered = std::fopen((std::string(hold) + ".entered").c_str(), "w"))
                std::fclose(entered);
            for (int waited = 0; waited < 60000 && access(hold, F_OK) == 0; waited += 5)
                usleep(5000);
        }
    }
    if (const char* path = std::getenv("FX_STANDIN_RENDER_LOG")) {
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "host=%d frame=%d fps=%d duration=%d filter=0x%X rendererflags=%u width=%d height=%d",
                         host, record->Frame, record->FrameRate, record->Duration, record->FilterMode, rendererFlags,
                         record->Width, record->Height);
            if (block)
                std::fprintf(log, " total=%u flags=0x%X stored=%u text=%u",
                             FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize)),
                             FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags)),
                             FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, payloadStoredSize)),
                             FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, payloadTextLength)));
            std::fprintf(log, "\n");
            std::fclose(log);
        }
    }
    if (block && memmem(block, total, "standin-refuse", 14))
        return 1;
    // Paint the output: 4-byte pixels, pitches counted in pixels.
    if ((record->PixelFormat & 0x300) == 0 && record->pOutput && record->Width > 0 && record->Height > 0) {
        auto* rows = static_cast<uint32_t*>(record->pOutput);
        for (int y = 0; y < record->Height; ++y)
            for (int x = 0; x < record->Width; ++x)
                rows[static_cast<size_t>(y) * record->OutputPitch + x] = 0xFF3060C0u;
    }
    return 0;
}
