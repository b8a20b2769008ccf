#pragma once
// A renderer on a real headless context, and the effect texts its tests load: the
// engine definition block, a two-input cross-dissolve, flat-colour processes with
// conditions, and a two-sided mesh.
#include "foundation/FxErrors.h"
#include "shader/DXEffectRender.h"
#include "support/GLEffectTester.h"
#include "support/GLTest.h"

#include <string>
#include <vector>

class RendererTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        CErrorsContainer::GetInstance().ClearErrors();
        ASSERT_EQ(renderer.Init(), 0u);
    }

    bool Load(const std::string& text)
    {
        CErrorsContainer::GetInstance().ClearErrors();
        return renderer.LoadEffect(text.c_str(), static_cast<uint32_t>(text.size())) == 0;
    }

    static std::string Errors() { return CErrorsContainer::GetInstance().GetString().str(); }

    CDXEffectRender renderer;
};

// A whole effect document: the engine definition block, parameters and code.
inline std::string RenderEffect(const std::string& globals, const std::string& code,
    const std::string& parameters = "")
{
    return "<Qivra><Effect><Globals>" + globals + "</Globals><Parameters>" + parameters + "</Parameters>" + code +
        "</Effect></Qivra>";
}

// A complete engine definition block: every capability the engine requires.
inline const std::string kValidGlobals =
    "<TilingCaps>any</TilingCaps><HostVersion>1</HostVersion><Type>transition</Type><MediaCaps>video</MediaCaps>";

// A fragment function drawing one constant BGRA colour (given as RGBA for GLSL).
inline std::string ColourFunction(const std::string& id, const std::string& rgba)
{
    return "<" + id + "><GLSLF>void main() { gl_FragColor = vec4(" + rgba + "); }</GLSLF></" + id + ">";
}

// Source1 and Source2 mixed by a_fCompletion, sampled at pixel centres.
inline const std::string kDissolveCode = R"(<Code>
  <Variables><a_fCompletion Type="float"><Default v0="0.5"/></a_fCompletion></Variables>
  <Textures><Source1 Semantic="INPUTSTREAM0"/><Source2 Semantic="INPUTSTREAM1"/><Result/></Textures>
  <Samplers>
    <S1 Texture="Source1" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
    <S2 Texture="Source2" AddressU="Clamp" AddressV="Clamp" MinFilter="Point" MagFilter="Point"/>
  </Samplers>
  <Functions><PSDissolve><GLSLF>
uniform sampler2D _S1;
uniform sampler2D _S2;
uniform float _a_fCompletion;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = mix(texture2D(_S1, uv), texture2D(_S2, uv), _a_fCompletion);
}
</GLSLF></PSDissolve></Functions>
  <Techniques><Dissolve output="Result"><P0><PS ID="PSDissolve"/></P0></Dissolve></Techniques>
</Code>)";

inline const std::string kDissolveEffect = RenderEffect(kValidGlobals, kDissolveCode);

// A picture of width x height pixels of one BGRA colour.
template <class Channel>
std::vector<Channel> Plain(uint32_t width, uint32_t height, Channel b, Channel g, Channel r, Channel a)
{
    std::vector<Channel> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {b, g, r, a});
    return pixels;
}
