// Preset descriptions applied to an instance: every kind of control of a fixed effect
// description looked up in a preset text of the fuzzer's making, in Premiere (values into the
// parameter array through the keyframe writer) and in After Effects without an AEGP id (the
// integer kinds and the gradient-map reference).
#include "FuzzInput.h"

#include "plugin/params/FxGlobalData.h"
#include "plugin/params/FxParamApply.h"
#include "plugin/params/FxParamWalker.h"
#include "plugin/commands/FxSequenceData.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Adjacent literals join into one XML text, which the constructor below walks to size the
// parameter array, so a parameter added here gets its slot by itself. Some entries are edge cases:
// the range of Flat runs from 1 to 1, a width of 0, beside -1 to 1 for Centre, and Turn has four
// columns but names one item.
const char* const kDescription =
    "<Qivra><Effect><Globals/><Parameters>"
    "<Amount Type=\"float\"><UIType>slider</UIType><UITopic>_TOPIC:Look;h;TWIRL2</UITopic></Amount>"
    "<Raw Type=\"float\" Class=\"vector\" Columns=\"3\"><UIType>slider</UIType><UIFlags>float_only</UIFlags>"
    "<UIItems v0=\"a\" v1=\"b\" v2=\"c\"/></Raw>"
    "<Move Type=\"float\"><UIType>slider</UIType><UIControl>main_progress</UIControl></Move>"
    "<Own Type=\"float\"><UIType>slider</UIType><UIControl>progress</UIControl></Own>"
    "<Centre Type=\"float\" Class=\"vector\" Columns=\"2\"><UIType>slider</UIType><UIControl>offset</UIControl>"
    "<UIRange v0=\"-1\" v1=\"1\"/></Centre>"
    "<Flat Type=\"float\" Class=\"vector\" Columns=\"2\"><UIType>slider</UIType><UIControl>point</UIControl>"
    "<UIRange v0=\"1\" v1=\"1\"/></Flat>"
    "<Turn Type=\"float\" Class=\"vector\" Columns=\"4\"><UIType>angle</UIType><UIItems v0=\"a\"/></Turn>"
    "<Tint Type=\"float\" Class=\"vector\" Columns=\"4\"><UIType>color</UIType></Tint>"
    "<Rgb Type=\"float\" Class=\"vector\" Columns=\"4\"><UIType>color</UIType><UIControl>rgb</UIControl></Rgb>"
    "<Mode Type=\"int\"><UIType>menu</UIType><UIItems v0=\"a\" v1=\"b\"/></Mode>"
    "<Box Type=\"int\"><UIType>option</UIType><UISection>_SECTION:S;h;1;9</UISection></Box>"
    "<Map Type=\"int\"><UIType>ctarle</UIType></Map>"
    "<Spin Type=\"float\" Class=\"vector\" Columns=\"2\"><UIType>auto_random</UIType><UIControl>menu</UIControl></Spin>"
    "</Parameters></Effect></Qivra>";

// Stands in for the host's side of one instance. The in structure keeps raw pointers to utils,
// global and the sequence buffer, so the object must stay where it was built and sequence must not
// be resized afterwards.
struct Instance {
    Instance()
    {
        std::memset(global.get(), 0, sizeof(my_global_data));
        global->loaded = 1;
        std::strcpy(global->description, kDescription);
        sequence.assign(FX_SEQUENCE_HEAD_SIZE, 0);
        // A handle here is the address of the data itself, so locking returns it unchanged and
        // unlocking has nothing to do; the casts below rely on that.
        utils.lock_handle = [](PF_Handle handle) -> void* { return handle; };
        utils.unlock_handle = [](PF_Handle) {};
        in.utils = &utils;
        in.global_data = reinterpret_cast<PF_Handle>(global.get());
        in.sequence_data = reinterpret_cast<PF_Handle>(sequence.data());
        in.width = 1920;
        in.height = 1080;
        in.downsample_x = in.downsample_y = PF_RationalScale{1, 2};
        CFxXML doc;
        doc.Load(kDescription);
        CFxParamWalker walker(doc, FxWalkHost{});
        // Five slots precede the walked parameters: the first entry the walker reports lands at
        // index 5, and num_params counts these five too.
        types.assign(5, PF_Param_LAYER);
        types[3] = PF_Param_FLOAT_SLIDER;
        walker.Walk([&](const FxParamEntry& e) {
            types.push_back(e.type);
            return PF_Err_NONE;
        });
        in.num_params = static_cast<int32_t>(types.size());
    }

    std::unique_ptr<my_global_data> global = std::make_unique<my_global_data>();
    std::vector<char> sequence;
    PF_UtilCallbacks utils{};
    PF_InData in{};
    std::vector<PF_ParamType> types;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process, so the description is walked a single time; anything a call leaves
    // in the global or sequence data is still there for the next input.
    static Instance instance;
    const std::string text = FuzzText(data, size);
    for (const int32_t host : {PF_APPL_ID_PREMIERE, PF_APPL_ID_AFTER_EFFECTS}) {
        // New slots for each host, so values written in the Premiere round don't reach the After
        // Effects one. The vector has its full size before addresses are taken, so they stay
        // valid.
        std::vector<PF_ParamDef> defs(instance.types.size());
        std::vector<PF_ParamDef*> array;
        for (size_t i = 0; i < defs.size(); ++i) {
            defs[i].param_type = instance.types[i];
            // Two choices, matching the two items of the Mode menu.
            if (defs[i].param_type == PF_Param_POPUP)
                defs[i].u.popup.num_choices = 2;
            array.push_back(&defs[i]);
        }
        instance.in.appl_id = host;
        PF_OutData out{};
        UpdateUI(&instance.in, &out, array.data(), text.c_str(), 0);
    }
    return 0;
}
