// Loading effect files: the variable table, sampler words, compiled functions, programs and
// the uniform binding rules, the checksum and the comma-list helpers.
#include "support/GLEffectTester.h"

#include "EffectTexts.h"
#include "foundation/FxErrors.h"

#include <map>

namespace {

// Loads effect documents into a CMEShaderEffect and compares the tables it builds with rows worked
// out by hand. The fixture keeps one tester with a 1x1 target and hands out its effect, so a
// second Load within a test refills the object that earlier references point to. Variable indexes
// are the thread through the checks: bindings, sampler words and source lists refer to entries by
// their place in the table. Compile and link messages gather in one shared error container, which
// is emptied before each test of the fixture. The checksum and comma-list tests use plain TEST, as
// the helpers they call need no loaded effect.
class EffectLoadTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // GTEST_SKIP in the base SetUp leaves only that function, so this one has to ask for
        // itself before it touches GL.
        if (IsSkipped())
            return;
        // The container is a singleton that outlives a test. Leftover text would break the checks
        // that expect it empty or compare it as a whole.
        CErrorsContainer::GetInstance().ClearErrors();
        tester = std::make_unique<GLEffectTester>(1, 1, 1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use tester
        // without checking it.
        ASSERT_TRUE(tester->Ready());
    }

    // Uses EXPECT because ASSERT macros need a function returning void. Callers therefore go on
    // after a failed load, which is why several reach into the table with at(), which throws when
    // the entry is missing.
    CMEShaderEffect& Load(const std::string& text)
    {
        EXPECT_TRUE(tester->Load(text)) << text;
        return tester->Effect();
    }

    // Created in SetUp after the skip check, so it stays null in a skipped test.
    std::unique_ptr<GLEffectTester> tester;
};

// Copies the entries, so the map stays valid after a reload. A repeated name overwrites the
// earlier entry and makes the map smaller, which the size checks of the callers then notice.
std::map<std::string, SPParamInfo> ByName(const std::vector<SPParamInfo>& list)
{
    std::map<std::string, SPParamInfo> map;
    for (const auto& entry : list)
        map[entry.name] = entry;
    return map;
}

} // namespace

