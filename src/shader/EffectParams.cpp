/*
 * Turns annotated effect variables into parameter records and later writes animated values back
 * into those variables. AddParameter reads a variable's description and annotations, fills a local
 * entry, lets the control word choose the last checks and defaults, and stores the entry under its
 * ID as its final step. The SetParamValue overloads find the entry by that ID and write through
 * its handle, with type and counts from the table. SetVariable bypasses the table and finds the
 * variable by name. The effect pointer given to the constructor has to stay valid while the table
 * is in use.
 */
#include "shader/EffectParams.h"

#include "controls/FxAnnotationNames.h"
#include "effect/FxHostProfile.h"
#include "foundation/FxErrors.h"
#include "shader/MEShaderEffect.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Automatic IDs are 0x8000 | n << 4 for n = 1 .. 255; the 256th would leave the 0x8xxx block.
constexpr uint32_t kLastAutoID = 255;
// The low four bits of an automatic ID stay clear: n = 1 gives 0x8010, n = 255 gives 0x8FF0, and n
// = 256 would give 0x9000.
constexpr uint32_t kAutoIDBase = 0x8000;
// A menu names at most this many items (the effect's array readers stop there too).
constexpr uint32_t kMaxMenuItems = 128;

constexpr uint32_t kTypeBool = 1;
constexpr uint32_t kTypeInt = 2;
constexpr uint32_t kTypeFloat = 3;

const char* const kRandomHelp =
    "Speed - how fast the random value will change.\nDensity - how often random events occur.";
const char* const kAutoRandomHelp =
    "Variation - how much the value vary over time.\nSpeed - how fast the random value will change.\n"
    "Density - how often random events occur.";

// Index into both kAnnotationNames and the reader's handles. A new annotation goes in at the same
// place here and in the name table, otherwise the names after it are read under the wrong index.
// kAnnotationCount stays last because it sizes both arrays.
enum Annotation {
    kID,
    kName,
    kUIName,
    kLongName,
    kUIType,
    kUIWidget,
    kUIControl,
    kUISubType,
    kUIFlags,
    kUIHelp,
    kUITopic,
    kUISubTopic,
    kUISection,
    kUICondition,
    kUIHost,
    kUIRange,
    kUIMin,
    kUIMax,
    kBounds,
    kUIItems,
    kInterpolation,
    kAnnotationCount
};

const char* const kAnnotationNames[kAnnotationCount] = {FxAnnotation::ID, FxAnnotation::Name,
    FxAnnotation::UIName, FxAnnotation::LongName, FxAnnotation::UIType, FxAnnotation::UIWidget,
    FxAnnotation::UIControl, FxAnnotation::UISubType, FxAnnotation::UIFlags, FxAnnotation::UIHelp,
    FxAnnotation::UITopic, FxAnnotation::UISubTopic, FxAnnotation::UISection, FxAnnotation::UICondition,
    FxAnnotation::UIHost, FxAnnotation::UIRange, FxAnnotation::UIMin, FxAnnotation::UIMax, FxAnnotation::Bounds,
    FxAnnotation::UIItems, FxAnnotation::Interpolation};

// The annotations of one variable, looked up once; an absent one reads as its default.
class AnnotationReader {
public:
    AnnotationReader(CMEShaderEffect& effect, XFX3DPARAM* variable) : m_effect(effect)
    {
        for (int i = 0; i < kAnnotationCount; ++i)
            m_handles[i] = effect.GetAnnotationByName(variable, kAnnotationNames[i]);
    }

    bool Has(Annotation a) const { return m_handles[a] != nullptr; }

    // Gives an empty text for an absent annotation, so callers that must tell "absent" from
    // "empty" ask Has first, as the name and control word lookups do.
    CFxString Text(Annotation a) const
    {
        std::string text;
        if (Has(a))
            m_effect.GetString(m_handles[a], &text);
        return CFxString(text);
    }

    // An absent annotation reads as 0. AddParameter asks Has(kID) first, so a variable without an
    // ID gets an automatic one instead of 0.
    int Int(Annotation a) const
    {
        int value = 0;
        if (Has(a))
            m_effect.GetInt(m_handles[a], &value);
        return value;
    }

