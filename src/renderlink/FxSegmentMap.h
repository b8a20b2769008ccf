#pragma once
// Mapping the render link's shared segment: both sides map it through this one call.

// mmap that returns null instead of MAP_FAILED.
void* mmmap(void* address, unsigned long length, int protection, int flags, int descriptor, long long offset);
