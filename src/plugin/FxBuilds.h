#pragma once
// The nineteen plug-in builds: one shell, built once per row of this table with that row's
// identity. The build step makes one plug-in bundle per row ("<build>.plugin", named by the
// first field; the configure step reads the rows from this file through
// cmake/FxBuildTable.cmake, in any layout), the packaging step puts each row's resource effect
// into its bundle, and each build's object knows its own row through the identity globals of
// FxIdentity.h.
#include <cstdint>
#include <string>
#include <string_view>

// The folder the plug-in bundles are installed in (below the root prefix).
inline constexpr const char* kFxPluginFolder = "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp";

// The build option of the shell a row is made with; the effect, 3D and browser builds replace
// a few functions of the transition build.
enum class FxBuildKind { transition, effect, threeD, transitionBrowser, effectBrowser };

struct FxBuild {
    const char* build;        // bundle name without ".plugin"
    FxBuildKind kind;
    const char* lpFxName;     // display name (about box)
    const char* lpFxNamePP;   // preset folder name in Premiere
    const char* lpFxNameAE;   // preset folder name in After Effects
    const char* lpFxAEGP;     // AEGP registration name
    const char* lpFxFileName; // "/" + bundle name + ".plugin"
    const char* lpFxResource; // the resource effect file inside the bundle
    const char* lpFxBundleID;
    const char* lpFxNameHPP;  // product help page in Premiere
    const char* lpFxNameHAE;  // product help page in After Effects
    const char* lpFxNameHGS;  // product name in the getting-started help file name
    int hvprogress;           // 1 shows the two progress parameters
    int fixtpreview;
    int addangle;             // 1 gives angle controls a 90-degree offset
    int skipskip;             // host index of the pop-up that cancels the pass-through, 0 none
    uint32_t g_MFX;
};