    float Float(Annotation a, float absent) const
    {
        float value = absent;
        if (Has(a) && FxFailed(m_effect.GetFloat(m_handles[a], &value)))
            value = absent;
        return value;
    }

    // "v0" and "v1" as floats, 0 where missing.
    void Pair(Annotation a, float pair[2]) const
    {
        pair[0] = pair[1] = 0;
        if (Has(a) && FxFailed(m_effect.GetFloatArray(m_handles[a], pair, 2)))
            pair[0] = pair[1] = 0;
    }

    // The number of attributes of the annotation's element.
    uint32_t AttributeCount(Annotation a) const
    {
        _FX3DXPARAMETER_DESC desc;
        if (!Has(a) || FxFailed(m_effect.GetParameterDesc(m_handles[a], &desc)))
            return 0;
        return desc.Elements;
    }

    // "v0" .. "v(n-1)"; empty texts from the first missing attribute on.
    std::vector<std::string> Strings(Annotation a, uint32_t count) const
    {
        // The vector is sized before the call because GetStringArray fills an array of count texts
        // in place; a count of 0 skips the call.
        std::vector<std::string> texts(count);
        if (Has(a) && count > 0)
            m_effect.GetStringArray(m_handles[a], texts.data(), count);
        return texts;
    }

private:
    CMEShaderEffect& m_effect;
    XFX3DANNOTATION* m_handles[kAnnotationCount];
};

// Puts one formatted line into the error list and returns FX_FAIL, so a caller can refuse and
// leave in one statement. The format attribute lets the compiler check the arguments against the
// text.
__attribute__((format(printf, 1, 2))) uint32_t Refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const CFxString line = VFormat(format, args);
    va_end(args);
    CErrorsContainer::GetInstance().AddError(line);
    return FX_FAIL;
}

// Menu, option and ctarle defaults are integers, but the record also carries a four-component
// default, so the number is repeated in each component: 3 becomes (3, 3, 3, 3).
D3DXVECTOR4 Splat(int value)
{
    const float v = static_cast<float>(value);
    return D3DXVECTOR4(v, v, v, v);
}

void SetPair(float pair[2], float min, float max)
{
    pair[0] = min;
    pair[1] = max;
}

void SetAllRanges(SParamInfo& info, float min, float max)
{
    SetPair(info.bounds, min, max);
    SetPair(info.range, min, max);
    SetPair(info.graphRange, min, max);
    SetPair(info.graphSliderRange, min, max);
}

// Bounds and range 0..1 with both graphs 5 % wider on each side.
void SetUnitRanges(SParamInfo& info)
{
    SetPair(info.bounds, 0, 1);
    SetPair(info.range, 0, 1);
    SetPair(info.graphRange, -0.05f, 1.05f);
    SetPair(info.graphSliderRange, -0.05f, 1.05f);
}

void SetCounts(SParamInfo& info, uint32_t valueCount, uint32_t componentCount)
{
    info.valueCount = valueCount;
    info.componentCount = componentCount;
}

// Value and component counts of slider and angle controls, by columns and "UIControl".
void ApplySubForm(SParamInfo& info)
{
    // AddParameter has already set both counts to the column count, so a word not listed for that
    // width changes nothing: a two-column "point" keeps 2 and 2. "1_3" on four columns gives
    // valueCount 1 and componentCount 3, and three floats are written later.
    const CFxString& control = info.control;
    const bool pointForm = control == "2" || control == "point" || control == "offset";
    switch (info.columns) {
    case 4:
        if (control == "1")
            SetCounts(info, 1, 1);
        else if (pointForm)
            SetCounts(info, 2, 2);
        else if (control == "3")
            SetCounts(info, 3, 3);
        else if (control == "1_3")
            SetCounts(info, 1, 3);
        else if (control == "1_4")
            SetCounts(info, 1, 4);
        break;
    case 3:
        if (control == "1")
            SetCounts(info, 1, 1);
        else if (pointForm)
            SetCounts(info, 2, 2);
        else if (control == "1_3")
            SetCounts(info, 1, 3);
        break;
    case 2:
        if (control == "1")
            SetCounts(info, 1, 1);
        break;
    case 1:
        if (control == "progress" || control == "main_progress") {
            SetCounts(info, 1, 1);
            info.paramFlags |= 3;
            info.progressKind = control == "progress" ? 1 : 2;
        }
        break;
    default:
        break;
    }
}

