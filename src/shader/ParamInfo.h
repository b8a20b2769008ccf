#pragma once
// The public description of one user-visible effect parameter, as the parameter table reads it
// from the variable's annotations. The engine builds its animated parameters from it, writes it
// into the effect-description document, takes help texts from it, and hands it back every frame
// with the animated value so the table can find the variable again (only `id` is read then).
#include "foundation/FxString.h"
#include "foundation/FxTypes.h"

#include <cstdint>
#include <vector>

// The control kinds a parameter can have, with the control word that selects each.
enum ControlKind : int {
    kControlKind_None = 0,
    kControlKind_Slider = 2,       // "slider": float, 1 to 4 columns
    kControlKind_Menu = 3,         // "menu": int
    kControlKind_Color = 6,        // "color": float, 3 or 4 columns
    kControlKind_Tarle = 7,        // "tarle": a gradient map, float
    kControlKind_Option = 9,       // "option": int or bool
    kControlKind_Angle = 10,       // "angle": float, 1 to 4 columns
    kControlKind_Random = 13,      // "random": float
    kControlKind_AutoRandom = 18,  // any word beginning "auto_random": float
    kControlKind_STarle = 19,      // "starle": the further gradient maps, float
    kControlKind_CTarle = 20,      // "ctarle": a gradient-map choice, int
};

struct VECTOR5 {
    float v[5] = {0, 0, 0, 0, 0};
};

struct SParamInfo {
    uint32_t id = 0;
    uint32_t groupId = 0;
    uint32_t controlId = 0;
    CFxString varName;
    CFxString name = "Param";
    CFxString longName = "Param";
    CFxString help;
    CFxString topic;
    CFxString section;
    CFxString condition;
    CFxString subTopic;
    // Colours of values 0..3, packed A<<24 | B<<16 | G<<8 | R.
    uint32_t colorActive[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t colorVisible[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    float bounds[2] = {0, 1};            // values are held in min..max
    float range[2] = {0, 1};             // the user-interface range
    float graphRange[2] = {0, 1};
    float graphSliderRange[2] = {0, 1};
    int paramFlags = 0;                  // engine parameter flags
    int uiFlags = 0;                     // engine UI flags; 4 keeps values inside the bounds
    int progressKind = 0;                // 0 none, 1 "progress", 2 "main_progress"
    int interpolation = 0;               // 0 plain, 1 the shader gets the integral over time
    uint32_t columns = 1;
    uint32_t dataType = 0;               // 1 bool, 2 int, 3 float
    uint32_t dataClass = 0;              // 0 scalar, 1 vector
    D3DXVECTOR4 defaultValue{0, 0, 0, 0};
    int defaultInt = 0;                  // menu, option and ctarle
    int hostClass = 0;                   // 0 makes the per-frame update skip the parameter
    int hostKind = 0;                    // 0 none given, 1 "video", 2 "none", 4 "wizard"
    int reserved[4] = {0, 0, 0, 0};
    uint32_t valueCount = 0;             // how many values the host edits
    uint32_t componentCount = 0;         // how many components a value write reaches
    CFxString control;                   // "UIControl"
    CFxString subType;                   // "UISubType"
    CFxString flagsText;                 // "UIFlags"
    int controlKind = kControlKind_None;
    std::vector<CFxString> items;
    uint32_t itemCount = 0;              // item names the effect file gave; 0 when made up
    std::vector<VECTOR5> vectors;
};
