/*
 * Turns a gradient map, a plane of floats taken from a picture, a generator file or a built-in
 * default, into a four-channel region of the size, depth and placement asked for. GetTarle picks
 * the source, GetRegion readies the buffer and GetRegionM draws it. Map and region are cached
 * separately, so a new placement redraws the region without reading the file again. Code that
 * replaces the map must also forget the region, as FreeMembers does, because the region's own test
 * does not look at the map. GetDelay works from the placement drawn last and so comes after
 * GetTarle.
 */
#include "tarle/FxTarle.h"

#include <cstdio>

#include "tarle/FxGenMath.h"
#include "tarle/FxGenPipeline.h"
#include "tarle/FxImage.h"
#include "tarle/FxKernels.h"
#include "tarle/FxMixers.h"
#include "tarle/FxTrgFile.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// A null path becomes the empty string, which later selects the default map. With one kind of
// slash, both spellings of a path compare equal to the loaded name.
CFxString WithSlashes(const char* path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return CFxString(std::move(p));
}

// Generated-gradient files are recognised by a ".trg" name in any letter case, so a file the
// user picked as ".TRG" is not taken for an image that then fails to decode.
bool IsGeneratedGradientPath(const CFxString& p)
{
    const std::string& s = p.str();
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for letters outside ASCII.
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".trg";
}

// Checked before the buffers sized by the caller are allocated; it also turns away zero and
// negative sides, which would become huge once cast to size_t.
bool SideFits(int side) { return side >= 1 && side <= CFxTarle::kMaxSide; }

// The grey level of an RGB pixel: (64 b0 + 128 b1 + 64 b2) >> 8.
unsigned sgrs(const unsigned char* pixel)
{
    return grs(pixel[0] | (static_cast<uint32_t>(pixel[1]) << 8) | (static_cast<uint32_t>(pixel[2]) << 16));
}

// The same weights on 16-bit channels: a level 0..65535.
unsigned sgrs16(const uint16_t* pixel)
{
    // The weights add up to 256, so white gives 65535 x 256 >> 8 = 65535 and becomes exactly 1.0
    // in the map.
    return (64u * pixel[0] + 128u * pixel[1] + 64u * pixel[2]) >> 8;
}

// Fills a map of width x height values from RGBA pixels with the grey function and its top level.
template <class Channel, class Grey>
std::unique_ptr<float[]> GreyMap(const Channel* pixels, int width, int height, Grey grey, float top)
{
    // The result is null when memory runs out, which LoadTarle reports as 4. The fourth channel is
    // stepped over and has no influence on the map.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<float[]> map(new (std::nothrow) float[count]);
    if (map)
        for (size_t n = 0; n < count; ++n, pixels += 4)
            map[n] = static_cast<float>(grey(pixels)) / top;
    return map;
}

}  // namespace

bool CFxTarle::Failure::Matches(const CFxString& p, int f, double px, double py, double a, int o, int aa,
                                int inv) const
{
    // Status 0 stands for no remembered failure and matches nothing. The placement is compared
    // along with the path, so a failed file is tried again as soon as the placement changes.
    return status != 0 && path == p && flags == f && x == px && y == py && angle == a && oversize == o &&
           autoAdjust == aa && invert == inv;
}

CFxTarle::CFxTarle()
{
    // Puts the cache fields at values that match no request, so the first GetTarle has to build
    // both map and region.
    FreeMembers();
    CleanTarleInfo();
}

CFxTarle::~CFxTarle() { FreeMembers(); }

// Only records the request; nothing is read or drawn until the GetTarle without a path runs.
void CFxTarle::SetTarleInfo(const char* path, int flags, double x, double y, double angle, int oversize,
                            int autoAdjust, int invert)
{
    m_sRequest = WithSlashes(path);
    m_nFlags = flags;
    m_dX = x;
    m_dY = y;
    m_dAngle = angle;
    m_nOversize = oversize;
    m_nAutoAdjust = autoAdjust;
    m_nInvert = invert;
}

