// DefineParams: the engine's parameter set from the loaded effect's parameter table. Every
// table entry becomes one parameter per value the host edits; an entry that opens a topic
// or a random group is preceded by a marker parameter for that group.
#include "controls/FxRandomParser.h"
#include "controls/FxTopicParser.h"
#include "engine/FxEngine.h"
#include "foundation/FxErrors.h"
#include "shader/EffectParams.h"
#include "shader/ParamInfo.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr unsigned FX_MARKER_COLOR_ACTIVE = 0xFFFF00FF;
constexpr unsigned FX_MARKER_COLOR_VISIBLE = 0xFF800080;
constexpr unsigned FX_STRAIGHT_BEZIER = 0x3F3F3F3F;
// Names of this many characters or more are not kept by a parameter.
constexpr size_t FX_NAME_LIMIT = 63;

struct Range {
    double min;
    double max;
};

// What one created parameter takes besides its IDs and value.
struct NewParam {
    // The entry's ID plus the value's index within the entry, except for a marker, which takes its
    // ID from a counter.
    int id = 0;
    int group = 0;
    int control = 0;
    // The type must agree with what value points to: 1 goes with a double, 5 with a 32-bit integer
    // and 11 with a text block of length bytes. Length stays 0 for the first two.
    int type = 1;
    CFxString name;
    CFxString longName;
    unsigned colorActive = 0;
    unsigned colorVisible = 0;
    int paramFlags = 0;
    int uiFlags = 0;
    // Borrowed, not owned: the callers point it at a local variable, which has to stay alive until
    // Add returns.
    const void* value = nullptr;
    int length = 0;
    bool marker = false;       // markers take no bounds and no graph ranges
    FX_DATA_BOUND bound{};
    Range graph{};
    Range slider{};
    bool progress = false;     // runs from bound minimum at time 0 to bound maximum at time 1
};

// Turns descriptions into parameters of one engine, through one scratch parameter.
class ParamDefiner {
public:
    explicit ParamDefiner(CFxEffect& effect) : m_effect(effect) {}

    // Builds the parameter in the scratch object, then passes its data block and UI record to the
    // effect. Create comes first because the bounds, keys and graph ranges are set on the
    // parameter it made. A failure is put in the error container and not returned, so the caller
    // goes on with its next parameter.
    void Add(const NewParam& param)
    {
        // A name that is too long is only reported; the parameter is still created. The break
        // limits this to one message even when both names are too long.
        for (const CFxString* text : {&param.name, &param.longName})
            if (text->str().size() >= FX_NAME_LIMIT) {
                CErrorsContainer::GetInstance().AddError(CErrorsContainer::MakeString(
                    "Parameter name too long to keep (ID %d): '%.200s'", param.id, text->str().c_str()));
                break;
            }
        const bool created = m_scratch.Create(param.id, param.group, param.control, param.type, param.name,
            param.longName, param.colorActive, param.colorVisible, param.paramFlags, param.uiFlags, param.value,
            param.length);
        if (created && !param.marker) {
            m_scratch.SetBounds(param.bound);
            // The value given to Create is the start of the run, which AddDefaultValues sets to
            // the lower bound. The second key, at time 1, takes the upper bound, and then key 0 is
            // made the active one.
            if (param.progress) {
                double end = param.bound.boundMax;
                m_scratch.InsertKey(1, 1.0, &end, FX_STRAIGHT_BEZIER);
                m_scratch.SetActiveKey(0);
            }
            m_scratch.SetGraphRange(param.graph.min, param.graph.max);
            m_scratch.SetGraphSliderRange(param.slider.min, param.slider.max);
        }
        // When Create has failed, the short circuit keeps the scratch parameter's contents from
        // reaching AddParam. Both kinds of failure give the same message.
        if (!created
            || !m_effect.AddParam(const_cast<tagPARAM_DEF*>(m_scratch.GetDataBlock()),
                const_cast<tagPUI_DEF*>(m_scratch.GetUIRecord())))
            CErrorsContainer::GetInstance().AddError(CErrorsContainer::MakeString(
                "Parameter not defined (ID %d): '%.200s'", param.id, param.name.str().c_str()));
    }

private:
    CFxEffect& m_effect;
    CFxParam m_scratch;
};

// An entry may list fewer items than it has values; the values beyond the list get an empty name
// instead of a read past the end.
CFxString Item(const SParamInfo& info, uint32_t i)
{
    return i < info.items.size() ? info.items[i] : CFxString();
}

