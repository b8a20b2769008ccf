// The identity of one build: compiled once per build with FX_BUILD_NAME naming its row of the
// build table. Everything here is constant-initialised, so it is in place before any code of
// the plug-in runs.
#include "plugin/FxIdentity.h"

#ifndef FX_BUILD_NAME
#error "FX_BUILD_NAME must name a row of the build table"
#endif

static_assert(FxFindBuild(FX_BUILD_NAME) != kFxBuilds + kFxBuildCount, "FX_BUILD_NAME names no row of the build table");

namespace {
constexpr const FxBuild* kRow = FxFindBuild(FX_BUILD_NAME);
} // namespace

const FxBuild& g_FxBuild = *kRow;
const char* const lpFxName = kRow->lpFxName;
const char* const lpFxNamePP = kRow->lpFxNamePP;
const char* const lpFxNameAE = kRow->lpFxNameAE;
const char* const lpFxAEGP = kRow->lpFxAEGP;
const char* const lpFxFileName = kRow->lpFxFileName;
const char* const lpFxResource = kRow->lpFxResource;
const char* const lpFxBundleID = kRow->lpFxBundleID;
const char* const lpFxNameHPP = kRow->lpFxNameHPP;
const char* const lpFxNameHAE = kRow->lpFxNameHAE;
const char* const lpFxNameHGS = kRow->lpFxNameHGS;
const int hvprogress = kRow->hvprogress;
const int fixtpreview = kRow->fixtpreview;
const int addangle = kRow->addangle;
const int skipskip = kRow->skipskip;
const int dupI2 = 0;
const uint32_t FxShellHost::g_MFX = kRow->g_MFX;
const char* const lpFxFolder = kFxPluginFolder;