// Doubles are compared exactly on purpose: the question is whether the same numbers came in again,
// and any difference leads to a redraw.
bool CFxTarle::SameLastPlacement(int flags, double x, double y, double angle, int oversize, int autoAdjust,
                                 int invert) const
{
    return m_nLastFlags == flags && m_dLastX == x && m_dLastY == y && m_dLastAngle == angle &&
           m_nLastOversize == oversize && m_nLastInvert == invert && m_nLastAutoAdjust == autoAdjust;
}

unsigned char* CFxTarle::GetTarle(int width, int height, double aspect, int* status)
{
    // Here the caller learns through kUnchanged that the buffer still holds the picture it got
    // before. The same buffer can also come back from the longer way below, but then the status is
    // 0.
    if (m_sLoaded == m_sRequest && m_pRegion && m_nRegionW == width && m_nRegionH == height &&
        SameLastPlacement(m_nFlags, m_dX, m_dY, m_dAngle, m_nOversize, m_nAutoAdjust, m_nInvert) &&
        m_nRegionBpp == m_nBpp && m_dMapAspect == aspect) {
        if (status)
            *status = kUnchanged;
        return m_pRegion.get();
    }
    return GetTarle(m_sRequest, width, height, m_nFlags, m_dX, m_dY, m_dAngle, aspect, m_nOversize, m_nAutoAdjust,
                    m_nInvert, status);
}

unsigned char* CFxTarle::GetTarle(const char* path, int width, int height, int flags, double x, double y,
                                  double angle, double aspect, int oversize, int autoAdjust, int invert, int* status)
{
    // Status 0 means the requested source was used, or that no path was given. When the default
    // map stands in for a failed file, fallBack puts the failure code here while still returning a
    // picture.
    if (status)
        *status = 0;
    // Clamped before anything is compared or stored, so the placement kept for the region and for
    // a failure is the clamped one.
    x = std::clamp(x, -1.0, 1.0);
    y = std::clamp(y, -1.0, 1.0);
    auto fallBack = [&](int code) {
        if (status)
            *status = code;
        return GetDefault(width, height, flags, x, y, angle, oversize, autoAdjust, invert, aspect);
    };

    if (!path || !*path) {
        // An empty m_sLoaded is the mark of the default map, so a file's map and name have to go
        // first.
        if (!m_sLoaded.IsEmpty())
            FreeMembers();
        return GetDefault(width, height, flags, x, y, angle, oversize, autoAdjust, invert, aspect);
    }
    const CFxString p = WithSlashes(path);
    // The same failed request goes straight to the default map without touching the disk.
    if (m_failure.Matches(p, flags, x, y, angle, oversize, autoAdjust, invert))
        return fallBack(m_failure.status);

    int result;
    if (IsGeneratedGradientPath(p)) {
        // The map of the same size serves a region of any depth and placement.
        if (m_sLoaded == p && m_pMap && m_nMapW == width && m_nMapH == height && m_dMapAspect == aspect)
            return GetRegion(width, height, flags, x, y, angle, oversize, autoAdjust, invert);
        FreeMembers();
        result = GenTarle(p, width, height, aspect);
    } else {
        // Unlike a generated map, a picture keeps its own size, so the path alone decides whether
        // the map can be reused; GetRegion fits it to the size asked for.
        if (m_sLoaded == p)
            return GetRegion(width, height, flags, x, y, angle, oversize, autoAdjust, invert);
        FreeMembers();
        result = LoadTarle(p);
    }
    if (result != 0) {
        // Out of memory depends on the size asked for and may pass; only a source that cannot
        // be read or decoded is remembered.
        m_failure = result == 4 ? Failure{} : Failure{p, flags, oversize, autoAdjust, invert, x, y, angle, result};
        // The default gradient looks like a working transition: say once which map is missing.
        if (result != 4 && !(m_warned == p))
            std::fprintf(stderr, "warning: gradient map \"%s\" cannot be read; the default gradient stands in\n",
                p.str().c_str());
        m_warned = p;
        return fallBack(result);
    }
    // A success wipes the remembered failure, so only the latest attempt can block a read.
    m_failure = Failure{};
    return GetRegion(width, height, flags, x, y, angle, oversize, autoAdjust, invert);
}

