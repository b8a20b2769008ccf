#pragma once
// FxStreamCopy: copies a block into memory that is not read again soon, such as a frame
// buffer that a chunked transfer fills piece by piece. The stores go past the caches: the
// destination's old contents are never read in first, and the source chunk, which the
// other side of the transfer is about to overwrite, stays in the cache. Same result as
// memcpy; regions must not overlap.
#include <cstddef>

void FxStreamCopy(void* to, const void* from, size_t bytes);
