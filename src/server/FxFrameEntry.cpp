#include "server/FxFrameEntry.h"

#include "effect/FxEffect.h"
#include "effect/FxFrame.h"
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "renderlink/FxRenderProtocol.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

int RendererMaxTexSize = 16384;
int MaxTSize = 8192;
int MaxTSizeD = 8192;
int MaxTSizeF = 8192;
int TileSize8 = 2048;
int TileSize16 = 2048;
int TileSize32 = 2048;

namespace {

// What the frame entry derives from a record before it draws.
struct FrameLayout {
    int64_t width = 0;
    int64_t height = 0;
    int64_t pixelSize = 4;
    int fieldMode = 3;
    int flags = 0;
    // Row distances in bytes.
    int64_t input1Row = 0;
    int64_t input2Row = 0;
    int64_t outputRow = 0;
};

// A plane is walked with pitch x pixel size bytes a row; the frame descriptors carry that as
// a 32-bit row size. A pitch below the width (negative included) would make rows overlap, and
// a row that does not fit 32 bits would be cut short: such records are not rendered.
bool RowBytes(int32_t pitch, int64_t width, int64_t pixelSize, int64_t& rowBytes)
{
    if (pitch < width)
        return false;
    rowBytes = int64_t(pitch) * pixelSize;
    return rowBytes <= std::numeric_limits<int32_t>::max();
}

bool ReadLayout(const tagDSADAPTER& record, FrameLayout& layout)
{
    layout.width = record.Width;
    layout.height = record.Height;
    layout.pixelSize = FxFormatPixelSize(record.PixelFormat);
    layout.fieldMode = int(record.PixelFormat & kFormatFieldMode);
    layout.flags = int(record.PixelFormat | (record.TopDown != 0 ? FX_FRAME_TOP_DOWN : 0u));
    return RowBytes(record.Input1Pitch, layout.width, layout.pixelSize, layout.input1Row)
        && RowBytes(record.Input2Pitch, layout.width, layout.pixelSize, layout.input2Row)
        && RowBytes(record.OutputPitch, layout.width, layout.pixelSize, layout.outputRow);
}

int RenderOnePass(CFxEffect& effect, const tagDSADAPTER& record, const FrameLayout& layout)
{
    effect.SetFilterMode(int(record.FilterMode));
    if (const tagDSREGION* region = record.pRegion) {
        effect.SetTileInfo(CSize(region->FrameWidth, region->FrameHeight), CSize(region->FullWidth, region->FullHeight),
            CPoint(region->SpareX, region->SpareY), CPoint(region->TileX, region->TileY),
            static_cast<unsigned>(region->Scale));
    } else {
        effect.SetTileInfo(CSize(record.Width, record.Height), CSize(record.Width, record.Height), CPoint(0, 0),
            CPoint(0, 0), 1);
    }
    CFxFrame input1, input2, output;
    input1.Create(record.Width, record.Height, int(layout.input1Row), record.pInput1, layout.flags);
    input2.Create(record.Width, record.Height, int(layout.input2Row), record.pInput2, layout.flags);
    output.Create(record.Width, record.Height, int(layout.outputRow), record.pOutput, layout.flags);
    effect.SetFrames(&input1, &input2, &output, record.Frame);
    return effect.Execute(layout.fieldMode);
}

// Copies a rows x bytes block between planes of different row distances.
void CopyRows(uint8_t* to, int64_t toRow, const uint8_t* from, int64_t fromRow, int64_t rows, int64_t bytes)
{
    for (int64_t i = 0; i < rows; ++i)
        std::memcpy(to + i * toRow, from + i * fromRow, size_t(bytes));
}

// Square tiles of edge T run left to right, then down the stored rows, each step T - 2 O
// from the last, so neighbours overlap by 2 O. Each tile gives back its rectangle less O on
// every side that is not on the frame's border: the seams lie in the middle of the overlaps
// and every output pixel is written by exactly one tile. A tile that fails fails the frame.
// The render front (renderlink/client/Fx3DServer.cpp) tiles a host frame into requests with
// the render settings' edge and a fixed overlap. This tiling serves a record larger than one
// pass of the engine, and keeps its own overlap: either overlap changed would change the
// pictures its side draws.
int RenderTiles(CFxEffect& effect, const tagDSADAPTER& record, const FrameLayout& layout, int64_t tile)
{
    effect.SetFilterMode(int(record.FilterMode | kFilterModeRegion));
    const int64_t overlap = tile / 8;
    const int64_t step = tile - 2 * overlap;
    const int64_t fieldFactor = layout.fieldMode == int(kFormatWholeFrame) ? 1 : 2;
    const int64_t gridWidth = layout.width;
    const int64_t gridHeight = layout.height / fieldFactor;
    const int64_t pixelSize = layout.pixelSize;
    const int64_t tileRow = tile * pixelSize;
    const int64_t blockBytes = tile * tileRow;

    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(3 * blockBytes)));
    if (!buffer)
        return static_cast<int>(FX_FAIL);
    uint8_t* outputTile = buffer;
    uint8_t* input1Tile = buffer + blockBytes;
    uint8_t* input2Tile = buffer + 2 * blockBytes;
    const auto* input1 = static_cast<const uint8_t*>(record.pInput1);
    const auto* input2 = static_cast<const uint8_t*>(record.pInput2);
    auto* output = static_cast<uint8_t*>(record.pOutput);

    int64_t x0 = 0, x1 = tile, y0 = 0, y1 = tile;
    bool lastColumn = false, lastRow = false;
    for (;;) {
        if (y1 >= gridHeight) {
            y1 = gridHeight;
            lastRow = true;
        }
        if (x1 >= gridWidth) {
            x1 = gridWidth;
            lastColumn = true;
        }
        const int64_t rows = y1 - y0;
        const int64_t rowBytes = (x1 - x0) * pixelSize;
        CopyRows(input1Tile, tileRow, input1 + y0 * layout.input1Row + x0 * pixelSize, layout.input1Row, rows, rowBytes);
        CopyRows(input2Tile, tileRow, input2 + y0 * layout.input2Row + x0 * pixelSize, layout.input2Row, rows, rowBytes);

        // The tile offset counts frame lines from the picture's bottom.
        const int64_t offsetRows = record.TopDown != 0 ? gridHeight - y1 : y0;
        effect.SetTileInfo(CSize(record.Width, record.Height), CSize(record.Width, record.Height), CPoint(0, 0),
            CPoint(int(x0), int(offsetRows * fieldFactor)), 1);
        const int frameWidth = int(x1 - x0);
        const int frameHeight = int(rows * fieldFactor);
        CFxFrame frame1, frame2, frameOut;
        frame1.Create(frameWidth, frameHeight, int(tileRow), input1Tile, layout.flags);
        frame2.Create(frameWidth, frameHeight, int(tileRow), input2Tile, layout.flags);
        frameOut.Create(frameWidth, frameHeight, int(tileRow), outputTile, layout.flags);
        effect.SetFrames(&frame1, &frame2, &frameOut, record.Frame);
        const int result = effect.Execute(layout.fieldMode);
        if (result != 0) {
            std::free(buffer);
            return result;
        }

        int64_t c0 = x0 > 0 ? x0 + overlap : x0;
        int64_t c1 = x1 < gridWidth ? x1 - overlap : x1;
        int64_t r0 = y0 > 0 ? y0 + overlap : y0;
        int64_t r1 = y1 < gridHeight ? y1 - overlap : y1;
        if (c0 >= c1 || r0 >= r1) {
            c0 = x0;
            c1 = x1;
            r0 = y0;
            r1 = y1;
        }
        CopyRows(output + r0 * layout.outputRow + c0 * pixelSize, layout.outputRow,
            outputTile + (r0 - y0) * tileRow + (c0 - x0) * pixelSize, tileRow, r1 - r0, (c1 - c0) * pixelSize);

        if (lastColumn && lastRow)
            break;
        if (lastColumn) {
            x0 = 0;
            y0 += step;
            lastColumn = false;
        } else {
            x0 += step;
        }
        x1 = x0 + tile;
        y1 = y0 + tile;
    }
    std::free(buffer);
    return 0;
}

}  // namespace

