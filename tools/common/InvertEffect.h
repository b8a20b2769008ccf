#pragma once
// Effect sources for the render library's tests: an invert with one parameter, written as a
// ".pqiv" file below the test root, and its compiled instance block.
#include "common/LoadedLibrary.h"

#include "common/TemporaryRoot.h"
#include "foundation/FxBlock.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Inverts input 1 by "Amount" (default 1); `tint` adds to the red channel so that sources with
// different tints are different effects.
inline std::string InvertSource(const std::string& tint = "0.0")
{
    return "<Qivra><Effect><Globals><TilingCaps>any</TilingCaps><HostVersion>3</HostVersion><Type>filter</Type>"
           "<MediaCaps>video</MediaCaps></Globals><Parameters><Amount Type=\"float\"><UIWidget>slider</UIWidget>"
           "<Name>Amount</Name><Default v0=\"1.0\"/></Amount></Parameters><Code><Textures>"
           "<In Semantic=\"INPUTSTREAM0\"/><Result/></Textures><Samplers><S1 Texture=\"In\" AddressU=\"Clamp\" "
           "AddressV=\"Clamp\" MinFilter=\"Point\" MagFilter=\"Point\"/></Samplers><Functions><PSInvert><GLSLF>"
           "uniform sampler2D _S1;\nuniform float _Amount;\nvoid main() { vec4 c = texture2D(_S1, gl_TexCoord[0].xy); "
           "gl_FragColor = vec4(mix(c.rgb, vec3(1.0) - c.rgb, _Amount) + vec3("
        + tint + ", 0.0, 0.0), c.a); }</GLSLF></PSInvert></Functions><Techniques><Invert output=\"Result\"><P0>"
          "<PS ID=\"PSInvert\"/></P0></Invert></Techniques></Code></Effect></Qivra>";
}

// Writes the source below the test root; its path, empty when it could not be written.
inline std::string WriteEffectSource(const std::string& name, const std::string& text)
{
    const std::string path = std::string(std::getenv("VELQUIN_ROOT")) + "/Effects/" + name;
    return WriteWholeFile(path, text) ? path : std::string();
}

// The instance block of an effect source: compiled by the library and read from its "_C"
// file, the block with the effect source appended, so any engine can load it. Empty when the
// source did not compile.
inline std::string CompiledBlock(LoadedLibrary& library, const std::string& path)
{
    if (path.size() < 5)
        return std::string();
    void* engine = library.openEffect(2);
    const int compiled = library.compileEffect(engine, path.c_str(), 2);
    library.closeEffect(engine, 2);
    if (compiled != 1)
        return std::string();
    const std::string file = ReadWholeFile(path.substr(0, path.size() - 5) + "_C.qivs");
    return file.size() > 32 ? file.substr(32) : std::string();
}

// The block as an effect ships in a plug-in: the "_C" block with the whole effect document,
// code included, as its payload in place of the description. A fresh engine compiles the
// payload of such a block (the description an engine writes holds no code). Empty when the
// source did not compile.
inline std::string ShippedBlock(LoadedLibrary& library, const std::string& path, const std::string& text)
{
    const std::string compiled = CompiledBlock(library, path);
    if (compiled.size() < FX_BLOCK_HEADER_SIZE)
        return std::string();
    tagFX_FILE_HEADER header;
    std::memcpy(&header, compiled.data(), sizeof header);
    const size_t areaStart = FX_BLOCK_HEADER_SIZE + header.payloadStoredSize;
    if (header.sourceAreaSize == 0 || areaStart + header.sourceAreaSize > compiled.size())
        return std::string();
    const std::string area = compiled.substr(areaStart, header.sourceAreaSize);
    header.flags &= ~0x033u;
    header.sourceAreaSize = 0;
    std::vector<unsigned char> block(0x20000, 0);
    std::memcpy(block.data(), &header, sizeof header);
    if (FxStorePayload(block.data(), text.data(), text.size(), false) <= 0)
        return std::string();
    FxAppendSourceArea(block.data(), area.data(), uint32_t(area.size()));
    std::memcpy(&header, block.data(), sizeof header);
    return std::string(reinterpret_cast<const char*>(block.data()), header.totalSize);
}
