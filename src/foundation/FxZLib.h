#pragma once
// One-shot zlib compression for instance blocks, embedded effect sources and packed shader
// text. Lengths are unsigned 32-bit byte counts; results are zlib's codes (0 success,
// -3 damaged data, -4 out of memory, -5 destination too small). On failure the capacity
// the caller passed in is left unchanged.

int FxCompress(unsigned char* destination, unsigned int* capacity, const unsigned char* source,
    unsigned int sourceLength);
int FxUncompress(unsigned char* destination, unsigned int* capacity, const unsigned char* source,
    unsigned int sourceLength);
unsigned int FxCompressBound(unsigned int sourceLength);