TEST_F(EffectLoadTest, BuildsVariableTableSamplersProgramAndBindings)
{
    CMEShaderEffect& effect = Load(kMixEffect);
    // A row covers every kind of variable. The table shows kind 1 for Globals, 2 for parameters, 3
    // for the code variable, 4 for textures and 5 for samplers. Float defaults land in values, int
    // and bool ones in intValue, and a sampler keeps the index of its texture there: SourceSampler
    // holds 6, the place of Source.
    struct Row {
        const char* name;
        int kind, type, columns;
        float v0, v1, v2;
        int intValue;
    };
    const Row rows[] = {
        {"Globals", 1, 0, 0, 0, 0, 0, 0},
        {"Gain", 2, 3, 1, 0.25f, 0, 0, 0},
        {"Tint", 2, 3, 3, 0.1f, 0, 0, 0},  // "v1" is missing: "v2" is never read
        {"Count", 2, 2, 1, 0, 0, 0, 3},
        {"Flag", 2, 1, 1, 0, 0, 0, 1},     // only "0", "false" and "FALSE" are false
        {"a_fCompletion", 3, 3, 1, 0.5f, 0, 0, 0},
        {"Source", 4, 5, 0, 0, 0, 0, 0},
        {"Mask", 4, 5, 0, 0, 0, 0, 0},
        {"SourceSampler", 5, 8, 0, 0, 0, 0, 6},
        {"MaskSampler", 5, 8, 0, 0, 0, 0, 7},
    };
    const auto& variables = effect.Variables();
    // Fatal on purpose, since the loop below indexes variables by row number.
    ASSERT_EQ(variables.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(variables[i].name, rows[i].name);
        EXPECT_EQ(variables[i].kind, rows[i].kind);
        EXPECT_EQ(variables[i].type, rows[i].type);
        EXPECT_EQ(variables[i].columns, rows[i].columns);
        EXPECT_FLOAT_EQ(variables[i].values[0], rows[i].v0);
        EXPECT_FLOAT_EQ(variables[i].values[1], rows[i].v1);
        EXPECT_FLOAT_EQ(variables[i].values[2], rows[i].v2);
        EXPECT_EQ(variables[i].intValue, rows[i].intValue);
    }
    // The end marks are exclusive indexes into the one table: parameters fill 1 to 4, the code
    // variable 5, textures 6 and 7, and samplers run from 8 up to VariableCount.
    EXPECT_EQ(effect.ParametersEnd(), 5);
    EXPECT_EQ(effect.CodeVariablesEnd(), 6);
    EXPECT_EQ(effect.TexturesEnd(), 8);
    EXPECT_EQ(effect.VariableCount(), 10);
    // Wrap, Clamp, Linear, Point; Border, none, Anisotropic and Linear with the anisotropy bits.
    EXPECT_EQ(variables[8].samplerState, 0x2331u);
    // From the lowest hex digit up the word holds AddressU, AddressV, MinFilter and MagFilter.
    // Here Border gives 4, the missing AddressV 0, Anisotropic 4, and Linear 3 joined with the
    // anisotropy bit 4 gives 7.
    EXPECT_EQ(variables[9].samplerState, 0x7404u);

    ASSERT_EQ(effect.Shaders().size(), 1u);
    EXPECT_EQ(effect.Shaders()[0].vertex, 0);
    EXPECT_EQ(effect.Shaders()[0].name, "Mix");
    ASSERT_EQ(effect.Programs().size(), 1u);
    ASSERT_EQ(effect.Techniques().size(), 1u);
    ASSERT_EQ(effect.Techniques()[0].passes.size(), 1u);
    const SPassInfo& pass = effect.Techniques()[0].passes[0];
    EXPECT_EQ(pass.program, 0);

    // Pairs what the program knows of a uniform with what the pass binds to it. In the program,
    // the index is the argument position, except for "_a_fCompletion", where it is the variable's
    // own index 5. In the binding, it is a variable index for samplers and variables, and the
    // argument position for the two expressions.
    struct Uniform {
        const char* name;
        uint32_t programFlags;
        int programIndex;
        uint32_t bindingFlags;
        int bindingIndex;
        const char* expression;
    };
    // The binding flags follow the form of the argument: 0x20400 for a constant, 0x20100 for a
    // parameter, 0x20200 for an expression, 0x40100 for a sampler and 0x10100 for a variable bound
    // through "_". "-0.5" counts as an expression because of its minus sign.
    const Uniform uniforms[] = {
        {"xtSource1", 0x2020000, 0, 0x40100, 8, ""},
        {"xtMask1", 0x2020000, 1, 0x40100, 9, ""},
        {"xfConst1", 0x2020000, 2, 0x20400, 0, ""},
        {"xfEmpty1", 0x2020000, 3, 0x20400, 0, ""},
        {"xfParam1", 0x2020000, 4, 0x20100, 1, ""},
        {"xfExpr1", 0x2020000, 5, 0x20200, 5, "Gain*2"},
        {"xfNeg1", 0x2020000, 6, 0x20200, 6, "-0.5"},
        {"_a_fCompletion", 0x100, 5, 0x10100, 5, ""},
    };
    // Looked up by name, because the order in which GL lists active uniforms is up to the driver.
    const auto programUniforms = ByName(effect.Programs()[0].uniforms);
    const auto bindings = ByName(pass.bindings);
    ASSERT_EQ(programUniforms.size(), std::size(uniforms));
    ASSERT_EQ(bindings.size(), std::size(uniforms));
    for (const auto& row : uniforms) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(programUniforms.count(row.name), 1u);
        EXPECT_EQ(programUniforms.at(row.name).flags, row.programFlags);
        EXPECT_EQ(programUniforms.at(row.name).index, row.programIndex);
        ASSERT_EQ(bindings.count(row.name), 1u);
        EXPECT_EQ(bindings.at(row.name).flags, row.bindingFlags);
        EXPECT_EQ(bindings.at(row.name).index, row.bindingIndex);
        EXPECT_EQ(bindings.at(row.name).expression, row.expression);
    }
    EXPECT_EQ(bindings.at("xtSource1").columns, 6);  // the sampler's texture index
    EXPECT_EQ(bindings.at("xtMask1").columns, 7);
    EXPECT_FLOAT_EQ(bindings.at("xfConst1").floatConst[0], 0.5f);
    EXPECT_TRUE(CErrorsContainer::GetInstance().GetString().IsEmpty()) << CErrorsContainer::GetInstance().GetString();
}

