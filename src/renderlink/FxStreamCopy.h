#pragma once
// Memory helpers of the chunked transfer between the plug-in and the render server.
//
// FxStreamCopy: copies a block into memory that is not read again soon, such as a frame
// buffer that a chunked transfer fills piece by piece. The stores go past the caches: the
// destination's old contents are never read in first, and the source chunk, which the
// other side of the transfer is about to overwrite, stays in the cache. Same result as
// memcpy; regions must not overlap.
#include <cstddef>

void FxStreamCopy(void* to, const void* from, size_t bytes);

// FxWarmRead: reads a block once, a line at a time, so that it is in this core's cache when it
// is copied next. A sender does this for its next chunk while the other side is still taking
// the last one: the two sides then work at once instead of in turns.
void FxWarmRead(const void* from, size_t bytes);
