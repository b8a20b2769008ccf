// Loading side of CMEShaderEffect: effect XML to variables, shader functions, programs,
// techniques, passes and uniform bindings.
#include "shader/MEShaderEffect.h"

#include "foundation/FxErrors.h"
#include "shader/EffectNumbers.h"
#include "shader/PackedShaderText.h"
#include "shader/SamplerStates.h"
#include "shader/gl/FxGL.h"

#include <algorithm>
#include <initializer_list>
#include <string>

using FxEffectNumbers::ToFloat;
using FxEffectNumbers::ToInt;

namespace EffectDocument {

// Small readers over the effect document; a null element reads as missing everywhere.
void* Child(CFxXML& xml, void* element, const char* name)
{
    // The null check lets lookups be chained: a missing "Code" element makes every lookup below it
    // return null as well, without a test at each step.
    return element ? xml.GetChildElement(element, name) : nullptr;
}

std::string Name(CFxXML& xml, void* element)
{
    std::string name;
    if (element)
        xml.GetElementName(element, &name);
    return name;
}

std::string Text(CFxXML& xml, void* element)
{
    std::string text;
    if (element)
        xml.GetElementValue(element, &text);
    return text;
}

bool Attribute(CFxXML& xml, void* element, const char* name, std::string& value)
{
    // Returns false for a null element and for an absent attribute. Callers that must tell
    // "absent" from "empty" use this form, the others AttributeOrEmpty.
    return element && xml.GetElementVariable(element, name, &value) != 0;
}

// An absent attribute reads as an empty text.
std::string AttributeOrEmpty(CFxXML& xml, void* element, const char* name)
{
    std::string value;
    Attribute(xml, element, name, value);
    return value;
}

// The child elements of a group, in document order (text between them is not a member).
std::vector<void*> Elements(CFxXML& xml, void* group)
{
    std::vector<void*> elements;
    if (!group)
        return elements;
    // Document order matters to the callers: the position of an element here decides its index in
    // m_Variables, and bindings refer to variables by that index.
    const int count = static_cast<int>(xml.GetElementChildsNum(group));
    for (int i = 0; i < count; ++i) {
        void* child = xml.GetChildElement(group, i);
        if (child && !Name(xml, child).empty())
            elements.push_back(child);
    }
    return elements;
}

} // namespace EffectDocument

using namespace EffectDocument;

namespace {

// Names a word that is not taken where it stands, with the words that are.
void ReportUnknownWord(const std::string& place, const std::string& word, const char* words)
{
    // Only adds a line to the error list. Loading goes on, and the caller keeps whatever fallback
    // it chose for the unknown word.
    CErrorsContainer::GetInstance().AddError(CFxString(place + " \"" + word + "\" is unknown; one of: " + words));
}

// Names every child element of the group whose tag is none of the words taken there.
void ReportUnknownElements(CFxXML& xml, void* group, const std::string& place, std::initializer_list<const char*> taken)
{
    std::string words;
    for (const char* word : taken)
        words += (words.empty() ? "" : ", ") + std::string(word);
    // A null group yields no elements, so an absent section is not reported.
    for (void* child : Elements(xml, group)) {
        const std::string tag = Name(xml, child);
        if (std::none_of(taken.begin(), taken.end(), [&](const char* word) { return tag == word; }))
            ReportUnknownWord(place + ": element", tag, words.c_str());
    }
}

} // namespace

// Copies element n (from 0) of a comma-separated list to out and returns 1, or returns 0 with out
// empty when there is no such element. Commas inside parentheses do not split, so an argument may
// be a call: in "a,max(b,c),d" element 1 is "max(b,c)". Spaces are kept, and an empty element
// between two commas still returns 1. Callers loop on n until the result is 0.
int getNParam(std::string list, int n, std::string& out)
{
    out.clear();
    if (list.empty() || n < 0)
        return 0;
    // The added comma closes the last element, so the loop needs no special case after its end.
    // For n = 1 in the example above, start is 2 and the closing comma is at 10, which gives the 8
    // characters of "max(b,c)".
    list += ',';
    int depth = 0;
    int commas = 0;
    size_t start = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            if (commas == n) {
                out = list.substr(start, i - start);
                return 1;
            }
            ++commas;
            start = i + 1;
        }
    }
    return 0;
}

CMEShaderEffect::CMEShaderEffect() = default;

CMEShaderEffect::~CMEShaderEffect()
{
    // Release deletes GL objects, so the GL context that owns them must be current when the effect
    // is destroyed.
    Release();
}