TEST_F(EffectLoadTest, ReadsValueVariableRows)
{
    struct Row {
        const char* xml;
        int type, columns;
        float v0, v1, v2, v3;
        int intValue;
    };
    // Columns is capped at 4, so v4 is dropped; 0 columns read no value, and an empty Columns
    // counts as 1. Unreadable floats give 0, ints keep their leading digits and stop at
    // 2147483647, and the unknown type "double" becomes type 0 without a value. An empty bool
    // default is true, while a missing Default element leaves it false.
    const Row rows[] = {
        {R"(<P Type="float" Columns="8"><Default v0="1" v1="2" v2="3" v3="4" v4="5"/></P>)", 3, 4, 1, 2, 3, 4, 0},
        {R"(<P Type="float" Columns="0"><Default v0="1"/></P>)", 3, 0, 0, 0, 0, 0, 0},
        {R"(<P Type="float" Columns=""><Default v0="1.5" v1="2"/></P>)", 3, 1, 1.5f, 0, 0, 0, 0},
        {R"(<P Type="float"><Default v0="1e-3"/></P>)", 3, 1, 0.001f, 0, 0, 0, 0},
        {R"(<P Type="float" Columns="2"><Default v0=" -2.5" v1="junk"/></P>)", 3, 2, -2.5f, 0, 0, 0, 0},
        {R"(<P Type="float" Columns="2"/>)", 3, 2, 0, 0, 0, 0, 0},
        {R"(<P Type="double"><Default v0="1"/></P>)", 0, 1, 0, 0, 0, 0, 0},
        {R"(<P Type="int"><Default v0="-7"/></P>)", 2, 1, 0, 0, 0, 0, -7},
        {R"(<P Type="int"><Default v0="12abc"/></P>)", 2, 1, 0, 0, 0, 0, 12},
        {R"(<P Type="int"><Default v0="99999999999"/></P>)", 2, 1, 0, 0, 0, 0, 2147483647},
        {R"(<P Type="bool"><Default v0="False"/></P>)", 1, 1, 0, 0, 0, 0, 1},
        {R"(<P Type="bool"><Default v0="false"/></P>)", 1, 1, 0, 0, 0, 0, 0},
        {R"(<P Type="bool"><Default v0="FALSE"/></P>)", 1, 1, 0, 0, 0, 0, 0},
        {R"(<P Type="bool"><Default v0="0"/></P>)", 1, 1, 0, 0, 0, 0, 0},
        {R"(<P Type="bool"><Default v0=""/></P>)", 1, 1, 0, 0, 0, 0, 1},
        {R"(<P Type="bool"/>)", 1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xml);
        // Entry 0 is Globals, so the single parameter sits at 1. The reference is good only until
        // the next Load.
        const SVariableInfo& variable = Load(EffectDocument(row.xml, "")).Variables().at(1);
        EXPECT_EQ(variable.kind, 2);
        EXPECT_EQ(variable.type, row.type);
        EXPECT_EQ(variable.columns, row.columns);
        // All four slots are compared whatever the column count. The same effect is reloaded for
        // each row, so a value left over from the row before would show up.
        EXPECT_FLOAT_EQ(variable.values[0], row.v0);
        EXPECT_FLOAT_EQ(variable.values[1], row.v1);
        EXPECT_FLOAT_EQ(variable.values[2], row.v2);
        EXPECT_FLOAT_EQ(variable.values[3], row.v3);
        EXPECT_EQ(variable.intValue, row.intValue);
    }
}

