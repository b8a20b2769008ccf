#pragma once
// CFxTarle holds one gradient map, the grey picture whose brightness tells when a transition
// reaches each pixel, and renders it on request into a region: a four-channel buffer at the
// effect's drawing size, 1, 2 or 4 bytes per channel, the grey value in all four channels,
// with the map moved, rotated, zoomed, mirrored, inverted and optionally stretched to the full
// grey range. It also renders a small grid of 12-bit delays for the mesh and particle modes.
//
// The map comes from an image file, a generated-gradient file (".trg") or the built-in default
// gradient, which stands in whenever no path is set or the source cannot be used. One-entry
// caches keep an unchanged request cheap; a request of another depth or placement is rendered
// from the map already held, into the region buffer of the largest region asked for so far, so
// frames whose depth changes in turn allocate nothing. One instance is used by one thread; the effect base
// class owns five of them.
#include "foundation/FxString.h"
#include "tarle/FxGenData.h"

#include <cstdint>
#include <memory>

class CFxTarle {
public:
    // Regions, maps and delay grids wider or higher than this are refused.
    static constexpr int kMaxSide = 16384;
    // Status of GetTarle when the request matched the last one and the region is unchanged.
    static constexpr int kUnchanged = 1024;

    CFxTarle();
    virtual ~CFxTarle();
    CFxTarle(const CFxTarle&) = delete;
    CFxTarle& operator=(const CFxTarle&) = delete;

    // Stores the request for GetTarle(width, height, aspect, status); renders nothing.
    void SetTarleInfo(const char* path, int flags, double x, double y, double angle, int oversize, int autoAdjust,
                      int invert);
    unsigned char* GetTarle(int width, int height, double aspect, int* status);
    unsigned char* GetTarle(const char* path, int width, int height, int flags, double x, double y, double angle,
                            double aspect, int oversize, int autoAdjust, int invert, int* status);

    // Result codes: 0 success, 1 empty path or no block, 2 the generated-gradient file cannot
    // be opened, 3 undecodable image or unusable generated-gradient file, 4 out of memory.
    int LoadTarle(const char* path);
    int GenTarle(const char* path, int width, int height, double aspect);
    int GenTarle(const tagFULL_GEN_DATA* block, int width, int height, double aspect);

    unsigned char* GetDefault(int width, int height, int flags, double x, double y, double angle, int oversize,
                              int autoAdjust, int invert, double aspect);
    unsigned char* GetRegion(int width, int height, int flags, double x, double y, double angle, int oversize,
                             int autoAdjust, int invert);
    unsigned char* GetRegionM(int flags, double x, double y, double angle, int oversize, int autoAdjust, int invert);
    int GetDelay(unsigned short* grid, int width, int height, int pitch);

    int SetBpp(int bytesPerChannel);
    int GetBpp() const;

    // Counts every rendering of the region: a caller that keeps a copy of the region (the
    // engine's map texture) compares it with the count it copied at, since the status of
    // GetTarle also reads 0 for a region served unchanged from a cache.
    uint64_t GetRegionSerial() const { return m_nRegionSerial; }

    void FreeMembers();
    void FreeTempImage();
    void CleanTarleInfo();

    CFxString m_sLoaded;
    std::unique_ptr<float[]> m_pMap;
    std::unique_ptr<unsigned char[]> m_pRegion;
    int m_nMapW = 0, m_nMapH = 0, m_nMapPitch = 0;
    int m_nLastFlags = -1, m_nLastInvert = -1, m_nLastOversize = -1, m_nLastAutoAdjust = -1;
    int m_nRegionW = -1, m_nRegionH = -1, m_nRegionPitch = -1;
    double m_dLastX = -100.0, m_dLastY = -100.0, m_dLastAngle = -1000000.0;
    int m_nRegionBpp = -1;
    int m_nBpp = 1;
    int m_nChannels = 4;
    double m_dMapAspect = 0;
    CFxString m_sRequest;
    int m_nFlags = 0, m_nInvert = 0, m_nOversize = 0, m_nAutoAdjust = 0;
    double m_dX = 0, m_dY = 0, m_dAngle = 0;

private:
    // A named source that failed, with the placement it was asked with: it is not opened
    // again, nor the default map regenerated, until the path or the placement changes.
    struct Failure {
        CFxString path;
        int flags = 0, oversize = 0, autoAdjust = 0, invert = 0;
        double x = 0, y = 0, angle = 0;
        int status = 0;
        bool Matches(const CFxString& p, int f, double px, double py, double a, int o, int aa, int inv) const;
    };
    Failure m_failure;
    CFxString m_warned;  // the last map whose failure was reported on standard error
    uint64_t m_nRegionSerial = 0;
    // Bytes of the region buffer: it is made again only for a larger region, so frames whose
    // size or depth change in turn write into the one buffer of the largest.
    size_t m_nRegionCapacity = 0;

    // Forgets the region's picture and placement; its buffer stays for the next one.
    void ForgetRegion();
    bool SameLastPlacement(int flags, double x, double y, double angle, int oversize, int autoAdjust, int invert) const;
    void StretchLevels();
};
