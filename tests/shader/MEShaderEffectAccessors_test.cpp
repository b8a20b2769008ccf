// The accessor interface: descriptions, annotations and variable values through handles.
#include "support/GLEffectTester.h"

#include "EffectTexts.h"

namespace {

// Loads one small effect and reads it back through the accessors of CMEShaderEffect. A test
// fetches a handle by name or index, passes it to a getter or setter, and checks both the FX_OK or
// FX_FAIL result and what was written. Outputs are often filled beforehand, so that an untouched
// value can be told from a written one. The document holds deliberate oddities, such as a gap in
// numbered attributes and eight columns.
const std::string kAnnotated = EffectDocument(
    R"(<Speed Type="float" Class="scalar"><UIName>Speed of light</UIName><UIMin>-2.5</UIMin>
         <Range v0="1" v2="3">7</Range><Limits v0="0.5" v1="1.5"/></Speed>
       <Wide Type="float" Class="vector" Columns="8"/>
       <Count Type="int" Class="struct"><Default v0="4"/></Count>)",
    "<Code><Variables><Hidden Type=\"int\" Class=\"matrix\"/></Variables><Textures><Source Semantic=\"SOURCE\" "
    "type=\"2D\"/></Textures><Samplers><S Texture=\"Source\"/></Samplers><Functions>" +
        FlatFunction("PSFlat") +
        R"(</Functions><Techniques><T output="Result" FXGeometry="auto_mesh1"><P0 condition="Speed > 1"><PS ID="PSFlat"/></P0>
        <P1><PS ID="PSFlat"/></P1></T></Techniques></Code>)");

// Loads the document afresh for every test, so values set by one test do not reach the next. Param
// and Annotation give null for unknown names, which the tests use to check missing entries.
class EffectAccessorTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it must be checked here
        // before any GL work starts.
        if (IsSkipped())
            return;
        tester = std::make_unique<GLEffectTester>(1, 1, 1);
        ASSERT_TRUE(tester->Ready());
        ASSERT_TRUE(tester->Load(kAnnotated));
    }

    CMEShaderEffect& Effect() { return tester->Effect(); }
    XFX3DPARAM* Param(const char* name) { return Effect().GetParameterByName(nullptr, name); }
    XFX3DANNOTATION* Annotation(const char* param, const char* name)
    {
        return Effect().GetAnnotationByName(Param(param), name);
    }

    // As a member of the derived class, the tester is destroyed before the GLTest part of the
    // fixture.
    std::unique_ptr<GLEffectTester> tester;
};

} // namespace

