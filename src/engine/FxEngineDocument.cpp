// The effect-description document: GetEffectXML writes the loaded effect's global facts, every
// parameter of its table with the description the plug-in builds its controls from, and the
// current values and keyframes; SetXMLData reads values, keys and topic states back from such
// a document. Numbers are written and read the same way whatever the process locale: the
// document travels between programs and machines.
#include "engine/FxEngine.h"

#include "controls/FxAnnotationNames.h"
#include "effect/FxKeyPoint.h"
#include "effect/FxParam.h"
#include "foundation/FxXML.h"
#include "shader/EffectParams.h"
#include "shader/ParamInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Keys of one value slot that the document holds at most.
constexpr int FX_DOCUMENT_MAX_KEYS = 128;
// Topic markers a document may name: the topic and subtopic counters' first 129 IDs.
constexpr int FX_TOPIC_ID_LAST = FX_TOPIC_MARKER_FIRST + 0x80;
// The subtopic counter in GetEffectXML starts at FX_RANDOM_MARKER_FIRST, so the range accepted on
// reading starts there too. Both limits are inclusive: offsets 0 to 0x80 make 129 IDs.
constexpr int FX_SUBTOPIC_ID_LAST = FX_RANDOM_MARKER_FIRST + 0x80;
// "TopicSel" is copied with this limit, its zero byte included.
constexpr size_t FX_TOPIC_SELECTION_LIMIT = 72;

// ---- Number text -----------------------------------------------------------------------

std::string Fixed3(double value)
{
    // The largest double needs 309 digits before the point; with sign, point and three decimals
    // that is 314 characters, so 512 leaves room for whatever double comes in.
    char text[512];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000");
}

