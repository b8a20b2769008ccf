// DefineParams: the engine's parameter set from the loaded effect's parameter table. Every
// table entry becomes one parameter per value the host edits; an entry that opens a topic
// or a random group is preceded by a marker parameter for that group.
#include "controls/FxRandomParser.h"
#include "controls/FxTopicParser.h"
#include "engine/FxEngine.h"
#include "foundation/FxErrors.h"
#include "shader/EffectParams.h"
#include "shader/ParamInfo.h"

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
struct ParamSpec {
    int id = 0;
    int group = 0;
    int control = 0;
    int type = 1;
    CFxString name;
    CFxString longName;
    unsigned colorActive = 0;
    unsigned colorVisible = 0;
    int paramFlags = 0;
    int uiFlags = 0;
    const void* value = nullptr;
    int length = 0;
    bool marker = false;       // markers take no bounds and no graph ranges
    FX_DATA_BOUND bound{};
    Range graph{};
    Range slider{};
    bool progress = false;     // runs from bound minimum at time 0 to bound maximum at time 1
};

// Turns specs into parameters of one engine, through one scratch parameter.
class ParamDefiner {
public:
    explicit ParamDefiner(CFxEffect& effect) : m_effect(effect) {}

    void Add(const ParamSpec& spec)
    {
        for (const CFxString* text : {&spec.name, &spec.longName})
            if (text->str().size() >= FX_NAME_LIMIT) {
                CErrorsContainer::GetInstance().AddError(CErrorsContainer::MakeString(
                    "Parameter name too long to keep (ID %d): '%.200s'", spec.id, text->str().c_str()));
                break;
            }
        const bool created = m_scratch.Create(spec.id, spec.group, spec.control, spec.type, spec.name,
            spec.longName, spec.colorActive, spec.colorVisible, spec.paramFlags, spec.uiFlags, spec.value,
            spec.length);
        if (created && !spec.marker) {
            m_scratch.SetBounds(spec.bound);
            if (spec.progress) {
                double end = spec.bound.boundMax;
                m_scratch.InsertKey(1, 1.0, &end, FX_STRAIGHT_BEZIER);
                m_scratch.SetActiveKey(0);
            }
            m_scratch.SetGraphRange(spec.graph.min, spec.graph.max);
            m_scratch.SetGraphSliderRange(spec.slider.min, spec.slider.max);
        }
        if (!created
            || !m_effect.AddParam(const_cast<tagPARAM_DEF*>(m_scratch.GetDataBlock()),
                const_cast<tagPUI_DEF*>(m_scratch.GetUIRecord())))
            CErrorsContainer::GetInstance().AddError(CErrorsContainer::MakeString(
                "Parameter not defined (ID %d): '%.200s'", spec.id, spec.name.str().c_str()));
    }

private:
    CFxEffect& m_effect;
    CFxParam m_scratch;
};

CFxString Item(const SParamInfo& info, uint32_t i)
{
    return i < info.items.size() ? info.items[i] : CFxString();
}

// The entry's IDs, names, colours, flags, bounds and graph ranges; value i's colours.
ParamSpec EntrySpec(const SParamInfo& info, uint32_t colour)
{
    ParamSpec spec;
    spec.id = static_cast<int>(info.id);
    spec.group = static_cast<int>(info.groupId);
    spec.control = static_cast<int>(info.controlId);
    spec.name = info.name;
    spec.longName = info.longName;
    spec.colorActive = info.colorActive[colour];
    spec.colorVisible = info.colorVisible[colour];
    spec.paramFlags = info.paramFlags;
    spec.uiFlags = info.uiFlags;
    spec.bound = {info.bounds[0], info.bounds[1], info.range[0], info.range[1]};
    spec.graph = {info.graphRange[0], info.graphRange[1]};
    spec.slider = {info.graphSliderRange[0], info.graphSliderRange[1]};
    return spec;
}

void AddMarker(ParamDefiner& definer, int id, const char* name, const char* longName, bool closed)
{
    char text[FX_MARKER_TEXT_SIZE] = {};
    std::memcpy(text, closed ? "C;" : "O;", 2);
    ParamSpec spec;
    spec.id = spec.group = spec.control = id;
    spec.type = 11;
    spec.name = name;
    spec.longName = longName;
    spec.colorActive = FX_MARKER_COLOR_ACTIVE;
    spec.colorVisible = FX_MARKER_COLOR_VISIBLE;
    spec.value = text;
    spec.length = FX_MARKER_TEXT_SIZE;
    spec.marker = true;
    definer.Add(spec);
}

bool ValueCountUsable(const SParamInfo& info) { return info.valueCount >= 1 && info.valueCount <= 4; }

