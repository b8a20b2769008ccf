#pragma once
// The render library's entry points: plain C functions under undecorated names, found by
// name after the library is loaded. A host opens engines, renders frames with them through
// ProcessFrame and closes them; the rest are an engine cache for callers that juggle several
// effects, the reader of the default settings file, the compiler of an effect source into
// four compiled preset files, and dialog entry points that only set the host profile.
// Every entry point but MenageFx first sets the host profile from its last argument, so the
// first call into the library fixes it. Nothing here locks; an engine serves one thread at a
// time. The render server program carries the same functions.
#include <cstdint>

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

// One slot of MenageFx's cache: calls since its engine was last handed out, and the engine.
struct tagFX_ENGINE_SLOT {
    uint32_t age;
    void* engine;
};
inline constexpr int kEngineSlots = 4;

// Size of the buffer GetDefaultData fills.
inline constexpr unsigned kDefaultDataSize = 65536;

// A new engine, after the settings store has been read afresh and the host profile set.
FX_EXPORT void* OpenEffect(int host);
// A new engine; the settings store is left as it is. The second argument is not read.
FX_EXPORT void* OpenEffectFile(int host, void* unused);
// Deletes the engine (null: only the host profile is set).
FX_EXPORT void CloseEffect(void* engine, int host);
// Renders the frame record (a tagDSADAPTER*) with the engine: 0 when the record's output
// plane holds the rendered frame, the engine's failure otherwise (RenderFrameRecord).
FX_EXPORT int ProcessFrame(void* engine, void* record, int host);
// Gives back what only a frame needs of the engine (null: only the heap's freed pages): its
// frame textures, output buffer and staging rows. Its compiled effect and the pictures and
// maps it keeps from frame to frame stay; the next frame makes the rest again. The caller
// renders nothing with the engine meanwhile.
FX_EXPORT void ReleaseFrameMemory(void* engine);
// The cache's engine for the record's instance block: one that already holds its effect, a
// stale one, a new one in a free slot, or slot 0's. Null only for a null slot array.
FX_EXPORT void* MenageFx(tagFX_ENGINE_SLOT* slots, void* record);
// Reads the default settings file's instance block into a 65536-byte buffer. 1, or 0 for a
// null buffer.
FX_EXPORT int GetDefaultData(void* buffer, int host);
// Loads the effect source (".pqiv" or ".cqiv") and writes the four compiled preset files
// beside it. 1 when the source loaded and every step ran, else 0.
FX_EXPORT int CompileEffect(void* engine, const char* path, int host);

// Dialog and data entry points of the interface: they set the host profile and do nothing else.
FX_EXPORT int DoUI(void*, void*, int host);
FX_EXPORT int DoExtDialog(void*, void*, int host);
FX_EXPORT void* OpenExtDialog(void*, void*, int host);
FX_EXPORT int CloseExtDialog(void*, int host);
FX_EXPORT int GetData(void*, void*, int host);
FX_EXPORT int SetData(void*, void*, int, int host);
