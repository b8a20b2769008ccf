// Gradient-map files: the bytes as a picture and as a generator file, each rendered into a
// small region as the engine asks for it.
#include "FuzzInput.h"

#include "tarle/FxTarle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* name : {"map.png", "map.trg"}) {
        const std::string path = FuzzWriteFile(name, data, size);
        CFxTarle tarle;
        int status = 0;
        tarle.GetTarle(path.c_str(), 24, 16, 0, 0.25, -0.25, 30, 1.0, 1, 1, 0, &status);
        unsigned short grid[24 * 16];
        tarle.GetDelay(grid, 24, 16, 24);
    }
    return 0;
}