// Returns 0 on success, 3 for a file that cannot be read or decoded and 4 when the map cannot be
// allocated. The members are filled in only once the map is complete.
int CFxTarle::LoadTarle(const char* path)
{
    // Pictures with 16 bits a channel keep their precision, so a map stretched over a large
    // frame shows no steps in a soft edge; every other picture is read at 8 bits.
    int w = 0, h = 0;
    // The file is read once; the checks and the decoding all work on those bytes.
    std::string bytes;
    if (!FxReadImageFile(path, bytes))
        return 3;
    // Refused from its header, before any pixel is decoded: a picture beyond the largest frame
    // or out of proportion to its file.
    if (!FxImageFitsToDecode(bytes))
        return 3;
    std::unique_ptr<float[]> map;
    // The 16-bit decoder is asked first, and its null result sends the same bytes to the 8-bit
    // one.
    if (FxImagePixels16 deep = FxDecodeImageRGBA16(bytes, &w, &h)) {
        FreeMembers();
        if (w < 1 || h < 1)
            return 3;
        map = GreyMap(deep.get(), w, h, sgrs16, 65535.0f);
    } else {
        FxImagePixels pixels = FxDecodeImageRGBA(bytes, &w, &h);
        if (!pixels)
            return 3;
        FreeMembers();
        if (w < 1 || h < 1)
            return 3;
        map = GreyMap(pixels.get(), w, h, sgrs, 255.0f);
    }
    if (!map)
        return 4;
    m_pMap = std::move(map);
    m_nMapW = w;
    m_nMapH = h;
    m_nMapPitch = w;
    // FreeMembers empties this name, so it is set after the last call to it.
    m_sLoaded = path;
    return 0;
}

int CFxTarle::GenTarle(const char* path, int width, int height, double aspect)
{
    if (!path || !*path)
        return 1;
    tagFULL_GEN_DATA block;
    const int read = FxReadTrgFile(path, &block);
    if (read != 0)
        return read;
    const int result = GenTarle(&block, width, height, aspect);
    // The name is recorded only now because the call above empties it through FreeMembers. The
    // default map, made from a block directly, thereby stays nameless.
    if (result == 0)
        m_sLoaded = path;
    return result;
}

int CFxTarle::GenTarle(const tagFULL_GEN_DATA* block, int width, int height, double aspect)
{
    // Both tests come before FreeMembers, so a refused block leaves the present map and region
    // usable.
    if (!block)
        return 1;
    // A block the generator cannot draw safely counts as an unusable file.
    if (!FxCheckGenBlock(*block).ok())
        return 3;
    FreeMembers();
    // A size out of range shares code 4 with lack of memory, and GetTarle does not remember it:
    // the same file may work at another size.
    if (!SideFits(width) || !SideFits(height))
        return 4;
    std::unique_ptr<float[]> map(new (std::nothrow) float[static_cast<size_t>(width) * static_cast<size_t>(height)]());
    if (!map)
        return 4;
    m_nMapW = width;
    m_nMapH = height;
    m_nMapPitch = width;
    GenTarle_32F(width, height, width, block, map.get(), aspect, 0);
    m_pMap = std::move(map);
    // The aspect is part of the drawn shape, so a request with another one needs a new map even at
    // the same size.
    m_dMapAspect = aspect;
    return 0;
}

// Needs no file, so it is the last resort of GetTarle; null comes back only if even this map or
// its region cannot be made.
unsigned char* CFxTarle::GetDefault(int width, int height, int flags, double x, double y, double angle,
                                    int oversize, int autoAdjust, int invert, double aspect)
{
    // The default map of the same size serves a region of any depth and placement.
    if (m_sLoaded.IsEmpty() && m_pMap && m_nMapW == width && m_nMapH == height && m_dMapAspect == aspect)
        return GetRegion(width, height, flags, x, y, angle, oversize, autoAdjust, invert);
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.data1.bFit = 1;  // the ellipse follows the frame's proportions
    if (GenTarle(&block, width, height, aspect) != 0)
        return nullptr;
    if (!GetRegion(width, height, flags, x, y, angle, oversize, autoAdjust, invert))
        return nullptr;
    return m_pRegion.get();
}