TEST_F(EffectLoadTest, ReadsNumbersWithAPointUnderACommaLocale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here needs no restore.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    // The load must run while the comma locale is active: a locale-bound parser would stop at the
    // point and read 0. The variable is copied, and the old locale is put back before the check.
    const SVariableInfo variable =
        Load(EffectDocument(R"(<P Type="float"><Default v0="0.75"/></P>)", "")).Variables().at(1);
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(variable.values[0], 0.75f);
}

TEST_F(EffectLoadTest, EffectWithoutCodeHoldsGlobalsAndParametersOnly)
{
    CMEShaderEffect& effect = Load(EffectDocument(R"(<A Type="float"/><B Type="int"/>)", ""));
    ASSERT_EQ(effect.Variables().size(), 3u);
    EXPECT_EQ(effect.VariableCount(), 3);
    // The end marks stay 0 without a Code element although A and B are in the table, so the size
    // has to come from VariableCount.
    EXPECT_EQ(effect.ParametersEnd(), 0);
    EXPECT_EQ(effect.CodeVariablesEnd(), 0);
    EXPECT_EQ(effect.TexturesEnd(), 0);
    EXPECT_TRUE(effect.Shaders().empty());
    EXPECT_TRUE(effect.Techniques().empty());
    EXPECT_TRUE(effect.Programs().empty());
    for (const char* name : {"A", "B", "Globals", ""}) {
        EXPECT_EQ(effect.GetTextureVarIdx(name), -1) << name;
        EXPECT_EQ(effect.GetSamplerIdx(name), -1) << name;
    }
    // IsVar returns the table index, not a yes or no: Globals is 0, A is 1 and B is 2.
    EXPECT_EQ(effect.IsVar("B"), 2);

    // Another root element loads as an empty effect beside it.
    CMEShaderEffect& other = Load("<Other><Effect><Parameters><A/></Parameters></Effect></Other>");
    // This is the same object as effect above, so a size of 1 also shows that A and B are gone.
    ASSERT_EQ(other.Variables().size(), 1u);
    EXPECT_EQ(other.Variables()[0].name, "Globals");
}