// Items of slider, angle and gradient-map controls: up to four names from "UIItems", each
// falling back to name + suffix; without "UIItems" the four made-up names.
void ReadItems(const AnnotationReader& annotations, SParamInfo& info, const CFxString suffixes[4])
{
    info.items.clear();
    if (!annotations.Has(kUIItems)) {
        for (int i = 0; i < 4; ++i)
            info.items.push_back(info.name + suffixes[i]);
        return;
    }
    // Names past the fourth are dropped, since there are four suffixes to fall back on. With the
    // name "Pos" and the suffix "[1]", an empty second text becomes "Pos[1]"; a single-column
    // slider has empty suffixes, so its fallback is the bare name.
    const uint32_t count = std::min(annotations.AttributeCount(kUIItems), 4u);
    const std::vector<std::string> texts = annotations.Strings(kUIItems, count);
    for (uint32_t i = 0; i < count; ++i)
        info.items.push_back(texts[i].empty() ? info.name + suffixes[i] : CFxString(texts[i]));
    info.itemCount = count;
}

// The control word picks the kind; the order of the tests is the order of the kinds here.
int KindOfControlWord(const CFxString& word)
{
    if (word == FxControlWord::slider)
        return kControlKind_Slider;
    if (word == FxControlWord::angle)
        return kControlKind_Angle;
    if (word == FxControlWord::color)
        return kControlKind_Color;
    if (word == FxControlWord::menu)
        return kControlKind_Menu;
    if (word == FxControlWord::option)
        return kControlKind_Option;
    if (word == FxControlWord::tarle)
        return kControlKind_Tarle;
    if (word == FxControlWord::ctarle)
        return kControlKind_CTarle;
    if (word == FxControlWord::starle)
        return kControlKind_STarle;
    if (word == FxControlWord::random)
        return kControlKind_Random;
    // Compared over the length of the known word, so text that follows it still selects this kind;
    // the words above must match in full.
    if (std::strncmp(word, FxControlWord::autoRandom, std::strlen(FxControlWord::autoRandom)) == 0)
        return kControlKind_AutoRandom;
    return kControlKind_None;
}

} // namespace

CEffectParams::CEffectParams(CMEShaderEffect* effect) : m_pEffect(effect) {}

CEffectParams::~CEffectParams()
{
    m_pEffect = nullptr;
}