// Sums each character times its position, so the order of the text counts: "ab" gives 97*0 + 98*1
// = 98, "ba" gives 97. The first character adds nothing. The cast to signed char makes bytes above
// 127 count as negative on every platform, whatever the signedness of plain char.
uint64_t CMEShaderEffect::CalcCheckSum(const char* text)
{
    // Added up modulo 2^64: the same bits as the signed sum, without overflow on huge texts.
    uint64_t sum = 0;
    if (!text)
        return 0;
    for (int64_t position = 0; text[position]; ++position)
        sum += static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(text[position])) * position);
    return sum;
}

uint32_t CMEShaderEffect::CreateEffect(CFxDummyObj*, const char* text, uint32_t length, void*, uint32_t, void*,
    void*, uint64_t* checkSum)
{
    // Rejected before Release, so a call with no text leaves an effect loaded earlier as it was.
    // Beyond this test length is not used: the text is read up to its terminating NUL.
    if (!text || length == 0)
        return FX_FAIL;
    Release();
    const uint64_t sum = CalcCheckSum(text);
    // m_bLoaded has to be set before the two reading steps below, as both return at once without
    // it, and so does FindVariable.
    m_bLoaded = m_XML.Load(text) ? 1 : 0;
    if (!m_bLoaded) {
        Release();
        return FX_FAIL;
    }
    // Written only when the document loaded; after a failure the caller's value is unchanged.
    if (checkSum)
        *checkSum = sum;
    // Variables come first because linking resolves uniform names to indices in m_Variables. The
    // results of both steps are not passed on: a function that fails to compile or link is
    // reported in the error list while the load still returns FX_OK.
    ReadVariables();
    PreparePrograms();
    return FX_OK;
}

// ---- Variables -------------------------------------------------------------------------

uint32_t CMEShaderEffect::ReadVariables()
{
    if (!m_bLoaded)
        return FX_FAIL;
    // The list is laid out by kind: Globals at index 0, then parameters, code variables, textures
    // and samplers, with the m_n...End fields marking where each range ends. With 2 parameters, 1
    // code variable, 1 texture and 1 sampler the ends are 3, 4, 5 and 6, so the texture is at 4
    // and the sampler at 5. Adding a kind in between shifts the ranges that the lookups rely on.
    m_Variables.clear();

    SVariableInfo globals;
    globals.name = "Globals";
    globals.element = m_XML.GetGlobalElement();
    globals.kind = FX_VAR_GLOBALS;
    m_Variables.push_back(globals);

    void* effect = m_XML.GetEffectElement();
    ReportUnknownElements(m_XML, effect, "Effect", {"Globals", "Parameters", "Code"});
    ReportUnknownElements(m_XML, Child(m_XML, effect, "Code"), "Code",
        {"Variables", "Textures", "Samplers", "Functions", "Techniques"});
    for (void* element : Elements(m_XML, Child(m_XML, effect, "Parameters")))
        ReadValueVariable(element, FX_VAR_PARAMETER);

    if (void* code = Child(m_XML, effect, "Code")) {
        m_nParamsEnd = static_cast<int>(m_Variables.size());
        for (void* element : Elements(m_XML, Child(m_XML, code, "Variables")))
            ReadValueVariable(element, FX_VAR_CODE);
        m_nCodeVarsEnd = static_cast<int>(m_Variables.size());
        for (void* element : Elements(m_XML, Child(m_XML, code, "Textures"))) {
            SVariableInfo texture;
            texture.name = Name(m_XML, element);
            texture.element = element;
            texture.kind = FX_VAR_TEXTURE;
            texture.type = FX_TYPE_TEXTURE;
            m_Variables.push_back(texture);
        }
        // Must be set before the samplers are read: ReadSampler looks up its texture in the range
        // from m_nCodeVarsEnd to this end.
        m_nTexturesEnd = static_cast<int>(m_Variables.size());
        for (void* element : Elements(m_XML, Child(m_XML, code, "Samplers")))
            ReadSampler(element);
    }
    // Closes the sampler range. GetSamplerIdx searches up to this value, so it can find samplers
    // only from here on, which is in time for BindPass.
    m_nVariables = static_cast<int>(m_Variables.size());

    // Scalars become script variables, so conditions and expressions can use them by name.
    for (const auto& variable : m_Variables) {
        // Vectors are left out, as only one value per name is handed over. Bool variables match
        // neither type below and are left out too.
        if (variable.columns != 1)
            continue;
        if (variable.type == FX_TYPE_FLOAT)
            m_JS.AddFloat(variable.name, variable.values[0]);
        else if (variable.type == FX_TYPE_INT)
            m_JS.AddInt(variable.name, variable.intValue);
    }
    m_JS.LoadVariables();
    return FX_OK;
}

