/*
 * Turns an effect description into the ordered list of host parameters, with ids, types, flags and
 * group nesting. Walk first emits two fixed progress entries, then takes the description's
 * parameters in order: ReadParam settles each one's kind and control count, and Walk emits the
 * group ends, group starts, preset entries and controls around it. All entries pass through Emit,
 * whose running count gives the host index, so passes that must agree on indices need the same
 * description and host settings. FxPointValue and FxPointFraction convert point values separately,
 * from a parameter already read.
 */
#include "plugin/params/FxParamWalker.h"

#include "controls/FxAnnotationFields.h"
#include "controls/FxAnnotationNames.h"
#include "controls/FxRandomParser.h"
#include "controls/FxSectionParser.h"
#include "controls/FxTopicParser.h"
#include "plugin/params/FxGlobalData.h"
#include "plugin/FxLocations.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

// Item order matters: counting from 1, with the divider "(-" as item 2, Linear is 3, Ease to Ease
// 4, Linear to Ease 5 and Ease to Linear 6, the numbers FxProgressCurve is described by.
const char* const CFxParamWalker::kPremiereProgressChoices =
    "Via Progress Slider|(-|Linear|Ease to Ease|Linear to Ease|Ease to Linear";
const char* const CFxParamWalker::kAfterEffectsProgressChoices =
    "----------|(-|HEAD Linear|HEAD Linear to Ease|HEAD Linear to Ease+|HEAD Ease to Linear|HEAD Ease to Ease|"
    "HEAD Ease to Ease+|HEAD Ease+ to Linear|HEAD Ease+ to Ease|HEAD Ease+ to Ease+|TAIL Linear|TAIL Linear to Ease|"
    "TAIL Linear to Ease+|TAIL Ease to Linear|TAIL Ease to Ease|TAIL Ease to Ease+|TAIL Ease+ to Linear|"
    "TAIL Ease+ to Ease|TAIL Ease+ to Ease+";

