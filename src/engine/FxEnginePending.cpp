// Operations of the effect interface whose engine behaviour arrives with instance-block
// exchange, presets and per-frame rendering. Until each one is written it answers as an
// engine that holds no instance data and renders nothing: blocks are neither written nor
// applied, presets are not read, no frame is drawn. Each definition leaves this file when
// its real one is added.
#include "engine/FxEngine.h"

int CFxEngine::LoadDefaults(int*, int) { return 0; }

int CFxEngine::Execute(int) { return 0; }

