#pragma once
// An effect instance for tests: the engine's block version, a visible parameter set, and
// parameters added from ready-made parameters.
#include "support/ParamBuilders.h"

#include "effect/FxEffect.h"

#include <memory>

class TestEffect : public CFxEffect {
public:
    static constexpr int kVersion = 0x40000000;

    int GetVersion() override { return kVersion; }
    int Execute(int) override { return 7; }
    CFxData& Data() { return m_Data; }
    int Add(std::unique_ptr<CFxParam> p)
    {
        return AddParam(const_cast<tagPARAM_DEF*>(p->GetDataBlock()), const_cast<tagPUI_DEF*>(p->GetUIRecord()));
    }
};