unsigned char* CFxTarle::GetRegion(int width, int height, int flags, double x, double y, double angle, int oversize,
                                   int autoAdjust, int invert)
{
    if (!m_pMap)
        return nullptr;
    // The region is returned as it stands when size, depth and placement all agree. The map is not
    // compared; changing it resets these fields through ForgetRegion.
    if (m_pRegion && m_nRegionW == width && m_nRegionH == height &&
        SameLastPlacement(flags, x, y, angle, oversize, autoAdjust, invert) && m_nRegionBpp == m_nBpp)
        return m_pRegion.get();
    if (!m_pRegion || m_nRegionW != width || m_nRegionH != height || m_nRegionBpp != m_nBpp) {
        // Forgetting first means that an early return below leaves no description of a region that
        // was never drawn.
        ForgetRegion();
        if (!SideFits(width) || !SideFits(height))
            return nullptr;
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(m_nBpp) *
                             static_cast<size_t>(m_nChannels);
        // A buffer that is large enough is kept for smaller regions. With four channels, 1920 x
        // 1080 at 2 bytes takes 16588800 bytes, and 1280 x 720 afterwards fits in it without a new
        // allocation.
        if (!m_pRegion || bytes > m_nRegionCapacity) {
            // The old buffer is released before the new one is requested, so the two never take up
            // memory together.
            m_pRegion.reset();
            m_pRegion.reset(new (std::nothrow) unsigned char[bytes]);
            m_nRegionCapacity = m_pRegion ? bytes : 0;
        }
        if (!m_pRegion)
            return nullptr;
        m_nRegionW = width;
        m_nRegionH = height;
        m_nRegionPitch = width;
        m_nRegionBpp = m_nBpp;
    }
    return GetRegionM(flags, x, y, angle, oversize, autoAdjust, invert);
}

// Draws the map into the region buffer that GetRegion has prepared, then notes the placement.
// Every way of drawing is chosen from the region's depth, not from m_nBpp, because the buffer was
// sized for the former.
unsigned char* CFxTarle::GetRegionM(int flags, double x, double y, double angle, int oversize, int autoAdjust,
                                    int invert)
{
    if (!m_pRegion || !m_pMap)
        return m_pRegion.get();
    const int W = m_nMapW, H = m_nMapH, P = m_nMapPitch;
    const int DW = m_nRegionW, DH = m_nRegionH, DP = m_nRegionPitch;
    unsigned char* region = m_pRegion.get();
    // Rises with each redraw but not when a cached region is returned, so a changed number means
    // changed contents.
    ++m_nRegionSerial;
    // With nothing moved and equal sizes, each region pixel has its own map value, and the
    // resampling kernels can be skipped.
    if (x == 0 && y == 0 && angle == 0 && !oversize && DW == W && DH == H) {
        for (int i = 0; i < DH; ++i) {
            // Bit 2 of the flags turns the picture upside down and bit 1 below mirrors it: with W
            // = 640, column 0 then reads column 639.
            const float* src = m_pMap.get() + static_cast<size_t>((flags & 2) ? H - 1 - i : i) * P;
            // Counts channel values, not bytes; the pointer is cast to the channel type before the
            // offset is added.
            const size_t rowStart = static_cast<size_t>(i) * DP * 4;
            for (int c = 0; c < DW; ++c) {
                float v = src[(flags & 1) ? W - 1 - c : c];
                if (invert)
                    v = 1 - v;
                const size_t at = rowStart + static_cast<size_t>(c) * 4;
                if (m_nRegionBpp == 1) {
                    std::fill_n(region + at, 4, static_cast<unsigned char>(FxTrunc32(v * 255.0f)));
                } else if (m_nRegionBpp == 2) {
                    std::fill_n(reinterpret_cast<uint16_t*>(region) + at, 4,
                                static_cast<uint16_t>(FxTrunc32(v * 65535.0f)));
                } else {
                    std::fill_n(reinterpret_cast<float*>(region) + at, 4, v);
                }
            }
        }
    } else {
        const float* map = m_pMap.get();
        // An oversize needs the rotating kernels even at angle 0, since the plain ones take no
        // such argument.
        const bool rotate = angle != 0 || oversize;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (m_nRegionBpp == 1) {
            if (rotate)
                MoveCenterRF8(W, H, P, map, DW, DH, DP, region, x, y, angle, oversize, flags, invert);
            else
                MoveCenterF8(W, H, P, map, DW, DH, DP, region, fx, fy, flags, invert);
        } else if (m_nRegionBpp == 2) {
            auto* out = reinterpret_cast<uint16_t*>(region);
            // The 16-bit kernels take 65535 or 0 here, where the others take the invert argument
            // as it came.
            const int mask = invert ? 65535 : 0;
            if (rotate)
                MoveCenterRF16(W, H, P, map, DW, DH, DP, out, x, y, angle, oversize, flags, mask);
            else
                MoveCenterF16(W, H, P, map, DW, DH, DP, out, fx, fy, flags, mask);
        } else {
            auto* out = reinterpret_cast<float*>(region);
            if (rotate)
                MoveCenterRFF(W, H, P, map, DW, DH, DP, out, x, y, angle, oversize, flags, invert);
            else
                MoveCenterFF(W, H, P, map, DW, DH, DP, out, fx, fy, flags, invert);
        }
    }
    // Stored as the key for the next comparison and as the input of GetDelay. autoAdjust belongs
    // to it because the stretching below changes the finished pixels.
    m_nLastFlags = flags;
    m_dLastX = x;
    m_dLastY = y;
    m_dLastAngle = angle;
    m_nLastOversize = oversize;
    m_nLastAutoAdjust = autoAdjust;
    m_nLastInvert = invert;
    if (autoAdjust)
        StretchLevels();
    return region;
}

