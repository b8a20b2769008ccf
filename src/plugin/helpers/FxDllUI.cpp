#include "plugin/helpers/FxDllUI.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxExchangeLock.h"
#include "foundation/FxFileHeader.h"
#include "renderlink/client/Fx3DServer.h"
#include "plugin/helpers/FxBrowserBuild.h"
#include "plugin/frame/FxCriticalSection.h"
#include "plugin/FxIdentity.h"
#include "plugin/FxLocations.h"
#include "plugin/helpers/FxMenuClient.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/helpers/FxPlatform.h"
#include "plugin/helpers/FxPresetFile.h"
#include "plugin/helpers/FxPresetRoutes.h"
#include "plugin/commands/FxShell.h"

#include <memory>
#include <new>
#include <unistd.h>

const char* const lpFxBrowser = "/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX";

FxChildWait FxHostWait(const PF_InData* in_data)
{
    FxChildWait wait;
    if (in_data && in_data->inter.abort) {
        const PF_EffectRef effect = in_data->effect_ref;
        PF_Err (*const abort)(PF_EffectRef) = in_data->inter.abort;
        wait.giveUp = [effect, abort] { return abort(effect) != PF_Err_NONE; };
    }
    return wait;
}

int FxRunBrowser(CFxString& folder, const char* mode, const FxChildWait& wait)
{
    std::string answer;
    if (!FxRunForAnswer({FxBrowserPath().str(), folder.str(), mode}, FxExchangePath("preset.qivo"), answer, wait) ||
        answer.empty() || !FxCanRead(answer.c_str()))
        return 0;
    folder = answer.c_str();
    return 1;
}

int FxWriteCurrentSettings(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], const char* path,
    unsigned mode)
{
    // Twice the largest block, as the block builder may append its sources.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[2 * FX_SETTINGS_BUFFER]());
    if (!buffer)
        return -1;
    const int length = GetSData(in_data, out_data, buffer.get(), params, 0, fixtpreview == 1 ? 1 : 0);
    if (length <= 0 || FxHeaderWord(buffer.get(), 0) != kFxFileMagic)
        return -1;
    return FxWritePresetFile(path, buffer.get(), static_cast<size_t>(length), mode) ? 1 : 0;
}

CFxString FxBrowserPath()
{
    CFxString location;
    GetLocation(location);
    return location + lpFxBrowser;
}

const char* FxBrowserMode(unsigned command, unsigned effectType)
{
    if (command & 0x100)
        return "SW";
    return FxIsTransition(effectType) ? "TW" : "FW";
}

const char* FxPresetKind(unsigned command, unsigned effectType)
{
    if (command & 0x100)
        return ".QIVS";
    return FxIsTransition(effectType) ? ".QIVT" : ".QIVA";
}

int DoDllUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], CFxString& folder, int command, int x,
    int y)
{
    uint32_t effectType = 0;
    {
        FxGlobalLock global(in_data);
        if (!global)
            return 0;
        effectType = global->fxtype;
    }
    const unsigned word = static_cast<unsigned>(command);
    const unsigned request = word & 0xff;
    if (request == 6)
        return doExtAbout(lpFxName);
    if (request == 128) {
        FxRunProgram({FxBrowserPath().str(), "AP"}, FxHostWait(in_data));
        // The controller may have changed the renderer: every slot starts afresh.
        crs.Lock();
        gSRVR.Free();
        crs.Unlock();
        return 0;
    }
    // The request files, the helper's run and its answer are one exchange (FxExchangeLock).
    // Another host of this user may hold it for as long as its browser is open: this one waits
    // no longer than a menu request may, or than the host lets it; then nothing is chosen.
    const FxExchangeLock exchange(FxHelperLimit(), FxHostWait(in_data).giveUp);
    if (exchange.refused())
        return 0;
    for (const char* name : {"sel.qivo", "preset.qivo", "preset.qivi"})
        unlink(FxExchangePath(name));
    if (x <= 0 || y <= 0)
        getMPos(x, y);
    const char* kind = FxPresetKind(word, effectType);
    switch (request) {
    case 1:
    case 10:
        PortFolder(folder);
        return TrackExtPopupMenu(folder, kind, static_cast<float>(x), static_cast<float>(y), 3, nullptr,
            static_cast<int>((word >> 16) & 0xff));
    case 5: {
        PortFolder(folder);
        CFxString base;
        if (!GetTempFolder(folder, base) || !TrackExtRecentMenu(base, static_cast<float>(x), static_cast<float>(y)))
            return 0;
        folder = base;
        return 1;
    }
    case 3: {
        if (FxIsBrowserBuild(g_FxBuild.kind))
            return FxBrowseProducts(folder, word, effectType, x, y, FxHostWait(in_data));
        // Settings that cannot be handed over (a folder the user may not write) leave the
        // browser without them; only settings that make no instance block keep it closed.
        if (FxWriteCurrentSettings(in_data, out_data, params, FxExchangePath("preset.qivi"), FX_EXCHANGE_FILE_MODE) < 0)
            return 0;
        const int chosen = FxRunBrowser(folder, FxBrowserMode(word, effectType), FxHostWait(in_data));
        unlink(FxExchangePath("preset.qivi"));
        return chosen;
    }
    case 8:
        return FxRunBrowser(folder, FxBrowserMode(word, effectType), FxHostWait(in_data));
    default: {
        std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[FX_SETTINGS_BUFFER]());
        if (scratch)
            GetSData(in_data, out_data, scratch.get(), params, 0, 0);
        return 0;
    }
    }
}