// A value or key time in the shortest form that reads back as the same double: a value keeps
// its full precision on the way through a document (a position thousands of pixels wide moves
// by less than a thousandth), and neighbouring keys of a long clip never collide. Readers
// take the three-decimal form of older documents alike.
std::string Shortest(double value)
{
    // The shortest form that reads back exactly takes at most 24 characters for a double, so 64 is
    // ample.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

std::string Decimal(long long value) { return std::to_string(value); }

const char* SkipSpace(const char* text)
{
    // The range from tab to carriage return covers the five control characters that isspace
    // accepts in the "C" locale. The zero byte is not among them, so the loop stops at the end of
    // the text.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    return text;
}

// The leading number of a text, as atof reads it in the "C" locale; 0 when there is none.
double ReadDouble(const std::string& text)
{
    const char* begin = SkipSpace(text.c_str());
    // std::from_chars rejects a leading plus sign, which atof accepts, so it is stepped over here.
    if (*begin == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, text.c_str() + text.size(), value);
    // Trailing text is ignored, so "0.5abc" gives 0.5. A number beyond the range of a double, such
    // as "1e999", gives 0 rather than infinity.
    return result.ec == std::errc() ? value : 0.0;
}

// The leading integer of a text, as atoi reads it; out-of-range values are clamped.
int ReadInt(const std::string& text)
{
    const char* begin = SkipSpace(text.c_str());
    if (*begin == '+')
        ++begin;
    long long value = 0;
    const auto result = std::from_chars(begin, text.c_str() + text.size(), value);
    // When the digits overflow even a long long, from_chars leaves value at 0, so the sign in the
    // text has to choose the limit.
    if (result.ec == std::errc::result_out_of_range)
        return *begin == '-' ? INT32_MIN : INT32_MAX;
    if (result.ec != std::errc())
        return 0;
    // Numbers that fit a long long but not an int end here: "3000000000" becomes INT32_MAX.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// One handle byte from its document text (value x 255 + 0.5, truncated), kept within a byte
// whatever a forged document says.
unsigned HandleByte(const std::string& text)
{
    // This undoes the writer's byte / 255 in three decimals. Byte 128 is written as "0.502"; 0.502
    // x 255 + 0.5 = 128.51, which truncates to 128. Three decimals lose at most about 0.13 of a
    // byte step, so each byte survives the round trip.
    const double scaled = ReadDouble(text) * 255.0 + 0.5;
    // The negated comparison also catches NaN, which from_chars can produce from the text "nan"
    // and which must not reach the cast below.
    if (!(scaled > 0.0))
        return 0;
    // The upper test comes before the cast because converting a double too large for unsigned is
    // undefined behaviour.
    return scaled >= 255.0 ? 255u : static_cast<unsigned>(scaled);
}

// ---- Vocabulary --------------------------------------------------------------------------

const char* TilingText(uint32_t caps)
{
    // The value is compared as a whole, not as bits: a combination such as 129 gives "none".
    switch (caps) {
    case 1: return "any";
    case 128: return "overlap";
    default: return "none";
    }
}

const char* TypeText(uint32_t type)
{
    switch (type) {
    case 2: return "filter2i";
    case 3: return "filter3i";
    case 4: return "filter4i";
    case 16: return "transition";
    case 32: return "generator";
    default: return "filter";
    }
}

const char* DataTypeText(uint32_t type)
{
    // A null result makes GetEffectXML leave the Type attribute out; types other than 1 to 3
    // therefore appear in the document without one.
    switch (type) {
    case 1: return "bool";
    case 2: return "int";
    case 3: return "float";
    default: return nullptr;
    }
}

const char* ClassText(uint32_t dataClass)
{
    switch (dataClass) {
    case 0: return "scalar";
    case 1: return "vector";
    case 2: return "matrix_rows";
    case 3: return "matrix_columns";
    case 5: return "struct";
    case 6: return "matrix";
    case 7: return "array";
    default: return nullptr;
    }
}

// ApplyDocumentParameter compares the document's UIType with the same FxControlWord constants to
// recognise tarle, starle and ctarle, so both sides must keep using them. A kind without a word
// gets no UIType element.
const char* ControlKindText(int kind)
{
    switch (kind) {
    case kControlKind_Slider: return FxControlWord::slider;
    case kControlKind_Angle: return FxControlWord::angle;
    case kControlKind_Color: return FxControlWord::color;
    case kControlKind_Tarle: return FxControlWord::tarle;
    case kControlKind_CTarle: return FxControlWord::ctarle;
    case kControlKind_STarle: return FxControlWord::starle;
    case kControlKind_Menu: return FxControlWord::menu;
    case kControlKind_Option: return FxControlWord::option;
    case kControlKind_Random: return FxControlWord::random;
    case kControlKind_AutoRandom: return FxControlWord::autoRandom;
    default: return nullptr;
    }
}

const char* HostKindText(int kind)
{
    switch (kind) {
    case 1: return "video";
    case 2: return "none";
    case 4: return "wizard";
    default: return nullptr;
    }
}

// A list of IDs counts when it holds 1 to 127 entries; otherwise every parameter is selected.
bool ListApplies(const int* ids, int n) { return ids && n >= 1 && n <= 127; }

// A plain search with no check of the list; callers test ListApplies first, since a null pointer
// or a bad count must not get here.
bool Listed(int id, const int* ids, int n)
{
    return std::find(ids, ids + n, id) != ids + n;
}

// A null list, an empty one and one of 128 or more entries all select everything. An empty list
// therefore does not mean "nothing".
bool Selected(int id, const int* ids, int n) { return !ListApplies(ids, n) || Listed(id, ids, n); }

void SetArray(CFxXML& document, const char* parameter, const char* name, const std::vector<std::string>& values)
{
    // The pointers borrow the text of the strings in values, so the loop must take each string by
    // reference; a copy would be gone before the call below.
    std::vector<const char*> pointers;
    for (const std::string& value : values)
        pointers.push_back(value.c_str());
    document.SetParameterArray(parameter, name, pointers.data(), static_cast<int>(pointers.size()));
}

} // namespace

// Reads a text parameter at time 0 and returns an empty string when its size is outside 1 to
// kFxMaxValueSize, so callers can't tell a missing value from an empty one.
std::string CFxEngine::TextValueAt0(int id)
{
    unsigned char buffer[kFxMaxValueSize + 1] = {};
    if (m_Data.GetValueSize(id) < 1 || m_Data.GetValueSize(id) > kFxMaxValueSize)
        return std::string();
    GetParamValue(id, 0.0, buffer);
    const char* text = reinterpret_cast<const char*>(buffer);
    // The search for the zero byte stops at the slot's size, so a text that fills its slot without
    // a terminator is still cut at the right place.
    return std::string(text, strnlen(text, static_cast<size_t>(m_Data.GetValueSize(id))));
}

// Writes text straight into the parameter's value buffer as its value at key 0. It returns 0 and
// changes nothing when there is no buffer, no room, or the data type is not 11, the type used for
// text.
int CFxEngine::SetTextValue(int id, const std::string& text)
{
    unsigned char* buffer = m_Data.GetValuePtr(id);
    const int size = m_Data.GetValueSize(id);
    if (!buffer || size < 1 || GetParamDataType(id) != 11)
        return 0;
    m_Data.SetParamActiveKey(id, 0);
    // One byte is kept for the terminator: a slot of 80 bytes takes at most 79 characters and
    // longer text is cut without notice.
    const size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), copied);
    // Clearing the whole rest of the slot, not just one byte, terminates the text and removes the
    // tail of a longer earlier one.
    std::memset(buffer + copied, 0, static_cast<size_t>(size) - copied);
    // The bytes were changed through a raw pointer, so this call has to follow the copy, for the
    // same key 0 that was made active above.
    m_Data.UpdateValue(id, 0);
    return 1;
}