// Spreads the levels found in the region over the full range, in place. The first channel speaks
// for the pixel and the result is written to all four.
void CFxTarle::StretchLevels()
{
    const size_t pixels = static_cast<size_t>(m_nRegionW) * static_cast<size_t>(m_nRegionH);
    // lo starts at the top of the range and hi at 0, so the first pixel replaces them. Both must
    // have the channel's own type, as std::min and std::max accept only two arguments of one type.
    auto stretch = [&](auto* values, auto lo, auto hi, auto remap) {
        for (size_t n = 0; n < pixels; ++n) {
            lo = std::min(lo, values[n * 4]);
            hi = std::max(hi, values[n * 4]);
        }
        // A region of a single level stays as it is; hi - lo would be 0 in the divisions below.
        if (!(lo < hi))
            return;
        for (size_t n = 0; n < pixels; ++n)
            std::fill_n(values + n * 4, 4, remap(values[n * 4], lo, hi));
    };
    if (m_nRegionBpp == 1) {
        stretch(m_pRegion.get(), static_cast<unsigned char>(255), static_cast<unsigned char>(0),
                [](unsigned char v, unsigned char lo, unsigned char hi) {
                    // The top level lands on 253 or 254, never 255: kept as stored maps expect.
                    const int k = FxTrunc32(255 * (255.0 / (hi - lo)));
                    // With lo = 100 and hi = 151 the factor is 1275: level 125 becomes 25 x 1275
                    // >> 8 = 124, and 151 becomes 65025 >> 8 = 254.
                    return static_cast<unsigned char>(((v - lo) * k) >> 8);
                });
    } else if (m_nRegionBpp == 2) {
        stretch(reinterpret_cast<uint16_t*>(m_pRegion.get()), static_cast<uint16_t>(65535), static_cast<uint16_t>(0),
                [](uint16_t v, uint16_t lo, uint16_t hi) {
                    // At most 65535 x 65535, so it fits the unsigned 32-bit word it is held in.
                    const uint32_t k = static_cast<uint32_t>(65535 * (65535.0 / (hi - lo)));
                    // For lo = 0 and hi = 65535 the top level becomes 4294836225 >> 16 = 65534,
                    // one below the maximum.
                    return static_cast<uint16_t>((static_cast<uint32_t>(v - lo) * k) >> 16);
                });
    } else {
        stretch(reinterpret_cast<float*>(m_pRegion.get()), 1.0f, 0.0f, [](float v, float lo, float hi) {
            const float s = static_cast<float>(1.0 / (static_cast<double>(hi) - static_cast<double>(lo)));
            return (v - lo) * s;
        });
    }
}

