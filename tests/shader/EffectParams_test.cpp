// The parameter table: what each parameter element of an effect file becomes (or the one line
// it adds to the error list), the automatic IDs and their order, and the value writes.
#include "EffectTexts.h"
#include "LoadedEffectTest.h"
#include "effect/FxHostProfile.h"
#include "foundation/FxErrors.h"
#include "shader/EffectParams.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

// Streams the value at the default precision of six significant digits and drops trailing zeros,
// so 0.25f shows as "0.25" and -0.05f as "-0.05". The expected texts in the rows depend on this
// form; std::to_string would give "0.250000".
std::string Number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Joins the two ends with a bare comma and keeps their order, so a reversed range stays visible:
// {1, 0} becomes "1,0".
std::string Pair(const float pair[2])
{
    return Number(pair[0]) + "," + Number(pair[1]);
}

// Upper-case digits without a prefix or leading zeros: 0x0000FF00 shows as "FF00", so a colour
// whose top byte is zero is shorter than eight digits. Eight digits and the terminator fit well
// inside the buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Every field of a record as key=value words, so that a table row names only what it pins.
std::map<std::string, std::string> Fields(const SParamInfo& info)
{
    // The comma goes in once some text is there, so an empty item at the end still shows: "Soft"
    // followed by an empty item gives "Soft,". The number of items is pinned apart from this,
    // under "itemCount", which may differ from the length of the list.
    std::string items;
    for (const CFxString& item : info.items)
        items += (items.empty() ? "" : ",") + item.str();
    std::string active;
    std::string visible;
    // Here the index decides about the comma, so four colours give three commas whatever their
    // values.
    for (int i = 0; i < 4; ++i) {
        active += (i ? "," : "") + Hex(info.colorActive[i]);
        visible += (i ? "," : "") + Hex(info.colorVisible[i]);
    }
    const D3DXVECTOR4& d = info.defaultValue;
    // The keys are the vocabulary of the test rows. Rows look them up with at(), so a key that is
    // missing here throws and fails the test instead of passing unnoticed. A new record field
    // needs an entry here before a row can pin it.
    return {
        {"id", std::to_string(info.id)},
        {"group", std::to_string(info.groupId) + "," + std::to_string(info.controlId)},
        {"var", info.varName.str()},
        {"name", info.name.str()},
        {"long", info.longName.str()},
        {"help", info.help.str()},
        {"texts", info.topic.str() + "|" + info.section.str() + "|" + info.condition.str() + "|" +
                      info.subTopic.str()},
        {"active", active},
        {"visible", visible},
        {"bounds", Pair(info.bounds)},
        {"range", Pair(info.range)},
        {"graph", Pair(info.graphRange)},
        {"slider", Pair(info.graphSliderRange)},
        {"flags", std::to_string(info.paramFlags) + "," + std::to_string(info.uiFlags)},
        {"progress", std::to_string(info.progressKind)},
        {"interp", std::to_string(info.interpolation)},
        {"shape", std::to_string(info.columns) + "," + std::to_string(info.dataType) + "," +
                      std::to_string(info.dataClass)},
        {"default", Number(d.x) + "," + Number(d.y) + "," + Number(d.z) + "," + Number(d.w)},
        {"int", std::to_string(info.defaultInt)},
        {"host", std::to_string(info.hostClass) + "," + std::to_string(info.hostKind)},
        {"reserved", std::to_string(info.reserved[0]) + "," + std::to_string(info.reserved[1]) + "," +
                         std::to_string(info.reserved[2]) + "," + std::to_string(info.reserved[3])},
        {"counts", std::to_string(info.valueCount) + "," + std::to_string(info.componentCount)},
        {"ui", info.control.str() + "|" + info.subType.str() + "|" + info.flagsText.str()},
        {"kind", std::to_string(info.controlKind)},
        {"items", items},
        {"itemCount", std::to_string(info.itemCount)},
    };
}

// The error list is one shared object that gathers lines until it is cleared. Build clears it just
// before it fills a table, so after a Build this text holds what came since then, each line as " -
// ", the message and a line break.
std::string Errors()
{
    return CErrorsContainer::GetInstance().GetString().str();
}

