/*
 * Keeps the render settings in plain member words and answers from them which renderer serves an
 * effect block. The constructor and SetSettingsPath point the store at its source and then run
 * Init, which puts every default in place before it lays the stored values over them. GetSrvr
 * combines those words with the masks in the block's header to pick one renderer, and CheckFx
 * calls it and describes the outcome as bits. Neither reads the store again, so a changed key
 * counts only after another Init.
 */
#include "foundation/Fx3DSettings.h"

#include "foundation/FxFileHeader.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kSubkey = "SOFTWARE\\Velquin Software\\Virtuon";

// 10 is 0x2 + 0x8: without stored keys the CG family is on, and the D3D9 and D3D10 families are
// off.
constexpr uint32_t kDefaultEnabled = 10;
constexpr uint32_t kDefaultTexSize = 8192;
constexpr uint32_t kDefaultTileSize = 2048;
// In family order, so by default only CG claims both the 8-byte and the 16-byte pixels.
constexpr uint32_t kDefaultCaps[3] = { 0, 3, 0 };
// 2 x 256 + 1 = 513, the smallest edge that still leaves one pixel of step between the two
// overlaps.
constexpr uint32_t kSmallestTile = 2 * CFx3DSettings::kTileOverlap + 1;

// Planes of two inputs and the result, 16 bytes a pixel, behind the view's head.
static_assert(3ull * 16 * CFx3DSettings::kLargestEdge * CFx3DSettings::kLargestEdge + 131344 <= 0xFFFFFFFFull);
// Proves the limit is exact: an edge of 9459 needs 4,294,820,032 bytes, just under 2^32, while
// 9460 needs 4,295,728,144. A change to the pixel size, the plane count or the head must move
// kLargestEdge too.
static_assert(3ull * 16 * (CFx3DSettings::kLargestEdge + 1) * (CFx3DSettings::kLargestEdge + 1) + 131344 > 0xFFFFFFFFull);

// The fallback order when the preferred renderer cannot be used; each direct form (32, 8) comes
// after its plain form (16, 2).
constexpr uint32_t kRendererOrder[] = { 16, 2, 32, 8, 1 };

// A stored preference can be any number. Without this test a value of 3 would match a mask holding
// 2 and be returned as a renderer id.
bool IsRenderer(uint32_t id) { return id == 1 || id == 2 || id == 8 || id == 16 || id == 32; }

// "P is in the mask": a stored preference that is not a renderer id never is.
bool Holds(uint32_t mask, uint32_t renderer) { return IsRenderer(renderer) && (mask & renderer) != 0; }

// Bits that are no renderer id are skipped, and a mask without a renderer gives 0, which callers
// take as "none".
uint32_t FirstInOrder(uint32_t mask)
{
    for (uint32_t renderer : kRendererOrder)
        if (mask & renderer)
            return renderer;
    return 0;
}

std::string NumberText(uint32_t value)
{
    // A 32-bit number has at most ten digits, so the conversion cannot run out of room. to_chars
    // writes no terminating zero, hence the end taken from result.ptr.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Expects a valid renderer id: whatever is not 1, 2 or 8 counts as D3D10, even 0, so CheckFx
// leaves before this call when there is no renderer.
int FamilyOf(uint32_t renderer) { return renderer == 1 ? CFx3DSettings::familyD3D9 : renderer == 2 || renderer == 8 ? CFx3DSettings::familyCG : CFx3DSettings::familyD3D10; }

// False for a missing block, a foreign one, or one from a newer engine.
bool ReadableBlock(const void* header)
{
    return header && FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, magic)) == kFxFileMagic &&
           FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, hostVersion)) <= kFxMaxHostVersion;
}

} // namespace

int (*CFx3DSettings::s_translationQuery)() = nullptr;

// Shared by all instances, but looked at only inside Init; an object already initialised keeps its
// mode until its next Init.
void CFx3DSettings::SetTranslationQuery(int (*query)()) { s_translationQuery = query; }

CFx3DSettings::CFx3DSettings(unsigned storeLineBufferBytes) : m_store(storeLineBufferBytes)
{
    m_store.SetMode(0, 1, 1, nullptr, nullptr);
    Init();
}

// The setting words have no initialisers, so this is their first write. On a later Init it also
// wipes what an earlier store had set, so a key missing from the new store falls back to the
// default.
void CFx3DSettings::SetDefaults()
{
    m_enabled = kDefaultEnabled;
    m_defaultRenderer = 2;
    m_directRenderer = 1;
    m_renderServer = 1;
    // One loop serves two kinds of index: the first three arrays go by family, m_tileSize by pixel
    // size (4, 8, 16 bytes).
    for (int f = 0; f < 3; ++f) {
        m_caps[f] = kDefaultCaps[f];
        m_maxTexSize[f] = kDefaultTexSize;
        m_maxTexSizeUntiled[f] = kDefaultTexSize;
        m_tileSize[f] = kDefaultTileSize;
    }
}