int CFxEngine::GetEffectXML(CFxXML& document, int* ids, int n)
{
    // This tests for a null list, not for ListApplies: an empty but non-null list still writes the
    // values of every named parameter, yet leaves out long names and help texts.
    const bool whole = ids == nullptr;

    // Effect attributes.
    if (GetParamDataType(FX_PARAM_EFFECT_FILE) == 11) {
        // The file name only: the writer's own folders mean nothing where the document is read.
        std::string path = TextValueAt0(FX_PARAM_EFFECT_FILE);
        // Both separators are searched because the path may come from either platform:
        // "C:\fx\Glow.fx" becomes "Glow.fx". A path that ends in a separator becomes empty and no
        // FxFile is written.
        const size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos)
            path.erase(0, slash + 1);
        if (!path.empty())
            document.SetEffectVariable("FxFile", path.c_str());
    }
    unsigned char checkSum[kFxMaxValueSize] = {};
    GetParamValue(FX_PARAM_CHECKSUM, 0.0, checkSum);
    // The first four bytes are taken as an unsigned number, so a checksum with its top bit set is
    // written as a large positive decimal, not a negative one.
    uint32_t word;
    std::memcpy(&word, checkSum, sizeof word);
    document.SetEffectVariable("FxCheckSum", Decimal(word).c_str());

    // Globals.
    const CDXEffectRender& render = m_Render;
    document.SetGlobalElement("TilingCaps", TilingText(render.GetEffectTilingCaps()));
    document.SetGlobalElement("HostVersion", Decimal(render.GetEffectHostVersion()).c_str());
    document.SetGlobalElement("Type", TypeText(render.GetEffectType()));
    document.SetGlobalElement("MediaCaps", render.GetEffectMediaCaps() == 3 ? "any" : "video");
    // Empty strings produce no element at all, so a reader sees a missing element rather than an
    // empty one.
    const auto optional = [&document](const char* name, const CFxString& value) {
        if (!value.IsEmpty())
            document.SetGlobalElement(name, value);
    };
    optional("EffectFolder", render.GetEffectFolder());
    optional("PresetsFolder", render.GetPresetsFolder());
    optional("TarlesFolder", render.GetTarlesFolder());
    optional("EffectHelp", render.GetEffectHelpFile());
    optional("EffectName", render.GetEffectName());
    optional("EffectPackage", render.GetEffectPack());
    document.SetGlobalElement("EffectID", Decimal(render.GetEffectID()).c_str());
    optional("Flags", render.GetEffectFlags());
    optional("SasEffectSource", render.GetEffectSource());
    optional("SasEffectAuthoring", render.GetEffectAuthor());
    optional("SasEffectAuthoringSoftware", render.GetEffectAuthoringSoftware());
    optional("SasEffectCategory", render.GetEffectCategory());
    optional("SasEffectCompany", render.GetEffectCompany());
    optional("SasEffectDescription", render.GetEffectDescription());
    optional("SasEffectHelp", render.GetEffectHelp());
    optional("SasEffectRevision", render.GetEffectRevision());

    // Without a table the document keeps the globals already written, and the result is 0, the
    // same as after a full run.
    const CEffectParams* table = render.GetEffectParameters();
    if (!table)
        return 0;
    int topicCounter = FX_TOPIC_MARKER_FIRST;
    int subTopicCounter = FX_RANDOM_MARKER_FIRST;
    const uint64_t count = table->GetParamsCount();
    for (uint64_t index = 0; index < count; ++index) {
        const SParamInfo info = table->GetParamAt(index);
        // Markers are numbered as DefineParams numbers them: one per entry with a topic text,
        // as long as the marker parameter exists.
        int topicMarker = 0;
        // Numbering must come before the skip of unnamed entries and must ignore the selection;
        // otherwise later markers would get the IDs of earlier ones. If the first and third
        // entries have a topic text, they get FX_TOPIC_MARKER_FIRST and the ID after it. Zero
        // means the entry has no marker.
        int subTopicMarker = 0;
        if (!info.topic.IsEmpty() && m_Data.GetValuePtr(topicCounter))
            topicMarker = topicCounter++;
        if (!info.subTopic.IsEmpty() && m_Data.GetValuePtr(subTopicCounter))
            subTopicMarker = subTopicCounter++;
        // The variable name is the key under which each later call finds this parameter in the
        // document, so an entry without one can't be written.
        if (info.varName.IsEmpty())
            continue;
        const char* name = info.varName;
        const int id = static_cast<int>(info.id);
        const bool isFloat = info.dataType == 3;

        if (const char* text = DataTypeText(info.dataType))
            document.SetParameterVariable(name, "Type", text);
        if (const char* text = ClassText(info.dataClass))
            document.SetParameterVariable(name, "Class", text);
        if (info.columns != 1)
            document.SetParameterVariable(name, "Columns", Decimal(info.columns).c_str());

        const auto element = [&document, name](const char* element, const CFxString& value) {
            if (!value.IsEmpty())
                document.SetParameterElement(name, element, value);
        };
        element(FxAnnotation::Name, info.name);
        document.SetParameterElement(name, FxAnnotation::ID, Decimal(info.id).c_str());
        if (info.groupId != info.id)
            document.SetParameterElement(name, "GroupID", Decimal(info.groupId).c_str());
        if (info.controlId != info.id)
            document.SetParameterElement(name, "ControlID", Decimal(info.controlId).c_str());
        if (const char* text = ControlKindText(info.controlKind))
            document.SetParameterElement(name, FxAnnotation::UIType, text);
        element(FxAnnotation::UIControl, info.control);
        element(FxAnnotation::UISubType, info.subType);
        element(FxAnnotation::UIFlags, info.flagsText);
        if (whole && info.longName != info.name)
            element(FxAnnotation::LongName, info.longName);
        if (whole)
            element(FxAnnotation::UIHelp, info.help);
        element(FxAnnotation::UITopic, info.topic);
        element(FxAnnotation::UISubTopic, info.subTopic);
        element(FxAnnotation::UISection, info.section);
        if (info.hostKind != 0)
            if (const char* text = HostKindText(info.hostKind))
                document.SetParameterElement(name, FxAnnotation::UIHost, text);
        if (info.interpolation == 1)
            document.SetParameterElement(name, FxAnnotation::Interpolation, FxAnnotation::integrate);

        // Arrays. A fresh record's range and bounds are 0 to 1; only other values are written.
        const SParamInfo fresh;
        // If one end differs, both are written, because the array has no way to name a single end.
        if (isFloat && (info.range[0] != fresh.range[0] || info.range[1] != fresh.range[1]))
            SetArray(document, name, FxAnnotation::UIRange, {Fixed3(info.range[0]), Fixed3(info.range[1])});
        // An end calls for the bounds array only if it differs from the fresh value and from the
        // range at the same end. With range 0 to 10, bounds 0 to 10 are left out, while bounds 0
        // to 20 are written as "0.000" and "20.000".
        bool boundsDiffer = false;
        for (int end = 0; end < 2; ++end)
            boundsDiffer |= info.bounds[end] != fresh.bounds[end] && info.bounds[end] != info.range[end];
        if (isFloat && boundsDiffer)
            SetArray(document, name, FxAnnotation::Bounds, {Fixed3(info.bounds[0]), Fixed3(info.bounds[1])});
        // The smaller of the declared count and the real list size prevents reading past the list.
        // A list of more than 128 items is left out whole, not shortened.
        const size_t items = std::min<size_t>(info.items.size(), info.itemCount);
        if (items >= 1 && items <= 128) {
            std::vector<std::string> values;
            for (size_t i = 0; i < items; ++i)
                values.push_back(info.items[i].str());
            SetArray(document, name, FxAnnotation::UIItems, values);
        }
        // The limit of four keeps the walk from defaultValue.x within four consecutive floats.
        // Parameters that are not float write one integer whatever their column count.
        if (info.columns <= 4) {
            std::vector<std::string> values;
            if (isFloat) {
                const float* components = &info.defaultValue.x;
                for (uint32_t i = 0; i < info.columns; ++i)
                    values.push_back(Fixed3(components[i]));
            } else {
                values.push_back(Decimal(info.defaultInt));
            }
            SetArray(document, name, "Default", values);
        }

        // Values of the selected parameters.
        if (Selected(id, ids, n)) {
            const int kind = info.controlKind;
            const bool textKind = kind == kControlKind_CTarle || kind == kControlKind_STarle;
            // Random, AutoRandom and Tarle kinds have a fixed number of slots that replaces
            // valueCount. Tarle has three numeric slots here; its fourth, a text, is written after
            // the loop. A count above four writes no slots.
            uint32_t slots = info.valueCount;
            if (kind == kControlKind_Random)
                slots = 2;
            else if (kind == kControlKind_AutoRandom)
                slots = 4;
            else if (kind == kControlKind_Tarle)
                slots = 3;
            if (slots > 4)
                slots = 0;
            for (uint32_t j = 0; j < slots; ++j) {
                // The slots of one parameter have consecutive IDs: for ID 40, slot v2 is parameter
                // 42. ApplyDocumentParameter relies on the same layout.
                const int p = id + static_cast<int>(j);
                if (!HaveKeys(p)) {
                    std::string value;
                    unsigned char buffer[kFxMaxValueSize] = {};
                    if (textKind) {
                        value = TextValueAt0(p);
                    } else if (isFloat) {
                        // Float parameters are stored as doubles. The copy through memcpy avoids
                        // reading the byte buffer through a pointer of another type, and the
                        // zeroed buffer gives 0 if nothing is filled in.
                        double number;
                        GetParamValue(p, 0.0, buffer);
                        std::memcpy(&number, buffer, sizeof number);
                        value = Shortest(number);
                    } else {
                        int32_t number;
                        GetParamValue(p, 0.0, buffer);
                        std::memcpy(&number, buffer, sizeof number);
                        value = Decimal(number);
                    }
                    document.SetParameterData(name, static_cast<int>(j), value.c_str());
                } else if (isFloat) {
                    // Keys past the first 128 are not written. The reader applies the same limit.
                    const int keys = std::min(GetKeyCount(p), FX_DOCUMENT_MAX_KEYS);
                    for (int k = 0; k < keys; ++k) {
                        CFxKeyPoint point;
                        // A key that can't be fetched is skipped, but the later ones keep their
                        // own index k in the document.
                        if (!GetKeyPoint(p, k, &point))
                            continue;
                        std::string handles[4];
                        // The four handle bytes are packed with the lowest byte first. 0x80FF0040
                        // gives "0.251", "0.000", "1.000" and "0.502", and HandleByte turns these
                        // back into 0x40, 0x00, 0xFF and 0x80.
                        for (int b = 0; b < 4; ++b)
                            handles[b] = Fixed3(((point.m_Bezier >> (8 * b)) & 0xFF) / 255.0);
                        document.SetParameterKey(name, static_cast<int>(j), k, Shortest(point.m_Value).c_str(),
                            Shortest(point.m_Time).c_str(), handles[0].c_str(), handles[1].c_str(),
                            handles[2].c_str(), handles[3].c_str());
                    }
                }
            }
            // Slot v3 of a Tarle lies outside the three slots of the loop. For a CTarle, slot v0
            // is written here whatever the slot count and key state were.
            if (kind == kControlKind_Tarle)
                document.SetParameterData(name, 3, TextValueAt0(id + 3).c_str());
            else if (kind == kControlKind_CTarle)
                document.SetParameterData(name, 0, TextValueAt0(id).c_str());
        }

        // Topic states: "C;" or "O;" and the selection text of the entry's markers.
        const auto markerState = [&](int marker, const char* idName, const char* stateName, const char* selName) {
            // Both calls test the topic's marker, so a subtopic's state follows the selection of
            // its topic as well as that of the parameter itself.
            if (!marker || !Selected(id, ids, n) || !Selected(topicMarker, ids, n))
                return;
            const std::string text = TextValueAt0(marker);
            if (text.empty() || text.size() > 79)
                return;
            document.SetParameterUIData(name, idName, Decimal(marker).c_str());
            // The text is split after its second character: "O;Blur" gives the state "O;" and the
            // selection "Blur".
            document.SetParameterUIData(name, stateName, text.substr(0, 2).c_str());
            // The length test is needed because substr(2) throws for a text of one character.
            document.SetParameterUIData(name, selName, text.size() > 2 ? text.substr(2).c_str() : "");
        };
        markerState(topicMarker, "TopicID", "TopicState", "TopicSel");
        markerState(subTopicMarker, "SubTopicID", "SubTopicState", "SubTopicSel");
    }
    return 0;
}

