// Reopened projects: the fuzzer's bytes are an instance's flattened sequence record as a saved
// project hands it back. A real build takes it through sequence re-set-up, a parameter panel
// refresh, a changed parameter and one frame rendered by the render server.
#include "FuzzInput.h"
#include "FuzzProject.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    if (!FuzzOpenProject())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzReopen(*FuzzOpenProject(), std::vector<uint8_t>(data, data + size));
    return 0;
}