// Fixture that turns a piece of parameter XML into a loaded effect and a parameter table over it.
// Tests call Build first, then look at the table, at Errors() for refusals and at Values() for
// what reached the effect itself.
class EffectParamsTest : public LoadedEffectTest {
protected:
    // Loads the parameters and offers every "PARAM" variable to a new table, in file order.
    CEffectParams& Build(const std::string& parameters)
    {
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_TRUE(tester->Load(EffectDocument(parameters, ""))) << parameters;
        // Clearing after the load drops whatever loading itself reported, so the exact comparisons
        // in the tests see only lines from building the table.
        CErrorsContainer::GetInstance().ClearErrors();
        // Replaces the table of an earlier Build, so a reference returned by that call must not be
        // used after this point. A fresh table also starts its automatic IDs again, which is why
        // several rows can expect 32784.
        table = std::make_unique<CEffectParams>(&Effect());
        _FX3DXEFFECT_DESC effectDesc;
        Effect().GetDesc(&effectDesc);
        for (uint32_t i = 0; i < effectDesc.Parameters; ++i) {
            // A null parent asks for the top-level variables, counted by the index.
            XFX3DPARAM* variable = Effect().GetParameter(nullptr, i);
            _FX3DXPARAMETER_DESC desc;
            // The result of adding is not checked here: a refused parameter shows itself through a
            // missing entry and, in most refusals, a line in the error list. Variables with
            // another semantic never reach the table.
            if (!FxFailed(Effect().GetParameterDesc(variable, &desc)) && desc.Semantic == "PARAM")
                table->AddParameter(variable);
        }
        return *table;
    }

    // Reads the present value of an effect variable, past the table, so a test can tell a real
    // write from a mere success code.
    std::vector<float> Values(const char* name)
    {
        // Four zeroed slots whatever the width of the variable: components that the read does not
        // fill stay 0, so a two-component variable holding 1 and 2 compares as {1, 2, 0, 0}.
        std::vector<float> values(4);
        Effect().GetFloatX(Effect().GetParameterByName(nullptr, name), values.data(), 4);
        return values;
    }

    // Empty until the first Build; the fixture owns it, and the tests hold only references.
    std::unique_ptr<CEffectParams> table;
};

} // namespace