TEST_F(EffectAccessorTest, DescribesEffectVariablesTechniquesAndPasses)
{
    _FX3DXEFFECT_DESC effectDesc;
    ASSERT_EQ(Effect().GetDesc(&effectDesc), FX_OK);
    // Seven entries: Globals, the three parameters, the variable Hidden, the texture Source and
    // the sampler S.
    EXPECT_EQ(effectDesc.Parameters, 7u);
    EXPECT_EQ(effectDesc.Techniques, 1u);

    // The order is the index order: Globals first, then parameters, variables, textures and
    // samplers. The Class text gives the number, as 1 for "vector", 5 for "struct" and 6 for
    // "matrix"; without one it is 0.
    const struct {
        const char* name;
        const char* semantic;
        uint32_t klass, type, columns;
    } rows[] = {
        {"Globals", "SasGlobal", 0, 0, 1},
        {"Speed", "PARAM", 0, 3, 1},
        {"Wide", "PARAM", 1, 3, 8},  // the element's own "Columns", not the four held
        {"Count", "PARAM", 5, 2, 1},
        {"Hidden", "", 6, 2, 1},
        {"Source", "SOURCE", 0, 5, 1},
        {"S", "", 0, 0, 1},
    };
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        _FX3DXPARAMETER_DESC desc;
        // A value that cannot be right, so the 0 expected below proves the field was written.
        desc.Bytes = 99;
        ASSERT_EQ(Effect().GetParameterDesc(Effect().GetParameter(nullptr, i), &desc), FX_OK);
        EXPECT_EQ(desc.Name, rows[i].name);
        EXPECT_EQ(desc.Semantic, rows[i].semantic);
        EXPECT_EQ(desc.Class, rows[i].klass);
        EXPECT_EQ(desc.Type, rows[i].type);
        EXPECT_EQ(desc.Rows, 1u);
        EXPECT_EQ(desc.Columns, rows[i].columns);
        EXPECT_EQ(desc.Elements, rows[i].columns);
        EXPECT_EQ(desc.Bytes, 0u);
    }
    // The valid indices are 0 to 6; one past the end gives null.
    EXPECT_EQ(Effect().GetParameter(nullptr, 7), nullptr);
    EXPECT_EQ(Effect().GetParameterByName(nullptr, "Nope"), nullptr);
    EXPECT_EQ(Effect().GetParameterByName(nullptr, nullptr), nullptr);

    _FX3DXPARAMETER_DESC annotationDesc;
    // An annotation has no semantic, and the call must leave this field as it found it.
    annotationDesc.Semantic = "kept";
    ASSERT_EQ(Effect().GetParameterDesc(Annotation("Speed", "Range"), &annotationDesc), FX_OK);
    EXPECT_EQ(annotationDesc.Name, "Range");
    EXPECT_EQ(annotationDesc.Type, 4u);
    // The attributes v0 and v2 are counted despite the gap between them; the element's text 7 is
    // not.
    EXPECT_EQ(annotationDesc.Elements, 2u);
    EXPECT_EQ(annotationDesc.Semantic, "kept");

    XFX3DTECHNIQUE* technique = Effect().GetTechniqueByIndex(0);
    _FX3DXTECHNIQUE_DESC techniqueDesc;
    ASSERT_EQ(Effect().GetTechniqueDesc(technique, &techniqueDesc), FX_OK);
    EXPECT_STREQ(techniqueDesc.Name, "T");
    EXPECT_EQ(techniqueDesc.Passes, 2u);
    // Technique annotations are its attributes, here output and FXGeometry.
    EXPECT_EQ(techniqueDesc.Annotations, 2u);
    EXPECT_EQ(Effect().GetParameterDesc(technique, &techniqueDesc), FX_FAIL);
    EXPECT_EQ(Effect().GetTechniqueByIndex(1), nullptr);

    for (uint32_t i = 0; i < 2; ++i) {
        _FX3DXPASS_DESC passDesc;
        ASSERT_EQ(Effect().GetPassDesc(Effect().GetPass(technique, i), &passDesc), FX_OK);
        EXPECT_STREQ(passDesc.Name, i == 0 ? "P0" : "P1");
        // P0 has the condition attribute and P1 has none; the PS element inside a pass does not
        // count.
        EXPECT_EQ(passDesc.Annotations, i == 0 ? 1u : 0u);
        // Reported for both passes although the effect has no vertex function.
        EXPECT_EQ(passDesc.VSVersion, 0x400u);
        EXPECT_EQ(passDesc.PSVersion, 0x400u);
    }
    EXPECT_EQ(Effect().GetPass(technique, 2), nullptr);
    EXPECT_EQ(Effect().GetPass(nullptr, 0), nullptr);
}

TEST_F(EffectAccessorTest, ReadsAnnotationsAsTextNumbersAndArrays)
{
    std::string text;
    ASSERT_EQ(Effect().GetString(Annotation("Speed", "UIName"), &text), FX_OK);
    EXPECT_EQ(text, "Speed of light");
    CFxString paramText;
    ASSERT_EQ(Effect().GetEffectParamString(Annotation("Speed", "UIMin"), paramText), FX_OK);
    EXPECT_EQ(paramText, "-2.5");
    float number = 0;
    ASSERT_EQ(Effect().GetFloat(Annotation("Speed", "UIMin"), &number), FX_OK);
    EXPECT_FLOAT_EQ(number, -2.5f);
    int integer = 0;
    ASSERT_EQ(Effect().GetInt(Annotation("Speed", "UIMin"), &integer), FX_OK);
    // The fraction is cut off towards zero: -2.5 gives -2, not -3.
    EXPECT_EQ(integer, -2);
    uint32_t unsignedNumber = 0;
    // A single value comes from the element's text, 7, and not from its v0, which is 1.
    ASSERT_EQ(Effect().GetUINT(Annotation("Speed", "Range"), &unsignedNumber), FX_OK);
    EXPECT_EQ(unsignedNumber, 7u);

    // "v0" and "v2" only: the first value, then zeros; all entries are written.
    int ints[3] = {9, 9, 9};
    // The values are read as v0, v1 and so on, ending at the first one missing, so the 3 in v2 is
    // never reached.
    ASSERT_EQ(Effect().GetIntArray(Annotation("Speed", "Range"), ints, 3), FX_OK);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0);
    float floats[3] = {9, 9, 9};
    ASSERT_EQ(Effect().GetFloatArray(Annotation("Speed", "Limits"), floats, 3), FX_OK);
    EXPECT_FLOAT_EQ(floats[0], 0.5f);
    EXPECT_FLOAT_EQ(floats[1], 1.5f);
    EXPECT_FLOAT_EQ(floats[2], 0.0f);
    // Unlike the number arrays, which are filled up with zeros, strings past the gap keep their
    // old value.
    std::string strings[3] = {"x", "x", "x"};
    ASSERT_EQ(Effect().GetStringArray(Annotation("Speed", "Range"), strings, 3), FX_OK);
    EXPECT_EQ(strings[0], "1");
    EXPECT_EQ(strings[1], "x");  // reading stops at the missing "v1"
    // Large enough for the refused count too; 128 entries are accepted and 129 are not.
    std::vector<float> many(129);
    EXPECT_EQ(Effect().GetFloatX(Annotation("Speed", "Limits"), many.data(), 128), FX_OK);
    EXPECT_EQ(Effect().GetFloatX(Annotation("Speed", "Limits"), many.data(), 129), FX_FAIL);
    // The array holds three entries, so the count must be refused before anything is written.
    EXPECT_EQ(Effect().GetIntArray(Annotation("Speed", "Range"), ints, 129), FX_FAIL);

    EXPECT_EQ(Annotation("Speed", "Missing"), nullptr);
    EXPECT_EQ(Annotation("Speed", ""), nullptr);
    // The cast picks the annotation overload, as a bare null would fit several.
    EXPECT_EQ(Effect().GetString(static_cast<XFX3DANNOTATION*>(nullptr), &text), FX_FAIL);
}