int RenderFrameRecord(CFxEffect* effect, tagDSADAPTER* record, int host)
{
    SetNLE(static_cast<unsigned int>(host));
    if (!effect || !record || record->Width < 1 || record->Height < 1)
        return static_cast<int>(FX_FAIL);
    FrameLayout layout;
    if (!ReadLayout(*record, layout))
        return static_cast<int>(FX_FAIL);

    if (record->pInstance)
        effect->SetData(record->pInstance, nullptr, 0);
    effect->SetNLEVersion(record->HostVersion);
    effect->SetWidescreen(record->Widescreen);
    effect->SetAspect(record->PixelAspect);
    effect->SetDuration(record->Duration);
    effect->SetActiveFrame(record->Frame);
    effect->SetFPS(record->FrameRate);
    effect->SetCallBack(record->pProgress, record->pProgressContext);
    effect->Setup(int(record->SetupValue) * 256);
    const int tilingCaps = effect->GetLoadedEffectTilingCaps();

    int64_t limit = RendererMaxTexSize;
    int64_t tile = TileSize8;
    if (tilingCaps != 0) {
        if (layout.pixelSize == 16) {
            limit = MaxTSizeF;
            tile = TileSize32;
        } else if (layout.pixelSize == 8) {
            limit = MaxTSizeD;
            tile = TileSize16;
        } else {
            limit = MaxTSize;
            tile = TileSize8;
        }
    }
    if (uint64_t(layout.width) <= uint64_t(limit) && uint64_t(layout.height) <= uint64_t(limit))
        return RenderOnePass(*effect, *record, layout);
    return RenderTiles(*effect, *record, layout, tile);
}

int iProcessFrame(void* engine, void* record, int host)
{
    // The engine is a CFxEngine, whose one base is CFxEffect: the same address.
    return RenderFrameRecord(static_cast<CFxEffect*>(engine), static_cast<tagDSADAPTER*>(record), host);
}

void ReleaseEngineFrameMemory(void* engine)
{
    if (engine)
        static_cast<CFxEngine*>(engine)->GetRenderer().ReleaseFrameMemory();
    malloc_trim(0);
}