// The entry's IDs, names, colours, flags, bounds and graph ranges; value i's colours.
NewParam EntryParam(const SParamInfo& info, uint32_t colour)
{
    NewParam param;
    param.id = static_cast<int>(info.id);
    param.group = static_cast<int>(info.groupId);
    param.control = static_cast<int>(info.controlId);
    param.name = info.name;
    param.longName = info.longName;
    // The index is not checked here. Callers pass 0 or a value index of at most 3, so both colour
    // arrays need four elements.
    param.colorActive = info.colorActive[colour];
    param.colorVisible = info.colorVisible[colour];
    param.paramFlags = info.paramFlags;
    param.uiFlags = info.uiFlags;
    // The order is positional: lower and upper bound first, then the two ends of the entry's
    // range.
    param.bound = {info.bounds[0], info.bounds[1], info.range[0], info.range[1]};
    param.graph = {info.graphRange[0], info.graphRange[1]};
    param.slider = {info.graphSliderRange[0], info.graphSliderRange[1]};
    return param;
}

// The marker uses one number as its parameter, group and control ID, so the caller must supply a
// different number for each marker.
void AddMarker(ParamDefiner& definer, int id, const char* name, const char* longName, bool closed)
{
    char text[FX_MARKER_TEXT_SIZE] = {};
    // Only the two characters are copied. The zeroed buffer supplies the terminator, and the whole
    // fixed-size block is passed as the value.
    std::memcpy(text, closed ? "C;" : "O;", 2);
    NewParam param;
    param.id = param.group = param.control = id;
    param.type = 11;
    param.name = name;
    param.longName = longName;
    param.colorActive = FX_MARKER_COLOR_ACTIVE;
    param.colorVisible = FX_MARKER_COLOR_VISIBLE;
    param.value = text;
    param.length = FX_MARKER_TEXT_SIZE;
    param.marker = true;
    definer.Add(param);
}

// Values are read from the four components of defaultValue and colours are picked by value index,
// so a count outside 1 to 4 makes the callers add no value parameters for the entry.
bool ValueCountUsable(const SParamInfo& info) { return info.valueCount >= 1 && info.valueCount <= 4; }

// One 64-bit float per value; values share the entry's group and control ID when one host
// control edits them together (colours, points, offsets).
void AddDefaultValues(ParamDefiner& definer, const SParamInfo& info)
{
    if (!ValueCountUsable(info))
        return;
    // With ID 100, group 10, control 20 and three values, a colour gives IDs 100 to 102, all in
    // group 10 and control 20. An entry that doesn't share gives the same IDs with groups 10 to 12
    // and controls 20 to 22.
    const bool shared = info.controlKind == kControlKind_Color || info.control == "point" || info.control == "offset";
    const bool progress = info.progressKind == 1 || info.progressKind == 2;
    const float* components = &info.defaultValue.x;
    int group = static_cast<int>(info.groupId);
    int control = static_cast<int>(info.controlId);
    for (uint32_t i = 0; i < info.valueCount; ++i) {
        NewParam param = EntryParam(info, i);
        param.id += static_cast<int>(i);
        param.group = group;
        param.control = control;
        // With a single column the parameters keep the entry's own names; otherwise each takes its
        // item's name, and its long name has the entry's long name in front.
        if (info.columns > 1) {
            param.name = Item(info, i);
            param.longName = info.longName + " > " + Item(info, i);
        }
        // A progress entry ignores its declared default and starts at its lower bound, matching
        // the run to the upper bound that Add sets up.
        const double value = progress ? static_cast<double>(info.bounds[0]) : static_cast<double>(components[i]);
        param.value = &value;
        param.progress = progress;
        definer.Add(param);
        if (!shared) {
            ++group;
            ++control;
        }
    }
}

// The text must be shorter than FX_TARLE_TEXT_SIZE, because its length isn't checked and the
// zeroed remainder ends it. The parameter is taken by value, so the caller's copy keeps its type
// and value.
void AddTarleText(ParamDefiner& definer, NewParam param, const char* text)
{
    char value[FX_TARLE_TEXT_SIZE] = {};
    std::memcpy(value, text, std::strlen(text));
    param.type = 11;
    param.value = value;
    param.length = FX_TARLE_TEXT_SIZE;
    definer.Add(param);
}