TEST_F(EffectAccessorTest, ReadsTextureTechniqueAndPassStringsByName)
{
    // Param hands out a parameter handle while the texture overloads want their own type; the cast
    // is valid because this entry is a texture.
    auto* source = reinterpret_cast<XFX3DTEXTURE*>(Param("Source"));
    XFX3DTECHNIQUE* technique = Effect().GetTechniqueByIndex(0);
    XFX3DPASS* first = Effect().GetPass(technique, 0);
    XFX3DPASS* second = Effect().GetPass(technique, 1);
    // Names are matched by case, so "output" is found and "Output" is not. A failed lookup leaves
    // the caller's text alone, as "unchanged" shows.
    const struct {
        const char* what;
        uint32_t result;
        const char* value;
    } rows[] = {
        {"texture type", FX_OK, "2D"},
        {"texture missing", FX_FAIL, "unchanged"},
        {"technique output", FX_OK, "Result"},
        {"technique Output", FX_FAIL, "unchanged"},
        {"technique condition", FX_FAIL, "unchanged"},
        {"technique FXGeometry", FX_OK, "auto_mesh1"},
        {"pass condition", FX_OK, "Speed > 1"},
        {"empty pass condition", FX_FAIL, "unchanged"},
    };
    for (const auto& row : rows) {
        CFxString value = "unchanged";
        const std::string what = row.what;
        uint32_t result = FX_FAIL;
        if (what == "texture type")
            result = Effect().GetAnnotationStringByName(source, "type", value);
        else if (what == "texture missing")
            result = Effect().GetAnnotationStringByName(source, "format", value);
        else if (what.compare(0, 10, "technique ") == 0)
            result = Effect().GetAnnotationStringByName(technique, what.substr(10).c_str(), value);
        else
            result = Effect().GetAnnotationStringByName(what == "pass condition" ? first : second, "condition", value);
        // For the empty pass condition the loop asks the second pass, which has no such attribute.
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(value, row.value) << row.what;
    }
    // Null handles report success without writing.
    CFxString value = "unchanged";
    // A null handle gives FX_OK here, whereas GetString with a null annotation gives FX_FAIL;
    // callers cannot take success as proof that a value was written.
    EXPECT_EQ(Effect().GetAnnotationStringByName(static_cast<XFX3DPASS*>(nullptr), "condition", value), FX_OK);
    EXPECT_EQ(value, "unchanged");

    uint32_t number = 5;
    // The attribute exists, but its text "2D" is not delivered as a number, and the 5 stays.
    EXPECT_EQ(Effect().GetAnnotationUINTByName(source, "type", &number), FX_FAIL);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(Effect().GetAnnotationUINTByName(static_cast<XFX3DTEXTURE*>(nullptr), "type", &number), FX_OK);
}