// Reads one element of "Parameters" or "Variables" and appends it even when its type is unknown or
// it has no defaults, so that each such element takes an index.
void CMEShaderEffect::ReadValueVariable(void* element, int kind)
{
    SVariableInfo variable;
    variable.Clear();
    variable.name = Name(m_XML, element);
    variable.element = element;
    variable.kind = kind;

    const std::string columns = AttributeOrEmpty(m_XML, element, "Columns");
    // A missing count means a scalar. The upper limit is 4, the widest vector a uniform can have
    // here: "6" is read as 4. With a count of 0 or less the loop over the defaults does not run.
    variable.columns = columns.empty() ? 1 : std::min(ToInt(columns), 4);

    const std::string type = AttributeOrEmpty(m_XML, element, "Type");
    variable.type = FxVariableType(type);
    if (variable.type == 0 && !type.empty())
        ReportUnknownWord("Variable " + variable.name + ": Type", type, "bool, int, float");

    // Default components "v0", "v1", ... up to the column count, stopping at the first gap.
    std::vector<std::string> supplied;
    if (void* defaults = Child(m_XML, element, "Default")) {
        for (int i = 0; i < variable.columns; ++i) {
            std::string value;
            if (!Attribute(m_XML, defaults, ("v" + std::to_string(i)).c_str(), value))
                break;
            supplied.push_back(value);
        }
    }
    // Exactly these three spellings are false; any other text, the empty one included, is true.
    const auto truth = [](const std::string& text) { return text == "0" || text == "false" || text == "FALSE" ? 0 : 1; };
    if (variable.type == FX_TYPE_FLOAT) {
        for (size_t i = 0; i < supplied.size(); ++i)
            variable.values[i] = ToFloat(supplied[i]);
    } else if (variable.type == FX_TYPE_INT && !supplied.empty()) {
        // For a vector this holds the first component only; the block further down stores the
        // whole vector in values.
        variable.intValue = ToInt(supplied[0]);
    } else if (variable.type == FX_TYPE_BOOL && !supplied.empty()) {
        variable.intValue = truth(supplied[0]);
    }
    // The components of an int or bool vector are kept as the float components (as SetIntArray
    // stores them), so the whole vector reaches its uniform.
    if (variable.columns > 1 && (variable.type == FX_TYPE_INT || variable.type == FX_TYPE_BOOL)) {
        // An int variable with Columns 3 and the defaults v0 = 1, v1 = 2 gets the values 1.0 and
        // 2.0; the third keeps what Clear left there.
        for (size_t i = 0; i < supplied.size(); ++i)
            variable.values[i] = static_cast<float>(variable.type == FX_TYPE_INT ? ToInt(supplied[i]) : truth(supplied[i]));
    }
    m_Variables.push_back(variable);
}

namespace {

// These lists only serve the error text. They have to be kept in step with the words that WrapCode
// and FilterCode compare against.
const char* const kWrapWords = "Wrap, Mirror, Clamp, Border";
const char* const kFilterWords = "None, Point, Linear, Anisotropic";

// Returns 1 to 4 for a known word and 0 for any other, so 0 is free to mean "not set". The codes
// must stay below 16, since ReadSampler packs each into 4 bits.
uint32_t WrapCode(const std::string& word)
{
    if (word == "Wrap")
        return 1;
    if (word == "Mirror")
        return 2;
    if (word == "Clamp")
        return 3;
    if (word == "Border")
        return 4;
    return 0;
}

// Works like WrapCode, with the same use of 0 and the same limit of 4 bits. Matching is exact,
// including upper and lower case.
uint32_t FilterCode(const std::string& word)
{
    if (word == "None")
        return 1;
    if (word == "Point")
        return 2;
    if (word == "Linear")
        return 3;
    if (word == "Anisotropic")
        return 4;
    return 0;
}

} // namespace