unsigned CFx3DSettings::SetSettingsPath(const char* folder)
{
    // Without a folder, the settings read earlier stay in force.
    if (!folder || !*folder)
        return 0;
    CFxString path(folder);
    if (path[path.GetLength() - 1] != '/')
        path += "/";
    path += "lm.reg";
    // Init runs whatever SetMode answered, so the values of a previous folder do not linger after
    // a failed change.
    const unsigned result = m_store.SetMode(0, 1, 1, path, nullptr);
    Init();
    return result;
}

unsigned CFx3DSettings::Init()
{
    SetDefaults();
    m_warnings.RemoveAll();
    if (!m_store.CheckLM())
        return 0;

    const struct {
        const char* name;
        uint32_t bit;
    } enableKeys[] = { { "D3D9Enabled", 0x1 }, { "CGEnabled", 0x2 }, { "D3D10Enabled", 0x10 } };
    // Any non-zero value switches a family on. From the default 10, "D3D9Enabled" = 1 gives 11,
    // and "CGEnabled" = 0 then leaves 9.
    for (const auto& key : enableKeys) {
        uint32_t value = 0;
        if (m_store.ReadDWORDLM(kSubkey, key.name, value))
            m_enabled = value ? m_enabled | key.bit : m_enabled & ~key.bit;
    }

    // Sizes carry the range a stored value must keep; 0 to 0 means any value.
    struct Setting {
        const char* name;
        uint32_t* field;
        uint32_t smallest;
        uint32_t largest;
        const char* rule;
    };
    // The order of the rows matters: the translation step in the loop hangs on the "D3D9Caps" row
    // and needs "DirectRenderer" and "RenderServer" to have been read before it, or a later row
    // would overwrite its result.
    const Setting settings[] = {
        { "DefaultRenderer", &m_defaultRenderer, 0, 0, nullptr },
        { "DirectRenderer", &m_directRenderer, 0, 0, nullptr },
        { "RenderServer", &m_renderServer, 0, 0, nullptr },
        { "D3D9Caps", &m_caps[familyD3D9], 0, 0, nullptr },
        { "CGCaps", &m_caps[familyCG], 0, 0, nullptr },
        { "D3D10Caps", &m_caps[familyD3D10], 0, 0, nullptr },
        { "D3D9MaxTexSize", &m_maxTexSize[familyD3D9], 0, kLargestEdge, "texture limit" },
        { "CGMaxTexSize", &m_maxTexSize[familyCG], 0, kLargestEdge, "texture limit" },
        { "D3D10MaxTexSize", &m_maxTexSize[familyD3D10], 0, kLargestEdge, "texture limit" },
        { "_D3D9MaxTexSize", &m_maxTexSizeUntiled[familyD3D9], 0, kLargestEdge, "texture limit" },
        { "_CGMaxTexSize", &m_maxTexSizeUntiled[familyCG], 0, kLargestEdge, "texture limit" },
        { "_D3D10MaxTexSize", &m_maxTexSizeUntiled[familyD3D10], 0, kLargestEdge, "texture limit" },
        { "TileSize8", &m_tileSize[0], kSmallestTile, kLargestEdge, "tile edge" },
        { "TileSize16", &m_tileSize[1], kSmallestTile, kLargestEdge, "tile edge" },
        { "TileSize32", &m_tileSize[2], kSmallestTile, kLargestEdge, "tile edge" },
    };
    for (const Setting& setting : settings) {
        // Right after the renderer choice: a process that runs translated renders through the
        // server program when the direct renderer is off (memory only; the store keeps its value).
        if (setting.field == &m_caps[familyD3D9] && s_translationQuery && m_directRenderer == 0 &&
            s_translationQuery() != 0)
            m_renderServer = 0;
        uint32_t value = 0;
        if (!m_store.ReadDWORDLM(kSubkey, setting.name, value))
            continue;
        // A stored "TileSize8" of 512 is refused because it is below 513, and 2048 stays. A
        // texture limit of 0 is accepted and means that no frame fits that family whole.
        if (setting.rule && (value < setting.smallest || value > setting.largest)) {
            // The field has not been assigned yet, so the last number in the message is the
            // default that stays in force.
            const std::string line = std::string("render setting \"") + setting.name + "\" = " + NumberText(value) +
                                     " refused: a " + setting.rule + " must lie in " + NumberText(setting.smallest) +
                                     ".." + NumberText(setting.largest) + "; using " + NumberText(*setting.field);
            std::fprintf(stderr, "%s\n", line.c_str());
            m_warnings.Add(CFxString(line));
            continue;
        }
        *setting.field = value;
    }
    return 1;
}

