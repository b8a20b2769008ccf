// The process-wide engine gEng of the render server program and of the render library.
// It is built when the program or the library is loaded and reads the host profile's globals
// (settings store, folders) and the renderer's while it is built, so this file is linked last:
// its initialiser then runs after every other one of the module (see server/CMakeLists.txt).
// No host profile is set yet, so it starts with host code 0 and the default settings keys.
#include "engine/FxEngine.h"
#include "server/FxFrameEntry.h"

CFxEngine gEng;

void* ServerEngine()
{
    return &gEng;
}
