// One frame (or one tile of a frame) of the loaded effect: the engine animates the parameters
// at the frame's time, fills the variables every effect may declare (completion, sizes, tile
// place, aspect), hands the sources, the noise and gradient-map pictures and any generated
// geometry to the renderer, draws, and reads the picture back into the destination. When the
// effect cannot draw, the destination shows source 1, as if the effect let its input through.
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "engine/FxTarleWindow.h"
#include "engine/FxTrm.h"
#include "foundation/FxErrors.h"
#include "shader/EffectParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Input stream types of the effect description.
constexpr uint32_t kInputNoise = 1;
constexpr uint32_t kInputTarle = 2;
constexpr uint32_t kInputSecondTarle = 3;

// The side of the gradient map made for a frame rendered in tiles.
constexpr int64_t kTiledTarleSide = 2048;

// Filter-mode bit: the frame is rendered in tiles.
constexpr int kFilterTiled = 0x200;

// Bytes per pixel of the destination's flags: 16 (float channels), 8 (16-bit channels), 4,
// or 0 for the combinations the engine does not draw (float without 16-byte pixels, 16-byte
// pixels without float).
unsigned PixelBytes(unsigned flags)
{
    if (flags & FX_FRAME_FLOAT)
        return (flags & FX_FRAME_16_BYTES) ? 16 : 0;
    if (flags & FX_FRAME_8_BYTES)
        return 8;
    return (flags & FX_FRAME_16_BYTES) ? 0 : 4;
}

struct FieldView {
    int width = 0, height = 0, rowSize = 0;
    void* data = nullptr;
};

bool TakeField(const CFxFrame& frame, int field, FieldView& view)
{
    return frame.GetField(field, view.width, view.height, view.rowSize, view.data) != 0;
}

// Rows closer together than one row of pixels (or running backwards) cannot be handed to the
// renderer or copied row by row without overlapping or leaving the caller's buffer.
bool RowsHoldPixels(const FieldView& view, unsigned pixelBytes)
{
    return view.rowSize > 0 && int64_t(view.rowSize) >= int64_t(view.width) * pixelBytes;
}

D3DXVECTOR4 Float2(float x, float y) { return D3DXVECTOR4(x, y, 0, 0); }

// Frames are drawn one at a time: a call made while one runs (from a host callback) returns
// at once. The flag is cleared on every way out.
class ExecuteGuard {
public:
    explicit ExecuteGuard(int& flag) : m_flag(flag) { m_flag = 1; }
    ~ExecuteGuard() { m_flag = 0; }
    ExecuteGuard(const ExecuteGuard&) = delete;
    ExecuteGuard& operator=(const ExecuteGuard&) = delete;

private:
    int& m_flag;
};

// The tile's place in the whole image can be used: the image has more than one pixel each
// way, the tile starts inside it and a scale was given.
bool TileOffsetValid(const CSize& image, const CPoint& tile, unsigned scale)
{
    return image.cx > 1 && image.cy > 1 && tile.x < image.cx && tile.y < image.cy && scale != 0;
}

} // namespace

