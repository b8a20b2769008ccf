#pragma once
// CFxNoise supplies the picture behind effect inputs of the noise type: pseudo-random bytes
// from a fixed seed, so every process and every frame sees the same picture. It is made on
// the first request and kept until a different size is asked for. Every effect instance owns
// one; the per-frame input preparation asks it for 256 x 256 pixels of 4 one-byte channels.
#include <cstdint>

class CFxNoise {
public:
    CFxNoise() = default;
    CFxNoise(const CFxNoise&) = delete;
    CFxNoise& operator=(const CFxNoise&) = delete;
    virtual ~CFxNoise();

    // The picture of width x height pixels of channels channels of depth bytes (rows packed);
    // the cached one when all four match. Null when a value is not positive, the size does
    // not fit in memory or the allocation fails (nothing stays cached then).
    unsigned char* GetNoise(int width, int height, int depth, int channels);
    // Release the picture and forget its size.
    void FreeTempImage();
    void FreeMembers();
    // Stores 4 for 4, 2 for 2, else 1; a change of the setting releases the picture.
    // Returns the stored value.
    int SetBpp(int bytesPerPixel);
    // The setting when it lies in 1..4, else 1.
    int GetBpp() const;

private:
    unsigned char* m_pData = nullptr;  // malloc
    int32_t m_nChannels = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nRowLength = 0;  // pixels per row, equal to the width
    int32_t m_nDepth = 0;
    int32_t m_nBpp = 1;
    int32_t m_nChannelCount = 4;  // not used
};
