// Technique and pass conditions, alone and against an effect that holds variables of each
// kind (the effect is loaded once, without a GL context).
#include "FuzzInput.h"

#include "shader/ConditionParser.h"
#include "shader/MEShaderEffect.h"

namespace {

// One parameter per value type, with known defaults: a condition can test Amount against 0.5, Mode
// against 2, On against true or Name against abc.
const char kEffect[] =
    "<Qivra><Effect><Globals><Type>filter</Type></Globals><Parameters>"
    "<Amount Type=\"float\"><Default v0=\"0.5\"/></Amount><Mode Type=\"int\"><Default v0=\"2\"/></Mode>"
    "<On Type=\"bool\"><Default v0=\"true\"/></On><Name Type=\"string\"><Default v0=\"abc\"/></Name>"
    "</Parameters><Code><Techniques><T output=\"Result\"><P0/></T></Techniques></Code></Effect></Qivra>";

CMEShaderEffect& Effect()
{
    static CMEShaderEffect* effect = [] {
        auto* loaded = new CMEShaderEffect;
        uint64_t sum = 0;
        // The length leaves out the literal's closing zero byte. The effect is never deleted, so
        // the reference returned below stays valid for the whole run.
        loaded->CreateEffect(nullptr, kEffect, sizeof kEffect - 1, nullptr, 0, nullptr, nullptr, &sum);
        return loaded;
    }();
    return *effect;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    Effect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    const CFxString condition(text.c_str());
    // The null round comes first, so every condition is also evaluated with no effect to look
    // names up in.
    for (CMEShaderEffect* effect : {static_cast<CMEShaderEffect*>(nullptr), &Effect()}) {
        const char* rest = nullptr;
        // A new parser per call keeps EvaluateP from starting where EvaluateT stopped.
        CConditionParser(condition).EvaluateT(effect, &rest, nullptr, true);
        CConditionParser(condition).EvaluateP(effect, &rest, nullptr, false);
    }
    return 0;
}