// 0 when the frame was drawn; 0x80004005 when it was not: the call came while a frame was
// being drawn, the frames do not fit together or are not ready, frame arrays are registered,
// the destination's pixel format is not drawn (all these leave the destination as it was),
// or the effect failed to draw (the destination then shows source 1).
int CFxEngine::Execute(int field)
{
    // The renderer's context is bound on the calling thread for the whole frame and released
    // when the frame ends, so the next frame may come from any thread; a context that cannot
    // be bound here (it is current on another thread) draws nothing.
    CFxOGLContext::CScope context(m_Render.Context());
    if (!context.Bound())
        return static_cast<int>(FX_FAIL);
    if (m_bInExecute)
        return static_cast<int>(FX_FAIL);
    ExecuteGuard guard(m_bInExecute);
    if (!CheckFrames(field))
        return static_cast<int>(FX_FAIL);
    CErrorsContainer::GetInstance().ClearErrors();
    const int duration = GetFrames();
    const double completion = duration < 2 ? 0.5 : GetActiveFrame() / (duration - 1.0);
    if (m_arrSourceFrames && m_arrDestFrames)
        return static_cast<int>(FX_FAIL);

    FieldView source1, source2, destination;
    if (!TakeField(m_Source1, field, source1) || !TakeField(m_Source2, field, source2)
        || !TakeField(m_Destination, field, destination))
        return static_cast<int>(FX_FAIL);
    const unsigned pixelBytes = PixelBytes(m_Destination.GetFlags());
    if (!pixelBytes)
        return static_cast<int>(FX_FAIL);

    if (m_Render.GetEffectID() == FX_TRM_EFFECT_ID)
        return FxTrm(field) == 0 ? 0 : static_cast<int>(FX_FAIL);

    if (!RowsHoldPixels(destination, pixelBytes) || !RowsHoldPixels(source1, pixelBytes)
        || !RowsHoldPixels(source2, pixelBytes))
        return static_cast<int>(FX_FAIL);
    const unsigned channelBytes = pixelBytes / 4;
    const uint32_t width = static_cast<uint32_t>(destination.width);
    const uint32_t height = static_cast<uint32_t>(destination.height);

    UpdateParams(completion);
    UpdateVariables(destination.width, destination.height, field);
    m_Render.SetFrameOrientation(m_Destination.IsTopD());
    const FieldView* sources[2] = {&source1, &source2};
    for (uint32_t index = 0; index < 2; ++index) {
        if (m_Render.IsInputAvailable(index))
            m_Render.SetInput(index, static_cast<uint32_t>(sources[index]->width),
                static_cast<uint32_t>(sources[index]->height), static_cast<uint32_t>(sources[index]->rowSize),
                sources[index]->data, channelBytes);
    }
    // Nothing reads the source pictures' pixels from here on but the fallback of a failed
    // frame (geometry takes their sizes only).
    const bool sourcesHandedBack = m_bSingleFrame && m_SourcesUploaded;
    if (sourcesHandedBack)
        m_SourcesUploaded();
    m_Render.SetOutputDimensions(width, height, channelBytes);
    UpdateInputs(destination.width, destination.height, channelBytes, completion, field);
    switch (m_Render.GetEffectGeometry()) {
    case 1:
        Fx3M(field);
        break;
    case 2:
        Fx3P(field);
        break;
    case 3:
        Fx3T(field);
        break;
    default:
        break;
    }
    // The map's texture holds it now and geometry has taken its delays: a one-shot frame
    // needs none of the map's buffers.
    if (m_bSingleFrame) {
        m_Tarle.FreeMembers();
        m_Tarle.FreeTempImage();
    }

    int result = 0;
    // A picture that could not be read back counts as not drawn: the destination would
    // otherwise keep whatever part of it was written.
    const bool drawn = !FxFailed(m_Render.Render());
    // Read back with only the target left beside the caller's pictures.
    if (m_bSingleFrame)
        m_Render.ReleaseDrawnInputs();
    if (!drawn
        || FxFailed(m_Render.GetOutput(width, height, static_cast<uint32_t>(destination.rowSize), destination.data))) {
        result = static_cast<int>(FX_FAIL);
        if (source1.data && !sourcesHandedBack) {
            const size_t rowBytes = size_t(width) * pixelBytes;
            for (uint32_t row = 0; row < height; ++row)
                std::memmove(static_cast<unsigned char*>(destination.data) + size_t(row) * destination.rowSize,
                    static_cast<const unsigned char*>(source1.data) + size_t(row) * source1.rowSize, rowBytes);
        }
    }
    m_nLastFieldMode = field;
    return result;
}