// Runs each row as an effect of its own with the single parameter P. An accepted row must give one
// entry and no error line; a refused one must give no entry and exactly its line. Sliders show how
// columns and "UIControl" combine: "1_3" gives counts 1,3 with three columns, but with two columns
// it falls back to 2,2.
TEST_F(EffectParamsTest, ReadsEachControlKindOrReportsWhyNot)
{
    // A row is either an acceptance, with fields and a null error, or a refusal, with an error and
    // no fields.
    struct Row {
        const char* xml;
        // key=value words that the single entry must show, or the exact error line.
        std::map<std::string, std::string> fields;
        // Written without the leading " - " and the line break, which the loop adds. Null means
        // that the parameter must be accepted.
        const char* error;
    };
    // For sliders, both graph ranges extend the value range by a twentieth of its span at each
    // end: 0 to 10 gives -0.5 to 10.5. The span is signed, so the reversed range 1 to 0 gives 1.05
    // to -0.05. Only equal ends are refused. Bounds follow the range unless given, and given
    // bounds leave the graphs alone. Menus are not widened, and their range comes from the items:
    // three items give 0 to 2, and "UIMin" and "UIMax" have no effect. Colours likewise stay at 0
    // to 1.
    const Row rows[] = {
        // A bare slider: the automatic ID, every default the table sets, one item per suffix.
        {R"(<P Type="float"><UIWidget>slider</UIWidget><Default v0="0.25"/></P>)",
            {{"id", "32784"}, {"group", "32784,32784"}, {"var", "P"}, {"name", "Unknown"}, {"long", "Unknown"},
                {"kind", "2"}, {"flags", "4,4"}, {"default", "0.25,0,0,0"}, {"counts", "1,1"},
                {"bounds", "0,1"}, {"range", "0,1"}, {"graph", "-0.05,1.05"}, {"slider", "-0.05,1.05"},
                {"items", "Unknown,Unknown,Unknown,Unknown"}, {"itemCount", "0"}, {"host", "3,0"},
                {"reserved", "3,0,284,18"}, {"active", "FFC0C0C0,FFFFFFFF,FFFFFFFF,FFFFFFFF"},
                {"visible", "FFA0A0A0,FFFFFFFF,FFFFFFFF,FFFFFFFF"}, {"shape", "1,3,0"}, {"progress", "0"},
                {"interp", "0"}},
            nullptr},
        // Texts, "UIType" over "UIWidget", "Name" over "UIName", the range widening the graphs.
        {R"(<P Type="float"><ID>7</ID><UIType>angle</UIType><UIWidget>menu</UIWidget><Name>Turn</Name>
            <UIName>Ignored</UIName><LongName>Turn angle</LongName><UIHelp>h</UIHelp><UITopic>t</UITopic>
            <UISection>s</UISection><UICondition>c &gt; 1</UICondition><UISubTopic>u</UISubTopic>
            <UIControl>x</UIControl><UISubType>y</UISubType><UIFlags>float_only</UIFlags>
            <UIHost>wizard</UIHost><UIMin>0</UIMin><UIMax>10</UIMax><Interpolation>integrate</Interpolation></P>)",
            {{"id", "7"}, {"kind", "10"}, {"name", "Turn"}, {"long", "Turn angle"}, {"help", "h"},
                {"texts", "t|s|c > 1|u"}, {"ui", "x|y|float_only"}, {"host", "5,4"}, {"range", "0,10"},
                {"bounds", "0,10"}, {"graph", "-0.5,10.5"}, {"slider", "-0.5,10.5"}, {"interp", "1"}},
            nullptr},
        {R"(<P Type="float"><UIWidget>slider</UIWidget><UIName>Gain</UIName><UIHost>none</UIHost>
            <Interpolation>Integrate</Interpolation></P>)",
            {{"name", "Gain"}, {"long", "Gain"}, {"host", "1,2"}, {"interp", "0"}}, nullptr},
        {R"(<P Type="float"><UIWidget>slider</UIWidget><UIRange v0="1" v1="0"/><Bounds v0="-1" v1="2"/></P>)",
            {{"range", "1,0"}, {"bounds", "-1,2"}, {"graph", "1.05,-0.05"}}, nullptr},
        // Slider forms by columns and "UIControl".
        {R"(<P Type="float" Class="vector" Columns="4"><UIWidget>slider</UIWidget><Name>V</Name>
            <UIControl>point</UIControl><Default v0="1" v1="2" v2="3" v3="4"/></P>)",
            {{"counts", "2,2"}, {"default", "1,2,3,4"}, {"items", "V[0],V[1],V[2],V[3]"}, {"shape", "4,3,1"}},
            nullptr},
        {R"(<P Type="float" Class="vector" Columns="3"><UIWidget>slider</UIWidget><UIControl>1_3</UIControl></P>)",
            {{"counts", "1,3"}}, nullptr},
        {R"(<P Type="float" Class="vector" Columns="2"><UIWidget>slider</UIWidget><UIControl>1_3</UIControl></P>)",
            {{"counts", "2,2"}}, nullptr},
        {R"(<P Type="float"><UIWidget>slider</UIWidget><UIControl>main_progress</UIControl></P>)",
            {{"counts", "1,1"}, {"flags", "7,4"}, {"progress", "2"}}, nullptr},
        {R"(<P Type="float" Class="vector" Columns="2"><UIWidget>slider</UIWidget><Name>V</Name>
            <UIItems v0="" v1="Height" v2="Depth"/></P>)",
            {{"items", "V[0],Height,Depth"}, {"itemCount", "3"}}, nullptr},
        // Colours.
        {R"(<P Type="float" Class="vector" Columns="4"><UIWidget>color</UIWidget><UIControl>rgb</UIControl>
            <UIMin>5</UIMin><UIMax>9</UIMax><Default v0="0.1" v1="0.2" v2="0.3" v3="1"/></P>)",
            {{"kind", "6"}, {"counts", "3,3"}, {"items", "R,G,B,A"}, {"default", "0.1,0.2,0.3,1"},
                {"active", "FF,FF00,FF0000,FFFFFF"}, {"range", "0,1"}, {"bounds", "0,1"},
                {"graph", "-0.05,1.05"}, {"slider", "-0.05,1.05"}},
            nullptr},
        {R"(<P Type="float" Class="vector" Columns="3"><UIWidget>color</UIWidget></P>)",
            {{"counts", "3,3"}, {"items", "R,G,B"}, {"active", "FF,FF00,FF0000,FFFFFFFF"}}, nullptr},
        // Menus.
        {R"(<P Type="int"><UIWidget>menu</UIWidget><Default v0="3"/><UIMin>4</UIMin><UIMax>6</UIMax></P>)",
            {{"kind", "3"}, {"items", "Case 0,Case 1,Case 2,Case 3,Case 4,Case 5,Case 6,Case 7"},
                {"itemCount", "0"}, {"range", "0,7"}, {"bounds", "0,7"}, {"graph", "0,7"}, {"slider", "0,7"},
                {"flags", "0,0"}, {"int", "3"}, {"default", "3,3,3,3"}, {"counts", "1,1"}},
            nullptr},
        {R"(<P Type="int"><UIWidget>menu</UIWidget><UIItems v0="Soft" v2="Hard" v1="Mid"/></P>)",
            {{"items", "Soft,Mid,Hard"}, {"itemCount", "3"}, {"range", "0,2"}}, nullptr},
        {R"(<P Type="int"><UIWidget>menu</UIWidget><UIItems v0="Soft" v2="Hard"/></P>)",
            {{"items", "Soft,"}, {"itemCount", "2"}}, nullptr},
        // Options, gradient maps and random signals.
        {R"(<P Type="int"><UIWidget>option</UIWidget><Name>On</Name><Default v0="1"/></P>)",
            {{"kind", "9"}, {"int", "1"}, {"default", "1,1,1,1"}, {"items", "On"}, {"counts", "1,1"},
                {"flags", "0,0"}, {"range", "0,1"}, {"graph", "0,1"}, {"slider", "0,1.05"}},
            nullptr},
        {R"(<P Type="bool"><UIWidget>option</UIWidget><Default v0="true"/></P>)",
            {{"int", "1"}, {"default", "1,1,1,1"}}, nullptr},
        {R"(<P Type="bool"><UIWidget>option</UIWidget><Default v0="false"/></P>)",
            {{"int", "0"}, {"default", "0,0,0,0"}}, nullptr},
        {R"(<P Type="float"><UIWidget>tarle</UIWidget><Name>Map</Name><Default v0="0.9"/></P>)",
            {{"kind", "7"}, {"default", "0.5,0.5,0,0"}, {"items", "Map X,Map Y,Map R,Map File"}, {"counts", "1,1"},
                {"graph", "-0.05,1.05"}},
            nullptr},
        {R"(<P Type="float"><UIWidget>tarle</UIWidget><Name>Map</Name><UIItems v0="A" v1="B"/></P>)",
            {{"items", "A,B"}, {"itemCount", "2"}}, nullptr},
        {R"(<P Type="float" Class="vector" Columns="2"><UIWidget>starle</UIWidget><Name>M</Name>
            <Default v0="0.7"/></P>)",
            {{"kind", "19"}, {"default", "0,0,0,0"}, {"counts", "2,2"}, {"items", "M 1,M 2,M 3,M 4"}}, nullptr},
        {R"(<P Type="int"><UIWidget>ctarle</UIWidget><Default v0="12"/></P>)",
            {{"kind", "20"}, {"int", "12"}, {"range", "0,255"}, {"slider", "0,255"}, {"flags", "0,0"},
                {"items", ""}, {"counts", "1,1"}},
            nullptr},
        {R"(<P Type="float"><UIWidget>random</UIWidget><Default v0="0.3"/></P>)",
            {{"kind", "13"}, {"items", "Speed,Density"}, {"default", "0.3,0,0,0"},
                {"help", "Speed - how fast the random value will change.\nDensity - how often random events occur."}},
            nullptr},
        {R"(<P Type="float"><UIWidget>auto_random2</UIWidget><UIHelp>mine</UIHelp></P>)",
            {{"kind", "18"}, {"items", "Variation,Speed,Density,Style"}, {"help", "mine"}}, nullptr},
        // Refusals, each with its line.
        {R"(<P Type="float" Class="vector" Columns="5"><UIWidget>slider</UIWidget></P>)", {},
            "Vector dimensions over 4 and Matrices are not supported: 'P'"},
        {R"(<P Type="float" Class="matrix"><UIWidget>slider</UIWidget></P>)", {},
            "Vector dimensions over 4 and Matrices are not supported: 'P'"},
        {R"(<P Type="float"><UIWidget>slider</UIWidget><UIMin>1</UIMin><UIMax>1</UIMax></P>)", {},
            "Parameter range error: 'P'"},
        {R"(<P Type="float"><UIWidget>slider</UIWidget><Bounds v0="2" v1="2"/></P>)", {}, "Bounds range error: 'P'"},
        {R"(<P Type="int"><UIWidget>angle</UIWidget></P>)", {},
            "'slider' control is expected of 'float'-'float4' type! P"},
        {R"(<P Type="int"><UIWidget>color</UIWidget></P>)", {},
            "'color' control is expected of 'float3' or 'float4' type! P"},
        {R"(<P Type="float" Class="vector" Columns="2"><UIWidget>color</UIWidget></P>)", {},
            "'color' control is expected of 'float3' or 'float4' type! 32784 : P"},
        {R"(<P Type="float"><UIWidget>menu</UIWidget></P>)", {}, "'menu' control is expected of 'int' type! P"},
        {R"(<P Type="float"><UIWidget>option</UIWidget></P>)", {},
            "'option' control is expected of 'int' or 'bool' type! P"},
        {R"(<P Type="int"><UIWidget>starle</UIWidget></P>)", {}, "'tarle' control is expected of 'float' type! P"},
        {R"(<P Type="float"><UIWidget>ctarle</UIWidget></P>)", {}, "'ctarle' control is expected of 'int' type! P"},
        {R"(<P Type="int"><UIWidget>auto_random</UIWidget></P>)", {},
            "'random' control is expected of 'float'-'float4' type! P"},
        // No control word, or one that is not exactly a known word: left out, and named.
        {R"(<P Type="float"/>)", {},
            "Parameter 'P' is left out: it has no UIWidget; one of: slider, angle, color, menu, option, tarle, "
            "ctarle, starle, random, auto_random"},
        {R"(<P Type="float"><UIWidget>Slider</UIWidget></P>)", {},
            "Parameter 'P' is left out: UIWidget \"Slider\" is unknown; one of: slider, angle, color, menu, option, "
            "tarle, ctarle, starle, random, auto_random"},
    };
    for (const Row& row : rows) {
        // Every row names its parameter P, so the XML is what tells a failing row from the others.
        SCOPED_TRACE(row.xml);
        CEffectParams& params = Build(row.xml);
        if (row.error) {
            EXPECT_EQ(params.GetParamsCount(), 0u);
            // An empty error text would stand for a refusal without any line, so the prefix and
            // line break are added only when there is a message.
            EXPECT_EQ(Errors(), *row.error ? " - " + std::string(row.error) + "\n" : "");
            continue;
        }
        // Checked before the fields, so an entry that is right but came with a complaint still
        // fails.
        EXPECT_EQ(Errors(), "");
        // Fatal, since an index past the end yields a fresh record and the field checks below
        // would then report misleading differences.
        ASSERT_EQ(params.GetParamsCount(), 1u);
        const auto fields = Fields(params.GetParamAt(0));
        // Only the keys that the row names are compared; everything else in the record is left
        // open.
        for (const auto& [key, value] : row.fields)
            EXPECT_EQ(fields.at(key), value) << key;
    }
}