inline constexpr FxBuild kFxBuilds[] = {
    {"TessaroG", FxBuildKind::transition, "Tessaro Glass", "Tessaro Glass", "Tessaro Glass", "VelquinTessaroG", "/TessaroG.plugin", "/Contents/Resources/TessaroG.qiva", "com.velquin.tvln.TessaroG", "tsg-help-adobe-premiere.htm", "tsg-help-adobe-after-effects.htm", "Tessaro Extras", 1, 0, 0, 0, 0},
    {"TessaroGT", FxBuildKind::transition, "Tessaro Glass", "Tessaro Glass", "Tessaro Glass", "VelquinTessaroGT", "/TessaroGT.plugin", "/Contents/Resources/TessaroG.qivt", "com.velquin.tvln.TessaroGT", "tsgt-help-adobe-premiere.htm", "tsgt-help-adobe-after-effects.htm", "Tessaro Extras", 1, 0, 0, 0, 0},
    {"RillanT", FxBuildKind::transition, "MBT Rillan", "Rillan", "Rillan", "VelquinMBTRillan", "/RillanT.plugin", "/Contents/Resources/MBTRL.qivt", "com.velquin.tvln.RillanT", "mbh/mb-rl01.htm", "mbh/mb-rl01.htm", "Mirabellion", 1, 1, 0, 0, 0},
    {"Tessaro", FxBuildKind::transition, "Tessaro", "Tessaro AP", "Tessaro", "VelquinTessaro", "/Tessaro.plugin", "/Contents/Resources/Tessaro.qivt", "com.velquin.tvln.Tessaro", "ts-help-adobe-premiere.htm", "ts-help-adobe-after-effects.htm", "Tessaro", 1, 1, 1, 69, 0},
    {"MirraneT", FxBuildKind::transition, "MBT Mirrane", "Mirrane", "Mirrane", "VelquinMBTMirrane", "/MirraneT.plugin", "/Contents/Resources/MBTMR.qivt", "com.velquin.tvln.MirraneT", "mbh/mb-mr01.htm", "mbh/mb-mr01.htm", "Mirabellion", 1, 1, 0, 0, 0},
    {"TessaroS", FxBuildKind::transition, "Tessaro Slice", "Tessaro Slice", "Tessaro Slice", "VelquinTessaroS", "/TessaroS.plugin", "/Contents/Resources/TessaroS.qivt", "com.velquin.tvln.TessaroS", "tss-help-adobe-premiere.htm", "tss-help-adobe-after-effects.htm", "Tessaro Extras", 1, 1, 0, 0, 0},
    {"MossivoT", FxBuildKind::transition, "MBT Mossivo", "Mossivo", "Mossivo", "VelquinMBTMossivo", "/MossivoT.plugin", "/Contents/Resources/MBTMV.qivt", "com.velquin.tvln.MossivoT", "mbh/mb-mv01.htm", "mbh/mb-mv01.htm", "Mirabellion", 1, 1, 0, 0, 0},
    {"TessaroF", FxBuildKind::transition, "Tessaro", "Tessaro", "Tessaro", "VelquinTessaroF", "/TessaroF.plugin", "/Contents/Resources/TessaroF.qiva", "com.velquin.tvln.TessaroF", "ts-help-adobe-premiere.htm", "ts-help-adobe-after-effects.htm", "Tessaro", 1, 0, 0, 0, 0},
    {"Brumelo", FxBuildKind::transition, "Brumelo", "Brumelo AP", "Brumelo", "VelquinBrumelo", "/Brumelo.plugin", "/Contents/Resources/Brumelo.qivt", "com.velquin.tvln.Brumelo", "br-help-adobe-premiere.htm", "br-help-adobe-after-effects.htm", "Brumelo", 1, 1, 0, 0, 0},
    {"Mossivo", FxBuildKind::effect, "MB Mossivo", "Mossivo AP", "Mossivo", "VelquinMBMossivo", "/Mossivo.plugin", "/Contents/Resources/MBMV.qiva", "com.velquin.tvln.Mossivo", "mbh/mb-mv01.htm", "mbh/mb-mv01.htm", "Mirabellion", 0, 0, 0, 0, 0},
    {"Fuzzan", FxBuildKind::effect, "MB Fuzzan", "Fuzzan AP", "Fuzzan", "VelquinMBFuzzan", "/Fuzzan.plugin", "/Contents/Resources/MBFZ.qiva", "com.velquin.tvln.Fuzzan", "mbh/mb-fz01.htm", "mbh/mb-fz01.htm", "Mirabellion", 0, 0, 0, 0, 0},
    {"Aubrel", FxBuildKind::effect, "MB Aubrel", "Aubrel AP", "Aubrel", "VelquinMBAubrel", "/Aubrel.plugin", "/Contents/Resources/MBAU.qiva", "com.velquin.tvln.Aubrel", "mbh/mb-au01.htm", "mbh/mb-au01.htm", "Mirabellion", 0, 0, 0, 0, 0},
    {"KenloPro", FxBuildKind::effect, "Kenlo Pro", "Kenlo Pro", "Kenlo Pro", "VelquinKenloPro", "/KenloPro.plugin", "/Contents/Resources/KenloPro.qiva", "com.velquin.tvln.KenloPro", "cl-help-adobe-premiere.htm", "cl-help-adobe-after-effects.htm", "Clarivo", 1, 0, 0, 0, 0},
    {"HazwitPro", FxBuildKind::effect, "Hazwit Pro", "Hazwit Pro", "Hazwit Pro", "VelquinHazwitPro", "/HazwitPro.plugin", "/Contents/Resources/HazwitPro.qiva", "com.velquin.tvln.HazwitPro", "cl-help-adobe-premiere.htm", "cl-help-adobe-after-effects.htm", "Clarivo", 1, 0, 0, 0, 0},
    {"Rillan", FxBuildKind::effect, "MB Rillan", "Rillan AP", "Rillan", "VelquinMBRillan", "/Rillan.plugin", "/Contents/Resources/MBRL.qiva", "com.velquin.tvln.Rillan", "mbh/mb-rl01.htm", "mbh/mb-rl01.htm", "Mirabellion", 0, 0, 0, 0, 0},
    {"Mirrane", FxBuildKind::effect, "MB Mirrane", "Mirrane AP", "Mirrane", "VelquinMBMirrane", "/Mirrane.plugin", "/Contents/Resources/MBMR.qiva", "com.velquin.tvln.Mirrane", "mbh/mb-mr01.htm", "mbh/mb-mr01.htm", "Mirabellion", 0, 0, 0, 0, 0},
    {"Cubrix", FxBuildKind::threeD, "Cubrix", "Cubrix", "Cubrix", "VelquinCubrix", "/Cubrix.plugin", "/Contents/Resources/Cubrix.qivt", "com.velquin.tvln.Cubrix", "cx-help-adobe-premiere.htm", "cx-help-adobe-after-effects.htm", "Cubrix", 1, 1, 1, 0, 65536},
    {"Transcope", FxBuildKind::transitionBrowser, "Transcope", "", "", "VelquinTranscope", "/Transcope.plugin", "/Contents/Resources/Transcope.qivt", "com.velquin.tvln.Transcope", "cx-help-adobe-premiere.htm", "cx-help-adobe-after-effects.htm", "Scopewell", 1, 1, 1, 0, 65536},
    {"Effscope", FxBuildKind::effectBrowser, "Effscope", "", "", "VelquinEffscope", "/Effscope.plugin", "/Contents/Resources/Effscope.qiva", "com.velquin.tvln.Effscope", "cx-help-adobe-premiere.htm", "cx-help-adobe-after-effects.htm", "Scopewell", 0, 1, 1, 0, 65536},
};

