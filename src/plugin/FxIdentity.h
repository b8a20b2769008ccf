#pragma once
// The identity of the build this object is: the strings and options of its row of the build
// table (FxBuilds.h). Each build's plug-in object defines them from its row (src/plugin/builds),
// so the shell's code reads its identity as plain globals. They never change at run time.
#include "plugin/FxBuilds.h"

extern const FxBuild& g_FxBuild;  // the whole row
extern const char* const lpFxName;
extern const char* const lpFxNamePP;
extern const char* const lpFxNameAE;
extern const char* const lpFxAEGP;
extern const char* const lpFxFileName;
extern const char* const lpFxResource;
extern const char* const lpFxBundleID;
extern const char* const lpFxNameHPP;
extern const char* const lpFxNameHAE;
extern const char* const lpFxNameHGS;
extern const int hvprogress;
extern const int fixtpreview;
extern const int addangle;
extern const int skipskip;
extern const int dupI2;
namespace FxShellHost {
extern const uint32_t g_MFX;  // the row's multi-effect word (the engine has its own g_MFX)
}

// The folder the plug-in bundles are installed in; the resource effect is looked for here
// when the plug-in cannot tell its own bundle.
extern const char* const lpFxFolder;