// Reads one sampler element. The sampler stores its texture as an index into m_Variables, not as a
// name, so the textures must already be in the list.
void CMEShaderEffect::ReadSampler(void* element)
{
    SVariableInfo sampler;
    sampler.Clear();
    sampler.name = Name(m_XML, element);
    sampler.element = element;
    sampler.kind = FX_VAR_SAMPLER;
    sampler.type = FX_TYPE_SAMPLER;

    std::string texture;
    // The index is -1 when no texture has this name; BindPass then leaves the sampler unbound.
    if (Attribute(m_XML, element, "Texture", texture))
        sampler.intValue = GetTextureVarIdx(texture);

    // A word the sampler does not take leaves the field at the driver's default, and is named.
    const auto code = [&](const char* attribute, uint32_t (*read)(const std::string&), const char* words) {
        const std::string word = AttributeOrEmpty(m_XML, element, attribute);
        const uint32_t value = read(word);
        if (value == 0 && !word.empty())
            ReportUnknownWord("Sampler " + sampler.name + ": " + attribute, word, words);
        return value;
    };
    // Four fields of 4 bits, from the lowest: AddressU, AddressV, MinFilter, MagFilter. Clamp,
    // Wrap, Linear and Point give 0x3 | 0x10 | 0x300 | 0x2000 = 0x2313.
    uint32_t state = code("AddressU", WrapCode, kWrapWords);
    state |= code("AddressV", WrapCode, kWrapWords) << 4;
    state |= code("MinFilter", FilterCode, kFilterWords) << 8;
    state |= code("MagFilter", FilterCode, kFilterWords) << 12;
    std::string anisotropy;
    // Adds the code of "Anisotropic" (4) to both filter fields by OR, without clearing what is
    // there: two Linear filters, 0x3300, become 0x7700. Readers of these fields must therefore
    // expect more than the values 1 to 4.
    if (Attribute(m_XML, element, "MaxAnisotropy", anisotropy) && anisotropy != "0" && anisotropy != "1")
        state |= 0x4400;
    sampler.samplerState = state;
    m_Variables.push_back(sampler);
}

// Searches the half-open range from first to end and returns the first match as an index into the
// whole list, not relative to first. Returns -1 for an empty name, for no match and while nothing
// is loaded.
int CMEShaderEffect::FindVariable(const std::string& name, int first, int end) const
{
    if (!m_bLoaded || name.empty())
        return -1;
    // Both bounds are clamped to the list, so a range end that is out of step with it cannot index
    // past the last variable.
    end = std::min(end, static_cast<int>(m_Variables.size()));
    for (int i = std::max(first, 0); i < end; ++i) {
        if (m_Variables[static_cast<size_t>(i)].name == name)
            return i;
    }
    return -1;
}

int CMEShaderEffect::GetTextureVarIdx(std::string name)
{
    // Without a "Code" element the range ends are all 0 and there are no textures.
    if (m_nTexturesEnd == 0)
        return -1;
    return FindVariable(name, m_nCodeVarsEnd, m_nTexturesEnd);
}

int CMEShaderEffect::GetSamplerIdx(std::string name)
{
    // With a "Code" element this end is at least 1, because Globals always takes index 0; the
    // value 0 thus marks a missing "Code" reliably.
    if (m_nTexturesEnd == 0)
        return -1;
    return FindVariable(name, m_nTexturesEnd, m_nVariables);
}

