// Effect files: the document read into variables, annotations, functions, techniques and
// passes with their uniform bindings and script expressions. No GL context is made, so the
// GLSL texts are never compiled (GL calls without a context do nothing): the run stays in
// the parsers instead of the driver.
#include "FuzzInput.h"

#include "shader/MEShaderEffect.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    CMEShaderEffect effect;
    uint64_t checkSum = 0;
    effect.CreateEffect(nullptr, text.c_str(), static_cast<uint32_t>(text.size()), nullptr, 0, nullptr, nullptr,
        &checkSum);
    return 0;
}
