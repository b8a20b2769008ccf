#pragma once
// The frame entry: one frame record (tagDSADAPTER) rendered with one effect instance. It sets
// the host profile, hands the instance block, timing and geometry to the instance and renders
// the frame in one pass, or, when a side is longer than the instance may draw at once, in
// overlapping square tiles copied through one private tile buffer; every output pixel comes
// from exactly one tile. It runs on the caller's thread and locks nothing.
//
// The render library's ProcessFrame (server/exports) and the render server's iProcessFrame
// (below) call RenderFrameRecord with their engine; it reads the instance only through CFxEffect.
// Between frames, the library's ReleaseFrameMemory and the idle render server give back an
// engine's frame memory through ReleaseEngineFrameMemory (below).
#include "foundation/FxResult.h"
#include "renderlink/FxAdapter.h"

class CFxEffect;

// Size limits of one pass and tile edges (process-wide; nothing changes them).
extern int RendererMaxTexSize;  // longest side in one pass when the effect declares no tiling
extern int MaxTSize;            // the same when it declares tiling: 4-byte pixels,
extern int MaxTSizeD;           // 8-byte pixels
extern int MaxTSizeF;           // and 16-byte pixels
extern int TileSize8;           // tile edge for 4-byte pixels, and for any without declared tiling
extern int TileSize16;          // tile edge for 8-byte pixels with declared tiling
extern int TileSize32;          // tile edge for 16-byte pixels with declared tiling

// The result of a frame: 0 when the output plane holds the rendered frame, as the engine's
// Execute reports it; anything else (FX_FAIL when the frame entry itself refuses) means the
// frame was not rendered and the output plane holds nothing the caller may use.

// Renders the record into its output plane with the instance; host is the host code. The
// engine's own result (the first failure of a tiled frame's tiles). A null instance or record,
// a side below 1, or plane rows that cannot be addressed (a pitch below the width, a row
// larger than 2 GB) are not rendered.
int RenderFrameRecord(CFxEffect* effect, tagDSADAPTER* record, int host);

// The process-wide engine gEng of the render server, untyped; null while there is none.
void* ServerEngine();

// Renders one frame record (a tagDSADAPTER*) with the engine; host is the host code. The
// result of RenderFrameRecord.
int iProcessFrame(void* engine, void* record, int host);

// Gives back what only a frame needs of the engine (an untyped CFxEngine*, may be null): its
// frame textures, output buffer and staging rows, and the freed pages of the heap. The
// compiled effect and the pictures it keeps from frame to frame stay.
void ReleaseEngineFrameMemory(void* engine);