void CFxEngine::UpdateVariables(int width, int height, int field)
{
    CEffectParams* table = m_Render.GetEffectParameters();
    if (!table)
        return;
    const bool wholeImageHost = FxHostProfile::g_NLE == 4;
    const float tw = width > 0 && height > 0 ? float(width) : 1.0f;
    const float th = width > 0 && height > 0 ? float(height) : 1.0f;
    const bool imageSize = m_FullSize.cx > 0 && m_FullSize.cy > 0;
    const float W = imageSize ? float(m_FullSize.cx) : tw;
    const float H = imageSize ? float(m_FullSize.cy) : th;
    const bool oneField = field != 3 && !wholeImageHost;
    const float th2 = oneField ? 2.0f * th : th;
    const float F = oneField ? 2.0f : 1.0f;
    const float A = wholeImageHost ? 1.0f : float(m_fAspect);
    const float s = m_nScale > 1 ? float(m_nScale) : 1.0f;
    float P = H / 1080.0f;
    if (wholeImageHost)
        P = W > 0 && H > 0 ? std::sqrt(W * W + H * H) / 2200.0f : 1.0f;
    const bool tileValid = TileOffsetValid(m_FullSize, m_TileOffset, m_nScale);

    const int duration = GetFrames();
    const float c = duration < 2 ? 0.5f : float(GetActiveFrame() / (duration - 1.0));
    const int fps = GetFPS();
    const float time = fps ? float(GetActiveFrame()) / float(fps) : 0.5f;
    const float totalTime = fps ? float(duration) / float(fps) : 0.5f;
    const D3DXVECTOR4 pixel = Float2(1.0f / tw, 1.0f / th2);
    const D3DXVECTOR4 size = Float2(W, H);
    const D3DXVECTOR4 tile = Float2(tw, th2);
    const D3DXVECTOR4 offset = tileValid
        ? Float2(float(m_TileOffset.x) / float(m_FullSize.cx - 1), float(m_TileOffset.y) / float(m_FullSize.cy - 1))
        : Float2(0, 0);
    const D3DXVECTOR4 ratio = A * W > H ? Float2(A * W / H, 1.0f) : Float2(1.0f, H / (A * W));

    // Names the effect does not declare are skipped by the table.
    table->SetVariable("a_fCompletion", D3DXVECTOR4(c, 0, 0, 0));
    table->SetVariable("a_fTime", D3DXVECTOR4(time, 0, 0, 0));
    table->SetVariable("a_fTTime", D3DXVECTOR4(totalTime, 0, 0, 0));
    table->SetVariable("a_fAspect", D3DXVECTOR4(A, 0, 0, 0));
    table->SetVariable("a_nTiling", (m_nFilterMode & kFilterTiled) ? 1 : 0);
    table->SetVariable("a_f2MaxOffset", Float2((256.0f / s) / tw, (256.0f / s) / th2));
    table->SetVariable("a_f2AutoAspect", Float2(A, F));
    table->SetVariable("a_f2SizePixels", size);
    table->SetVariable("a_f2FullSizePixels", size);
    table->SetVariable("a_f2TileSizePixels", tile);
    table->SetVariable("a_f2FullTileSizePixels", tile);
    table->SetVariable("a_f2TileSize", Float2(tw / W, th2 / H));
    table->SetVariable("a_f2TileOffset", offset);
    table->SetVariable("a_f2FullPixelSize", pixel);
    table->SetVariable("a_f2PixelSize", pixel);
    table->SetVariable("a_f2PointSize", pixel);
    table->SetVariable("a_f2AutoPointSize", Float2((P / A) / tw, P / th2));
    // The same scale as one number, texels of the frame down per reference pixel: for
    // conditions, which see only single numbers.
    table->SetVariable("a_fAutoScale", D3DXVECTOR4(P, 0, 0, 0));
    table->SetVariable("a_f2AutoRatio", ratio);
    table->SetVariable("a_nAlphaMode", FxHostProfile::g_NLE == 4 || FxHostProfile::g_NLE == 6 ? 2 : 0);
    if (m_nFullRange == 1)
        table->SetVariable("a_nFullRange", 1);
    table->SetVariable("a_fOGLOne", D3DXVECTOR4(-1, -1, -1, -1));
    table->SetVariable("a_fD3DOne", D3DXVECTOR4(1, 1, 1, 1));
}