// Unlike the refusals in the rows above, this one leaves the error list empty, so the missing
// entry is its only sign.
TEST_F(EffectParamsTest, MenuOfMoreThan128ItemsIsRefusedWithoutALine)
{
    std::string items;
    // Writes v0 to v128, which is 129 items and one over the limit. Each starts with a space, so
    // the first also stands clear of the element name.
    for (int i = 0; i < 129; ++i)
        items += " v" + std::to_string(i) + "=\"x\"";
    CEffectParams& params = Build("<P Type=\"int\"><UIWidget>menu</UIWidget><UIItems" + items + "/></P>");
    EXPECT_EQ(params.GetParamsCount(), 0u);
    EXPECT_EQ(Errors(), "");
}

// The host class of a "video" parameter depends on a global setting: it changes from 3 to 1, the
// class that "none" gets, while the host kind stays 1.
TEST_F(EffectParamsTest, VideoHostCountsAsHiddenOnlyUnderHostFour)
{
    const std::string xml = "<P Type=\"float\"><UIWidget>slider</UIWidget><UIHost>video</UIHost></P>";
    EXPECT_EQ(Fields(Build(xml).GetParamAt(0)).at("host"), "3,1");
    // The setting is global and outlives this test, so its value is kept for putting back.
    const int saved = FxHostProfile::g_NLE;
    // Set before the second Build, so that the new table is filled under host 4.
    FxHostProfile::g_NLE = 4;
    EXPECT_EQ(Fields(Build(xml).GetParamAt(0)).at("host"), "1,1");
    // The checks above are non-fatal, so a mismatch still reaches this line and later tests do not
    // run under host 4.
    FxHostProfile::g_NLE = saved;
}