// One 64-bit float per value; values share the entry's group and control ID when one host
// control edits them together (colours, points, offsets).
void AddDefaultValues(ParamDefiner& definer, const SParamInfo& info)
{
    if (!ValueCountUsable(info))
        return;
    const bool shared = info.controlKind == kControlKind_Color || info.control == "point" || info.control == "offset";
    const bool progress = info.progressKind == 1 || info.progressKind == 2;
    const float* components = &info.defaultValue.x;
    int group = static_cast<int>(info.groupId);
    int control = static_cast<int>(info.controlId);
    for (uint32_t i = 0; i < info.valueCount; ++i) {
        ParamSpec spec = EntrySpec(info, i);
        spec.id += static_cast<int>(i);
        spec.group = group;
        spec.control = control;
        if (info.columns > 1) {
            spec.name = Item(info, i);
            spec.longName = info.longName + " > " + Item(info, i);
        }
        const double value = progress ? static_cast<double>(info.bounds[0]) : static_cast<double>(components[i]);
        spec.value = &value;
        spec.progress = progress;
        definer.Add(spec);
        if (!shared) {
            ++group;
            ++control;
        }
    }
}

void AddTarleText(ParamDefiner& definer, ParamSpec spec, const char* text)
{
    char value[FX_TARLE_TEXT_SIZE] = {};
    std::memcpy(value, text, std::strlen(text));
    spec.type = 11;
    spec.value = value;
    spec.length = FX_TARLE_TEXT_SIZE;
    definer.Add(spec);
}

void AddEntry(ParamDefiner& definer, const SParamInfo& info)
{
    switch (info.controlKind) {
    case kControlKind_Menu:
    case kControlKind_Option: {
        ParamSpec spec = EntrySpec(info, 0);
        const int32_t value = static_cast<int32_t>(static_cast<double>(info.defaultValue.x) + 0.3);
        spec.type = 5;
        spec.value = &value;
        definer.Add(spec);
        AddDefaultValues(definer, info);
        break;
    }
    case kControlKind_Tarle: {
        for (uint32_t i = 0; i < 4; ++i) {
            ParamSpec spec = EntrySpec(info, 0);
            spec.id += static_cast<int>(i);
            spec.control += static_cast<int>(i);
            spec.longName = Item(info, i);
            if (i >= 2)
                spec.group += static_cast<int>(i);
            if (i == 3) {
                AddTarleText(definer, spec, "00000");
                continue;
            }
            const double value = i < 2 ? 0.5 : 0.0;
            if (i == 2)
                spec.bound = {-1.0, 1.0, -10.0, 10.0};
            spec.value = &value;
            definer.Add(spec);
        }
        break;
    }
    case kControlKind_STarle:
    case kControlKind_CTarle: {
        if (!ValueCountUsable(info))
            break;
        const bool further = info.controlKind == kControlKind_STarle;
        for (uint32_t i = 0; i < info.valueCount; ++i) {
            ParamSpec spec = EntrySpec(info, 0);
            spec.id += static_cast<int>(i);
            spec.group += static_cast<int>(i);
            spec.control += static_cast<int>(i);
            if (further)
                spec.longName = Item(info, i);
            AddTarleText(definer, spec, further ? "00000" : "");
        }
        break;
    }
    case kControlKind_Random:
    case kControlKind_AutoRandom: {
        const bool automatic = info.controlKind == kControlKind_AutoRandom;
        const bool signedEntry = info.range[0] < 0 && info.range[1] > 0;
        const double defaults[4] = {automatic ? 0.0 : 0.5, 0.5, 0.5, 0.0};
        for (uint32_t i = 0; i < (automatic ? 4u : 2u); ++i) {
            ParamSpec spec = EntrySpec(info, i);
            spec.id += static_cast<int>(i);
            spec.group += static_cast<int>(i);
            spec.control += static_cast<int>(i);
            spec.name = Item(info, i);
            spec.longName = info.longName + " > " + Item(info, i);
            spec.value = &defaults[i];
            spec.bound = {0.0, 1.0, 0.0, 1.0};
            spec.graph = spec.slider = {-0.05, 1.05};
            if (automatic && i == 0 && signedEntry) {
                spec.bound = {-1.0, 1.0, -1.0, 1.0};
                spec.graph = spec.slider = {-1.05, 1.05};
            }
            if (automatic && i == 3)
                spec.paramFlags = spec.uiFlags = 0;
            definer.Add(spec);
        }
        break;
    }
    default:
        AddDefaultValues(definer, info);
        break;
    }
}

} // namespace

void CFxEngine::DefineParams()
{
    CEffectParams* table = m_Render.GetEffectParameters();
    if (!table)
        return;
    ParamDefiner definer(*this);
    int topic = FX_TOPIC_MARKER_FIRST;
    int randomGroup = FX_RANDOM_MARKER_FIRST;
    const uint64_t count = table->GetParamsCount();
    for (uint64_t index = 0; index < count; ++index) {
        const SParamInfo info = table->GetParamAt(index);
        if (info.topic.str().compare(0, 6, "_TOPIC") == 0) {
            CFxTopicParser parser;
            parser.ParseString(info.topic.str());
            if (parser.m_nFlags & 3)
                AddMarker(definer, topic++, "Topic", "Topic Info", (parser.m_nFlags & 4) != 0);
        }
        if (info.subTopic.str().compare(0, 7, "_STOPIC") == 0) {
            CFxRandomParser parser;
            parser.ParseString(info.subTopic.str());
            if (parser.m_nFlags & 3)
                AddMarker(definer, randomGroup++, "Random", "Random Info", (parser.m_nFlags & 4) != 0);
        }
        AddEntry(definer, info);
    }
}
