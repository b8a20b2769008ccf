/*
 * Answers key, mouse and message-box requests through host suites acquired afresh in each call,
 * and works out the bundle folder from the loaded object's path. The suite, its function pointer
 * and the call's result are tested in that order, so a gap at any stage leads to the same
 * fallback. The about box goes through FxShowAlert and shares its fallback, while GetBundlePath
 * needs no running command.
 */
#include "plugin/helpers/FxPlatform.h"

#include "plugin/FxIdentity.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A suite of the running command's host (none outside a command), released at scope end.
template <typename Suite>
class CommandSuite : public AEFX_SuiteScoper<Suite> {
public:
    CommandSuite(const char* name, int32_t version) : AEFX_SuiteScoper<Suite>(FxRunningCommand(), name, version) {}
};

} // namespace

bool FxKeyDown(uint16_t virtualKey)
{
    CommandSuite<FxInputStateSuite1> input(kFxInputStateSuite, kFxInputStateSuiteVersion1);
    int32_t down = 0;
    return input && input->IsKeyDown && input->IsKeyDown(virtualKey, &down) == PF_Err_NONE && down != 0;
}

// The result is 1 even when no location was had, so a caller cannot tell that case from a mouse at
// the origin. The range test also turns away NaN, which fails every comparison, before the casts
// to int.
int getMPos(int& x, int& y)
{
    x = 0;
    y = 0;
    CommandSuite<FxInputStateSuite1> input(kFxInputStateSuite, kFxInputStateSuiteVersion1);
    float fx = 0, fy = 0;
    if (input && input->GetMouseLocation && input->GetMouseLocation(&fx, &fy) == PF_Err_NONE) {
        // Truncated toward zero; a location no screen can have stays at the origin.
        if (fx > -1e9f && fx < 1e9f && fy > -1e9f && fy < 1e9f) {
            x = static_cast<int>(fx);
            y = static_cast<int>(fy);
        }
    }
    return 1;
}

void FxShowAlert(const char* text)
{
    if (!text)
        return;
    CommandSuite<FxAlertSuite1> alert(kFxAlertSuite, kFxAlertSuiteVersion1);
    if (alert && alert->ShowAlert && alert->ShowAlert(text) == PF_Err_NONE)
        return;
    std::fprintf(stderr, "%s\n", text);
}

const char* const lpMakerWebAddress = "www.velquin.com";

int doExtAbout(const char* displayName)
{
    std::string text = displayName ? displayName : "";
    text += "\nVelquin FX\n";
    text += lpMakerWebAddress;
    text += "\n\nVersion 4.x";
    FxShowAlert(text.c_str());
    return 0;
}

int GetBundlePath(CFxString& path)
{
    path = "";
    Dl_info info{};
    // Looking up this function's own address yields the object that contains it rather than the
    // host's executable.
    if (!dladdr(reinterpret_cast<const void*>(&GetBundlePath), &info) || !info.dli_fname || !*info.dli_fname)
        return 0;
    namespace fs = std::filesystem;
    std::error_code error;
    // Resolves "." and ".." in the text alone, so the three parent steps below climb real folder
    // names; links are not followed.
    const fs::path object = fs::absolute(info.dli_fname, error).lexically_normal();
    if (error)
        return 0;
    const fs::path macos = object.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path bundle = contents.parent_path();
    // lpFxFileName carries a leading slash: "/Name.plugin" matches a bundle folder called
    // "Name.plugin".
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" || !lpFxFileName || !*lpFxFileName ||
        "/" + bundle.filename().string() != lpFxFileName)
        return 0;
    path = bundle.string().c_str();
    return 1;
}
