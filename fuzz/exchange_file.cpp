// Exchange files: a file of the fuzzer's making in the shared System folder, read as the programs
// read their answers and hand-offs (a regular file of this user, whole, within the answer
// limit), then taken as they take them: the answer as a text up to its terminator, and the
// browser's hand-off "preset.qivi" as a signature and an instance block read by the engine's
// block reader.
#include "FuzzBlocks.h"
#include "FuzzInput.h"

#include "foundation/FxExchangeFile.h"

#include <cstring>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzWriteFile("preset.qivi", data, size);
    // The answer limit of the plug-in and of the browser, and a limit the file may exceed.
    for (const size_t limit : {size_t{65535}, size_t{64}}) {
        std::string bytes;
        std::string why;
        if (!FxReadAnswerFile(path.c_str(), limit, timespec{}, bytes, &why))
            continue;
        // An answer: the last byte is the terminator, the text ends at the first zero byte.
        bytes.back() = '\0';
        const std::string answer(bytes.c_str());
        if (bytes.size() >= 36 && std::memcmp(bytes.data() + 32, "EFX\0", 4) == 0)
            FuzzReadBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + 32, bytes.size() - 32);
    }
    return 0;
}