// The index given to GetParamAt is a rank by ID, not a place in the file: A, B, C, E in the file
// are walked as C, A, B, E.
TEST_F(EffectParamsTest, WalksEntriesInAscendingIdOrder)
{
    // The nth automatic ID is 0x8000 + 16 * n, so A gets 0x8010 and B 0x8020. C brings its own ID
    // and does not advance the count, D takes the third number and E the fourth, 0x8040.
    CEffectParams& params = Build(R"(<A Type="float"><UIWidget>slider</UIWidget></A>
        <B Type="float"><UIWidget>slider</UIWidget></B>
        <C Type="float"><ID>5</ID><UIWidget>slider</UIWidget></C>
        <D Type="float"/>
        <E Type="float"><UIWidget>slider</UIWidget></E>)");
    // D has no control but still used up an automatic ID.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {5, "C"}, {0x8010, "A"}, {0x8020, "B"}, {0x8040, "E"}};
    // Fatal, so that the loop does not compare fresh records from past the end.
    ASSERT_EQ(params.GetParamsCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SParamInfo info = params.GetParamAt(i);
        EXPECT_EQ(info.id, expected[i].first);
        EXPECT_EQ(info.varName, expected[i].second.c_str());
        // Looking up by ID and looking up by name must lead to the same effect variable, which
        // ties the entry to the right one.
        EXPECT_EQ(params.GetEffectParamHandle(info.id), Effect().GetParameterByName(nullptr, info.varName));
    }
    // The number that D used up belongs to no entry, so there is no handle for it.
    EXPECT_EQ(params.GetEffectParamHandle(0x8030), nullptr);
    EXPECT_EQ(params.GetParamAt(4).id, 0u);  // past the end: a fresh record
}

