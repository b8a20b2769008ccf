/*
 * Sets up and examines the parameter block that describes a gradient. fFullFillDefault clears the
 * whole tree and hands its records to the small fillers, which write the non-zero starting values.
 * FxCheckGenBlock walks the same tree from the top, level by level, and skips whatever a zero tile
 * count, a balance or a switched-off step would leave unread. The first refusal is kept in one
 * shared result, which also ends the rest of the walk. FxGenAreaFits is a separate size test for
 * pixel buffers.
 */
#include "tarle/FxGenData.h"

#include <cmath>
#include <cstring>
#include <limits>

// nType has to be set before the call, because it selects the meaning of the bytes from offset 64
// on. A kind above 3 leaves the record untouched. bFit and the reserved fields are not written
// here; in a full block they are zero from the earlier memset.
void fGenFillDefault(tagGEN_DATA* gen)
{
    if (gen->nType > 3)
        return;
    // The four kinds share the first 64 bytes of the radial layout.
    tagGEN_DATA1& d = gen->data1;
    d.dRatio = 1.0;
    d.dCenterX = 0.0;
    d.dCenterY = 0.0;
    d.nNorm = 0;
    d.dScale = 1.0;
    d.dOffset = 0.0;
    d.bMirror = 1;
    // The polygon kind must leave before the wave defaults: offset 64 is its dPinch, which dGamma
    // = 1.0 would overwrite, and dAmp1 at 80 would clear bAlternate.
    if (gen->nType == 3) {
        tagGEN_DATA4& p = gen->data4;
        p.nSides = 4;
        p.dPinch = 0.0;
        p.dRotation = 0.0;
        p.bAlternate = 1;
        return;
    }
    d.dGamma = 1.0;
    // Offset 72 is dBase for the radial kind but dTwist or dAngle for the next two, where 0 means
    // no twist and no turn.
    d.dBase = gen->nType == 0 ? 1.0 : 0.0;
    // Zero amplitudes keep both waves off; the frequencies 3 and 6 matter once an amplitude is
    // set.
    d.dAmp1 = 0.0;
    d.dFreq1 = 3.0;
    d.dPhase1 = 0.0;
    d.dAmp2 = 0.0;
    d.dFreq2 = 6.0;
    d.dPhase2 = 0.0;
    d.nWave = 0;
}

void fTileFillDefault(tagTILE_DATA* tile)
{
    // One by one is the neutral tiling, since a count of 0 would draw nothing.
    tile->nCountX = 1;
    tile->nCountY = 1;
    tile->reserved0[0] = tile->reserved0[1] = tile->reserved0[2] = 0.0;
    tile->dRamp = 0.0;
    for (tagTILE_MIRROR& m : tile->aMirror)
        m.nFlipX = m.nFlipY = 0;
    tile->nMode = 0;
    tile->bExact = 1;
}

void fMixFillDefault(tagMIX_DATA* mix)
{
    mix->nMode = 0;
    mix->dBalance = 0.0;
    mix->dRepeat = 1.0;
    mix->dPhase = 0.0;
    mix->bLevels = 0;
}

void fPostFillDefault(tagPOST_DATA* post)
{
    post->dGamma = 1.0;
    post->nPostMode = 0;
    // Noise is enabled here, yet a cleared block has dAmount 0, below the 0.005 threshold, so none
    // is drawn.
    post->bNoNoise = 0;
}

void fFullFillDefault(tagFULL_GEN_DATA* block)
{
    if (!block)
        return;
    // This has to come first: it sets every nType to 0, which fGenFillDefault then reads, and it
    // zeroes the reserved bytes that get copied to files.
    std::memset(block, 0, sizeof *block);
    fGenFillDefault(&block->two1.gen1.gen);
    fGenFillDefault(&block->two1.gen2.gen);
    fGenFillDefault(&block->two2.gen1.gen);
    fGenFillDefault(&block->two2.gen2.gen);
    fTileFillDefault(&block->two1.gen1.tile);
    fTileFillDefault(&block->two1.gen2.tile);
    fTileFillDefault(&block->two2.gen1.tile);
    fTileFillDefault(&block->two2.gen2.tile);
    fTileFillDefault(&block->two1.tile);
    fTileFillDefault(&block->two2.tile);
    fTileFillDefault(&block->tile);
    fMixFillDefault(&block->two1.mix);
    fMixFillDefault(&block->two2.mix);
    fMixFillDefault(&block->mix);
    fPostFillDefault(&block->extra);
    fPostFillDefault(&block->post);
    fPostFillDefault(&block->two1.post);
    fPostFillDefault(&block->two1.gen1.post);
    fPostFillDefault(&block->two1.gen2.post);
    fPostFillDefault(&block->two2.post);
    fPostFillDefault(&block->two2.gen1.post);
    fPostFillDefault(&block->two2.gen2.post);
}

namespace {

// Walks the block the way the generator does and stops at the first field it would read
// that cannot be drawn safely.
class BlockChecker {
public:
    explicit BlockChecker(const tagFULL_GEN_DATA& block) : m_base(reinterpret_cast<const unsigned char*>(&block)) {}