inline constexpr int kFxBuildCount = static_cast<int>(sizeof kFxBuilds / sizeof kFxBuilds[0]);
static_assert(kFxBuildCount == 19);

// The row of a build by its bundle name; the end of the table (kFxBuilds + kFxBuildCount)
// when there is none.
constexpr const FxBuild* FxFindBuild(std::string_view build)
{
    for (const FxBuild& row : kFxBuilds)
        if (build == row.build)
            return &row;
    return kFxBuilds + (sizeof kFxBuilds / sizeof kFxBuilds[0]);
}

// The help page a build opens, below the help folder: its product's getting-started page for
// command 11, else its product page in the host (Premiere Pro or After Effects). The install
// lays out a page for every one of them.
inline std::string FxHelpPagePath(const FxBuild& row, int command, bool premiere)
{
    if (command == 11)
        return std::string("/Help/") + row.lpFxNameHGS + " -- Getting Started.htm";
    return std::string("/Help/help/") + (premiere ? row.lpFxNameHPP : row.lpFxNameHAE);
}

// What a build's kind changes in the shell. The 3D and browser builds keep the instance's
// effect block in its sequence data (the stored effect block) instead of rebuilding it from
// host parameters; the browser builds add the name of the preset library last loaded from.
// The effect builds and the effects browser serve single-layer effects: no transition input,
// no Premiere enabling of the progress slider, the effect build's tile processing.
constexpr bool FxStoresBlock(FxBuildKind kind)
{
    return kind == FxBuildKind::threeD || kind == FxBuildKind::transitionBrowser || kind == FxBuildKind::effectBrowser;
}
constexpr bool FxIsBrowserBuild(FxBuildKind kind)
{
    return kind == FxBuildKind::transitionBrowser || kind == FxBuildKind::effectBrowser;
}
constexpr bool FxIsEffectBuild(FxBuildKind kind)
{
    return kind == FxBuildKind::effect || kind == FxBuildKind::effectBrowser;
}

// The per-instance sequence data: the 324-byte head of every build, then in the 3D and
// browser builds the stored effect block (65536 bytes), then in the browser builds the
// library name (128 bytes).
inline constexpr uint32_t FX_SEQUENCE_HEAD_SIZE = 324;
inline constexpr uint32_t FX_STORED_BLOCK_SIZE = 65536;
inline constexpr uint32_t FX_LIBRARY_NAME_SIZE = 128;
inline constexpr uint32_t FX_STORED_BLOCK_OFFSET = FX_SEQUENCE_HEAD_SIZE;
inline constexpr uint32_t FX_LIBRARY_NAME_OFFSET = FX_STORED_BLOCK_OFFSET + FX_STORED_BLOCK_SIZE;
constexpr uint32_t FxSequenceSize(FxBuildKind kind)
{
    if (FxIsBrowserBuild(kind))
        return FX_LIBRARY_NAME_OFFSET + FX_LIBRARY_NAME_SIZE;
    return kind == FxBuildKind::threeD ? FX_LIBRARY_NAME_OFFSET : FX_SEQUENCE_HEAD_SIZE;
}
static_assert(FxSequenceSize(FxBuildKind::threeD) == 65860);
static_assert(FxSequenceSize(FxBuildKind::effectBrowser) == 65988);

// The resource file's name inside the bundle's "Contents/Resources" ("TessaroG.qiva").
constexpr std::string_view FxResourceFileName(const FxBuild& row)
{
    const std::string_view resource = row.lpFxResource;
    return resource.substr(resource.find_last_of('/') + 1);
}
