// Legacy parameter blocks (data records back to back) applied to a parameter set with a
// value of each kind, which is then animated for a frame.
#include "FuzzInput.h"
#include "FuzzBlocks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplyParameterBlock(data, size);
    return 0;
}