    FxGenBlockCheck Run(const tagFULL_GEN_DATA& b)
    {
        // Tiling and post record come before the mix, and the mix before its children, so the
        // reported field is the first in walk order, not the one with the lowest offset.
        if (Level(b.tile, b.post))
            Mix(b.mix, [&] { Half(b.two1); }, [&] { Half(b.two2); });
        return m_result;
    }

private:
    void Half(const tagTWO_GEN_DATA& h)
    {
        if (Level(h.tile, h.post))
            Mix(h.mix, [&] { Cell(h.gen1); }, [&] { Cell(h.gen2); });
    }

    void Cell(const tagGENFX_DATA& c)
    {
        if (Level(c.tile, c.post))
            Generator(c.gen);
    }

    // The tiling and post record of one level; true when the level draws its children.
    bool Level(const tagTILE_DATA& t, const tagPOST_DATA& p)
    {
        if (!m_result.ok())
            return false;
        if (t.nCountX < 0 || t.nCountX > kFxGenMaxTileCount)
            return Fail(FxGenBlockStatus::BadTileCount, &t.nCountX);
        if (t.nCountY < 0 || t.nCountY > kFxGenMaxTileCount)
            return Fail(FxGenBlockStatus::BadTileCount, &t.nCountY);
        // Stops the descent without recording a failure. With nCountX 0, a NaN dGamma on this
        // level still gives Valid, but a negative nCountY has already been refused above.
        if (t.nCountX == 0 || t.nCountY == 0)
            return false;
        // A 1 x 1 tiling has no use for dRamp, so its value is ignored there.
        if ((t.nCountX != 1 || t.nCountY != 1) && !Finite(t.dRamp))
            return false;
        if (!Finite(p.dGamma))
            return false;
        if (p.bNoNoise == 0) {
            const tagPOST_DATA1& n = p.noise;
            if (!Finite(n.dAmount))
                return false;
            // Same threshold as in fNoise: below it the other noise fields are never read.
            if (n.dAmount >= 0.005 && !(Finite(n.dGrainX) && Finite(n.dGrainY) && Finite(n.dContrast) &&
                                        Finite(n.dRelief) && Finite(n.dReliefAngle)))
                return false;
        }
        return true;
    }

    template <class DrawA, class DrawB>
    void Mix(const tagMIX_DATA& m, DrawA a, DrawB b)
    {
        if (!(Finite(m.dBalance) && Finite(m.dRepeat) && Finite(m.dPhase)))
            return;
        // A balance of 0.5 visits both sources, 0 just the first and 1 just the second. If the
        // first fails, the second call returns at once through the ok() test.
        if (m.dBalance <= 0.995)
            a();
        if (m.dBalance >= 0.005)
            b();
    }

    void Generator(const tagGEN_DATA& g)
    {
        if (!m_result.ok() || g.nType > 3)
            return;
        // Reading through data1 serves all four kinds, because the fields tested before the
        // polygon exit are doubles at the same offsets in each.
        const tagGEN_DATA1& d = g.data1;
        if (!(Finite(d.dRatio) && Finite(d.dCenterX) && Finite(d.dCenterY) && Finite(d.dScale) &&
              Finite(d.dOffset) && Finite(d.dGamma) && Finite(d.dBase)))
            return;
        if (d.dRatio == 0.0) {
            Fail(FxGenBlockStatus::ZeroRatio, &d.dRatio);
            return;
        }
        // From offset 80 the polygon record holds integer flags, not wave doubles.
        if (g.nType == 3)
            return;
        if (!(Finite(d.dAmp1) && Finite(d.dAmp2)))
            return;
        if (d.dAmp1 != 0.0 || d.dAmp2 != 0.0) {
            if (!(Finite(d.dFreq1) && Finite(d.dPhase1) && Finite(d.dFreq2) && Finite(d.dPhase2)))
                return;
        }
    }

    bool Finite(const double& v)
    {
        if (std::isfinite(v))
            return true;
        return Fail(FxGenBlockStatus::NotFinite, &v);
    }

    bool Fail(FxGenBlockStatus status, const void* field)
    {
        // Later failures never replace the first one. The false result lets callers return it
        // directly.
        if (m_result.ok()) {
            m_result.status = status;
            m_result.offset = static_cast<size_t>(static_cast<const unsigned char*>(field) - m_base);
        }
        return false;
    }

    const unsigned char* m_base;
    FxGenBlockCheck m_result;
};

}  // namespace

FxGenBlockCheck FxCheckGenBlock(const tagFULL_GEN_DATA& block)
{
    return BlockChecker(block).Run(block);
}

const char* FxGenBlockStatusText(FxGenBlockStatus status)
{
    switch (status) {
    case FxGenBlockStatus::Valid:
        return "valid";
    case FxGenBlockStatus::NotFinite:
        return "a number is NaN or infinite";
    case FxGenBlockStatus::BadTileCount:
        return "a tile count is negative or too large";
    case FxGenBlockStatus::ZeroRatio:
        return "an ellipse ratio is zero";
    }
    return "unknown";
}

bool FxGenAreaFits(int width, int height, int pitch, size_t elementSize)
{
    if (width < 1 || height < 1 || pitch < width || elementSize == 0)
        return false;
    const size_t count = static_cast<size_t>(height);
    const size_t row = static_cast<size_t>(pitch);
    // Dividing first avoids the overflow being tested for, and row is at least 1 here. With a
    // 32-bit size_t, 65536 rows of 65536 are refused, as 4294967295 / 65536 is 65535.
    if (count > std::numeric_limits<size_t>::max() / row)
        return false;
    return count * row <= std::numeric_limits<size_t>::max() / elementSize;
}
