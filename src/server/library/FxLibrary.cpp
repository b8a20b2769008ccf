// The render library's own translation unit: the entry points come from fx_server_exports
// (linked whole), the engine gEng from fx_server_global. Only the names in QivServer.map leave
// the library.
#include "server/exports/FxExports.h"