TEST_F(EffectLoadTest, BuildsSamplerWordsAndTextureIndexes)
{
    struct Row {
        const char* attributes;
        uint32_t state;
        int texture;
    };
    // Each attribute fills its own hex digit. Wrap, Mirror, Clamp and Border count 1 to 4, so Wrap
    // with Mirror gives 0x21; None, Point, Linear and Anisotropic count 1 to 4 in the filter
    // digits. Names are case-sensitive, and unknown ones leave 0. A MaxAnisotropy other than "0"
    // or "1", even an empty one, adds 4 to both filter digits. Without a Texture attribute the
    // index stays 0, while a name that is no texture gives -1.
    const Row rows[] = {
        {"", 0, 0},
        {R"(Texture="Source")", 0, 2},
        {R"(Texture="Gain")", 0, -1},  // a parameter is no texture
        {R"(Texture="Missing")", 0, -1},
        {R"(AddressU="Wrap" AddressV="Mirror")", 0x21, 0},
        {R"(AddressU="Clamp" AddressV="Border")", 0x43, 0},
        {R"(AddressU="wrap" AddressV="Repeat")", 0, 0},
        {R"(MinFilter="None" MagFilter="Point")", 0x2100, 0},
        {R"(MinFilter="Anisotropic" MagFilter="Linear")", 0x3400, 0},
        {R"(MinFilter="Linear" MagFilter="Linear" MaxAnisotropy="16")", 0x7700, 0},
        {R"(MaxAnisotropy="0")", 0, 0},
        {R"(MaxAnisotropy="1")", 0, 0},
        {R"(MaxAnisotropy="")", 0x4400, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        const std::string code = std::string("<Code><Textures><Source/></Textures><Samplers><S ") + row.attributes +
            "/></Samplers></Code>";
        // Globals, Gain and Source take 0 to 2, which puts the sampler at 3 and makes 2 the index
        // expected for Source.
        const SVariableInfo& sampler = Load(EffectDocument("<Gain Type=\"float\"/>", code)).Variables().at(3);
        EXPECT_EQ(sampler.kind, 5);
        EXPECT_EQ(sampler.samplerState, row.state);
        EXPECT_EQ(sampler.intValue, row.texture);
    }
}

TEST(MEShaderEffectCheckSum, SumsSignedBytesTimesPosition)
{
    // Positions count from 0, so the first character adds nothing: "ABC" gives 65*0 + 66*1 + 67*2
    // = 200. The byte 0x80 counts as -128 and wraps in the unsigned sum. Reading ends at the first
    // NUL, so "AB\0CD" equals "AB".
    const struct {
        const char* text;
        uint64_t sum;
    } rows[] = {
        {"", 0},
        {"A", 0},
        {"AB", 66},
        {"ABC", 200},
        {"\x01\x80", static_cast<uint64_t>(-128)},
        {"AB\0CD", 66},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CMEShaderEffect::CalcCheckSum(row.text), row.sum) << row.text;
}

TEST_F(EffectLoadTest, StoresChecksumOnlyForParsedTextAndIgnoresLength)
{
    CMEShaderEffect& effect = tester->Effect();
    const std::string text = EffectDocument("", "");
    // The 7 is a marker: a call that fails must leave it in place.
    uint64_t sum = 7;
    // A length of 1 still loads the whole text, so the text has to end in NUL. Only a length of 0
    // is refused, as the last CreateEffect call below shows.
    EXPECT_EQ(effect.CreateEffect(nullptr, text.c_str(), 1, nullptr, 0, nullptr, nullptr, &sum), FX_OK);
    EXPECT_EQ(sum, CMEShaderEffect::CalcCheckSum(text.c_str()));
    EXPECT_TRUE(effect.IsLoaded());

    sum = 7;
    // A text that does not parse also discards the effect loaded before it, down to the Globals
    // entry.
    EXPECT_EQ(effect.CreateEffect(nullptr, "<Qivra><unclosed>", 17, nullptr, 0, nullptr, nullptr, &sum), FX_FAIL);
    EXPECT_EQ(sum, 7u);
    EXPECT_FALSE(effect.IsLoaded());
    EXPECT_TRUE(effect.Variables().empty());

    EXPECT_EQ(effect.CreateEffect(nullptr, nullptr, 5, nullptr, 0, nullptr, nullptr, &sum), FX_FAIL);
    EXPECT_EQ(effect.CreateEffect(nullptr, text.c_str(), 0, nullptr, 0, nullptr, nullptr, &sum), FX_FAIL);
    // With nothing loaded, the separate build steps refuse to run as well.
    EXPECT_EQ(effect.ReadVariables(), FX_FAIL);
    EXPECT_EQ(effect.PreparePrograms(), FX_FAIL);
}

TEST(MEShaderEffectLists, SplitsArgumentListsAtTopLevelCommas)
{
    // A comma splits only outside brackets, so "f(a,b),c" has two elements. Empty elements count,
    // also after a trailing comma, and spaces are kept. An empty list has no element 0, and in the
    // two rows with unbalanced brackets nothing is found.
    const struct {
        const char* list;
        int n;
        int found;
        const char* element;
    } rows[] = {
        {"f(a,b),c", 0, 1, "f(a,b)"},
        {"f(a,b),c", 1, 1, "c"},
        {"f(a,b),c", 2, 0, ""},
        {"", 0, 0, ""},
        {"a", 0, 1, "a"},
        {"a, b", 1, 1, " b"},
        {"a,,b", 1, 1, ""},
        {"a,,b", 2, 1, "b"},
        {"a,", 1, 1, ""},
        {"(a,b", 0, 0, ""},
        {"a),b", 0, 0, ""},
        {"a,b", -1, 0, ""},
    };
    for (const auto& row : rows) {
        // Filled beforehand to show that the output is emptied when no element is found.
        std::string out = "stale";
        EXPECT_EQ(getNParam(row.list, row.n, out), row.found) << row.list << " #" << row.n;
        EXPECT_EQ(out, row.element) << row.list << " #" << row.n;
    }
}

TEST_F(EffectLoadTest, TellsConstantsVariablesAndSources)
{
    CMEShaderEffect& effect = tester->Effect();
    // Only digits and points make a constant, so the empty text and ".." pass too. A sign, an
    // exponent or a leading space turns the text into something else, which is why a negative
    // argument ends up bound as an expression.
    const struct {
        const char* text;
        int isConst;
    } rows[] = {{"0.5", 1}, {"2", 1}, {"", 1}, {"..", 1}, {"-0.5", 0}, {"1e3", 0}, {" 1", 0}, {"Gain", 0}};
    for (const auto& row : rows)
        EXPECT_EQ(effect.IsConst(row.text), row.isConst) << row.text;

    // An empty text leaves the target untouched, so callers must set their default first; the 9
    // shows it survives.
    float value = 9;
    effect.GetConst("", &value);
    EXPECT_EQ(value, 9);
    effect.GetConst("2.5", &value);
    EXPECT_EQ(value, 2.5f);
    int number = 9;
    effect.GetConst("", number);
    EXPECT_EQ(number, 9);
    effect.GetConst("42x", number);
    EXPECT_EQ(number, 42);

    std::string sources;
    // Has to come before Load, as it checks the answer of an effect that holds nothing yet.
    EXPECT_EQ(effect.GetParamSources("Gain", sources), FX_FAIL);  // not loaded
    Load(kMixEffect);
    EXPECT_EQ(effect.GetParamSources("", sources), FX_FAIL);
    // Each argument becomes "v" with its variable index or "e" for an expression: Gain is 1 and
    // Count is 3, while f(a,b) stays one element despite its comma.
    EXPECT_EQ(effect.GetParamSources("Gain,Gain*2,Count,f(a,b)", sources), FX_OK);
    EXPECT_EQ(sources, "v1,e,v3,e");
}

TEST_F(EffectLoadTest, BindsUniformsByTheirNamingRules)
{
    // Vertex parameters win over fragment ones; "_" and a variable's name binds that variable
    // whatever the arguments say; a uniform named exactly like a variable stays unbound; bool
    // uniforms bind like int ones; of two equal variable names an argument binds the first,
    // "_" the last.
    const std::string parameters = R"(<Gain Type="float"/><Twice Type="float"/><Twice Type="int"/>)";
    // A function parameter such as fShared meets its uniform under the name xfShared1. The vertex
    // function is given 2 for it and the fragment function 3, so the bound value tells which one
    // won. Every uniform is used in a main, because GL may drop unused ones from the active list.
    const std::string code = R"(<Code><Functions>
      <VSMain Parameters="fShared"><GLSLV>uniform float xfShared1;
        void main() { gl_Position = gl_Vertex * xfShared1; gl_TexCoord[0] = gl_MultiTexCoord0; }</GLSLV></VSMain>
      <PSMain Parameters="fShared,fOther,bFlag"><GLSLF>uniform float xfShared1; uniform float xfOther1;
        uniform bool xbFlag1; uniform float Gain; uniform float _Gain; uniform int _Twice;
        void main() { gl_FragColor = vec4(xfShared1 + xfOther1 + Gain + _Gain + float(_Twice), 0.0, 0.0, xbFlag1 ? 1.0 : 0.0); }
      </GLSLF></PSMain></Functions>
      <Techniques><T><P><VS ID="VSMain" Parameters="2"/><PS ID="PSMain" Parameters="3,Twice,1"/></P></T></Techniques>
    </Code>)";
    CMEShaderEffect& effect = Load(EffectDocument(parameters, code));
    ASSERT_EQ(effect.Programs().size(), 1u);
    const auto uniforms = ByName(effect.Programs()[0].uniforms);
    // Both functions name fShared, but the flag that fragment parameters carry, 0x2000000, is
    // absent here and 0x1000000 stands in its place.
    EXPECT_EQ(uniforms.at("xfShared1").flags, 0x1020000u);
    EXPECT_EQ(uniforms.at("xfOther1").flags, 0x2020000u);
    EXPECT_EQ(uniforms.at("xbFlag1").flags, 0x2020000u);
    EXPECT_EQ(uniforms.at("xbFlag1").type, 1);
    EXPECT_EQ(uniforms.at("Gain").flags, 0u);
    EXPECT_EQ(uniforms.at("_Gain").flags, 0x100u);
    EXPECT_EQ(uniforms.at("_Twice").index, 3);  // the last "Twice"
    const auto bindings = ByName(effect.Techniques()[0].passes[0].bindings);
    // The program lists six uniforms; the sixth, Gain, has flags 0 and gets no binding.
    EXPECT_EQ(bindings.size(), 5u);
    EXPECT_EQ(bindings.at("xfShared1").flags, 0x20400u);
    EXPECT_FLOAT_EQ(bindings.at("xfShared1").floatConst[0], 2.0f);  // the vertex argument
    EXPECT_EQ(bindings.at("xfOther1").flags, 0x20100u);
    EXPECT_EQ(bindings.at("xfOther1").index, 2);  // the first "Twice"
    EXPECT_EQ(bindings.at("_Gain").flags, 0x10100u);
    EXPECT_EQ(bindings.at("_Twice").flags, 0x10100u);
    EXPECT_EQ(bindings.at("xbFlag1").flags, 0x20400u);
    // A constant for a bool uniform is kept in intConst, not in floatConst.
    EXPECT_EQ(bindings.at("xbFlag1").intConst, 1);
    EXPECT_EQ(bindings.count("Gain"), 0u);
}

