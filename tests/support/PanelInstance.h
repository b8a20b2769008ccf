#pragma once
// One instance of the transition build as the panel commands see it, without a host: the
// global data record with a resource block, the sequence record, and the utility callbacks
// that lock their handles. No suites: the modifier keys read as up and the mouse as (0, 0).
// Also the settings the commands read: the desktop opener, and the recent lists they write.
#include "support/StandInHelpers.h"

#include "foundation/FxBlock.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxRegistry.h"
#include "foundation/FxXML.h"
#include "plugin/params/FxGlobalData.h"
#include "plugin/commands/FxSequenceData.h"
#include "plugin/api/EffectApi.h"
#include "support/OtherUser.h"
#include "support/RecentList.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A block with a text payload and, when `source` is not empty, a source area after it.
inline std::string TestBlock(const std::string& text, const std::string& source = "", uint32_t effectType = 16)
{
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.flags = FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT | (source.empty() ? 0 : FX_BLOCK_HAS_SOURCE);
    header.hostVersion = 0x30000;
    header.effectType = effectType;
    header.payloadStoredSize = static_cast<uint32_t>(text.size());
    header.payloadTextLength = static_cast<uint32_t>(text.size());
    header.sourceAreaSize = static_cast<uint32_t>(source.size());
    header.totalSize = static_cast<uint32_t>(sizeof header + text.size() + source.size());
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + text + source;
}

// The 32-byte signature field of preset files.
inline std::string PresetSignature()
{
    std::string field = "Qivra Setings V1.0";
    field.resize(32, '\0');
    return field;
}

// A preset file of a block.
inline std::string PresetFileBytes(const std::string& block) { return PresetSignature() + block; }

struct PanelInstance {
    explicit PanelInstance(uint32_t effectType = 16, bool premiere = false)
    {
        std::memset(global.get(), 0, sizeof(my_global_data));
        global->loaded = 1;
        global->fxtype = effectType;
        global->host = premiere ? 1 : 2;
        // The resource block holds its description as the plug-in prints it, so the block
        // that the current settings make of it is the resource block itself.
        CFxXML description;
        description.Load("<Qivra><Effect/></Qivra>");
        std::string text;
        description.GetText(&text);
        std::memcpy(global->description, text.c_str(), text.size() + 1);
        block = TestBlock(text + '\0', "", effectType);
        std::memcpy(global->block, block.data(), block.size());
        std::strcpy(global->tarlefolder, "Irises");
        std::memset(&sequence, 0, sizeof sequence);
        sequence.valid = 1;
        utils.lock_handle = [](PF_Handle handle) -> void* { return handle; };
        utils.unlock_handle = [](PF_Handle) {};
        in.utils = &utils;
        in.appl_id = premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
        in.global_data = reinterpret_cast<PF_Handle>(global.get());
        in.sequence_data = reinterpret_cast<PF_Handle>(&sequence);
        presetsParam.param_type = PF_Param_ARBITRARY_DATA;
        for (PF_ParamDef& def : defs)
            params.push_back(&def);
        params[1] = &presetsParam;
    }
    PanelInstance(const PanelInstance&) = delete;
    PanelInstance& operator=(const PanelInstance&) = delete;

    std::unique_ptr<my_global_data> global = std::make_unique<my_global_data>();
    my_sequence_data sequence{};
    std::string block;
    PF_UtilCallbacks utils{};
    PF_InData in{};
    PF_OutData out{};
    PF_ParamDef defs[5]{};
    PF_ParamDef presetsParam{};
    std::vector<PF_ParamDef*> params;
};

// The shared folder, the transition library of the build in After Effects and its list file.
inline std::string SharedFolder() { return StandInHelpers::Root() + "/Users/Shared/Velquin/Tavelline"; }
// The current user's own folder below the shared System folder: exchange files, previews, recent lists.
inline std::string UserFolder() { return FxUserExchangeFolder(); }
inline std::string TransitionLibrary() { return SharedFolder() + "/Transitions/Tessaro Glass"; }
inline std::string TransitionList() { return UserFolder() + "/Fx/Transitions/Tessaro Glass.mru"; }

// Puts the stand-in helper first on PATH as the desktop opener "xdg-open" while the result lives.
inline std::string StandInOpener() { return StandInHelpers::Root() + "/bin/xdg-open"; }
inline std::unique_ptr<PathPrefix> UseStandInOpener()
{
    std::filesystem::create_directories(StandInHelpers::Root() + "/bin");
    std::filesystem::copy_file(FX_STANDIN_HELPER, StandInOpener(), std::filesystem::copy_options::overwrite_existing);
    return std::make_unique<PathPrefix>(StandInHelpers::Root() + "/bin");
}
