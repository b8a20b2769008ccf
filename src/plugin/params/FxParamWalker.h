#pragma once
// The one walk over the effect description that decides the plug-in's host parameters behind
// the five fixed ones: the two progress parameters, then for every description parameter its
// group markers, its preset controls and its own controls, in registration order. Defining the
// parameters (DefineUI), reading their values (GetTData, GetSData) and applying a description
// to them (UpdateUI) all walk with this type, so every entry's host index, id and record number
// are the same wherever they are computed.
//
// Host index of entry k = 5 + k. Ids: 16 and 17 for the progress parameters, otherwise
// base(i) + offset with base(i) = 32 + 16 i for description parameter i (offsets: 0 to 3 the
// parameter's controls, 8 topic preset button, 9 section preset pop-up, 10/12/13/15 sub-topic
// start/end and topic start/end, 11 sub-topic preset pop-up). Group ends after the last
// parameter take i = N.
#include "foundation/FxString.h"
#include "foundation/FxXML.h"
#include "plugin/api/EffectApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a description parameter registers as its own controls ("Type" and "UIType").
enum class FxControlKind {
    none,        // an unknown or incomplete combination: nothing, no id of its block used
    checkbox,    // "int" "option"
    popup,       // "int" "menu" with "UIItems"
    tarleButton, // "int" "ctarle": the gradient-map chooser
    color,       // "float" "color", 3 columns or 4 with "UIControl" "RGB"
    colorAlpha,  // "float" "color", 4 columns: colour and an "Alpha" slider
    point,       // "float" "slider", 2 columns, "UIControl" "point" or "offset"
    sliders,     // "float" "slider": 1 to 4 float sliders
    angles,      // "float" "angle": 1 to 4 angles
    autoRandom,  // "float" "auto_random": "Randomize", "Speed", "Density" and maybe "Style"
};

// The progress role of a single float slider ("UIControl").
enum class FxProgressRole { none, progress, mainProgress };

// One description parameter as the walk reads it.
struct FxDescParam {
    int index = 0;                    // i, 0-based, in document order
    void* element = nullptr;          // its element in the walked document
    std::string elementName;          // the parameter's name in the description
    std::string type, cls, name, uiType, uiHost, uiTopic, uiSubTopic, uiSection, uiControl, uiSubType, uiFlags;
    int columns = 1;                  // 1, or "Columns" of a "vector" capped at 4 (may be 0 or less)
    int32_t hostFlags = 0;            // interface flags of its entries: 512 for "UIHost" "none"
    FxControlKind kind = FxControlKind::none;
    int controls = 0;                 // own controls registered
    FxProgressRole progress = FxProgressRole::none;
    bool floatOnly = false;           // "UIFlags" contains "float_only"
    bool bipolar = false;             // UI range minimum below 0 and maximum above 0
    bool styleMenu = false;           // an automatic random control with its "Style" pop-up
    float range[2] = {0, 1};          // "UIRange"
    float bounds[2] = {0, 1};         // "UIRange", then "Bounds"
    std::vector<std::string> items;   // "UIItems" values (at most 128)
    bool hasItems = false;
    double defaults[4] = {0, 0, 0, 0};  // "Default" values 0 to 3
    // Host indices of its own controls: [firstIndex, firstIndex + controls); valid when
    // controls > 0.
    uint32_t firstIndex = 0;
};

enum class FxEntryKind {
    progressSlider,   // record 0, "Progress"
    progressPopup,    // record 1, the progress pop-up
    topicStart,
    topicPreset,      // button "Section Presets"
    topicEnd,
    subTopicStart,
    subTopicPreset,   // pop-up "Preset"
    subTopicEnd,
    sectionPreset,    // pop-up named by the section
    control,          // one of the parameter's own controls
};