// Resamples the map into the caller's grid at the placement drawn last, whatever the region's
// size. Returns 1 on success and 0 on failure; pitch counts grid entries, not bytes.
int CFxTarle::GetDelay(unsigned short* grid, int width, int height, int pitch)
{
    if (!grid || !m_pMap || !m_pRegion || m_nMapW < 1 || m_nMapH < 1 || !SideFits(width) || !SideFits(height) ||
        pitch < width)
        return 0;
    const int invert = m_nLastInvert ? 65535 : 0;
    int result;
    if (m_dLastAngle != 0 || m_nLastOversize)
        result = MoveCenterSRF16(m_nMapW, m_nMapH, m_nMapPitch, m_pMap.get(), width, height, pitch, grid, m_dLastX,
                                 m_dLastY, m_dLastAngle, m_nLastOversize, m_nLastFlags, invert);
    else
        result = MoveCenterSF16(m_nMapW, m_nMapH, m_nMapPitch, m_pMap.get(), width, height, pitch, grid,
                                static_cast<float>(m_dLastX), static_cast<float>(m_dLastY), m_nLastFlags, invert);
    if (result != 0)
        return 0;
    for (int r = 0; r < height; ++r) {
        // Dropping 4 bits turns 0..65535 into 0..4095, the index range of a table with 4096
        // entries.
        unsigned short* row = grid + static_cast<size_t>(r) * pitch;
        for (int c = 0; c < width; ++c)
            row[c] = static_cast<unsigned short>(row[c] >> 4);
    }
    return 1;
}

int CFxTarle::SetBpp(int bytesPerChannel)
{
    // A depth outside 1..4 returns 0 and changes nothing.
    if (bytesPerChannel < 1 || bytesPerChannel > 4)
        return 0;
    if (bytesPerChannel != m_nBpp)
        ForgetRegion();
    // A request for 3 bytes is stored as 1, so the caller should go by the returned depth.
    m_nBpp = bytesPerChannel == 4 ? 4 : bytesPerChannel == 2 ? 2 : 1;
    return m_nBpp;
}

int CFxTarle::GetBpp() const { return m_nBpp >= 1 && m_nBpp <= 4 ? m_nBpp : 1; }

// Drops the map and its name but keeps the region's memory, which GetRegion can reuse for the next
// map. The request and the remembered failure also stay.
void CFxTarle::FreeMembers()
{
    m_pMap.reset();
    m_nMapW = m_nMapH = m_nMapPitch = 0;
    m_dMapAspect = 0;
    m_sLoaded.Empty();
    ForgetRegion();
}

// Gives back the region's memory while the map stays loaded, so the next request only has to draw.
// Pointers returned by earlier GetTarle calls are invalid afterwards.
void CFxTarle::FreeTempImage()
{
    m_pRegion.reset();
    m_nRegionCapacity = 0;
    ForgetRegion();
}

// Marks the region as out of date without freeing it; m_nRegionCapacity stays true to the buffer.
void CFxTarle::ForgetRegion()
{
    m_nRegionW = m_nRegionH = m_nRegionPitch = -1;
    m_nLastFlags = m_nLastInvert = m_nLastOversize = m_nLastAutoAdjust = -1;
    m_nRegionBpp = -1;
    // -100 lies outside the -1..1 that GetTarle clamps to, so no placement coming from there can
    // match by chance.
    m_dLastX = m_dLastY = -100.0;
    m_dLastAngle = -1000000.0;
}

void CFxTarle::CleanTarleInfo()
{
    m_sRequest.Empty();
    m_nFlags = m_nInvert = m_nOversize = m_nAutoAdjust = 0;
    m_dX = m_dY = m_dAngle = 0;
    // Clearing the failure as well lets a file that could not be read be tried again under the
    // same placement.
    m_failure = Failure{};
}
