/*
 * Thin wrapper over mmap that lets callers detect a failed mapping with a null test.
 */
#include "renderlink/FxSegmentMap.h"

#include <sys/mman.h>
#include <sys/types.h>

void* mmmap(void* address, unsigned long length, int protection, int flags, int descriptor, long long offset)
{
    // Failure comes back as the non-null address -1; errno still holds the reason.
    void* mapped = mmap(address, length, protection, flags, descriptor, static_cast<off_t>(offset));
    return mapped == MAP_FAILED ? nullptr : mapped;
}