// Builds the entry in a local and inserts it at the very end, so an early return leaves the table
// as it was; just the automatic ID counter may have advanced. FX_OK does not prove that an entry
// exists, since an unknown control word returns it too.
uint32_t CEffectParams::AddParameter(XFX3DPARAM* variable)
{
    if (!m_pEffect)
        return FX_FAIL;
    CMEShaderEffect& effect = *m_pEffect;
    _FX3DXPARAMETER_DESC desc;
    const uint32_t described = effect.GetParameterDesc(variable, &desc);
    if (FxFailed(described))
        return described;
    const char* varName = desc.Name.c_str();

    // Class 0 passes without a look at its dimensions. Class 1 needs at most four columns and one
    // row, which is what the four-component default and the current[4] buffer below can hold.
    if (!(desc.Class == 0 || (desc.Class == 1 && desc.Columns <= 4 && desc.Rows <= 1)))
        return Refuse("Vector dimensions over 4 and Matrices are not supported: '%s'", varName);

    const AnnotationReader annotations(effect, variable);
    SParamInternalInfo entry;
    SParamInfo& info = entry.info;
    info.paramFlags = 4;
    info.uiFlags = 4;
    info.varName = desc.Name;

    if (!annotations.Has(kID)) {
        // IDs follow the order in which variables without an ID are offered. The number is used up
        // even if this variable is refused further down, so the IDs of later ones do not shift
        // when it is.
        ++m_nAutoID;
        if (m_nAutoID > kLastAutoID)
            return Refuse("AutoParameter ID out of range: ID=%d: '%s'", static_cast<int>(m_nAutoID), varName);
        info.id = (m_nAutoID << 4) | kAutoIDBase;
    } else {
        info.id = static_cast<uint32_t>(annotations.Int(kID));
    }
    // An explicit ID may equal an automatic ID handed out later; that parameter is refused
    // with the same line as any other duplicate instead of vanishing without a word.
    if (m_Params.count(info.id))
        return Refuse("Duplicated parameter ID=%d: '%s' ", static_cast<int>(info.id), varName);

    info.groupId = info.controlId = info.id;
    info.colorActive[0] = 0xFFC0C0C0;
    info.colorVisible[0] = 0xFFA0A0A0;
    info.hostClass = 3;
    info.hostKind = 0;
    info.reserved[0] = 3;
    info.reserved[1] = 0;
    info.reserved[2] = 284;
    info.reserved[3] = 18;
    info.controlKind = kControlKind_None;
    entry.savedDefaultInt = 0;

    // hostKind records which word was given, while hostClass also depends on the running host for
    // "video": it becomes 1 when g_NLE is 4 and stays 3 otherwise. An absent or unlisted word
    // leaves both at their starting values, 3 and 0.
    const CFxString host = annotations.Text(kUIHost);
    if (host == "video" && FxHostProfile::g_NLE == 4)
        info.hostClass = 1;
    else if (host == "none")
        info.hostClass = 1;
    else if (host == "wizard")
        info.hostClass = 5;
    if (host == "video")
        info.hostKind = 1;
    else if (host == "none")
        info.hostKind = 2;
    else if (host == "wizard")
        info.hostKind = 4;

    // Left empty for a single column, so that fallback item names equal the parameter name rather
    // than "Name[0]".
    CFxString suffixes[4];
    if (desc.Columns > 1) {
        suffixes[0] = "[0]";
        suffixes[1] = "[1]";
        suffixes[2] = "[2]";
        suffixes[3] = "[3]";
    }

    if (annotations.Has(kName))
        info.name = annotations.Text(kName);
    else if (annotations.Has(kUIName))
        info.name = annotations.Text(kUIName);
    else
        info.name = "Unknown";
    info.longName = annotations.Has(kLongName) ? annotations.Text(kLongName) : info.name;
    info.help = annotations.Text(kUIHelp);
    info.topic = annotations.Text(kUITopic);
    info.section = annotations.Text(kUISection);
    info.subTopic = annotations.Text(kUISubTopic);
    info.condition = annotations.Text(kUICondition);

    if (annotations.Has(kUIRange)) {
        annotations.Pair(kUIRange, info.range);
    } else {
        info.range[0] = annotations.Float(kUIMin, 0);
        info.range[1] = annotations.Float(kUIMax, 1);
        // Written as a negated comparison so that NaN limits are refused along with equal or
        // reversed ones. The check comes before the control word is read, so it also applies to
        // kinds that replace the range later, such as menu.
        if (!(info.range[0] < info.range[1]))
            return Refuse("Parameter range error: '%s'", varName);
    }
    if (annotations.Has(kBounds)) {
        annotations.Pair(kBounds, info.bounds);
        if (!(info.bounds[1] > info.bounds[0]))
            return Refuse("Bounds range error: '%s'", varName);
    } else {
        SetPair(info.bounds, info.range[0], info.range[1]);
    }
    // For a range of 0 to 10 the width is 10 and both graph ranges become -0.5 to 10.5.
    const float width = info.range[1] - info.range[0];
    SetPair(info.graphRange, info.range[0] - 0.05f * width, info.range[1] + 0.05f * width);
    SetPair(info.graphSliderRange, info.graphRange[0], info.graphRange[1]);

    info.columns = desc.Columns;
    info.dataType = desc.Type;
    info.dataClass = desc.Class;
    // UIType takes precedence even when its text is empty; UIWidget is consulted when UIType is
    // absent.
    const CFxString word = annotations.Has(kUIType) ? annotations.Text(kUIType) : annotations.Text(kUIWidget);
    info.control = annotations.Text(kUIControl);
    info.subType = annotations.Text(kUISubType);
    info.flagsText = annotations.Text(kUIFlags);

    const int kind = KindOfControlWord(word);
    if (kind == kControlKind_None) {
        // The variable still reaches the shaders with its default; no host sees or sets it.
        const char* const widgets = "slider, angle, color, menu, option, tarle, ctarle, starle, random, auto_random";
        if (!annotations.Has(kUIType) && !annotations.Has(kUIWidget))
            Refuse("Parameter '%s' is left out: it has no UIWidget; one of: %s", varName, widgets);
        else
            Refuse("Parameter '%s' is left out: UIWidget \"%s\" is unknown; one of: %s", varName, word.str().c_str(),
                widgets);
        return FX_OK;
    }
    info.controlKind = kind;
    // Starting point for the kinds below: a case that sets no counts of its own, such as random or
    // starle, keeps one per column.
    SetCounts(info, info.columns, info.columns);

    // The float read is tried whatever the kind, and a failure is just recorded, because the int
    // and bool kinds do not need it. The float kinds that take their default from the variable
    // test currentRead themselves.
    float current[4] = {0, 0, 0, 0};
    const bool currentRead = !FxFailed(effect.GetFloatX(variable, current, 4));
    int intValue = 0;
    if (FxFailed(effect.GetInt(variable, &intValue)))
        intValue = 0;
    const bool isFloat = info.dataType == kTypeFloat;
    const bool isInt = info.dataType == kTypeInt;
    const int id = static_cast<int>(info.id);

    switch (kind) {
    case kControlKind_Slider:
    case kControlKind_Angle:
        if (!isFloat || !currentRead)
            return Refuse("'slider' control is expected of 'float'-'float4' type! %s", varName);
        info.defaultValue = D3DXVECTOR4(current);
        ApplySubForm(info);
        ReadItems(annotations, info, suffixes);
        if (annotations.Text(kInterpolation) == FxAnnotation::integrate)
            info.interpolation = 1;
        break;

    case kControlKind_Color: {
        if (!isFloat)
            return Refuse("'color' control is expected of 'float3' or 'float4' type! %s", varName);
        if (!currentRead || info.columns < 3)
            return Refuse("'color' control is expected of 'float3' or 'float4' type! %d : %s", id, varName);
        SetUnitRanges(info);
        info.defaultValue = D3DXVECTOR4(current);
        // Compared on an upper-case copy, so info.control keeps its spelling. A four-column colour
        // with "rgb" gets counts of 3, so SetParamValue passes three floats, while the four
        // channel names below are still listed.
        CFxString control = info.control;
        if (info.columns == 4 && control.MakeUpper() == "RGB")
            SetCounts(info, 3, 3);
        static const char* const kChannels[4] = {"R", "G", "B", "A"};
        static const uint32_t kChannelColours[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF};
        for (uint32_t i = 0; i < std::min(info.columns, 4u); ++i) {
            info.items.push_back(kChannels[i]);
            info.colorActive[i] = kChannelColours[i];
        }
        break;
    }

    case kControlKind_Menu: {
        if (!isInt)
            return Refuse("'menu' control is expected of 'int' type! %s", varName);
        const uint32_t count = annotations.AttributeCount(kUIItems);
        if (count > kMaxMenuItems)
            return FX_FAIL;
        if (count > 0) {
            for (const std::string& text : annotations.Strings(kUIItems, count))
                info.items.push_back(CFxString(text));
            info.itemCount = count;
        } else {
            for (int i = 0; i < 8; ++i)
                info.items.push_back(CErrorsContainer::MakeString("Case %d", i));
        }
        // Set after the list is filled, because the upper end is the last index: three names give
        // 0 to 2. Without names there are eight made-up ones, "Case 0" to "Case 7", and the range
        // is 0 to 7.
        SetAllRanges(info, 0, static_cast<float>(info.items.size()) - 1);
        info.paramFlags = info.uiFlags = 0;
        info.defaultInt = intValue;
        info.defaultValue = Splat(intValue);
        SetCounts(info, 1, 1);
        break;
    }

    case kControlKind_Option: {
        if (!isInt && info.dataType != kTypeBool)
            return Refuse("'option' control is expected of 'int' or 'bool' type! %s", varName);
        // Saved before the ranges are overwritten: with the default range of 0 to 1 the slider
        // graph keeps 1.05 as its upper end while the other three ranges end at 1.
        const float sliderMax = info.graphSliderRange[1];
        SetPair(info.bounds, 0, 1);
        SetPair(info.range, 0, 1);
        SetPair(info.graphRange, 0, 1);
        SetPair(info.graphSliderRange, 0, sliderMax);
        info.paramFlags = info.uiFlags = 0;
        int value = intValue;
        if (!isInt) {
            bool flag = false;
            // A bool variable is read through GetBool and a failed read counts as off, so the
            // stored integer is 0 or 1; an int variable keeps its own number.
            value = !FxFailed(effect.GetBool(variable, &flag)) && flag ? 1 : 0;
        }
        info.defaultInt = value;
        info.defaultValue = Splat(value);
        entry.savedDefaultInt = value;
        SetCounts(info, 1, 1);
        info.items.push_back(info.name);
        break;
    }

    case kControlKind_Tarle: {
        if (!isFloat)
            return Refuse("'tarle' control is expected of 'float' type! %s", varName);
        SetUnitRanges(info);
        info.defaultValue = D3DXVECTOR4(0.5f, 0.5f, 0, 0);
        SetCounts(info, 1, 1);
        const CFxString tarleSuffixes[4] = {" X", " Y", " R", " File"};
        ReadItems(annotations, info, tarleSuffixes);
        break;
    }

    case kControlKind_CTarle:
        if (!isInt)
            return Refuse("'ctarle' control is expected of 'int' type! %s", varName);
        SetAllRanges(info, 0, 255);
        info.paramFlags = info.uiFlags = 0;
        info.defaultInt = intValue;
        info.defaultValue = Splat(intValue);
        SetCounts(info, 1, 1);
        break;

    case kControlKind_STarle: {
        if (!isFloat)
            return Refuse("'tarle' control is expected of 'float' type! %s", varName);
        SetUnitRanges(info);
        info.defaultValue = D3DXVECTOR4(0, 0, 0, 0);
        const CFxString starleSuffixes[4] = {" 1", " 2", " 3", " 4"};
        ReadItems(annotations, info, starleSuffixes);
        break;
    }

    case kControlKind_Random:
    case kControlKind_AutoRandom: {
        if (!isFloat || !currentRead)
            return Refuse("'random' control is expected of 'float'-'float4' type! %s", varName);
        info.defaultValue = D3DXVECTOR4(current);
        const bool automatic = kind == kControlKind_AutoRandom;
        if (info.help.IsEmpty())
            info.help = automatic ? kAutoRandomHelp : kRandomHelp;
        if (automatic)
            info.items = {"Variation", "Speed", "Density", "Style"};
        else
            info.items = {"Speed", "Density"};
        break;
    }

    default:
        break;
    }

    // Taken after the switch because the kinds set their defaults there. The ID was checked as
    // unused above, so emplace inserts the entry and does not quietly keep an older one.
    entry.handle = variable;
    entry.savedDefault = info.defaultValue;
    m_Params.emplace(info.id, std::move(entry));
    return FX_OK;
}