// Loads the document and applies its elements one by one through ApplyDocumentParameter. An early
// return there abandons one element; the loop goes on with the next.
void CFxEngine::SetXMLData(void* text, int* ids, int n)
{
    if (!text)
        return;
    CFxXML document;
    document.Load(static_cast<const char*>(text));

    std::string fxFile;
    if (document.GetEffectVariable("FxFile", &fxFile) && !fxFile.empty())
        SetTextValue(FX_PARAM_EFFECT_FILE, fxFile);

    // This return comes before the time settings are touched, so there is nothing to restore on
    // it.
    const unsigned elements = document.GetParametersNum();
    if (elements == 0)
        return;
    // Values are applied where they are written: no snapping to the frame grid, and no
    // moving of the current time to each key set.
    const int savedDiscretize = m_Time.discretize;
    const int savedSync = GetSyncState();
    m_Time.discretize = 0;
    SetSyncState(0);

    const bool listApplies = ListApplies(ids, n);
    for (unsigned index = 0; index < elements; ++index)
        ApplyDocumentParameter(document, document.GetParameterByIndex(static_cast<int>(index)), ids, n, listApplies);

    // Both settings belong to the engine and outlast this call, so a return added between the
    // change and this point would leave snapping and syncing switched off.
    m_Time.discretize = savedDiscretize;
    SetSyncState(savedSync);
}