void AddEntry(ParamDefiner& definer, const SParamInfo& info)
{
    switch (info.controlKind) {
    case kControlKind_Menu:
    case kControlKind_Option: {
        NewParam param = EntryParam(info, 0);
        // 0.3 toward the value's sign absorbs a float just short of a whole number; a
        // negative default stays negative.
        const double x = static_cast<double>(info.defaultValue.x);
        // A default of 2.9999998 becomes 3.2999998 and truncates to 3, while -2 becomes -2.3 and
        // truncates to -2. A NaN fails x == x, and it and magnitudes too large for the integer
        // give 0, which avoids an undefined conversion.
        const int32_t value = x == x && std::fabs(x) < 2147483647.0 ? static_cast<int32_t>(x + std::copysign(0.3, x)) : 0;
        param.type = 5;
        param.value = &value;
        definer.Add(param);
        AddDefaultValues(definer, info);
        break;
    }
    case kControlKind_Tarle: {
        // One entry becomes four parameters: two numbers starting at 0.5, one starting at 0 with
        // its own bounds, and a text block. The first two share a group. With group 10 and control
        // 20, the groups are 10, 10, 12 and 13 and the controls 20 to 23.
        for (uint32_t i = 0; i < 4; ++i) {
            NewParam param = EntryParam(info, 0);
            param.id += static_cast<int>(i);
            param.control += static_cast<int>(i);
            param.longName = Item(info, i);
            if (i >= 2)
                param.group += static_cast<int>(i);
            if (i == 3) {
                AddTarleText(definer, param, "00000");
                continue;
            }
            const double value = i < 2 ? 0.5 : 0.0;
            if (i == 2)
                param.bound = {-1.0, 1.0, -10.0, 10.0};
            param.value = &value;
            definer.Add(param);
        }
        break;
    }
    case kControlKind_STarle:
    case kControlKind_CTarle: {
        if (!ValueCountUsable(info))
            break;
        // The kControlKind_STarle entries take their long names from the item list and start with
        // "00000"; the other kind keeps the entry's long name for each value.
        const bool further = info.controlKind == kControlKind_STarle;
        for (uint32_t i = 0; i < info.valueCount; ++i) {
            NewParam param = EntryParam(info, 0);
            param.id += static_cast<int>(i);
            param.group += static_cast<int>(i);
            param.control += static_cast<int>(i);
            if (further)
                param.longName = Item(info, i);
            AddTarleText(definer, param, further ? "00000" : "");
        }
        break;
    }
    case kControlKind_Random:
    case kControlKind_AutoRandom: {
        const bool automatic = info.controlKind == kControlKind_AutoRandom;
        // True only when the range lies on both sides of zero; a range of 0 to 5 or -5 to 0 does
        // not count.
        const bool signedEntry = info.range[0] < 0 && info.range[1] > 0;
        const double defaults[4] = {automatic ? 0.0 : 0.5, 0.5, 0.5, 0.0};
        // The automatic kind adds four parameters and the plain kind two. Each gets its own ID,
        // group and control, counted up from the entry's.
        for (uint32_t i = 0; i < (automatic ? 4u : 2u); ++i) {
            NewParam param = EntryParam(info, i);
            param.id += static_cast<int>(i);
            param.group += static_cast<int>(i);
            param.control += static_cast<int>(i);
            param.name = Item(info, i);
            param.longName = info.longName + " > " + Item(info, i);
            param.value = &defaults[i];
            // These parameters work on a unit scale, so the entry's own bounds and graph ranges
            // are replaced. The graph reaches 0.05 past each bound.
            param.bound = {0.0, 1.0, 0.0, 1.0};
            param.graph = param.slider = {-0.05, 1.05};
            // Only the first automatic value may go negative, and only for an entry whose range
            // does; the other three stay within 0 to 1.
            if (automatic && i == 0 && signedEntry) {
                param.bound = {-1.0, 1.0, -1.0, 1.0};
                param.graph = param.slider = {-1.05, 1.05};
            }
            if (automatic && i == 3)
                param.paramFlags = param.uiFlags = 0;
            definer.Add(param);
        }
        break;
    }
    default:
        AddDefaultValues(definer, info);
        break;
    }
}

} // namespace

// Walks the table in order, so parameters are added in table order. Without a table, nothing is
// defined.
void CFxEngine::DefineParams()
{
    CEffectParams* table = m_Render.GetEffectParameters();
    if (!table)
        return;
    ParamDefiner definer(*this);
    // Each kind of marker counts from its own first ID and advances only when a marker is added,
    // so entries that open no group use up no number.
    int topic = FX_TOPIC_MARKER_FIRST;
    int randomGroup = FX_RANDOM_MARKER_FIRST;
    const uint64_t count = table->GetParamsCount();
    for (uint64_t index = 0; index < count; ++index) {
        const SParamInfo info = table->GetParamAt(index);
        // Comparing the prefix first keeps other strings from the parser; a string shorter than
        // the prefix simply doesn't match.
        if (info.topic.str().compare(0, 6, "_TOPIC") == 0) {
            CFxTopicParser parser;
            parser.ParseString(info.topic.str());
            // Either of the two low flag bits calls for a marker; bit 4 only decides whether it
            // starts closed.
            if (parser.m_nFlags & 3)
                AddMarker(definer, topic++, "Topic", "Topic Info", (parser.m_nFlags & 4) != 0);
        }
        if (info.subTopic.str().compare(0, 7, "_STOPIC") == 0) {
            CFxRandomParser parser;
            parser.ParseString(info.subTopic.str());
            if (parser.m_nFlags & 3)
                AddMarker(definer, randomGroup++, "Random", "Random Info", (parser.m_nFlags & 4) != 0);
        }
        // Added after the markers, so an entry that opens both groups yields the topic marker, the
        // random marker and then its own parameters.
        AddEntry(definer, info);
    }
}