unsigned CFx3DSettings::GetSrvr(const void* header, unsigned width, unsigned height, unsigned pixelSize)
{
    if (!ReadableBlock(header))
        return 0;
    // Blocks up to host version 2 are judged by the D3D9 switch alone; size, depth and source
    // variants play no part.
    if (FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, hostVersion)) <= 2)
        return (m_enabled & 0x1) ? 1 : 0;

    // Renderers the block's source variants offer.
    const uint32_t source = FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, sourceMask));
    // Becomes the union of all offers: a source mask of 0x41 gives 1 | 2 | 8 = 11.
    uint32_t available = 0;
    const struct {
        uint32_t sourceBit;
        uint32_t renderers;
    } offers[] = { { 0x1, 1 | 2 }, { 0x2, 1 }, { 0x8, 2 }, { 0x10, 16 }, { 0x20, 32 }, { 0x40, 8 } };
    for (const auto& offer : offers)
        if (source & offer.sourceBit)
            available |= offer.renderers;

    uint32_t preferred = m_defaultRenderer;
    // The direct form replaces the preference only when the block offers it; otherwise the plain
    // form stays preferred.
    if (m_directRenderer) {
        if (preferred == 16 && (available & 32))
            preferred = 32;
        if (preferred == 2 && (available & 8))
            preferred = 8;
    }

    // Per enabled family: which renderers handle 8-byte pixels, 16-byte pixels, and the size.
    uint32_t handles8 = 0, handles16 = 0, fits = 0;
    const struct {
        uint32_t enableBit;
        uint32_t group;
        int family;
    } families[] = { { 0x10, 16 | 32, familyD3D10 }, { 0x2, 2 | 8, familyCG }, { 0x1, 1, familyD3D9 } };
    for (const auto& f : families) {
        const uint32_t group = available & f.group;
        if (!(m_enabled & f.enableBit) || group == 0)
            continue;
        if (m_caps[f.family] & 0x1)
            handles8 |= group;
        if (m_caps[f.family] & 0x2)
            handles16 |= group;
        // The untiled limit is used for every effect here. A tileable effect that is too large
        // gets its chance in the last steps, which no longer ask for the size.
        if (width <= m_maxTexSizeUntiled[f.family] && height <= m_maxTexSizeUntiled[f.family])
            fits |= group;
    }

    const uint32_t depth = pixelSize == 16 ? handles16 : pixelSize == 8 ? handles8 : available;
    // The switch bits 0x1, 0x2 and 0x10 equal the renderer ids 1, 2 and 16, so only the direct
    // forms must be added: 0x12 becomes 0x3A.
    const uint32_t enabled = m_enabled | ((m_enabled & 0x2) ? 8 : 0) | ((m_enabled & 0x10) ? 32 : 0);
    // The demands are loosened step by step. With the defaults, available 11 and a 4096 x 4096
    // frame of 16-byte pixels, the preference 2 turns into 8, CG fits and has the depth, and 8 is
    // returned here.
    if (Holds(enabled & available & fits & depth, preferred))
        return preferred;
    // A renderer without the depth still serves at a lower one.
    if (pixelSize == 16 && Holds(enabled & available & fits & handles8, preferred))
        return preferred;
    if (pixelSize == 8 && Holds(enabled & available & fits, preferred))
        return preferred;
    // An effect that cannot be tiled must fit whole, so only renderers in fits remain, whatever
    // their depth.
    if (FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, tilingCaps)) == 0)
        return FirstInOrder(fits & enabled);
    if (Holds(enabled & available, preferred))
        return preferred;
    return FirstInOrder(available & enabled);
}

unsigned CFx3DSettings::CheckFx(unsigned width, unsigned height, unsigned pixelSize, unsigned kind, const void* header)
{
    if (width == 0 || height == 0 || pixelSize == 0 || !ReadableBlock(header))
        return 0;
    const uint32_t renderer = GetSrvr(header, width, height, pixelSize);
    unsigned result = renderer ? kCheckFound : 0;
    const uint32_t type = FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, effectType));
    if (((type & 0x1) && kind == 1) || ((type & 0x10) && kind == 2))
        result |= kCheckKind;
    // Without a renderer there is no family to look up, so only the kind bit can be set.
    if (!renderer)
        return result;

    const int family = FamilyOf(renderer);
    // The two branches use different limits. A 10000 x 1080 frame under the default 8192 gets no
    // size bit when the effect cannot be tiled, but both kCheckFits and kCheckTiled when it can.
    if (FxHeaderWord(header, offsetof(tagFX_FILE_HEADER, tilingCaps)) == 0) {
        if (width <= m_maxTexSizeUntiled[family] && height <= m_maxTexSizeUntiled[family])
            result |= kCheckFits;
    } else {
        result |= kCheckFits;
        if (width > m_maxTexSize[family] || height > m_maxTexSize[family])
            result |= kCheckTiled;
    }
    const uint32_t caps = m_caps[family];
    // Pixels of 4 bytes need no capability. For 16 bytes, a family with only bit 0x1 reports half
    // depth instead, so the two depth bits never appear together.
    if (pixelSize == 4 || (pixelSize == 8 && (caps & 0x1)) || (pixelSize == 16 && (caps & 0x2)))
        result |= kCheckDepth;
    else if (pixelSize == 16 && (caps & 0x1))
        result |= kCheckHalfDepth;
    return result & 0xFF;
}

unsigned CFx3DSettings::GetTileSize(unsigned pixelSize)
{
    return m_tileSize[pixelSize == 16 ? 2 : pixelSize == 8 ? 1 : 0];
}

// Only the low two bits count: a stored 4 answers 0, just like a stored 0.
unsigned CFx3DSettings::GetMode() { return m_renderServer & 3; }