// Applies one parameter element: first its values and keys, then its topic states. The caller must
// have turned off discretizing and syncing, and passes listApplies so that the list is judged once
// for the whole document.
void CFxEngine::ApplyDocumentParameter(CFxXML& document, void* element, int* ids, int n, bool listApplies)
{
    std::string text;
    int topicId = 0;
    int subTopicId = 0;
    if (document.GetParameterUIData(element, "TopicID", &text)) {
        topicId = ReadInt(text);
        // These IDs come from the document and choose the parameter that gets written at the end,
        // so a number outside the marker range becomes 0, "no marker".
        if (topicId < FX_TOPIC_MARKER_FIRST || topicId > FX_TOPIC_ID_LAST)
            topicId = 0;
    }
    if (document.GetParameterUIData(element, "SubTopicID", &text)) {
        subTopicId = ReadInt(text);
        if (subTopicId < FX_RANDOM_MARKER_FIRST || subTopicId > FX_SUBTOPIC_ID_LAST)
            subTopicId = 0;
    }
    std::string uiType;
    document.GetElementValue(document.GetChildElement(element, FxAnnotation::UIType), &uiType);
    const bool tarle = uiType == FxControlWord::tarle;
    const bool textKind = uiType == FxControlWord::starle || uiType == FxControlWord::ctarle;

    std::string idText;
    if (!document.GetElementValue(document.GetChildElement(element, FxAnnotation::ID), &idText))
        return;
    const int id = ReadInt(idText);
    // ReadInt gives 0 for text that is not a number, so a malformed ID ends here together with IDs
    // the loaded effect doesn't have. The element's topic states are dropped too.
    if (id == 0 || !m_Data.GetValuePtr(id))
        return;
    const bool paramCounts = !listApplies || Listed(id, ids, n);
    // Values and topic states are selected separately: a list that names just a topic marker
    // restores the topic's state and leaves the parameter's values alone.
    const bool topicCounts = !listApplies || Listed(topicId, ids, n) || Listed(subTopicId, ids, n);

    void* data = document.GetChildElement(element, "Data");
    if (paramCounts && data) {
        const int slots = static_cast<int>(document.GetElementChildsNum(data));
        // A slot's key state: "true" starts a fresh curve, "false" a static value; the text
        // decides whether the slot can be read at all.
        const auto keyState = [&](int p, void* slot, bool& keyed) {
            // Existing keys are dealt with before the slot's text is examined, so this happens
            // even when the slot then proves unreadable.
            if (HaveKeys(p))
                SetKeysState(p, 4);
            std::string state;
            if (!slot || !document.GetElementVariable(slot, "HaveKeys", &state))
                return false;
            if (state != "true" && state != "false")
                return false;
            keyed = state == "true";
            if (keyed)
                SetKeysState(p, 3);
            return true;
        };
        // When the next ID belongs to this parameter's group, the key state of v0 stands for the
        // grouped slots. Otherwise each slot must carry its own HaveKeys.
        const bool shared = slots <= 1 || m_Data.GetGroupID(id + 1) == id;
        bool keyed = false;
        // For a group, an unreadable v0 ends the whole element, topic states included. For
        // separate slots the test is skipped here and made in the loop, where a failure costs one
        // slot.
        if (shared && !keyState(id, document.GetChildElement(data, "v0"), keyed))
            return;
        const int type = GetParamDataType(id);
        for (int j = 0; j < slots; ++j) {
            const std::string slotName = "v" + std::to_string(j);
            void* slot = document.GetChildElement(data, slotName.c_str());
            if (!slot)
                continue;
            const int p = id + j;
            bool slotKeyed = keyed;
            // In a Tarle, v2 and v3 have their own key state even when the group shares one: with
            // "true" on v0 and "false" on v2, v0 and v1 take keys while v2 takes a static value.
            if (((tarle && j >= 2) || !shared) && !keyState(p, slot, slotKeyed))
                continue;
            std::string value;
            // Text is handled before the key state is looked at, so a text slot marked as keyed
            // still gets its plain value.
            if ((tarle && j == 3) || textKind) {
                if (document.GetParameterData(element, j, &value))
                    SetTextValue(p, value);
            } else if (!slotKeyed) {
                if (!document.GetParameterData(element, j, &value))
                    continue;
                // The type is that of the first slot and serves for all of them. Type 1 is read as
                // a double, and an empty text leaves the value as it was.
                if (type == 1 && !value.empty())
                    SetValue(p, 0, ReadDouble(value));
                else if (type >= 3 && type <= 10)
                    SetValue(p, 0, static_cast<unsigned int>(ReadInt(value)));
            } else if (type == 1) {
                const int keys = std::min(static_cast<int>(document.GetParameterDataKeysNum(element, j)),
                    FX_DOCUMENT_MAX_KEYS);
                for (int k = 0; k < keys; ++k) {
                    std::string v, t, h[4];
                    if (!document.GetParameterDataKey(element, j, k, &v, &t, &h[0], &h[1], &h[2], &h[3]))
                        continue;
                    // A key with one missing part is dropped whole, because ReadDouble would turn
                    // the empty text into a 0 that looks like real data.
                    if (v.empty() || t.empty() || h[0].empty() || h[1].empty() || h[2].empty() || h[3].empty())
                        continue;
                    unsigned word = 0;
                    for (int b = 0; b < 4; ++b)
                        word |= HandleByte(h[b]) << (8 * b);
                    // The constructor takes time before value, while the document calls take value
                    // before time; swapping them would compile without complaint.
                    CFxKeyPoint point(ReadDouble(t), ReadDouble(v), word);
                    // The qualified name calls the CFxEffect version directly, without virtual
                    // dispatch. The 1.0 is the same for each key; the key's real time arrives with
                    // the point set at index k.
                    CFxEffect::InsertKey(p, 1.0);
                    SetKeyPoint(p, k, &point);
                }
            }
        }
    }

    if (!topicCounts || !document.GetChildElement(element, "UIData"))
        return;
    const auto applyState = [&](int marker, const char* stateName, const char* selName) {
        if (!m_Data.GetValuePtr(marker))
            return false;
        std::string state, selection;
        document.GetParameterUIData(element, stateName, &state);
        document.GetParameterUIData(element, selName, &selection);
        // A selection longer than 72 bytes is refused, not cut. One of exactly 72 passes and loses
        // its last byte below, since the limit counts the terminator.
        if (selection.size() > FX_TOPIC_SELECTION_LIMIT)
            return false;
        // One character of the state is used and the semicolon is added anew, so "O;" with "Blur"
        // becomes "O;Blur" again. A missing state puts a zero byte first, which TextValueAt0 reads
        // as an empty text.
        std::string value(1, state.empty() ? '\0' : state[0]);
        value += ';';
        value += selection.substr(0, FX_TOPIC_SELECTION_LIMIT - 1);
        SetTextValue(marker, value);
        return true;
    };
    // The subtopic is applied only after its topic succeeded; a missing topic marker or an
    // overlong topic selection leaves both unchanged.
    if (!applyState(topicId, "TopicState", "TopicSel"))
        return;
    applyState(subTopicId, "SubTopicState", "SubTopicSel");
}