uint64_t CEffectParams::GetParamsCount() const
{
    return m_Params.size();
}

SParamInfo CEffectParams::GetParamAt(uint64_t index) const
{
    if (index >= m_Params.size())
        return SParamInfo();
    return std::next(m_Params.begin(), static_cast<std::ptrdiff_t>(index))->second.info;
}

XFX3DPARAM* CEffectParams::GetEffectParamHandle(uint32_t id)
{
    const auto found = m_Params.find(id);
    return found == m_Params.end() ? nullptr : found->second.handle;
}

// The pointer refers to the element inside the map. It stays good while later parameters are
// added, because std::map does not move its elements on insertion.
const CEffectParams::SParamInternalInfo* CEffectParams::FindEntry(uint32_t id) const
{
    const auto found = m_Params.find(id);
    return found == m_Params.end() || !m_pEffect ? nullptr : &found->second;
}

// The checks use the stored entry and not the caller's record, so a record whose kind or type was
// changed since it was handed out still writes the way the variable was declared.
uint32_t CEffectParams::SetParamValue(const SParamInfo& record, D3DXVECTOR4 value)
{
    const SParamInternalInfo* found = FindEntry(record.id);
    if (!found)
        return FX_FAIL;
    const SParamInternalInfo& entry = *found;
    const SParamInfo& info = entry.info;
    // Gradient-map values go to the gradient maps, never into the effect.
    switch (info.controlKind) {
    case kControlKind_Slider:
    case kControlKind_Angle:
    case kControlKind_Color:
    case kControlKind_Random:
    case kControlKind_AutoRandom:
        break;
    default:
        return FX_FAIL;
    }
    if (info.dataType != kTypeFloat)
        return FX_FAIL;
    if (info.columns == 1)
        return m_pEffect->SetFloat(entry.handle, value.x);
    // componentCount may be smaller than the column count: a four-column "1_3" slider writes x, y
    // and z, and w is not passed.
    return m_pEffect->SetFloatArray(entry.handle, value, info.componentCount);
}

