/*
 * Drives a plug-in build through the simulated host, to replay flattened sequence records or
 * produce them. The first FuzzOpenProject call prepares the host and one model instance;
 * FuzzReopen makes a short-lived instance from that model for each record, while
 * FuzzProjectRecords flattens the model itself. All calls share that single static project, so
 * open it and check for null before using the other two.
 */
#include "FuzzProject.h"

#include "FuzzInput.h"

#include "plugin/commands/FxSequenceData.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kSize = 16;

// The render server program as the install lays it out, and render settings choosing it (the
// render library cannot be loaded into a fuzzing process: it is built without the sanitizers'
// runtime, which only programs carry).
void InstallRenderServer(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const char* renderer : {"/CG", "/OGL"}) {
        const std::string programs =
            root + "/Library/Application Support/Velquin/Tavelline/System/CR" + renderer + "/QivServer.bundle/Contents/MacOS";
        fs::create_directories(programs, ignored);
        fs::create_symlink(QIVSERVER_PATH, programs + "/QivServer", ignored);
    }
    const std::string system = root + "/Users/Shared/Velquin/Tavelline/System";
    fs::create_directories(system, ignored);
    std::ofstream(system + "/lm.reg") << "KEY:SOFTWARE\\Velquin Software\\Virtuon\\RenderServer\r\nVAL:0\r\n";
}

FuzzProject* SetUp()
{
    // Runs before the plug-in loads, so VELQUIN_ROOT, the server links and the settings are
    // already in place when its code first runs.
    InstallRenderServer(FuzzScratchRoot());
    static FuzzProject project;
    FxHost& host = project.host;
    host.SetClip(10);
    host.SetFrame(5);
    for (AEGP_LayerIDVal layer : {1, 2})
        host.SetLayerPicture(layer, FxHostWorld(kSize, kSize, host.Format(), false));
    if (!host.Load(std::string(FX_PLUGIN_DIR) + "/Tessaro.plugin") || host.GlobalSetup() != PF_Err_NONE)
        return nullptr;
    project.like = host.NewInstance();
    if (host.ParamsSetup(project.like) != PF_Err_NONE || host.SequenceSetup(project.like) != PF_Err_NONE)
        return nullptr;
    // ParamsSetup has to come first, as it fills this list. Every layer parameter then reads layer
    // 2, the second picture given to the host above.
    for (FxHostParam& param : project.like->params)
        if (param.def.param_type == PF_Param_LAYER)
            param.stream.layerId = 2;
    return &project;
}

} // namespace

FuzzProject* FuzzOpenProject()
{
    // A failed set-up is kept too: later calls return the same null without trying again.
    static FuzzProject* project = SetUp();
    return project;
}

void FuzzReopen(FuzzProject& project, const std::vector<uint8_t>& record)
{
    FxHost& host = project.host;
    host.Log().Clear();
    PF_Err result = PF_Err_NONE;
    FxHostInstance* instance = host.Reopen(project.like, record, result);
    if (!instance)
        return;
    // A record that fails to reopen skips the drawing but still reaches the clean-up below.
    if (result == PF_Err_NONE) {
        host.UpdateParamsUI(instance);
        host.UserChangedParam(instance, 1);
        FxHostWorld output = host.NewOutput();
        host.Render(instance, output);
    }
    // Without the set-down, which would end the render server for every input.
    if (instance->sequenceData && host.KnownHandle(instance->sequenceData))
        host.DisposeHandle(instance->sequenceData);
    // RemoveInstance must not meet a handle already disposed of; one the host does not know is
    // dropped without being freed.
    instance->sequenceData = nullptr;
    host.RemoveInstance(instance);
}

std::vector<std::vector<uint8_t>> FuzzProjectRecords(FuzzProject& project)
{
    FxHost& host = project.host;
    std::vector<std::vector<uint8_t>> records(1);
    host.Flatten(project.like, records.back());
    host.UpdateParamsUI(project.like);
    records.emplace_back();
    host.GetFlattened(project.like, records.back());
    // This edits the model's live data, so the change outlasts the call and instances flattened
    // from it later carry it.
    auto* record = static_cast<my_sequence_data*>(host.LockHandle(project.like->sequenceData));
    if (record) {
        const std::string map = FuzzScratchRoot() + "/Tarles/Wipes/Wipe From Left.png";
        std::strncpy(record->tarle, map.c_str(), sizeof record->tarle - 1);
        record->presetItems[1] = 4;
        host.UnlockHandle(project.like->sequenceData);
    }
    records.emplace_back();
    host.GetFlattened(project.like, records.back());
    return records;
}