TEST_F(EffectLoadTest, PassesWithTheSameFunctionsShareOneProgram)
{
    // Three passes use two functions. Arguments play no part in sharing: both PSFlat passes get
    // program 0, although one passes a constant and the other a parameter.
    const std::string code = "<Code><Functions>" + FlatFunction("PSFlat") + FlatFunction("PSOther") +
        R"(</Functions><Techniques>
        <A><P0><PS ID="PSFlat" Parameters="0.25"/></P0><P1><PS ID="PSOther" Parameters="0.5"/></P1></A>
        <B><P0><PS ID="PSFlat" Parameters="Gain"/></P0></B></Techniques></Code>)";
    CMEShaderEffect& effect = Load(EffectDocument(R"(<Gain Type="float" Columns="4"/>)", code));
    ASSERT_EQ(effect.Programs().size(), 2u);
    const auto& a = effect.Techniques()[0].passes;
    const auto& b = effect.Techniques()[1].passes;
    EXPECT_EQ(a[0].program, 0);
    EXPECT_EQ(a[1].program, 1);
    EXPECT_EQ(b[0].program, 0);
    // Bindings belong to the pass, not to the program, so one program can be fed differently by
    // each pass that shares it.
    EXPECT_EQ(a[0].bindings.at(0).flags, 0x20400u);
    EXPECT_EQ(b[0].bindings.at(0).flags, 0x20100u);
    EXPECT_EQ(b[0].bindings.at(0).columns, 4);
    // Function IDs that begin with "PS" are fragment functions, all others vertex functions.
    EXPECT_EQ(effect.Shaders()[0].vertex, 0);
}