void CFxEngine::UpdateInputs(int width, int height, unsigned int bytesPerChannel, double, int field)
{
    const bool imageSize = m_FullSize.cx > 0 && m_FullSize.cy > 0;
    const int64_t W = imageSize ? m_FullSize.cx : width;
    const int64_t H = imageSize ? m_FullSize.cy : height;
    // Gradient maps are made at 16 bits or in floats: 8-bit frames get 16-bit maps.
    const uint32_t textureDepth = bytesPerChannel == FX_DEPTH_FLOAT ? FX_DEPTH_FLOAT : FX_DEPTH_16;
    const int64_t mapDepth = textureDepth;

    for (uint32_t index = 0; index < m_Render.GetMaxInputsCount(); ++index) {
        if (!m_Render.IsInputAvailable(index))
            continue;
        const uint32_t type = m_Render.GetInputType(index);
        if (type == kInputNoise) {
            if (unsigned char* noise = m_Noise.GetNoise(256, 256, 1, 4))
                m_Render.SetStaticInput(index, 256, 256, 1024, noise, 0, FX_DEPTH_8);
        } else if (type == kInputTarle && width > 0 && height > 0) {
            int64_t mw = W, mh = H;
            // A frame drawn in tiles gets a map of at most kTiledTarleSide pixels on its longer
            // side, its shorter side scaled alike but never below one pixel (a frame thinner
            // than that would get no map at all and its tiles would read whatever the texture
            // held). A frame no larger keeps the map of its own size, as it has drawn whole.
            if ((m_nFilterMode & kFilterTiled) && std::max(mw, mh) > kTiledTarleSide) {
                if (mw >= mh) {
                    mh = std::max<int64_t>(1, mh * kTiledTarleSide / mw);
                    mw = kTiledTarleSide;
                } else {
                    mw = std::max<int64_t>(1, mw * kTiledTarleSide / mh);
                    mh = kTiledTarleSide;
                }
            }
            if (mw <= 0 || mh <= 0 || mw > CFxTarle::kMaxSide || mh > CFxTarle::kMaxSide)
                continue;
            m_Tarle.SetBpp(static_cast<int>(mapDepth));
            int status = 0;
            const unsigned char* map = m_Tarle.GetTarle(int(mw), int(mh), m_fAspect, &status);
            if (!map)
                continue;
            // The status reads 0 also for a region served unchanged from the map's caches: the
            // texture is uploaded again only when the region was rendered anew since, or is
            // wanted in another row order or with other rows.
            int refresh = 0;
            const int64_t rowBytes = mw * mapDepth * 4;
            // One field of an interlaced frame takes every other map row when the map is
            // made at the whole frame's height.
            int64_t step = 1, start = 0;
            if (field != 3 && 2 * int64_t(height) <= H) {
                step = 2;
                const bool topDown = m_Destination.IsTopD() != 0;
                start = (topDown && (field & 1)) || (!topDown && (field & 2)) ? 1 : 0;
                if (field != m_nLastFieldMode)
                    refresh = 1;
            }
            const STarleUpload upload{m_Tarle.GetRegionSerial(), m_Render.GetFrameOrientation(), start, step};
            STarleUpload& held = m_TarleUploads[index];
            if (!(held == upload))
                refresh = 1;
            held = FxFailed(m_Render.SetStaticInput(index, uint32_t(mw), uint32_t(mh / step),
                       uint32_t(rowBytes * step), map + start * rowBytes, refresh, textureDepth))
                ? STarleUpload()
                : upload;
        } else if (type == kInputSecondTarle && width > 0 && height > 0) {
            if (W > CFxTarle::kMaxSide || H > CFxTarle::kMaxSide)
                continue;
            m_Tarles[0].SetBpp(static_cast<int>(mapDepth));
            int status = 0;
            const unsigned char* map = m_Tarles[0].GetTarle(int(W), int(H), m_fAspect, &status);
            // The tile's window of a map made at the whole image's size, checked against the
            // map: an edge tile reaching past it sees the map's edge pixels.
            const bool tileValid = TileOffsetValid(m_FullSize, m_TileOffset, m_nScale);
            std::unique_ptr<unsigned char[]> scratch;
            const FxMapWindow window = FxTarleWindow(map, int(W), int(H), int(mapDepth * 4),
                tileValid ? m_TileOffset.x : 0, tileValid ? m_TileOffset.y : 0, width, height, scratch);
            if (window.pixels)
                m_Render.SetInput(index, uint32_t(width), uint32_t(height), uint32_t(window.pitch), window.pixels,
                    textureDepth);
        }
    }
}

int CFxEngine::SetFrames(CFxFrame** sources, unsigned long long sourceCount, CFxFrame** destinations,
    unsigned long long destinationCount, int frame)
{
    // Both arrays, two sources and a destination at least; anything less is refused and
    // nothing is registered.
    if (!sources || !destinations || sourceCount < 2 || destinationCount < 1)
        return 0;
    if (!CFxEffect::SetFrames(sources[0], sources[1], destinations[0], frame))
        return 0;
    m_arrSourceFrames = sources;
    m_nSourceFrames = sourceCount;
    m_arrDestFrames = destinations;
    m_nDestFrames = destinationCount;
    return 1;
}

void CFxEngine::SetOutputConnectStatus(bool* connected, unsigned long long count)
{
    m_pOutputConnected = connected;
    m_nOutputConnected = count;
}

int CFxEngine::LoadDefaults(int* ids, int n)
{
    const int count = GetNumParams();
    if (count == 0 || count > 128 || !ids || n < 1 || n > 127)
        return 0;
    // IDs up to 15 are the engine's own parameters (effect path, checksum): never reset.
    for (int index = 0; index < count; ++index) {
        const int id = GetParamID(index);
        if (id > 15 && std::find(ids, ids + n, id) != ids + n)
            SetDefault(id);
    }
    return 0;
}
