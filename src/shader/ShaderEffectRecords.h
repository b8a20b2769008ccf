#pragma once
// The tables a loaded effect is made of: variables, compiled shader functions, programs with
// their uniforms, techniques with their passes and per-pass uniform bindings, and the
// registry of textures handed in at render time. Built by CMEShaderEffect's loader and read
// at render time; they never change while the effect stays loaded.
#include <cstdint>
#include <string>
#include <vector>

// Variable kinds and value types.
enum : int {
    FX_VAR_GLOBALS = 1,
    FX_VAR_PARAMETER = 2,
    FX_VAR_CODE = 3,
    FX_VAR_TEXTURE = 4,
    FX_VAR_SAMPLER = 5,
};
enum : int {
    FX_TYPE_NONE = 0,
    FX_TYPE_BOOL = 1,
    FX_TYPE_INT = 2,
    FX_TYPE_FLOAT = 3,
    FX_TYPE_TEXTURE = 5,
    FX_TYPE_SAMPLER = 8,
};

// Value type of a "Type" attribute: "bool", "int" or "float" exactly, anything else none.
inline int FxVariableType(const std::string& word)
{
    if (word == "bool")
        return FX_TYPE_BOOL;
    if (word == "int")
        return FX_TYPE_INT;
    if (word == "float")
        return FX_TYPE_FLOAT;
    return FX_TYPE_NONE;
}

// Binding flags of program uniforms and pass bindings.
enum : uint32_t {
    FX_BIND_VARIABLE = 0x100,          // value from a variable (index = its table index)
    FX_BIND_EXPRESSION = 0x200,        // value from a script expression
    FX_BIND_CONSTANT = 0x400,          // value is a constant
    FX_BIND_NAMED = 0x10000,           // pass binding of a uniform named after a variable
    FX_BIND_ARGUMENT = 0x20000,        // function parameter / value from an actual argument
    FX_BIND_SAMPLER = 0x40000,         // pass binding of a sampler
    FX_BIND_VERTEX_PARAM = 0x1000000,  // program uniform: parameter of the vertex function
    FX_BIND_FRAGMENT_PARAM = 0x2000000,
};

struct SVariableInfo {
    std::string name;
    void* element = nullptr;  // the variable's XML element
    int kind = 0;
    int type = 0;
    int columns = 0;
    float values[4] = {0, 0, 0, 0};
    int intValue = 0;         // int or bool value; for a sampler, the table index of its texture
    uint32_t samplerState = 0;

    void Clear()
    {
        element = nullptr;
        kind = type = columns = 0;
        values[0] = values[1] = values[2] = values[3] = 0;
        intValue = 0;
        samplerState = 0;
    }
};

struct SShaderInfo {
    std::string name;        // "Name"
    std::string id;          // the function element's tag name
    std::string parameters;  // formal parameter list
    std::string className;
    std::string columns;
    std::string type;
    uint32_t shader = 0;     // GL shader object
    void* element = nullptr;
    int vertex = 0;          // 1 vertex, 0 fragment

    void Clear()
    {
        shader = 0;
        element = nullptr;
        vertex = 0;
    }
};

// One entry of a program's uniform list or of a pass's binding list.
struct SPParamInfo {
    std::string name;
    std::string expression;
    int type = 0;            // 1 bool, 2 int, 3 float, 8 sampler, 0 other
    int location = 0;
    int columns = 0;         // 1..4; in a sampler binding the texture's table index
    uint32_t flags = 0;
    int index = 0;           // variable table index, or a formal parameter's position
    float floatConst[4] = {0, 0, 0, 0};
    int intConst = 0;

    void Clear() { *this = SPParamInfo(); }
};

// A pass with no program (none was linked for it) is never drawn.
constexpr int FX_NO_PROGRAM = -1;

struct SPassInfo {
    std::string name;
    std::string condition;
    std::string fragmentArguments;
    std::string vertexArguments;
    int program = FX_NO_PROGRAM;  // index into the programs
    std::vector<SPParamInfo> bindings;

    void Clear()
    {
        name.clear();
        condition.clear();
        fragmentArguments.clear();
        vertexArguments.clear();
        program = FX_NO_PROGRAM;
        bindings.clear();
    }
};

struct STechniqueInfo {
    std::string name;
    std::string condition;
    std::string output;
    std::string geometry;  // "FXGeometry"
    std::string redraw;    // "redraw"
    void* element = nullptr;
    std::vector<SPassInfo> passes;
};

struct SProgramInfo {
    uint32_t fragmentShader = 0;
    uint32_t vertexShader = 0;
    std::string vertexId;
    std::string fragmentId;
    uint32_t program = 0;
    std::vector<SPParamInfo> uniforms;
};

struct STextureInfo {
    std::string name;
    uint32_t texture = 0;
};
