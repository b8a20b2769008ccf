#pragma once
// Handles and descriptor records through which the rest of the engine reads a loaded effect
// (variables, textures, techniques, passes, annotations). Handles are plain pointers into the
// loaded effect: valid until the effect is released or reloaded, never freed by their users.
// Each handle kind is its own opaque type so the accessors can tell them apart; an
// XFX3DTEXTURE* is the same pointer as the XFX3DPARAM* of that texture variable.
#include "foundation/FxResult.h"

#include <cstdint>
#include <string>

struct XFX3DPARAM;       // a variable of the effect (any kind)
struct XFX3DTEXTURE;     // a texture variable
struct XFX3DTECHNIQUE;   // a technique
struct XFX3DPASS;        // a pass of a technique
struct XFX3DANNOTATION;  // an annotation: a child element of a variable's element

// Describes a variable, an annotation or a texture (each form fills its own fields).
struct _FX3DXPARAMETER_DESC {
    std::string Name;
    std::string Semantic;
    uint32_t Class = 0;     // 0 scalar, 1 vector, 5 struct, 6 matrix, 7 array
    uint32_t Type = 0;      // 0 none, 1 bool, 2 int, 3 float, 4 annotation, 5 texture
    uint32_t Rows = 0;
    uint32_t Columns = 0;
    uint32_t Elements = 0;
    uint32_t Annotations = 0;
    uint32_t StructMembers = 0;
    uint32_t Bytes = 0;
};

struct _FX3DXTECHNIQUE_DESC {
    const char* Name = nullptr;  // valid while the effect stays loaded
    uint32_t Passes = 0;
    uint32_t Annotations = 0;
};

struct _FX3DXPASS_DESC {
    const char* Name = nullptr;  // valid while the effect stays loaded
    uint32_t Annotations = 0;    // 1 when the pass has a condition
    uint32_t VSVersion = 0;      // major in bits 8-15, minor in bits 0-7
    uint32_t PSVersion = 0;
};

struct _FX3DXEFFECT_DESC {
    uint32_t Parameters = 0;  // every variable, the "Globals" entry, textures and samplers included
    uint32_t Techniques = 0;
};

// A placeholder device: the loader takes one and ignores it.
class CFxDummyObj {
public:
    uint32_t Release() { return 0; }
};

// Binds a GL texture to an effect texture variable (CMEShaderEffect::SetTexture).
struct SStreamInfo {
    std::string name;             // the texture variable's name
    uint32_t glTexture = 0;       // GL texture name
    XFX3DTEXTURE* hEffect = nullptr;
};