// Automatic numbers run from 1 to 255. The 256th would give 0x8000 + 256 * 16 = 0x9000, and it is
// refused with a line, as is each one after it.
TEST_F(EffectParamsTest, RefusesEveryAutomaticIdPast255)
{
    std::string parameters;
    // Names count from 1 so that the digits in each name equal the automatic number it draws,
    // which makes the expected lines easy to check.
    for (int i = 1; i <= 258; ++i)
        parameters += "<P" + std::to_string(i) + " Type=\"float\"><UIWidget>slider</UIWidget></P" +
            std::to_string(i) + ">";
    CEffectParams& params = Build(parameters);
    EXPECT_EQ(params.GetParamsCount(), 255u);
    // The last accepted entry, at index 254, has number 255: 0x8000 + 255 * 16 = 0x8FF0.
    EXPECT_EQ(params.GetParamAt(254).id, 0x8FF0u);
    // The lines show the running number, not the ID made from it, and the number keeps rising
    // after the first refusal.
    EXPECT_EQ(Errors(),
        " - AutoParameter ID out of range: ID=256: 'P256'\n"
        " - AutoParameter ID out of range: ID=257: 'P257'\n"
        " - AutoParameter ID out of range: ID=258: 'P258'\n");
}

// Whichever parameter comes first in the file keeps the ID. A later one is dropped and reported,
// not moved to a free ID.
TEST_F(EffectParamsTest, ReportsDuplicateIdsAndKeepsTheFirstEntry)
{
    // The second "7" is an explicit duplicate; 32784 (0x8010) is taken before the first
    // automatic ID is handed out, so the automatic parameter collides with it and is reported
    // too. The counter still moved on: the next automatic ID is 0x8020.
    CEffectParams& params = Build(R"(<First Type="float"><ID>7</ID><UIWidget>slider</UIWidget></First>
        <Second Type="float"><ID>7</ID><UIWidget>slider</UIWidget></Second>
        <Early Type="float"><ID>32784</ID><UIWidget>slider</UIWidget></Early>
        <Late Type="float"><UIWidget>slider</UIWidget></Late>
        <Next Type="float"><UIWidget>slider</UIWidget></Next>)");
    // The comparison is exact, so the space between the closing quote and the line break is part
    // of the expected message. IDs appear in decimal, hence 32784 for 0x8010.
    EXPECT_EQ(Errors(),
        " - Duplicated parameter ID=7: 'Second' \n"
        " - Duplicated parameter ID=32784: 'Late' \n");
    ASSERT_EQ(params.GetParamsCount(), 3u);
    // Second also asked for 7, so finding First here proves that the earlier entry was not
    // overwritten.
    EXPECT_EQ(params.GetParamAt(0).varName, "First");
    EXPECT_EQ(params.GetParamAt(1).varName, "Early");
    EXPECT_EQ(params.GetParamAt(2).varName, "Next");
    EXPECT_EQ(params.GetParamAt(2).id, 0x8020u);
}

