// The effect-description document, checked name by name against the vocabulary its readers
// (the plug-in, the browser and other engines) know: a name the writer misspells would pass a
// round trip through the engine's own reader, which shares the misspelling, but not this list.
#include "InstanceDataTest.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

const Names kEffectAttributes = {"FxFile", "FxCheckSum"};
// Only membership is checked for these children, not their order. The names are not added to
// `seen`, so the closing list of the test cannot ask for them.
const Names kEffectChildren = {"Globals", "Parameters", "Code"};
// In the order they are written.
const Names kGlobals = {"TilingCaps", "HostVersion", "Type", "MediaCaps", "EffectFolder", "PresetsFolder",
    "TarlesFolder", "EffectHelp", "EffectName", "EffectPackage", "EffectID", "Flags", "SasEffectSource",
    "SasEffectAuthoring", "SasEffectAuthoringSoftware", "SasEffectCategory", "SasEffectCompany",
    "SasEffectDescription", "SasEffectHelp", "SasEffectRevision"};
// UIType, by contrast, is a child element with its own word list. Type and Class are looked up by
// value for every parameter, so leaving either out fails as surely as misspelling it.
const Names kParameterAttributes = {"Type", "Class", "Columns"};
// Text elements, arrays, then values and topic state, in the order they are written.
const Names kParameterChildren = {"Name", "ID", "GroupID", "ControlID", "UIType", "UIControl", "UISubType", "UIFlags",
    "LongName", "UIHelp", "UITopic", "UISubTopic", "UISection", "UIHost", "Interpolation", "UIRange", "Bounds",
    "UIItems", "Default", "Data", "UIData"};
// Members of this list carry their values as attributes v0, v1 and so on, and CheckDocument uses
// it to decide which children get the numbering check. A new array element has to be added here as
// well as to kParameterChildren, or its attribute names go unchecked.
const Names kArrays = {"UIRange", "Bounds", "UIItems", "Default"};
const Names kUIData = {"TopicID", "TopicState", "TopicSel", "SubTopicID", "SubTopicState", "SubTopicSel"};
// Compared as a whole list rather than looked up one by one, so a keyed point must have all six
// attributes in this order.
const Names kKeyAttributes = {"V", "T", "KbX", "KbY", "KaX", "KaY"};

// The words some texts are made of.
const Names kTilingWords = {"none", "any", "overlap"};
const Names kTypeWords = {"filter", "filter2i", "filter3i", "filter4i", "transition", "generator"};
const Names kMediaWords = {"video", "any"};
const Names kDataTypeWords = {"bool", "int", "float"};
// Looked up for the Class attribute of every parameter, so an empty or absent Class fails too.
const Names kClassWords = {"scalar", "vector", "matrix_rows", "matrix_columns", "struct", "matrix", "array"};
const Names kControlWords = {"slider", "angle", "color", "tarle", "ctarle", "starle", "menu", "option", "random",
    "auto_random"};
const Names kHostWords = {"video", "none", "wizard"};