TEST_F(EffectLoadTest, FunctionThatDoesNotCompileListsItsLogAndItsPassGetsNoProgram)
{
    const std::string code = R"(<Code><Functions>
        <PSBroken><GLSLF>void main() { gl_FragColor = undefinedThing; }</GLSLF></PSBroken>)" +
        FlatFunction("PSFlat") + R"(</Functions><Techniques><T>
        <Good><PS ID="PSFlat" Parameters="1"/></Good><Bad><PS ID="PSBroken"/></Bad></T></Techniques></Code>)";
    CMEShaderEffect& effect = Load(EffectDocument("", code));
    // A function that fails to compile does not fail the load. It is left out of the list, so
    // shader indexes count compiled functions only and PSFlat moves up to 0.
    ASSERT_EQ(effect.Shaders().size(), 1u);
    EXPECT_EQ(effect.Shaders()[0].id, "PSFlat");
    const std::string errors = CErrorsContainer::GetInstance().GetString().str();
    EXPECT_EQ(errors.compare(0, 3, " - "), 0) << errors;
    // The wording of a compile log differs between drivers, so only the undefined name is looked
    // for.
    EXPECT_NE(errors.find("undefinedThing"), std::string::npos) << errors;
    EXPECT_EQ(effect.Techniques()[0].passes[0].program, 0);
    // The pass keeps its place in the technique, so the indexes of other passes do not shift.
    EXPECT_EQ(effect.Techniques()[0].passes[1].program, FX_NO_PROGRAM);
    EXPECT_EQ(effect.Programs().size(), 1u);
}

