// Instance blocks in both forms: the block checked against the bytes held, its description
// text unpacked and loaded, its source record unpacked, and a binary parameter block applied
// to a parameter set.
#include "FuzzInput.h"
#include "FuzzBlocks.h"

#include "foundation/FxBlockReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Held exactly: a read past the bytes is caught.
    FuzzReadBlock(data, size);
    return 0;
}