// Serves menu and option entries. A ctarle entry also has an integer default but is refused here,
// and for a bool variable any non-zero value counts as true.
uint32_t CEffectParams::SetParamValue(const SParamInfo& record, int value)
{
    const SParamInternalInfo* found = FindEntry(record.id);
    if (!found)
        return FX_FAIL;
    const SParamInternalInfo& entry = *found;
    const SParamInfo& info = entry.info;
    if (info.controlKind != kControlKind_Menu && info.controlKind != kControlKind_Option)
        return FX_FAIL;
    if (info.columns != 1)
        return FX_FAIL;
    if (info.dataType == kTypeInt)
        return m_pEffect->SetInt(entry.handle, value);
    if (info.dataType == kTypeBool)
        return m_pEffect->SetBool(entry.handle, value != 0);
    return FX_FAIL;
}

// The order of the tests fixes the result: no effect gives FX_FAIL, an empty name FX_BADARG, an
// unknown name FX_FAIL. The variable may already be set when reading its description fails, so
// callers go by the result and not by the pointer.
uint32_t CEffectParams::FindVariable(const CFxString& name, XFX3DPARAM*& variable, _FX3DXPARAMETER_DESC& desc)
{
    if (!m_pEffect)
        return FX_FAIL;
    if (name.IsEmpty())
        return FX_BADARG;
    variable = m_pEffect->GetParameterByName(nullptr, name);
    if (!variable)
        return FX_FAIL;
    return m_pEffect->GetParameterDesc(variable, &desc);
}