TEST_F(EffectAccessorTest, SetsAndReadsVariableValues)
{
    XFX3DPARAM* speed = Param("Speed");
    XFX3DPARAM* count = Param("Count");
    float value = 0;
    ASSERT_EQ(Effect().SetFloat(speed, 1.25f), FX_OK);
    ASSERT_EQ(Effect().GetFloat(speed, &value), FX_OK);
    EXPECT_FLOAT_EQ(value, 1.25f);

    const float six[6] = {1, 2, 3, 4, 5, 6};
    // More values than the variable holds are accepted, and only the first four can be read back.
    ASSERT_EQ(Effect().SetFloatArray(speed, six, 6), FX_OK);
    // The two 9s mark the entries beyond the four held components.
    float four[6] = {0, 0, 0, 0, 9, 9};
    ASSERT_EQ(Effect().GetFloatX(speed, four, 6), FX_OK);
    EXPECT_FLOAT_EQ(four[3], 4.0f);
    EXPECT_FLOAT_EQ(four[4], 9.0f);  // only the four held components are copied
    // The source has only six values, so this count must be refused before any is read.
    EXPECT_EQ(Effect().SetFloatArray(speed, six, 65), FX_FAIL);

    const int ints[2] = {7, -3};
    // Integers written to a float variable are converted, so 7 reads back as 7.0.
    ASSERT_EQ(Effect().SetIntArray(speed, ints, 2), FX_OK);
    ASSERT_EQ(Effect().GetFloat(speed, &value), FX_OK);
    EXPECT_FLOAT_EQ(value, 7.0f);

    int integer = 0;
    // The starting value is the document's default, v0="4"; the class "struct" does not prevent
    // reading it as an integer.
    ASSERT_EQ(Effect().GetInt(count, &integer), FX_OK);
    EXPECT_EQ(integer, 4);
    ASSERT_EQ(Effect().SetInt(count, 11), FX_OK);
    ASSERT_EQ(Effect().GetInt(count, &integer), FX_OK);
    EXPECT_EQ(integer, 11);

    D3DXVECTOR4 vector(1, 2, 3, 4);
    EXPECT_EQ(Effect().SetVectorArray(speed, &vector, 1), FX_OK);
    // Vectors can be set but not read back through this call.
    EXPECT_EQ(Effect().GetVectorArray(speed, &vector, 1), FX_FAIL);
    std::string text;
    // String and bool access fails on a variable even with a valid handle and output.
    EXPECT_EQ(Effect().GetString(speed, &text), FX_FAIL);
    bool flag = false;
    EXPECT_EQ(Effect().GetBool(speed, &flag), FX_FAIL);
    EXPECT_EQ(Effect().SetBool(speed, true), FX_FAIL);
    EXPECT_EQ(Effect().SetFloat(nullptr, 1.0f), FX_FAIL);
    EXPECT_EQ(Effect().GetFloat(speed, nullptr), FX_FAIL);
}

TEST_F(EffectAccessorTest, RenderCallsCheckTheirPreconditions)
{
    uint32_t passes = 0;
    // Order matters: Begin and BeginPass are refused until SetTechnique has succeeded.
    EXPECT_EQ(Effect().Begin(&passes, 0), FX_FAIL);  // no technique yet
    EXPECT_EQ(Effect().BeginPass(0), FX_FAIL);
    ASSERT_EQ(Effect().SetTechnique(Effect().GetTechniqueByIndex(0)), FX_OK);
    EXPECT_EQ(Effect().Begin(nullptr, 0), FX_FAIL);
    // The technique has passes 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(Effect().BeginPass(2), FX_FAIL);
    EXPECT_EQ(Effect().EndPass(), FX_FAIL);
    // No Begin has succeeded, yet End gives FX_OK, while EndPass without a pass fails.
    EXPECT_EQ(Effect().End(), FX_OK);
    EXPECT_EQ(Effect().EndRender(), FX_OK);

    SStreamInfo stream;
    stream.name = "Source";
    // No GL texture is made; the number only has to come back from GetTextureHandle.
    stream.glTexture = 5;
    EXPECT_EQ(Effect().SetTexture(stream), FX_FAIL);  // no effect handle
    stream.hEffect = reinterpret_cast<XFX3DTEXTURE*>(Param("Source"));
    ASSERT_EQ(Effect().SetTexture(stream), FX_OK);
    stream.glTexture = 6;
    // A second texture under the same name replaces the first, so the lookup below gives 6 and not
    // 5.
    ASSERT_EQ(Effect().SetTexture(stream), FX_OK);
    EXPECT_EQ(Effect().GetTextureHandle("Source"), 6u);
    stream.glTexture = 0;
    // Texture 0 is refused, as GetTextureHandle uses 0 for "not found".
    EXPECT_EQ(Effect().SetTexture(stream), FX_FAIL);
    EXPECT_EQ(Effect().GetTextureHandle(""), 0u);

    // From here on the effect is empty: End, which succeeded above, fails, and the texture set as
    // 6 reads as 0.
    Effect().Release();
    EXPECT_EQ(Effect().End(), FX_FAIL);
    EXPECT_EQ(Effect().BeginRender(), FX_FAIL);
    EXPECT_EQ(Effect().SetTechnique(nullptr), FX_FAIL);
    // A null pass counts as fulfilled even after Release.
    EXPECT_EQ(Effect().CheckCondition(nullptr, static_cast<XFX3DPASS*>(nullptr)), 1);
    EXPECT_EQ(Effect().GetTextureHandle("Source"), 0u);
    EXPECT_EQ(Effect().GetParameter(nullptr, 0), nullptr);
}