// The comparison is exact and case-sensitive. An empty string is in none of the lists, which is
// how a missing element or attribute gets caught by the word checks.
bool Known(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Position of a name in its list, so that order can be checked.
size_t Position(const Names& names, const std::string& name)
{
    // A name not in the list gives names.size(), one past the last valid index; for kGlobals that
    // is 20. After such a name, a known name that follows is reported as out of order as well, so
    // the first failure is the one to read.
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// "v0", "v1", ... in order, or "Key0", "Key1", ...
bool Numbered(const std::string& name, const std::string& prefix, size_t index)
{
    // std::to_string writes no leading zeros, so index 1 matches "v1" but not "v01". Callers pass
    // a running counter, which makes a gap or a repeat fail from that point on.
    return name == prefix + std::to_string(index);
}

// Every name and word of a description, checked; each name seen goes into `seen`.
void CheckDocument(const pugi::xml_document& document, std::set<std::string>& seen)
{
    // The ASSERT macros below return from this function alone, which is why it returns void. The
    // calling test carries on after such a failure, with `seen` holding just what was gathered up
    // to then.
    const pugi::xml_node root = document.document_element();
    ASSERT_STREQ(root.name(), "Qivra");
    // Exactly one child is required because everything below looks at the first child and would
    // silently pass over a second Effect.
    ASSERT_EQ(std::distance(root.children().begin(), root.children().end()), 1);
    const pugi::xml_node effect = root.first_child();
    ASSERT_STREQ(effect.name(), "Effect");
    for (const pugi::xml_attribute attribute : effect.attributes()) {
        EXPECT_TRUE(Known(kEffectAttributes, attribute.name())) << attribute.name();
        seen.insert(attribute.name());
    }
    for (const pugi::xml_node child : effect.children())
        EXPECT_TRUE(Known(kEffectChildren, child.name())) << child.name();

    // Holds the list position of the previous element. TilingCaps (0), Type (2), MediaCaps (3)
    // passes, while HostVersion (1) after Type fails. Equal positions are accepted, so a repeated
    // element is not reported here.
    size_t last = 0;
    for (const pugi::xml_node global : effect.child("Globals").children()) {
        const std::string name = global.name();
        EXPECT_TRUE(Known(kGlobals, name)) << name;
        EXPECT_GE(Position(kGlobals, name), last) << name << " out of order";
        last = Position(kGlobals, name);
        seen.insert(name);
    }
    const pugi::xml_node globals = effect.child("Globals");
    // pugixml returns an empty string for a child that does not exist, so these three checks also
    // demand that TilingCaps, Type and MediaCaps be present.
    EXPECT_TRUE(Known(kTilingWords, globals.child_value("TilingCaps"))) << globals.child_value("TilingCaps");
    EXPECT_TRUE(Known(kTypeWords, globals.child_value("Type"))) << globals.child_value("Type");
    EXPECT_TRUE(Known(kMediaWords, globals.child_value("MediaCaps"))) << globals.child_value("MediaCaps");

    for (const pugi::xml_node parameter : effect.child("Parameters").children()) {
        // Parameter element names are the effect's own and so are not checked against a list; the
        // trace puts the name into each failure message from this round of the loop.
        SCOPED_TRACE(parameter.name());
        for (const pugi::xml_attribute attribute : parameter.attributes()) {
            EXPECT_TRUE(Known(kParameterAttributes, attribute.name())) << attribute.name();
            seen.insert(attribute.name());
        }
        // Both attributes are required here, whereas UIType, UIHost and Interpolation further down
        // are optional and are tested only when the element exists.
        EXPECT_TRUE(Known(kDataTypeWords, parameter.attribute("Type").value())) << parameter.attribute("Type").value();
        EXPECT_TRUE(Known(kClassWords, parameter.attribute("Class").value())) << parameter.attribute("Class").value();
        size_t order = 0;
        for (const pugi::xml_node child : parameter.children()) {
            const std::string name = child.name();
            EXPECT_TRUE(Known(kParameterChildren, name)) << name;
            EXPECT_GE(Position(kParameterChildren, name), order) << name << " out of order";
            order = Position(kParameterChildren, name);
            seen.insert(name);
            if (Known(kArrays, name)) {
                // The counter restarts for every array element, so each must begin at v0. An array
                // without attributes passes.
                size_t i = 0;
                for (const pugi::xml_attribute value : child.attributes())
                    EXPECT_TRUE(Numbered(value.name(), "v", i++)) << name << " " << value.name();
            }
        }
        if (parameter.child("UIType")) {
            EXPECT_TRUE(Known(kControlWords, parameter.child_value("UIType"))) << parameter.child_value("UIType");
        }
        if (parameter.child("UIHost")) {
            EXPECT_TRUE(Known(kHostWords, parameter.child_value("UIHost"))) << parameter.child_value("UIHost");
        }
        if (parameter.child("Interpolation")) {
            EXPECT_STREQ(parameter.child_value("Interpolation"), "integrate");
        }
        // If the parameter has no UIData, child() gives a null node whose attribute range is
        // empty, and the loop does nothing.
        for (const pugi::xml_attribute attribute : parameter.child("UIData").attributes()) {
            EXPECT_TRUE(Known(kUIData, attribute.name())) << attribute.name();
            seen.insert(attribute.name());
        }
        size_t slot = 0;
        for (const pugi::xml_node value : parameter.child("Data").children()) {
            EXPECT_TRUE(Numbered(value.name(), "v", slot++)) << value.name();
            const std::string keyed = value.attribute("HaveKeys").value();
            // Fatal because the attributes expected of the points below depend on this word; any
            // other text would be judged as the unkeyed form.
            ASSERT_TRUE(keyed == "true" || keyed == "false") << value.name() << " HaveKeys=" << keyed;
            // Together with the check above, which needs HaveKeys to be there, a count of one
            // means a value node has no other attribute.
            ASSERT_EQ(std::distance(value.attributes().begin(), value.attributes().end()), 1) << value.name();
            // The word is stored with the attribute name so that the test can demand both states,
            // a keyed and an unkeyed value, from its closing list.
            seen.insert("HaveKeys=" + keyed);
            size_t key = 0;
            for (const pugi::xml_node point : value.children()) {
                EXPECT_TRUE(Numbered(point.name(), "Key", key++)) << point.name();
                Names attributes;
                for (const pugi::xml_attribute attribute : point.attributes())
                    attributes.push_back(attribute.name());
                // The vectors must match in length and order: V, T and the four Kb and Ka
                // attributes for a keyed value, V alone for an unkeyed one. An extra T on an
                // unkeyed point is therefore a failure.
                EXPECT_EQ(attributes, keyed == "true" ? kKeyAttributes : Names{"V"}) << point.name();
            }
        }
    }
}

} // namespace

// The effect is written out twice, once whole and once for two chosen parameters, and both texts
// go through CheckDocument. `seen` collects names over both passes, and the closing loop then
// guards against the check passing merely because little was written.
TEST_F(InstanceDataTest, DescriptionUsesOnlyTheDocumentVocabulary)
{
    // An effect that gives the writer something to write for nearly every name.
    const std::string globals = R"(<EffectFolder>[sys]/Mine</EffectFolder><PresetsFolder>P</PresetsFolder>
        <TarlesFolder>T</TarlesFolder><EffectHelp>help.html</EffectHelp><EffectName>Words</EffectName>
        <EffectPackage>Pack</EffectPackage><EffectID>77</EffectID><Flags>multi_fx</Flags>
        <SasEffectSource>s</SasEffectSource><SasEffectAuthoring>a</SasEffectAuthoring>
        <SasEffectAuthoringSoftware>w</SasEffectAuthoringSoftware><SasEffectCategory>c</SasEffectCategory>
        <SasEffectCompany>co</SasEffectCompany><SasEffectDescription>d</SasEffectDescription>
        <SasEffectHelp>h</SasEffectHelp><SasEffectRevision>r</SasEffectRevision>)";
    // The effect file's own words differ from the document's: UIWidget, UIMin and UIMax are not in
    // kParameterChildren, so copying them through unchanged would fail. The UIMin and UIMax of
    // Gain are there to give the writer a range, as UIRange is demanded at the end.
    const std::string parameters = R"(
        <Gain Type="float"><UIWidget>slider</UIWidget><ID>100</ID><Name>Gain</Name><LongName>Gain level</LongName>
            <UIHelp>how much</UIHelp><UITopic>Look</UITopic><UISubTopic>Fine</UISubTopic><UISection>S</UISection>
            <UIControl>x</UIControl><UISubType>y</UISubType><UIFlags>float_only</UIFlags><UIHost>wizard</UIHost>
            <UIMin>-2</UIMin><UIMax>2</UIMax><Bounds v0="-3" v1="3"/><Default v0="0.25"/></Gain>
        <Drift Type="float"><UIWidget>angle</UIWidget><ID>104</ID><Interpolation>integrate</Interpolation></Drift>
        <Tint Type="float" Class="vector" Columns="3"><UIWidget>color</UIWidget><ID>110</ID>
            <Default v0="0.1" v1="0.2" v2="0.3"/></Tint>
        <Mode Type="int"><UIWidget>menu</UIWidget><ID>120</ID><UIItems v0="A" v1="B" v2="C"/></Mode>
        <On Type="bool"><UIWidget>option</UIWidget><ID>124</ID><Default v0="true"/></On>
        <Map Type="float"><UIWidget>tarle</UIWidget><ID>140</ID></Map>
        <Maps Type="float" Columns="2"><UIWidget>starle</UIWidget><ID>150</ID></Maps>
        <Pick Type="int"><UIWidget>ctarle</UIWidget><ID>160</ID></Pick>
        <Jitter Type="float"><UIWidget>random</UIWidget><ID>170</ID></Jitter>
        <Wander Type="float" Columns="2"><UIWidget>auto_random</UIWidget><ID>180</ID></Wander>)";
    auto engine = NewEngine("fx/Words.pqiv", EngineEffect(globals, parameters));
    // Gain is the one parameter given a key here, and "HaveKeys=true" in the closing list depends
    // on it. The other parameters supply the unkeyed form.
    engine->m_Data.SetKeysState(kGain, 3);
    double value = 1.5;
    ASSERT_EQ(engine->m_Data.InsertKey(kGain, 1, 0.5, &value, 0), 1);

    std::set<std::string> seen;
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole instance" : "selected parameters");
        // 120 is the ID of Mode, declared above. A null list with count 0 asks for the whole
        // instance instead.
        int ids[] = {kGain, 120};
        const std::string text = DocumentText(*engine, whole ? nullptr : ids, whole ? 0 : 2);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text.c_str())) << text;
        CheckDocument(document, seen);
    }
    // The effect above made the writer use these names; a name it never wrote is not checked.
    for (const char* name : {"FxFile", "FxCheckSum", "TilingCaps", "EffectFolder", "PresetsFolder", "TarlesFolder",
             "EffectHelp", "EffectName", "EffectPackage", "EffectID", "Flags", "SasEffectSource",
             "SasEffectRevision", "Type", "Class", "Columns", "Name", "ID", "UIType", "UIControl", "UISubType",
             "UIFlags", "LongName", "UIHelp", "UITopic", "UISubTopic", "UISection", "UIHost", "Interpolation",
             "UIRange", "Bounds", "UIItems", "Default", "Data", "HaveKeys=true", "HaveKeys=false"})
        EXPECT_EQ(seen.count(name), 1u) << name << " was never written";
}
