#pragma once
// What the render library does with an engine besides rendering its frames, for the library's
// entry points (server/exports) and for the tools that use an engine as the library does (the
// packaging tool compiles every effect so): an engine opened for a host, and an effect source
// compiled into the four compiled preset files beside it. Both run on the caller's thread and
// lock nothing.
class CFxEngine;

// A new engine, after the settings store has been read afresh and the host profile set from
// the host code.
CFxEngine* FxOpenEngine(int host);

// Loads the effect source (".pqiv" or ".cqiv") into the engine and writes the four compiled
// preset files beside it, each the settings signature followed by a block: "_C" the whole
// effect, "_U" the user's values, "_A" and "_N" the parameters of kinds 5 and 8. A file that
// cannot be created is skipped. The engine's load result when the source loaded and every step
// ran, else 0 (also for a null path or another extension).
int FxCompileEffect(CFxEngine& engine, const char* path);
