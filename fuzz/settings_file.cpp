// Preset and compiled-effect files: the signature, then the instance block they carry, read
// from the file as the engine reads containers.
#include "FuzzInput.h"
#include "FuzzBlocks.h"

#include "engine/FxEngineFiles.h"
#include "engine/FxSettingsFile.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzWriteFile("fx_C.qivs", data, size);
    std::vector<unsigned char> bytes;
    if (!FxReadContainerFile(path.c_str(), 1 << 20, bytes))
        return 0;
    FxBlockView view;
    if (FxReadSettingsFile(bytes.data(), bytes.size(), FX_SETTINGS_SIGNATURE, view) == FX_BLOCK_OK)
        FuzzUseBlock(view);
    return 0;
}