// Looks through variables of every kind and returns the first match, so a parameter hides a code
// variable or texture of the same name that follows it.
int CMEShaderEffect::IsVar(std::string name)
{
    for (size_t i = 0; i < m_Variables.size(); ++i) {
        if (m_Variables[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Accepts only digits and dots. A sign or an exponent makes the text no constant: "0.5" is one,
// while "-0.5" and "1e3" end up as expressions in BindPass. The empty text counts as a constant,
// and GetConst then leaves its target unchanged.
int CMEShaderEffect::IsConst(std::string text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ? 1 : 0;
}

// Reports FX_OK in all cases; for an empty text the target keeps its former value, so callers
// initialise it first.
uint32_t CMEShaderEffect::GetConst(std::string text, float* value)
{
    if (value && !text.empty())
        *value = ToFloat(text);
    return FX_OK;
}

uint32_t CMEShaderEffect::GetConst(std::string text, int& value)
{
    if (!text.empty())
        value = ToInt(text);
    return FX_OK;
}

// Tells for each element of an argument list where its value comes from: "v" and the index for a
// variable, "e" for everything else, plain numbers included. With Time at index 3,
// "Time,0.5,sin(Time)" gives "v3,e,e". On failure sources is not touched.
uint32_t CMEShaderEffect::GetParamSources(std::string list, std::string& sources)
{
    if (!m_bLoaded || list.empty())
        return FX_FAIL;
    sources.clear();
    std::string element;
    for (int n = 0; getNParam(list, n, element); ++n) {
        if (n > 0)
            sources += ',';
        const int index = IsVar(element);
        sources += index >= 0 ? "v" + std::to_string(index) : std::string("e");
    }
    return FX_OK;
}

// ---- Shader functions, programs, techniques ---------------------------------------------

uint32_t CMEShaderEffect::PreparePrograms()
{
    if (!m_bLoaded)
        return FX_FAIL;
    m_fMaxAnisotropy = FxSamplerMaxAnisotropy();

    void* code = Child(m_XML, m_XML.GetEffectElement(), "Code");
    // All functions are compiled before the first technique is read, since its passes look them up
    // in m_Shaders and link them straight away.
    for (void* element : Elements(m_XML, Child(m_XML, code, "Functions")))
        CompileFunction(element);
    for (void* element : Elements(m_XML, Child(m_XML, code, "Techniques")))
        ReadTechnique(element);
    return FX_OK;
}

// Compiles one function. It ends up either in m_Shaders, with a shader object that Release
// deletes, or by id in m_BrokenFunctions, so m_Shaders holds compiled shaders only.
void CMEShaderEffect::CompileFunction(void* element)
{
    SShaderInfo function;
    function.Clear();
    function.id = Name(m_XML, element);
    function.name = AttributeOrEmpty(m_XML, element, "Name");
    // The first two characters of the element's name decide the stage: "PS_Blur" is a pixel
    // shader, and a name with any other start is a vertex shader. The stage also selects the child
    // element the source is read from.
    function.vertex = function.id.compare(0, 2, "PS") == 0 ? 0 : 1;

    void* source = Child(m_XML, element, function.vertex ? "GLSLV" : "GLSLF");
    std::string text = Text(m_XML, source);
    FxUnpackShaderText(text, AttributeOrEmpty(m_XML, source, "S_SRC"), text);

    const GLuint shader = glCreateShader(function.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!shader) {
        // Remembering the id lets NamesCompiledFunctions tell a function that failed from one that
        // does not exist.
        m_BrokenFunctions.push_back(function.id);
        return;
    }
    // The text is compiled exactly as written: each function is a complete shader.
    const GLchar* sources[] = {text.c_str()};
    glShaderSource(shader, 1, sources, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        GLint logLength = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
        // The reported length counts the terminating NUL, so 1 means an empty log.
        if (logLength > 1) {
            std::string log(static_cast<size_t>(logLength), '\0');
            GLsizei written = 0;
            glGetShaderInfoLog(shader, logLength, &written, log.data());
            // The written length leaves out the NUL, so this cuts it off the text.
            log.resize(static_cast<size_t>(std::max(written, 0)));
            // The driver's log counts lines within the function: the function is named.
            CErrorsContainer::GetInstance().AddError(CFxString("function " + function.id + ": " + log));
        }
        glDeleteShader(shader);
        // The other functions are still compiled; only passes that name this one are left without
        // a program.
        m_BrokenFunctions.push_back(function.id);
        return;
    }
    function.shader = shader;
    function.element = element;
    function.parameters = AttributeOrEmpty(m_XML, element, "Parameters");
    function.className = AttributeOrEmpty(m_XML, element, "Class");
    function.columns = AttributeOrEmpty(m_XML, element, "Columns");
    function.type = AttributeOrEmpty(m_XML, element, "Type");
    m_Shaders.push_back(function);
}

// Reads a technique and its passes, and links and binds each pass on the way. The technique is
// kept even if none of its passes got a program.
void CMEShaderEffect::ReadTechnique(void* element)
{
    STechniqueInfo technique;
    technique.name = Name(m_XML, element);
    technique.condition = AttributeOrEmpty(m_XML, element, "condition");
    technique.output = AttributeOrEmpty(m_XML, element, "output");
    technique.geometry = AttributeOrEmpty(m_XML, element, "FXGeometry");
    technique.redraw = AttributeOrEmpty(m_XML, element, "redraw");
    technique.element = element;

    // Each child element is taken as a pass, whatever its tag; the tag becomes the name of the
    // pass.
    for (void* passElement : Elements(m_XML, element)) {
        SPassInfo pass;
        pass.Clear();
        pass.name = Name(m_XML, passElement);
        pass.condition = AttributeOrEmpty(m_XML, passElement, "condition");
        ReportUnknownElements(m_XML, passElement, "Pass " + technique.name + "/" + pass.name, {"VS", "PS"});
        void* vertexCall = Child(m_XML, passElement, "VS");
        void* fragmentCall = Child(m_XML, passElement, "PS");
        pass.vertexArguments = AttributeOrEmpty(m_XML, vertexCall, "Parameters");
        pass.fragmentArguments = AttributeOrEmpty(m_XML, fragmentCall, "Parameters");
        // A pass without a "VS" or "PS" element gets an empty id here, which
        // NamesCompiledFunctions treats differently for the two stages.
        const std::string vertexId = AttributeOrEmpty(m_XML, vertexCall, "ID");
        const std::string fragmentId = AttributeOrEmpty(m_XML, fragmentCall, "ID");
        pass.program = NamesCompiledFunctions(technique.name, pass.name, vertexId, fragmentId)
            ? FindOrLinkProgram(vertexId, fragmentId)
            : FX_NO_PROGRAM;
        // The range test filters out passes without a program. They are still added to the
        // technique, with no bindings, so the passes keep their count and order.
        if (pass.program >= 0 && pass.program < static_cast<int>(m_Programs.size()))
            BindPass(pass, m_Programs[static_cast<size_t>(pass.program)]);
        technique.passes.push_back(pass);
    }
    m_Techniques.push_back(technique);
}

// A pass draws only with a pixel shader of its own and with the vertex shader it names: a
// program linked without them would draw with the fixed pipeline (opaque white over whatever
// was drawn before). A function that failed to compile has its log listed already; a missing
// one gets a line naming it.
bool CMEShaderEffect::NamesCompiledFunctions(const std::string& technique, const std::string& pass,
    const std::string& vertexId, const std::string& fragmentId)
{
    // The stage must match as well as the id: a pixel shader named in the "VS" element is not
    // accepted as a vertex shader.
    const auto compiled = [&](const std::string& id, int vertex) {
        return std::any_of(m_Shaders.begin(), m_Shaders.end(),
            [&](const SShaderInfo& function) { return function.id == id && function.vertex == vertex; });
    };
    const auto broken = [&](const std::string& id) {
        return std::find(m_BrokenFunctions.begin(), m_BrokenFunctions.end(), id) != m_BrokenFunctions.end();
    };
    CErrorsContainer& errors = CErrorsContainer::GetInstance();
    if (fragmentId.empty()) {
        errors.AddError(CErrorsContainer::MakeString(
            "No pixel shader specified for pass=%s technique=%s", pass.c_str(), technique.c_str()));
        return false;
    }
    if (!compiled(fragmentId, 0)) {
        if (!broken(fragmentId))
            errors.AddError(CErrorsContainer::MakeString("Pixel shader not found: ID=%s pass=%s technique=%s",
                fragmentId.c_str(), pass.c_str(), technique.c_str()));
        return false;
    }
    // An empty vertex id is allowed and gives a program with the pixel shader alone. Only an id
    // that is named but has no compiled vertex shader rejects the pass.
    if (!vertexId.empty() && !compiled(vertexId, 1)) {
        if (!broken(vertexId))
            errors.AddError(CErrorsContainer::MakeString("Vertex shader not found: ID=%s pass=%s technique=%s",
                vertexId.c_str(), pass.c_str(), technique.c_str()));
        return false;
    }
    return true;
}

int CMEShaderEffect::FindOrLinkProgram(const std::string& vertexId, const std::string& fragmentId)
{
    // Passes naming the same two functions share one program. That is why the program's uniforms
    // are stored once, while the values for them are worked out for each pass in BindPass. A
    // failed link is not stored, so the next pass with this pair links again.
    for (size_t i = 0; i < m_Programs.size(); ++i) {
        if (m_Programs[i].fragmentId == fragmentId && m_Programs[i].vertexId == vertexId)
            return static_cast<int>(i);
    }

    const GLuint program = glCreateProgram();
    if (!program)
        return FX_NO_PROGRAM;
    // These point into m_Shaders, which does not grow while techniques are read. They are used in
    // this call only; the record below copies the GL names instead.
    const SShaderInfo* fragment = nullptr;
    const SShaderInfo* vertex = nullptr;
    for (const auto& function : m_Shaders) {
        if (function.id == fragmentId) {
            glAttachShader(program, function.shader);
            fragment = &function;
        }
        if (function.id == vertexId) {
            glAttachShader(program, function.shader);
            vertex = &function;
        }
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // Only the program is thrown away. The shader objects belong to m_Shaders and may be part
        // of other programs.
        if (fragment)
            glDetachShader(program, fragment->shader);
        if (vertex)
            glDetachShader(program, vertex->shader);
        glDeleteProgram(program);
        CErrorsContainer::GetInstance().AddError("Shader link Error!");
        return FX_NO_PROGRAM;
    }

    SProgramInfo record;
    // Kept so that Release can detach the shaders before it deletes the program; 0 stands for a
    // stage that is not attached.
    record.fragmentShader = fragment ? fragment->shader : 0;
    record.vertexShader = vertex ? vertex->shader : 0;
    record.vertexId = vertexId;
    record.fragmentId = fragmentId;
    record.program = program;
    ReadProgramUniforms(record, vertex, fragment);
    m_Programs.push_back(record);
    // Passes store this index. It stays right because m_Programs only grows until Release clears
    // it together with the techniques.
    return static_cast<int>(m_Programs.size() - 1);
}

namespace {

// Type and column count of an active uniform's GL type.
void UniformKind(GLenum glType, int& type, int& columns)
{
    switch (glType) {
    case GL_FLOAT: type = FX_TYPE_FLOAT; columns = 1; return;
    case GL_FLOAT_VEC2: type = FX_TYPE_FLOAT; columns = 2; return;
    case GL_FLOAT_VEC3: type = FX_TYPE_FLOAT; columns = 3; return;
    case GL_FLOAT_VEC4: type = FX_TYPE_FLOAT; columns = 4; return;
    case GL_INT: type = FX_TYPE_INT; columns = 1; return;
    case GL_INT_VEC2: type = FX_TYPE_INT; columns = 2; return;
    case GL_INT_VEC3: type = FX_TYPE_INT; columns = 3; return;
    case GL_INT_VEC4: type = FX_TYPE_INT; columns = 4; return;
    case GL_BOOL: type = FX_TYPE_BOOL; columns = 1; return;
    case GL_BOOL_VEC2: type = FX_TYPE_BOOL; columns = 2; return;
    case GL_BOOL_VEC3: type = FX_TYPE_BOOL; columns = 3; return;
    case GL_BOOL_VEC4: type = FX_TYPE_BOOL; columns = 4; return;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE: type = FX_TYPE_SAMPLER; columns = 1; return;
    // Types not listed, such as matrices, end up here, and BindPass makes no binding for them.
    default: type = FX_TYPE_NONE; columns = 0; return;
    }
}

} // namespace

// Lists the active uniforms of a linked program and works out what each name refers to: a formal
// parameter of one of its functions or a variable of the effect. The actual arguments differ from
// pass to pass and are left to BindPass.
void CMEShaderEffect::ReadProgramUniforms(SProgramInfo& program, const SShaderInfo* vertex, const SShaderInfo* fragment)
{
    GLint count = 0;
    glGetProgramiv(program.program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[255] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum glType = 0;
        glGetActiveUniform(program.program, static_cast<GLuint>(i), sizeof buffer, &length, &size, &glType, buffer);
        if (length <= 0)
            continue;
        SPParamInfo uniform;
        uniform.name.assign(buffer, static_cast<size_t>(length));
        uniform.location = glGetUniformLocation(program.program, buffer);
        UniformKind(glType, uniform.type, uniform.columns);

        // A uniform named as one prefix character, a formal parameter's name and the digit 1
        // is that parameter of the program's function.
        if (uniform.name.back() == '1') {
            // For "_Color1" the middle part is "Color"; with the fragment parameters "Tex,Color"
            // the uniform gets index 1. A name that is just "1" has no middle part.
            const std::string formal = uniform.name.size() >= 2 ? uniform.name.substr(1, uniform.name.size() - 2) : "";
            std::string element;
            if (fragment) {
                for (int n = 0; getNParam(fragment->parameters, n, element); ++n) {
                    if (element == formal) {
                        uniform.flags = FX_BIND_FRAGMENT_PARAM | FX_BIND_ARGUMENT;
                        uniform.index = n;
                        break;
                    }
                }
            }
            // Runs after the fragment search and assigns the flags rather than adding to them, so
            // a formal name found in both functions counts as the vertex parameter.
            if (vertex) {
                for (int n = 0; getNParam(vertex->parameters, n, element); ++n) {
                    if (element == formal) {
                        uniform.flags = FX_BIND_VERTEX_PARAM | FX_BIND_ARGUMENT;
                        uniform.index = n;
                    }
                }
            }
        }
        // Otherwise "_" and a variable's name binds that variable (the last of equal names).
        if (uniform.flags == 0) {
            for (size_t v = 0; v < m_Variables.size(); ++v) {
                if ("_" + m_Variables[v].name == uniform.name) {
                    uniform.flags = FX_BIND_VARIABLE;
                    uniform.index = static_cast<int>(v);
                }
            }
        }
        // Uniforms that matched nothing are stored too, with flags 0, and BindPass passes over
        // them.
        program.uniforms.push_back(uniform);
    }
}

// Turns the program's uniforms into bindings for one pass by looking up the argument at each
// formal parameter's position. With the fragment arguments "Smp,0.5", the uniform of parameter 1
// becomes the constant 0.5. A uniform whose argument is missing gets no binding.
void CMEShaderEffect::BindPass(SPassInfo& pass, const SProgramInfo& program)
{
    for (const auto& uniform : program.uniforms) {
        if (uniform.flags == 0)
            continue;
        SPParamInfo binding;
        binding.name = uniform.name;
        binding.type = uniform.type;
        binding.location = uniform.location;

        std::string argument;
        bool hasArgument = false;
        if (uniform.flags & FX_BIND_FRAGMENT_PARAM)
            hasArgument = getNParam(pass.fragmentArguments, uniform.index, argument) != 0;
        else if (uniform.flags & FX_BIND_VERTEX_PARAM)
            hasArgument = getNParam(pass.vertexArguments, uniform.index, argument) != 0;

        if (uniform.type == FX_TYPE_SAMPLER) {
            int sampler = -1;
            if (uniform.flags & FX_BIND_VARIABLE)
                sampler = uniform.index;
            else if (hasArgument)
                sampler = GetSamplerIdx(argument);
            // For a sampler variable intValue is the index of its texture, so a negative one means
            // that the texture was not found and there is nothing to bind.
            if (sampler < 0 || sampler >= m_nVariables || m_Variables[static_cast<size_t>(sampler)].intValue < 0)
                continue;
            binding.flags = FX_BIND_SAMPLER | FX_BIND_VARIABLE;
            binding.index = sampler;
            // In a sampler binding columns is not a count: it carries the index of the texture
            // variable.
            binding.columns = m_Variables[static_cast<size_t>(sampler)].intValue;
        } else if (uniform.type == FX_TYPE_INT || uniform.type == FX_TYPE_BOOL || uniform.type == FX_TYPE_FLOAT) {
            binding.columns = uniform.columns;
            // A uniform tied to a variable by name needs no argument. The others are tried in a
            // fixed order: constant, then variable name, and whatever is left is taken as an
            // expression.
            if (uniform.flags & FX_BIND_VARIABLE) {
                binding.flags = FX_BIND_NAMED | FX_BIND_VARIABLE;
                binding.index = uniform.index;
            } else if (!hasArgument) {
                continue;
            } else if (IsConst(argument)) {
                binding.flags = FX_BIND_ARGUMENT | FX_BIND_CONSTANT;
                // Bool uniforms take the integer path together with int ones.
                if (uniform.type != FX_TYPE_FLOAT)
                    GetConst(argument, binding.intConst);
                else
                    GetConst(argument, &binding.floatConst[0]);
            } else if (const int variable = IsVar(argument); variable >= 0) {
                binding.flags = FX_BIND_ARGUMENT | FX_BIND_VARIABLE;
                binding.index = variable;
            } else {
                // The expression is stored as text, not evaluated here. Unlike in the variable
                // cases, index is the position of the formal parameter, not an index into
                // m_Variables.
                binding.flags = FX_BIND_ARGUMENT | FX_BIND_EXPRESSION;
                binding.expression = argument;
                binding.index = uniform.index;
            }
        } else {
            continue;
        }
        pass.bindings.push_back(binding);
    }
}

// Returns the effect to its unloaded state. It also works on an effect that holds nothing, which
// CreateEffect relies on when it calls this before each load and again after a failed one. A GL
// context must be current.
uint32_t CMEShaderEffect::Release()
{
    // GL only marks a program for deletion while it is in use, so none may be current when the
    // loop below deletes them.
    glUseProgram(0);
    // Reset along with the lists cleared below, so that no current technique or pass outlives the
    // loaded effect.
    m_pCurTechnique = nullptr;
    m_pCurPass = nullptr;
    for (const auto& program : m_Programs) {
        if (program.program && program.fragmentShader)
            glDetachShader(program.program, program.fragmentShader);
        if (program.program && program.vertexShader)
            glDetachShader(program.program, program.vertexShader);
        if (program.program)
            glDeleteProgram(program.program);
    }
    m_Programs.clear();
    // Comes after the programs are gone: GL keeps a deleted shader alive as long as it is attached
    // to a program.
    for (const auto& function : m_Shaders)
        glDeleteShader(function.shader);
    m_Shaders.clear();
    m_BrokenFunctions.clear();
    m_Variables.clear();
    m_Techniques.clear();
    m_Textures.clear();
    // With the ends at 0 the texture and sampler lookups return -1 until the next load sets them
    // again.
    m_nParamsEnd = m_nCodeVarsEnd = m_nTexturesEnd = m_nVariables = 0;
    m_bLoaded = 0;
    return FX_OK;
}
