// Settings stores and the render settings read from the machine store: the file loaded,
// values read in every form, changed and printed back (in memory), and the render front's
// answers for a few frame sizes.
#include "FuzzInput.h"

#include "foundation/Fx3DSettings.h"
#include "foundation/FxRegistry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzWriteFile("lm.reg", data, size);
    {
        CFxRegistry store;
        store.SetMode(0, 1, 1, path.c_str(), nullptr);
        const char* const key = "SOFTWARE\\Velquin Software\\Virtuon";
        char text[64];
        uint32_t word = 0;
        int number = 0;
        unsigned char bytes[32];
        for (const char* name : {"Mode", "RendererMaxTexSize", "TileSize8", "Path", "Bin"}) {
            store.ReadStringLM(key, name, text, sizeof text);
            store.ReadDWORDLM(key, name, word);
            store.ReadIntLM(key, name, number, 0);
            store.ReadBinLM(key, name, bytes, sizeof bytes);
        }
        store.DeleteValueLM(key, "Mode");
    }
    CFx3DSettings settings;
    settings.SetSettingsPath(FuzzScratchRoot().c_str());
    unsigned char header[256] = {'E', 'F', 'X', 0};
    for (unsigned side : {64u, 4096u, 20000u})
        for (unsigned pixel : {4u, 8u, 16u}) {
            settings.GetSrvr(header, side, side / 2, pixel);
            settings.CheckFx(side, side / 2, pixel, 1, header);
        }
    settings.GetTileSize(4);
    settings.GetMode();
    return 0;
}
