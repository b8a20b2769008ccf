#pragma once
// Effect files the shader tests load: a small hand-written effect with two inputs, two
// samplers and one fragment function whose arguments take every form, plus a wrapper that
// puts parameters and code into the document skeleton.
#include <string>

inline std::string EffectDocument(const std::string& parameters, const std::string& code)
{
    return "<Qivra><Effect><Globals/><Parameters>" + parameters + "</Parameters>" + code + "</Effect></Qivra>";
}

// out = Source x (Const + Empty) + Mask x (Param + Expr + Neg) x Completion
//     = Source x 0.5 + Mask x (0.25 + 0.5 - 0.5) x 0.5 = Source / 2 + Mask / 8
inline const std::string kMixEffect = EffectDocument(R"(
    <Gain Type="float" Columns="1"><Default v0="0.25"/></Gain>
    <Tint Type="float" Columns="3" Class="vector"><Default v0="0.1" v2="0.3"/></Tint>
    <Count Type="int"><Default v0="3"/></Count>
    <Flag Type="bool"><Default v0="False"/></Flag>)",
    R"(<Code>
    <Variables><a_fCompletion Type="float"><Default v0="0.5"/></a_fCompletion></Variables>
    <Textures><Source/><Mask Semantic="MASK"/></Textures>
    <Samplers>
      <SourceSampler Texture="Source" AddressU="Wrap" AddressV="Clamp" MinFilter="Linear" MagFilter="Point"/>
      <MaskSampler Texture="Mask" AddressU="Border" MinFilter="Anisotropic" MagFilter="Linear" MaxAnisotropy="16"/>
    </Samplers>
    <Functions>
      <PSMix Name="Mix" Parameters="tSource,tMask,fConst,fEmpty,fParam,fExpr,fNeg"><GLSLF><![CDATA[
uniform sampler2D xtSource1;
uniform sampler2D xtMask1;
uniform float xfConst1;
uniform float xfEmpty1;
uniform float xfParam1;
uniform float xfExpr1;
uniform float xfNeg1;
uniform float _a_fCompletion;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = texture2D(xtSource1, uv) * (xfConst1 + xfEmpty1)
        + texture2D(xtMask1, uv) * (xfParam1 + xfExpr1 + xfNeg1) * _a_fCompletion;
}
]]></GLSLF></PSMix>
    </Functions>
    <Techniques>
      <Mix output="Result"><P0><PS ID="PSMix" Parameters="SourceSampler,MaskSampler,0.5,,Gain,Gain*2,-0.5"/></P0></Mix>
    </Techniques>
  </Code>)");

// A fragment function that draws one constant colour given as its argument.
inline std::string FlatFunction(const std::string& id)
{
    return "<" + id + " Parameters=\"cColour\"><GLSLF>uniform vec4 xcColour1;\n"
           "void main() { gl_FragColor = xcColour1; }</GLSLF></" + id + ">";
}
