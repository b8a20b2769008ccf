// Operations of the effect interface whose engine behaviour arrives with instance-block
// exchange, presets and per-frame rendering. Until each one is written it answers as an
// engine that holds no instance data and renders nothing: blocks are neither written nor
// applied, presets are not read, no frame is drawn. Each definition leaves this file when
// its real one is added.
#include "engine/FxEngine.h"

int CFxEngine::CheckPreset(CFxString&, CFxString&) { return 0; }

int CFxEngine::SavePreset(const CFxString&) { return 0; }

int CFxEngine::LoadPreset(const CFxString&) { return 0; }

int CFxEngine::LoadDefaultPreset() { return 0; }

int CFxEngine::LoadDefaults(int*, int) { return 0; }

int CFxEngine::Execute(int) { return 0; }

int CFxEngine::GetExtData(void*, int*, int) { return 0; }

void* CFxEngine::GetFullData(unsigned int& size)
{
    size = 0;
    return nullptr;
}

void CFxEngine::SetData(void*, int*, int) {}

void CFxEngine::SetXMLData(void*, int*, int) {}

void CFxEngine::ImportData(void*, int*, int) {}

int CFxEngine::IsDifferentEffect(void*, int*, int) { return 1; }

int CFxEngine::SetDataCL(void*, int*, int) { return 0; }

int CFxEngine::GetExtDataCL(void*, int*, int) { return 0; }