// The record only selects an entry by ID; the entry's control then decides whether the vector or
// the integer form is accepted. After most writes the effect variable is read back as well.
TEST_F(EffectParamsTest, WritesValuesOnlyThroughMatchingEntries)
{
    // Explicit IDs 1 to 5 let the test pick an entry by a plain number.
    CEffectParams& params = Build(R"(<Tint Type="float" Class="vector" Columns="4"><ID>1</ID><UIWidget>color</UIWidget>
            <UIControl>RGB</UIControl><Default v0="0" v1="0" v2="0" v3="0.5"/></Tint>
        <Gain Type="float"><ID>2</ID><UIWidget>slider</UIWidget></Gain>
        <Mode Type="int"><ID>3</ID><UIWidget>menu</UIWidget></Mode>
        <Map Type="float"><ID>4</ID><UIWidget>tarle</UIWidget></Map>
        <Flag Type="bool"><ID>5</ID><UIWidget>option</UIWidget></Flag>)");
    ASSERT_EQ(params.GetParamsCount(), 5u);
    SParamInfo record;  // only the ID of the record is read
    // The fourth component, 0.9, differs from the 0.5 that Tint starts with, so an unwanted write
    // to alpha would show.
    const D3DXVECTOR4 value(0.1f, 0.2f, 0.3f, 0.9f);

    record.id = 1;  // a "RGB" colour leaves alpha alone
    EXPECT_EQ(params.SetParamValue(record, value), FX_OK);
    EXPECT_EQ(Values("Tint"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));
    record.id = 2;
    EXPECT_EQ(params.SetParamValue(record, value), FX_OK);
    // A single-column variable takes the first component of the vector.
    EXPECT_EQ(Values("Gain")[0], 0.1f);
    // A plain integer selects the integer form, which a slider refuses.
    EXPECT_EQ(params.SetParamValue(record, 3), FX_FAIL);
    record.id = 3;
    // The menu is the opposite case: it refuses the vector and takes the integer.
    EXPECT_EQ(params.SetParamValue(record, value), FX_FAIL);
    EXPECT_EQ(params.SetParamValue(record, 6), FX_OK);
    int mode = 0;
    Effect().GetInt(Effect().GetParameterByName(nullptr, "Mode"), &mode);
    EXPECT_EQ(mode, 6);
    record.id = 4;  // gradient-map values never reach the effect
    EXPECT_EQ(params.SetParamValue(record, value), FX_FAIL);
    EXPECT_EQ(Values("Map")[0], 0.0f);
    record.id = 5;  // a bool variable takes 0 or 1
    // Any non-zero number becomes true, shown here with 7.
    EXPECT_EQ(params.SetParamValue(record, 7), FX_OK);
    // Starts as the opposite of the expected result, so the check cannot pass on the starting
    // value. The later check for false gains the same from the true left here.
    bool flag = false;
    EXPECT_EQ(Effect().GetBool(Effect().GetParameterByName(nullptr, "Flag"), &flag), FX_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(params.SetParamValue(record, 0), FX_OK);
    EXPECT_EQ(Effect().GetBool(Effect().GetParameterByName(nullptr, "Flag"), &flag), FX_OK);
    EXPECT_FALSE(flag);
    // No entry has this ID, so both forms must fail.
    record.id = 99;
    EXPECT_EQ(params.SetParamValue(record, value), FX_FAIL);
    EXPECT_EQ(params.SetParamValue(record, 1), FX_FAIL);
}

// Writing by name goes to the effect variables and needs no table entry.
TEST_F(EffectParamsTest, WritesVariablesByName)
{
    // None of these has a "UIWidget", so the table leaves them all out, yet the writes below still
    // find them.
    CEffectParams& params = Build(R"(<Size Type="float" Class="vector" Columns="2"/>
        <Wide Type="float" Columns="5"/>
        <Count Type="int"/>
        <Level Type="float"/>)");
    const D3DXVECTOR4 value(1, 2, 3, 4);
    EXPECT_EQ(params.SetVariable(CFxString(""), value), FX_BADARG);
    EXPECT_EQ(params.SetVariable(CFxString(""), 1), FX_BADARG);
    EXPECT_EQ(params.SetVariable(CFxString("Missing"), value), FX_FAIL);
    EXPECT_EQ(params.SetVariable(CFxString("Size"), value), FX_OK);
    // Only as many components are written as the variable has columns: 1 and 2 arrive, 3 and 4 do
    // not.
    EXPECT_EQ(Values("Size"), (std::vector<float>{1, 2, 0, 0}));
    // Five columns are more than a four-component vector can fill. The call still answers FX_OK,
    // but the variable reads as zeros, so success alone does not mean that something was written.
    EXPECT_EQ(params.SetVariable(CFxString("Wide"), value), FX_OK);
    EXPECT_EQ(Values("Wide"), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(params.SetVariable(CFxString("Level"), value), FX_OK);
    EXPECT_EQ(Values("Level")[0], 1.0f);
    EXPECT_EQ(params.SetVariable(CFxString("Count"), 9), FX_OK);
    EXPECT_EQ(params.SetVariable(CFxString("Level"), 9), FX_OK);  // not an int: nothing written
    int count = 0;
    Effect().GetInt(Effect().GetParameterByName(nullptr, "Count"), &count);
    EXPECT_EQ(count, 9);
    // Still the 1 from the vector write, not the 9 that the integer form was given.
    EXPECT_EQ(Values("Level")[0], 1.0f);

    // The name exists in the loaded effect, so the failure comes from the table having no effect
    // to write to.
    CEffectParams unbound(nullptr);
    EXPECT_EQ(unbound.SetVariable(CFxString("Level"), value), FX_FAIL);
}
