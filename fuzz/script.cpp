// Effect scripts: statements run by the interpreter with every built-in, then the same text
// evaluated as expressions through the effect bridge.
#include "FuzzInput.h"

#include "script/FxJS.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    CFxJS js;
    js.AddFloat("t", 0.5f);
    js.AddInt("n", 3);
    js.LoadVariables();
    try {
        js.interpreter.execute(text);
    } catch (CScriptException* e) {
        delete e;
    }
    js.EvaluateFloat(text.c_str());
    js.EvaluateBool(text.c_str());
    return 0;
}