// A variable with no columns or more than four is left unwritten and the call still returns FX_OK,
// so success does not prove that a value was stored.
uint32_t CEffectParams::SetVariable(const CFxString& name, D3DXVECTOR4 value)
{
    XFX3DPARAM* variable = nullptr;
    _FX3DXPARAMETER_DESC desc;
    const uint32_t found = FindVariable(name, variable, desc);
    if (found != FX_OK)
        return found;
    if (desc.Columns == 1)
        return m_pEffect->SetFloat(variable, value.x);
    if (desc.Columns >= 2 && desc.Columns <= 4)
        return m_pEffect->SetFloatArray(variable, value, desc.Columns);
    return FX_OK;
}

uint32_t CEffectParams::SetVariable(const CFxString& name, int value)
{
    XFX3DPARAM* variable = nullptr;
    _FX3DXPARAMETER_DESC desc;
    const uint32_t found = FindVariable(name, variable, desc);
    if (found != FX_OK)
        return found;
    if ((desc.Type == kTypeInt || desc.Type == kTypeBool) && desc.Columns == 1)
        return m_pEffect->SetInt(variable, value);
    return FX_OK;
}

// Puts the default in each record back to the value saved by AddParameter. The effect variables
// are not written, so they keep their current values until a setter runs.
void CEffectParams::RestoreDefaults()
{
    for (auto& [id, entry] : m_Params)
        entry.info.defaultValue = entry.savedDefault;
}