// One host parameter of the walk.
struct FxParamEntry {
    FxEntryKind kind = FxEntryKind::control;
    PF_ParamType type = 0;
    int32_t id = 0;
    uint32_t record = 0;              // k: the mapping record
    uint32_t hostIndex = 0;           // 5 + k
    uint32_t fxIndex = 0;             // description index (the closing one for group ends)
    int control = 0;                  // the control's number within its parameter (0 to 3)
    uint32_t topicOrdinal = 0;        // topics opened so far
    uint32_t topicGroup = 0;          // id of the open topic group, 0 outside
    uint32_t recordFlags = 0;         // the mapping record's flags
    int32_t uiFlags = 0;              // interface flags (512 invisible)
    int32_t flags = 0;                // host parameter flags (32 closed group, 64, 66)
    std::string name;                 // the host name (up to 31 characters are registered)
    std::string presetPath;           // preset controls: the preset folder path
    const FxDescParam* param = nullptr;  // its description parameter; null for the progress
                                         // parameters and the ends after the last parameter
};

// What the walk depends on besides the description.
struct FxWalkHost {
    bool premiere = false;            // the host is Premiere ('PrMr')
    int hvprogress = 1;               // 0 makes the two progress parameters invisible
    // Whether preset entries get their preset folder path (read from the install settings
    // store): the value readers walk every frame and need none.
    bool presetPaths = true;
};

class CFxParamWalker {
public:
    // The visitor sees every entry in registration order; a nonzero result ends the walk and is
    // the walk's result.
    using Visitor = std::function<PF_Err(const FxParamEntry&)>;

    CFxParamWalker(CFxXML& description, const FxWalkHost& host);

    // Walks the whole description. PF_Err_NONE, or the visitor's error.
    PF_Err Walk(const Visitor& visit);
    // The number of entries a walk yields.
    uint32_t Count();

    // After a walk: entries yielded, the progress parameter index (the host index of the last
    // "progress" slider, 5 for a "main_progress" one, else 0) and whether a "main_progress"
    // slider was met, the gradient-map folder name of the chooser ("TarlesFolder"), and the
    // preset folder name.
    uint32_t Entries() const { return m_entries; }
    uint32_t ProgressIndex() const { return m_progressIndex; }
    bool MainProgress() const { return m_mainProgress; }
    bool ProgressSlider() const { return m_progressSlider; }
    const std::string& TarleFolder() const { return m_tarleFolder; }
    const std::string& PresetFolder() const { return m_presetFolder; }
    // The description parameters of the last walk, by index (elements without a name are
    // left with kind none and no controls).
    const std::vector<FxDescParam>& Params() const { return m_params; }

    // The entry of the "Progress" slider (record 0) or of the progress pop-up (record 1), as
    // every walk begins.
    static FxParamEntry ProgressEntry(FxEntryKind kind, const FxWalkHost& host);

    // The progress pop-up's choices.
    static const char* const kPremiereProgressChoices;
    static const char* const kAfterEffectsProgressChoices;

private:
    void ReadParam(FxDescParam& param);
    PF_Err Emit(FxParamEntry entry, const Visitor& visit);
    CFxString PresetPath(const std::string& base) const;

    CFxXML& m_doc;
    FxWalkHost m_host;
    std::vector<FxDescParam> m_params;
    uint32_t m_entries = 0;
    uint32_t m_progressIndex = 0;
    bool m_mainProgress = false;
    bool m_progressSlider = false;
    uint32_t m_topicOrdinal = 0;
    uint32_t m_topicGroup = 0;
    std::string m_tarleFolder;
    std::string m_presetFolder;
};

// The leading decimal number of a description text (blanks, a sign, digits, a fraction, an
// exponent); 0 when there is none. Locale-independent.
double FxLeadingNumber(const std::string& text);
// A description number as an integer: truncated toward zero, kept within the int32 range
// (NaN gives 0).
int32_t FxDescriptionInteger(double value);

// Points. A point's host control holds layer fractions; its description value spans the
// "UIRange", an "offset" at half the scale (value = s * (mid + span * (fraction - 0.5)), s 0.5
// for an offset, 1 for a point). With an empty range a render takes the fraction itself, while
// the stored form of presets keeps the halving of an offset (as if the range were 0 to 1).
// Presets holding such an offset in the stored form say so in their globals; presets without
// the mark were written before it and hold offsets as they render.
constexpr char FX_OFFSET_FORM[] = "OffsetPoints";
constexpr char FX_OFFSET_FORM_STORED[] = "stored";
// The description value of a fraction (`stored`: the stored form of presets).
double FxPointValue(const FxDescParam& p, double fraction, bool stored);
// The fraction of a description value: the inverse of FxPointValue.
double FxPointFraction(const FxDescParam& p, double value, bool stored);