TEST_F(EffectLoadTest, ProgramThatDoesNotLinkAddsTheLinkLineAndIsNotKept)
{
    // A declared but undefined function is accepted by the compiler and rejected by the linker,
    // which is how a link failure is reached with two compiled shaders.
    const std::string code = "<Code><Functions>" + FlatFunction("PSFlat") +
        R"(<PSUnresolved><GLSLF>vec4 helperDefinedNowhere();
        void main() { gl_FragColor = helperDefinedNowhere(); }</GLSLF></PSUnresolved></Functions>
        <Techniques><T><P0><PS ID="PSFlat" Parameters="1"/></P0><P1><PS ID="PSUnresolved"/></P1></T></Techniques>
        </Code>)";
    CMEShaderEffect& effect = Load(EffectDocument("", code));
    EXPECT_EQ(effect.Shaders().size(), 2u);
    EXPECT_EQ(effect.Programs().size(), 1u);
    // Compared as a whole: the link line appears once and no driver log follows it.
    EXPECT_EQ(CErrorsContainer::GetInstance().GetString(), " - Shader link Error!\n");
    EXPECT_EQ(effect.Techniques()[0].passes[1].program, FX_NO_PROGRAM);
    EXPECT_TRUE(effect.Techniques()[0].passes[1].bindings.empty());
}

TEST_F(EffectLoadTest, ReleaseDeletesProgramsAndShaders)
{
    CMEShaderEffect& effect = Load(kMixEffect);
    // The names are copied first, because Release empties the lists that hold them.
    const GLuint program = effect.Programs().at(0).program;
    const GLuint shader = effect.Shaders().at(0).shader;
    EXPECT_EQ(glIsProgram(program), static_cast<GLboolean>(GL_TRUE));
    EXPECT_EQ(effect.Release(), FX_OK);
    EXPECT_EQ(glIsProgram(program), static_cast<GLboolean>(GL_FALSE));
    // GL keeps a deleted shader alive while a program still has it attached, so this holds only if
    // the program has let go of it too.
    EXPECT_EQ(glIsShader(shader), static_cast<GLboolean>(GL_FALSE));
    EXPECT_FALSE(effect.IsLoaded());
    EXPECT_TRUE(effect.Variables().empty());
    EXPECT_EQ(effect.VariableCount(), 0);
    EXPECT_EQ(effect.TexturesEnd(), 0);
    // Lookups on a released effect still answer, with -1 for not found.
    EXPECT_EQ(effect.IsVar("Gain"), -1);
    EXPECT_EQ(effect.GetTextureVarIdx("Source"), -1);
}
