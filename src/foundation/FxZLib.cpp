/*
 * Wraps zlib's one-call functions around a length that goes in as the room in the destination and
 * comes back as the number of bytes written.
 */
#include "foundation/FxZLib.h"

#include <zlib.h>

int FxCompress(unsigned char* destination, unsigned int* capacity, const unsigned char* source,
    unsigned int sourceLength)
{
    if (!capacity)
        return Z_STREAM_ERROR;
    // zlib takes its length as uLongf, which can be wider than unsigned int, so a local carries it
    // and is narrowed back afterwards.
    uLongf length = *capacity;
    const int result = compress(destination, &length, source, sourceLength);
    if (result == Z_OK)
        *capacity = static_cast<unsigned int>(length);
    return result;
}

int FxUncompress(unsigned char* destination, unsigned int* capacity, const unsigned char* source,
    unsigned int sourceLength)
{
    if (!capacity)
        return Z_STREAM_ERROR;
    uLongf length = *capacity;
    const int result = uncompress(destination, &length, source, sourceLength);
    if (result == Z_OK)
        *capacity = static_cast<unsigned int>(length);
    return result;
}

unsigned int FxCompressBound(unsigned int sourceLength)
{
    return static_cast<unsigned int>(compressBound(sourceLength));
}
