#pragma once
// CFx3DSettings: the render settings of the machine store "lm.reg" in the shared System folder,
// and the two answers the render front needs for an effect's instance block: which renderer
// serves it at a given frame size and pixel size (GetSrvr), and what that choice implies
// (CheckFx: renderer found, effect kind matches, depth handled, size fits, tiling needed).
//
// Renderers are single bits: 1, 2, 8, 16 and 32, in three families named after their keys:
// "D3D9" is renderer 1, "CG" renderers 2 and 8, "D3D10" renderers 16 and 32; 8 and 32 are the
// direct forms of 2 and 16. Pixel sizes are bytes per pixel: 4, 8 or 16.
//
// The store is shared by every user, so its sizes are outside input: a texture limit or tile
// edge that would overflow the render front's 32-bit buffer sizes, or a tile edge that leaves
// no tiling step beside the tile overlap, is refused with a warning and the default stands.
#include "foundation/FxRegistry.h"
#include "foundation/FxString.h"

#include <cstdint>

class CFx3DSettings {
public:
    // The families, in the order of their capability, limit and tile-size words.
    enum Family { familyD3D9 = 0, familyCG = 1, familyD3D10 = 2 };

    // Overlap the render front gives each inner tile side; a tile edge must exceed twice it.
    static constexpr uint32_t kTileOverlap = 256;
    // The render front's transfer view holds up to three planes (two inputs and the result)
    // of 16-byte pixels behind a 131,344-byte head and is sized in 32 bits; this is the
    // largest edge whose square planes still fit.
    static constexpr uint32_t kLargestEdge = 9459;

    // CheckFx's result bits.
    static constexpr unsigned kCheckFound = 0x01;      // a renderer serves the effect at this size
    static constexpr unsigned kCheckKind = 0x02;       // the effect is of the kind asked for (1 filter, 2 transition)
    static constexpr unsigned kCheckDepth = 0x04;      // the pixel size is handled
    static constexpr unsigned kCheckFits = 0x08;       // the size can be rendered
    static constexpr unsigned kCheckTiled = 0x10;      // the size can be rendered, in tiles only
    static constexpr unsigned kCheckHalfDepth = 0x20;  // 16-byte pixels are served at 8-byte depth

    // Whether a frame with these CheckFx bits is rendered at all: a renderer serves the effect,
    // the effect takes this many inputs, and the frame fits whole or in tiles. The plug-in's
    // frame route asks it before it sends a frame (to copy input 1 with a word instead), and the
    // render front asks it again for every caller, the browser's included.
    static constexpr bool Renderable(unsigned bits)
    {
        return (bits & kCheckFound) && (bits & kCheckKind) && (bits & (kCheckFits | kCheckTiled));
    }

    // The store is configured read-only without paths, so every default is in force.
    explicit CFx3DSettings(unsigned storeLineBufferBytes = CFxRegistry::kLineBufferBytes);
    ~CFx3DSettings() = default;
    CFx3DSettings(const CFx3DSettings&) = delete;
    CFx3DSettings& operator=(const CFx3DSettings&) = delete;

    // Reads "lm.reg" in the folder, read-only, then runs Init. Returns the store's SetMode
    // result (0 for a path without "VELQUIN"; the defaults are then in force), 0 for no folder.
    unsigned SetSettingsPath(const char* folder);
    // Sets every default, then reads the keys when the machine store is usable; 1 when read.
    unsigned Init();

    // The renderer for the instance block at this size, or 0.
    unsigned GetSrvr(const void* header, unsigned width, unsigned height, unsigned pixelSize);
    // Result bits: kCheck* below.
    unsigned CheckFx(unsigned width, unsigned height, unsigned pixelSize, unsigned kind, const void* header);
    // "TileSize32" for 16-byte pixels, "TileSize16" for 8, "TileSize8" for anything else.
    unsigned GetTileSize(unsigned pixelSize);
    // "RenderServer" AND 3: 0 the render server program, otherwise the render library.
    unsigned GetMode();

    // Programs that can run translated (the browser application) name the query that tells;
    // Init then renders through the server program when the direct renderer is off and the
    // query answers anything but 0. Without a query (every other program) no such step is made.
    static void SetTranslationQuery(int (*query)());

    // One line for each stored setting that was refused by the last Init.
    const CFxStringArray& GetWarnings() const { return m_warnings; }

private:
    void SetDefaults();

    uint32_t m_enabled;             // 0x1 "D3D9Enabled", 0x2 "CGEnabled", 0x10 "D3D10Enabled"; 0x8 always
    uint32_t m_defaultRenderer;     // "DefaultRenderer"
    uint32_t m_directRenderer;      // "DirectRenderer": prefer 8 over 2 and 32 over 16
    uint32_t m_renderServer;        // "RenderServer"
    uint32_t m_caps[3];             // "<family>Caps": 0x1 handles 8-byte pixels, 0x2 16-byte pixels
    uint32_t m_maxTexSize[3];       // "<family>MaxTexSize": largest edge rendered whole when tiling is possible
    uint32_t m_maxTexSizeUntiled[3]; // "_<family>MaxTexSize": largest edge for an effect that cannot be tiled
    uint32_t m_tileSize[3];         // "TileSize8", "TileSize16", "TileSize32"
    CFxRegistry m_store;
    CFxStringArray m_warnings;
    static int (*s_translationQuery)();
};
