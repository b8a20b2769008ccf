#pragma once
// The fixture of engine tests: a fresh engine on a real headless context, with effect files
// written below the temporary root, and the effect texts the tests load.
#include "common/TemporaryRoot.h"
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "foundation/FxErrors.h"
#include "support/GLTest.h"

#include <memory>
#include <string>

// Exposes the parameter set, so tests can walk it in order (IDs may repeat).
class TestEngine : public CFxEngine {
public:
    using CFxEngine::CFxEngine;
    using CFxEngine::m_Data;
    using CFxEngine::m_lpDefaultFile;
    using CFxEngine::m_lpDefaultFolder;
    using CFxEngine::m_lpEffectName;
    using CFxEngine::m_lpExtension;
    using CFxEngine::m_lpFilter;
    using CFxEngine::m_lpKeyPath;
    using CFxEngine::m_lpRecentPresets;
    using CFxEngine::m_lpRecentTarles;
    using CFxEngine::m_lpSignature;
};

class EngineTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        engine = std::make_unique<TestEngine>();
    }

    // Writes an effect file below the engine root folder; returns its path.
    static std::string WriteEffect(const std::string& relative, const std::string& text)
    {
        const std::string path = FxHostProfile::docPath.str() + "/" + relative;
        EXPECT_TRUE(WriteWholeFile(path, text)) << path;
        return path;
    }

    long LoadText(const std::string& text)
    {
        std::string copy = text;
        return engine->LoadEffectFromMemory(copy.data(), static_cast<unsigned int>(copy.size()));
    }

    std::unique_ptr<TestEngine> engine;
};

// A whole effect document: the engine definition block, parameters and one process that
// draws a flat colour into its output texture.
inline std::string EngineEffect(const std::string& globals, const std::string& parameters = "")
{
    return "<Qivra><Effect><Globals><TilingCaps>any</TilingCaps><HostVersion>3</HostVersion>"
           "<Type>transition</Type><MediaCaps>video</MediaCaps>"
        + globals + "</Globals><Parameters>" + parameters
        + "</Parameters><Code><Textures><Result/></Textures><Functions><PSFlat><GLSLF>"
          "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }</GLSLF></PSFlat></Functions>"
          "<Techniques><Flat output=\"Result\"><P0><PS ID=\"PSFlat\"/></P0></Flat></Techniques></Code>"
          "</Effect></Qivra>";
}