namespace {

// The two fixed entries take ids below kFirstBase, so they cannot meet an id derived from a
// description parameter.
constexpr uint32_t kProgressSliderId = 16;
constexpr uint32_t kProgressPopupId = 17;
constexpr uint32_t kFirstBase = 32;
constexpr uint32_t kBaseStep = 16;
constexpr size_t kMaxValues = 128;

// Offsets inside a parameter's block of 16 ids. Controls use 0 to 3, since no kind has more than
// four, and the distinct group offsets let one parameter close and open both kinds of group
// without sharing an id.
enum : uint32_t {
    kControlOffset = 0,
    kTopicPresetOffset = 8,
    kSectionPresetOffset = 9,
    kSubTopicStartOffset = 10,
    kSubTopicPresetOffset = 11,
    kSubTopicEndOffset = 12,
    kTopicStartOffset = 13,
    kTopicEndOffset = 15,
};

// Ids depend on the parameter's position in the description, not on the entries emitted before it.
// Parameter 2 owns ids 64 to 79, so its second control is 65 and its section preset 73.
uint32_t Base(uint32_t i) { return kFirstBase + kBaseStep * i; }

std::string ChildText(CFxXML& doc, void* element, const char* name)
{
    std::string text;
    doc.GetElementValue(doc.GetChildElement(element, name), &text);
    return text;
}

// The values "v0", "v1", ... of a value list, up to the first missing one; false without the list.
bool ReadValues(CFxXML& doc, void* element, const char* name, std::vector<std::string>& values)
{
    // Clearing first matters because callers reuse one vector for several lists. A gap ends the
    // list: with v0, v1 and v3 present, two values are returned. A list element without values
    // still returns true, which is how hasItems can be set with no items.
    values.clear();
    void* list = doc.GetChildElement(element, name);
    if (!list)
        return false;
    std::string value;
    for (size_t k = 0; k < kMaxValues; ++k) {
        const std::string attribute = "v" + std::to_string(k);
        if (!doc.GetElementVariable(list, attribute.c_str(), &value))
            break;
        values.push_back(value);
    }
    return true;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::string other = b;
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The control count of a vector slider or angle: its columns, fewer by "UIControl".
int VectorControls(int columns, const std::string& control, bool angle)
{
    // Fewer controls than columns means one control serves several columns. Three columns with
    // "1_3" give one control and with "2" give two, while an unrecognised word leaves one control
    // for each column. A two-column angle stays at two even with "1".
    switch (columns) {
    case 2:
        return control == "1" && !angle ? 1 : 2;
    case 3:
        return control == "1" || control == "1_3" ? 1 : control == "2" ? 2 : 3;
    case 4:
        return control == "1" || control == "1_3" || control == "1_4" ? 1 : control == "2" ? 2 : control == "3" ? 3 : 4;
    default:
        return columns;
    }
}

} // namespace

// Reads the number at the start of a text and ignores what follows, so "0.5 px" gives 0.5. Text
// without a number, or with one outside the range of double, gives 0.
double FxLeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // from_chars accepts neither leading spaces nor a plus sign, so both are stepped over first.
    // It also ignores the locale, which keeps the decimal point a point whatever language the host
    // runs in.
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0;
    const char* first = text.data() + i;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    // Only digits make a number: "nan" and "inf" are none.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// Truncates toward zero and clamps to the int32_t range, because converting an out-of-range double
// is undefined in C++. So -2.7 gives -2 and 3e9 gives INT32_MAX.
int32_t FxDescriptionInteger(double value)
{
    // The negated comparison also catches NaN, for which every ordered comparison is false; the
    // inner test then turns it into 0.
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (!(value < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

CFxParamWalker::CFxParamWalker(CFxXML& description, const FxWalkHost& host) : m_doc(description), m_host(host) {}

// Depends on m_presetFolder, which Walk sets before it reaches any parameter.
CFxString CFxParamWalker::PresetPath(const std::string& base) const
{
    CFxString system;
    GetSystem(system);
    return system + FxShellHost::lpDataSysFxFolder + m_presetFolder.c_str() + base.c_str();
}

// Fills one parameter from its element and decides which host controls it gets. A combination that
// matches no case ends with kind none and zero controls, so it emits no control but can still open
// groups or carry a section preset.
void CFxParamWalker::ReadParam(FxDescParam& p)
{
    CFxXML& doc = m_doc;
    void* e = p.element;
    doc.GetElementVariable(e, "Type", &p.type);
    doc.GetElementVariable(e, "Class", &p.cls);
    p.columns = 1;
    if (p.cls == "vector") {
        std::string columns;
        // Only the upper end is limited here. A zero or negative column count passes through and
        // is refused by the slider and angle case below.
        if (doc.GetElementVariable(e, "Columns", &columns))
            p.columns = std::min<int>(FxAnnotationFields::LeadingInteger(columns), 4);
    }
    p.name = ChildText(doc, e, FxAnnotation::Name);
    p.uiType = ChildText(doc, e, FxAnnotation::UIType);
    p.uiHost = ChildText(doc, e, FxAnnotation::UIHost);
    p.uiTopic = ChildText(doc, e, FxAnnotation::UITopic);
    p.uiSubTopic = ChildText(doc, e, FxAnnotation::UISubTopic);
    p.uiSection = ChildText(doc, e, FxAnnotation::UISection);
    p.uiControl = ChildText(doc, e, FxAnnotation::UIControl);
    p.uiSubType = ChildText(doc, e, FxAnnotation::UISubType);
    p.uiFlags = ChildText(doc, e, FxAnnotation::UIFlags);
    // A hidden parameter is still emitted, only flagged invisible, so it keeps its place in the
    // host's index order.
    p.hostFlags = p.uiHost == "none" ? PF_PUI_INVISIBLE : 0;
    p.floatOnly = p.uiFlags.find("float_only") != std::string::npos;

    std::vector<std::string> values;
    // The interface range fills both range and bounds, and an explicit Bounds list then replaces
    // bounds alone. Reading them in the other order would lose the explicit bounds.
    if (ReadValues(doc, e, FxAnnotation::UIRange, values))
        for (size_t k = 0; k < 2 && k < values.size(); ++k)
            p.range[k] = p.bounds[k] = static_cast<float>(FxLeadingNumber(values[k]));
    if (ReadValues(doc, e, FxAnnotation::Bounds, values))
        for (size_t k = 0; k < 2 && k < values.size(); ++k)
            p.bounds[k] = static_cast<float>(FxLeadingNumber(values[k]));
    // Zero must lie strictly inside the range: -1 to 1 is bipolar, 0 to 1 is not.
    p.bipolar = p.range[0] < 0 && p.range[1] > 0;
    p.hasItems = ReadValues(doc, e, FxAnnotation::UIItems, p.items);
    const bool colour = p.uiType == FxControlWord::color;
    size_t defaults = 0;
    if (ReadValues(doc, e, "Default", values)) {
        defaults = std::min<size_t>(values.size(), 4);
        for (size_t k = 0; k < defaults; ++k)
            p.defaults[k] = FxLeadingNumber(values[k]);
    }
    // A colour described with three components or fewer is opaque by default.
    if (colour && defaults < 4)
        p.defaults[3] = 1;

    p.kind = FxControlKind::none;
    p.controls = 0;
    if (p.type == "int") {
        if (p.uiType == FxControlWord::option)
            p.kind = FxControlKind::checkbox, p.controls = 1;
        else if (p.uiType == FxControlWord::menu && p.hasItems)
            p.kind = FxControlKind::popup, p.controls = 1;
        else if (p.uiType == FxControlWord::ctarle)
            p.kind = FxControlKind::tarleButton, p.controls = 1;
    } else if (p.type == "float") {
        if (colour) {
            // Four columns marked "RGB", in any letter case, get the colour control alone. Other
            // four-column colours get a second control for alpha, and colours of other widths get
            // none.
            if (p.columns == 3 || (p.columns == 4 && EqualsNoCase(p.uiControl, "RGB")))
                p.kind = FxControlKind::color, p.controls = 1;
            else if (p.columns == 4)
                p.kind = FxControlKind::colorAlpha, p.controls = 2;
        } else if (p.uiType == FxControlWord::slider && p.columns == 2 &&
                   (p.uiControl == "point" || p.uiControl == "offset")) {
            p.kind = FxControlKind::point, p.controls = 1;
        } else if ((p.uiType == FxControlWord::slider || p.uiType == FxControlWord::angle) &&
                   p.columns >= 1) {
            const int n = VectorControls(p.columns, p.uiControl, p.uiType == FxControlWord::angle);
            // Several controls need an item list to label them. A three-column slider with no
            // UIControl and no UIItems therefore gets no control at all, while the same slider
            // with UIControl "1" gets one.
            if (n == 1 || p.hasItems) {
                p.kind = p.uiType == FxControlWord::slider ? FxControlKind::sliders : FxControlKind::angles;
                p.controls = n;
            }
        } else if (p.uiType == FxControlWord::autoRandom) {
            p.kind = FxControlKind::autoRandom;
            // The style menu adds a fourth control, and only where the parameter has several
            // columns or a range that crosses zero; the word "menu" alone is not enough.
            p.styleMenu = p.uiControl.find("menu") != std::string::npos && (p.columns > 1 || p.bipolar);
            p.controls = p.styleMenu ? 4 : 3;
        }
    }
    // Only a single-column slider with one control can take a progress role, so Walk finds at most
    // one such control per parameter.
    if (p.kind == FxControlKind::sliders && p.controls == 1 && p.columns == 1) {
        if (p.uiControl == "progress")
            p.progress = FxProgressRole::progress;
        else if (p.uiControl == "main_progress")
            p.progress = FxProgressRole::mainProgress;
    }
}

// Numbers the entry and hands it to the visitor. The count rises even without a visitor or when
// the visitor fails, and the topic fields come from the walk's current state, so callers must
// update that state before or after this call as the entry requires.
PF_Err CFxParamWalker::Emit(FxParamEntry entry, const Visitor& visit)
{
    entry.record = m_entries;
    entry.hostIndex = FX_FIRST_EFFECT_PARAM + m_entries;
    entry.topicOrdinal = m_topicOrdinal;
    entry.topicGroup = m_topicGroup;
    ++m_entries;
    return visit ? visit(entry) : PF_Err_NONE;
}

uint32_t CFxParamWalker::Count()
{
    // An empty visitor makes this a dry run. It is still a full walk: it rebuilds m_params, so
    // FxDescParam pointers kept from an earlier walk no longer hold.
    Walk(nullptr);
    return m_entries;
}

// Builds either fixed entry without a walk. Both stay in the list when hvprogress is off and are
// merely invisible, so the indices of the later parameters do not depend on that setting.
FxParamEntry CFxParamWalker::ProgressEntry(FxEntryKind kind, const FxWalkHost& host)
{
    FxParamEntry e;
    e.kind = kind;
    e.uiFlags = host.hvprogress ? 0 : PF_PUI_INVISIBLE;
    if (kind == FxEntryKind::progressSlider) {
        e.type = PF_Param_FLOAT_SLIDER;
        e.id = kProgressSliderId;
        e.name = "Progress";
        e.flags = PF_ParamFlag_SUPERVISE;
        e.recordFlags = FX_RECORD_DISPATCHED | FX_RECORD_PROGRESS_SLIDER;
    } else {
        e.type = PF_Param_POPUP;
        e.id = kProgressPopupId;
        e.name = host.premiere ? "Progress" : "Progress Presets";
        e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
        e.recordFlags = host.premiere ? FX_RECORD_PROGRESS_PRESETS : FX_RECORD_DISPATCHED | FX_RECORD_PROGRESS_PRESETS;
    }
    // These numbers mirror the order in which Walk emits the two entries, slider first. Emit sets
    // the same values during a walk; here they serve callers that ask for the entry directly.
    e.record = kind == FxEntryKind::progressSlider ? 0 : 1;
    e.hostIndex = FX_FIRST_EFFECT_PARAM + e.record;
    return e;
}

// Stops at the first error a visitor returns and passes it on, leaving the count and the progress
// fields as far as the walk got. Each call starts by resetting that state, so a walker can be used
// again.
PF_Err CFxParamWalker::Walk(const Visitor& visit)
{
    m_params.clear();
    m_entries = 0;
    m_progressIndex = 0;
    m_mainProgress = false;
    m_progressSlider = false;
    m_topicOrdinal = 0;
    m_topicGroup = 0;

    std::string folder;
    m_doc.GetGlobalValue("EffectFolder", &folder);
    // Slashes are made uniform and the first five characters dropped, so "abcd\Glow" becomes
    // "Glow". A folder of five characters or fewer is kept whole.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.size() > 5)
        folder.erase(0, 5);
    std::string flagsGlobal;
    // In Premiere, effects flagged "auto_ap" read their presets from a separate folder whose name
    // ends in " AP".
    if (m_host.premiere && m_doc.GetGlobalValue("Flags", &flagsGlobal) && flagsGlobal.find("auto_ap") != std::string::npos)
        folder += " AP";
    m_presetFolder = folder;
    m_tarleFolder.clear();
    m_doc.GetGlobalValue("TarlesFolder", &m_tarleFolder);

#define FX_EMIT(entry)                                   \
    do {                                                 \
        if (const PF_Err err_ = Emit((entry), visit))    \
            return err_;                                 \
    } while (false)

    // These two must come first: the main progress case below points at FX_FIRST_EFFECT_PARAM,
    // which is the slider emitted here.
    FX_EMIT(ProgressEntry(FxEntryKind::progressSlider, m_host));
    FX_EMIT(ProgressEntry(FxEntryKind::progressPopup, m_host));
    FxParamEntry e;

    const uint32_t count = m_doc.GetParametersNum();
    // Sized once before the loop because entries carry pointers into this vector; growing it
    // during the walk would leave them dangling.
    m_params.resize(count);
    // The two kinds of group: topics (counted, and named in every record they hold) and
    // sub-topics. Each keeps its open group id, its countdown and the interface flags of the
    // parameter that opened it, which its end takes.
    struct Group {
        FxEntryKind start, preset, end;
        uint32_t startOffset, presetOffset, endOffset;
        PF_ParamType presetType;
        const char* presetName;
        bool counted;
        uint32_t open = 0;
        int countdown = 0;
        int32_t endFlags = 0;
    };
    Group topics{FxEntryKind::topicStart, FxEntryKind::topicPreset, FxEntryKind::topicEnd, kTopicStartOffset,
        kTopicPresetOffset, kTopicEndOffset, PF_Param_BUTTON, "Section Presets", true};
    Group subTopics{FxEntryKind::subTopicStart, FxEntryKind::subTopicPreset, FxEntryKind::subTopicEnd,
        kSubTopicStartOffset, kSubTopicPresetOffset, kSubTopicEndOffset, PF_Param_POPUP, "Preset", false};
    // Emits the end before clearing the topic, so a topic's end record still names the group it
    // closes. The id is built from the parameter the group closes in front of, not the one that
    // opened it: a topic closing before parameter 5 gets 112 + 15 = 127.
    const auto closeGroup = [&](Group& g, uint32_t i) {
        FxParamEntry end;
        end.kind = g.end;
        end.type = PF_Param_GROUP_END;
        end.id = static_cast<int32_t>(Base(i) + g.endOffset);
        end.fxIndex = i;
        end.uiFlags = g.endFlags;
        const PF_Err err = Emit(end, visit);
        g.open = 0;
        if (g.counted)
            m_topicGroup = 0;
        return err;
    };
    // Flag bit 2 asks for a group, bit 4 starts it collapsed and bit 1 adds a preset entry just
    // inside it. Without bit 2, or with a count of 0, nothing happens and a group already open
    // stays open.
    const auto openGroup = [&](Group& g, const std::string& name, const std::string& base, uint32_t flags,
                               int32_t groupCount, const FxDescParam& p) -> PF_Err {
        if (groupCount == 0 || !(flags & 2))
            return PF_Err_NONE;
        const uint32_t i = static_cast<uint32_t>(p.index);
        // Groups of one kind do not nest, so a new one first closes its predecessor, even if that
        // one's countdown has not run out.
        if (g.open)
            if (const PF_Err err = closeGroup(g, i))
                return err;
        g.open = Base(i) + g.startOffset;
        // The topic state changes after the old group's end and before the new start, so each of
        // the two records carries its own topic.
        if (g.counted) {
            ++m_topicOrdinal;
            m_topicGroup = g.open;
        }
        FxParamEntry e;
        e.kind = g.start;
        e.type = PF_Param_GROUP_START;
        e.id = static_cast<int32_t>(g.open);
        e.fxIndex = i;
        e.name = name;
        e.flags = (flags & 4) ? PF_ParamFlag_START_COLLAPSED : 0;
        e.uiFlags = p.hostFlags;
        e.param = &p;
        if (const PF_Err err = Emit(e, visit))
            return err;
        if (flags & 1) {
            e = FxParamEntry{};
            e.kind = g.preset;
            e.type = g.presetType;
            e.id = static_cast<int32_t>(Base(i) + g.presetOffset);
            e.fxIndex = i;
            e.name = g.presetName;
            e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
            e.uiFlags = p.hostFlags;
            e.recordFlags = FX_RECORD_PRESETS;
            e.presetPath = m_host.presetPaths ? PresetPath(base).str() : std::string();
            e.param = &p;
            if (const PF_Err err = Emit(e, visit))
                return err;
        }
        // Set only now because closing the previous group above still needed its own flags. A
        // negative count never triggers the countdown, so such a group lasts until the next one of
        // its kind or the end of the walk.
        g.endFlags = p.hostFlags;
        g.countdown = groupCount;
        return PF_Err_NONE;
    };

    for (uint32_t i = 0; i < count; ++i) {
        // The topic's end comes before the sub-topic's when both close here.
        for (Group* g : {&topics, &subTopics})
            if (g->countdown > 0 && --g->countdown == 0)
                if (const PF_Err err = closeGroup(*g, i))
                    return err;
        FxDescParam& p = m_params[i];
        p.index = static_cast<int>(i);
        p.element = m_doc.GetParameterByIndex(static_cast<int>(i));
        // A parameter without an element or name emits nothing, but keeps its slot in m_params and
        // its block of ids, so its neighbours' ids do not shift.
        if (!p.element || !m_doc.GetElementName(p.element, &p.elementName) || p.elementName.empty())
            continue;
        ReadParam(p);
        const uint32_t base = Base(i);

        if (p.uiTopic.compare(0, 6, "_TOPIC") == 0) {
            CFxTopicParser topic;
            topic.ParseString(p.uiTopic);
            if (const PF_Err err = openGroup(topics, topic.m_strName, topic.m_strBase, topic.m_nFlags, topic.m_nCount, p))
                return err;
        }
        if (p.uiSubTopic.compare(0, 7, "_STOPIC") == 0) {
            // Sub-topics go through another parser class, but it supplies the same four values
            // openGroup needs: name, base, flags and count.
            CFxRandomParser sub;
            sub.ParseString(p.uiSubTopic);
            if (const PF_Err err = openGroup(subTopics, sub.m_strName, sub.m_strBase, sub.m_nFlags, sub.m_nCount, p))
                return err;
        }

        if (p.uiSection.compare(0, 8, "_SECTION") == 0 && p.uiControl != "main_progress") {
            CFxSectionParser section;
            section.ParseString(p.uiSection);
            // Both bits are required for a section to get its preset pop-up; a section never opens
            // a group.
            if ((section.m_nFlags & 8) && (section.m_nFlags & 1)) {
                e = FxParamEntry{};
                e.kind = FxEntryKind::sectionPreset;
                e.type = PF_Param_POPUP;
                e.id = static_cast<int32_t>(base + kSectionPresetOffset);
                e.fxIndex = i;
                // An empty name or one longer than 30 characters is replaced as a whole, not cut
                // short.
                e.name = !section.m_strName.empty() && section.m_strName.size() <= 30 ? section.m_strName : "Presets";
                e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
                // Premiere ignores the usual visibility here and shows the section pop-up only for
                // parameters hosted by "wizard".
                e.uiFlags = m_host.premiere ? (p.uiHost == "wizard" ? 0 : PF_PUI_INVISIBLE) : p.hostFlags;
                e.recordFlags = FX_RECORD_PRESETS | (p.uiControl == "progress" ? FX_RECORD_PROGRESS : 0) |
                                 (m_host.premiere ? FX_RECORD_DISPATCHED : 0);
                e.presetPath = m_host.presetPaths ? PresetPath(section.m_strBase).str() : std::string();
                e.param = &p;
                FX_EMIT(e);
            }
        }

        // Taken after the group and preset entries, so it is the index of the first control
        // itself. For a parameter with no controls it is just the index of whatever comes next, so
        // check controls before using it.
        p.firstIndex = FX_FIRST_EFFECT_PARAM + m_entries;
        for (int k = 0; k < p.controls; ++k) {
            // The entry is shared by the whole loop, so it is reset each time; otherwise a record
            // flag or preset path from an earlier entry would carry over.
            e = FxParamEntry{};
            e.kind = FxEntryKind::control;
            e.id = static_cast<int32_t>(base + kControlOffset + static_cast<uint32_t>(k));
            e.fxIndex = i;
            e.control = k;
            e.uiFlags = p.hostFlags;
            e.flags = PF_ParamFlag_SUPERVISE;
            e.param = &p;
            e.name = p.name;
            switch (p.kind) {
            case FxControlKind::checkbox:
                e.type = PF_Param_CHECKBOX;
                e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
                break;
            case FxControlKind::popup:
                e.type = PF_Param_POPUP;
                e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
                break;
            case FxControlKind::tarleButton:
                e.type = PF_Param_BUTTON;
                e.name = "Tarle";
                e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
                e.recordFlags = FX_RECORD_TARLE_BUTTON;
                break;
            case FxControlKind::color:
            case FxControlKind::colorAlpha:
                // Control 0 is the colour and control 1 the alpha slider, which exists only for
                // colorAlpha.
                e.type = k == 0 ? PF_Param_COLOR : PF_Param_FLOAT_SLIDER;
                if (k == 1)
                    e.name = "Alpha";
                break;
            case FxControlKind::point:
                e.type = PF_Param_POINT;
                break;
            case FxControlKind::sliders:
            case FxControlKind::angles:
                e.type = p.kind == FxControlKind::sliders ? PF_Param_FLOAT_SLIDER : PF_Param_ANGLE;
                // A vector's control k is labelled with item k; past the items, with the name.
                if (p.controls > 1 && static_cast<size_t>(k) < p.items.size())
                    e.name = p.items[static_cast<size_t>(k)];
                if (p.progress == FxProgressRole::progress) {
                    e.recordFlags = FX_RECORD_PROGRESS;
                    // Computed before Emit raises the count, so it equals the host index this
                    // control is about to receive. If several parameters claim a progress role,
                    // the last one decides m_progressIndex.
                    m_progressIndex = FX_FIRST_EFFECT_PARAM + m_entries;
                    m_progressSlider = true;
                } else if (p.progress == FxProgressRole::mainProgress) {
                    e.recordFlags = FX_RECORD_DISPATCHED | FX_RECORD_MAIN_PROGRESS;
                    // A main progress parameter points the index at the fixed slider at the head
                    // of the list, not at its own control.
                    m_progressIndex = FX_FIRST_EFFECT_PARAM;
                    m_mainProgress = true;
                }
                break;
            case FxControlKind::autoRandom: {
                static const char* const kNames[4] = {"Randomize", "Speed", "Density", "Style"};
                e.type = k == 3 ? PF_Param_POPUP : PF_Param_FLOAT_SLIDER;
                e.name = kNames[k];
                if (k == 3)
                    e.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
                break;
            }
            case FxControlKind::none:
                break;
            }
            FX_EMIT(e);
        }
    }

    // Closes what is still open once the parameters run out, such as a group whose count reaches
    // past the last one. Base(count) lies beyond all parameter blocks, so these ids are unused so
    // far.
    for (Group* g : {&topics, &subTopics})
        if (g->open)
            if (const PF_Err err = closeGroup(*g, count))
                return err;
#undef FX_EMIT
    return PF_Err_NONE;
}

namespace {

// The range a point's value spans, and its scale; false when the range is empty and the value
// is the fraction itself.
bool PointSpan(const FxDescParam& p, bool stored, double& lo, double& hi, double& scale)
{
    // An empty range is replaced by 0 to 1, but only the stored form uses it. A stored offset is
    // therefore half the fraction, while the rendered form is the fraction unchanged.
    lo = p.range[0];
    hi = p.range[1];
    scale = p.uiControl == "offset" ? 0.5 : 1.0;
    if (lo < hi)
        return true;
    lo = 0;
    hi = 1;
    return stored;
}

} // namespace

// Maps a fraction of the layer to the parameter's range, with 0.5 at the middle. An offset with
// range -1 to 1 and fraction 0.75 gives 0.5 * (0 + 2 * 0.25) = 0.25.
double FxPointValue(const FxDescParam& p, double fraction, bool stored)
{
    double lo, hi, scale;
    if (!PointSpan(p, stored, lo, hi, scale))
        return fraction;
    return scale * ((lo + hi) / 2 + (hi - lo) * (fraction - 0.5));
}

// The inverse of FxPointValue, provided both get the same stored flag: 0.25 in the same offset
// gives (0.5 - 0) / 2 + 0.5 = 0.75. The division cannot meet a zero span, because PointSpan has by
// then either found lo below hi or substituted 0 to 1.
double FxPointFraction(const FxDescParam& p, double value, bool stored)
{
    double lo, hi, scale;
    if (!PointSpan(p, stored, lo, hi, scale))
        return value;
    return (value / scale - (lo + hi) / 2) / (hi - lo) + 0.5;
}
