/*
 * Fills a byte buffer with pseudo-random noise and keeps it as a one-entry cache keyed on the four
 * size values. The object owns the buffer, so a returned pointer lasts only until a request with
 * other sizes, a release, a changed SetBpp setting or destruction.
 */
#include "engine/FxNoise.h"

#include "foundation/FxRandom.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr unsigned FX_NOISE_SEED = 6541234;

// width x height x depth x channels in 64 bits; 0 when a value is not positive or the
// product does not fit in a size_t.
size_t NoiseBytes(int width, int height, int depth, int channels)
{
    // Tested before the casts below, where a negative int would turn into a huge size_t.
    if (width <= 0 || height <= 0 || depth <= 0 || channels <= 0)
        return 0;
    size_t bytes = 1;
    for (int factor : {width, height, depth, channels}) {
        if (__builtin_mul_overflow(bytes, size_t(factor), &bytes))
            return 0;
    }
    return bytes;
}

} // namespace

CFxNoise::~CFxNoise()
{
    std::free(m_pData);
}

unsigned char* CFxNoise::GetNoise(int width, int height, int depth, int channels)
{
    if (m_pData && width == m_nWidth && height == m_nHeight && depth == m_nDepth && channels == m_nChannels)
        return m_pData;

    FreeMembers();
    const size_t bytes = NoiseBytes(width, height, depth, channels);
    if (bytes)
        m_pData = static_cast<unsigned char*>(std::malloc(bytes));
    // FreeMembers has already zeroed the sizes, so a failure leaves an empty cache and the next
    // call tries again.
    if (!m_pData)
        return nullptr;
    m_nWidth = width;
    m_nHeight = height;
    m_nRowLength = width;
    m_nDepth = depth;
    m_nChannels = channels;

    // Reseeding for each build makes a byte depend only on its index, not on earlier builds.
    FxSrand(FX_NOISE_SEED);
    for (size_t i = 0; i < bytes; ++i) {
        const int r1 = FxRand();
        const int r2 = FxRand();
        // Keeps bits 7 to 14 of the XOR: 0x1234 gives 0x24.
        m_pData[i] = static_cast<unsigned char>((r1 ^ r2) >> 7);
        FxRand();  // every byte consumes three draws
    }
    return m_pData;
}

void CFxNoise::FreeTempImage()
{
    FreeMembers();
}

void CFxNoise::FreeMembers()
{
    std::free(m_pData);
    m_pData = nullptr;
    m_nChannels = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nRowLength = 0;
    m_nDepth = 0;
}

int CFxNoise::SetBpp(int bytesPerPixel)
{
    const int setting = (bytesPerPixel == 4 || bytesPerPixel == 2) ? bytesPerPixel : 1;
    // Compares the normalised value: 3 becomes 1, so it keeps the picture if 1 was already set.
    if (setting != m_nBpp)
        FreeMembers();
    m_nBpp = setting;
    return m_nBpp;
}

int CFxNoise::GetBpp() const
{
    return (m_nBpp >= 1 && m_nBpp <= 4) ? m_nBpp : 1;
}
