#pragma once
// The fixture of instance-data and preset tests: engines that load small effect files written
// below the temporary root, blocks taken out of one engine and applied to another, and value
// readers that compare what two engines hold.
#include "EngineTest.h"
#include "effect/FxFrame.h"
#include "effect/FxParam.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxXML.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Exposes the members the tests set up or inspect.
class DataEngine : public CFxEngine {
public:
    using CFxEngine::m_Data;
    using CFxEngine::m_strEffectPath;
    using CFxEngine::m_strPendingEffect;
    using CFxEngine::m_strPresetInfo;
};

// Parameter IDs of kDataParameters.
constexpr int kGain = 100;
constexpr int kTint = 110;   // three values, 110 to 112
constexpr int kMode = 120;
constexpr int kSpeed = 130;  // bounds -2 to 2
constexpr int kMap = 140;    // gradient map: 140 to 142 placement, 143 its file

inline const std::string kDataParameters = R"(
    <Gain Type="float"><UIWidget>slider</UIWidget><ID>100</ID><Name>Gain</Name><Default v0="0.25"/></Gain>
    <Tint Type="float" Class="vector" Columns="3"><UIWidget>color</UIWidget><ID>110</ID><Name>Tint</Name>
        <Default v0="0.1" v1="0.2" v2="0.3"/></Tint>
    <Mode Type="int"><UIWidget>menu</UIWidget><ID>120</ID><Name>Mode</Name><UIItems v0="A" v1="B" v2="C"/></Mode>
    <Speed Type="float"><UIWidget>slider</UIWidget><ID>130</ID><Name>Speed</Name><UIMin>-2</UIMin><UIMax>2</UIMax></Speed>
    <Map Type="float"><UIWidget>tarle</UIWidget><ID>140</ID><Name>Map</Name></Map>)";

// An effect with the data parameters and optional extra globals.
inline std::string DataEffect(const std::string& globals = "") { return EngineEffect(globals, kDataParameters); }

class InstanceDataTest : public GLTest {
protected:
    // A fresh engine that loaded the effect text from a file below the root ("" loads none).
    std::unique_ptr<DataEngine> NewEngine(const std::string& relative = "", const std::string& text = "")
    {
        auto engine = std::make_unique<DataEngine>();
        if (!relative.empty()) {
            const std::string path = FxHostProfile::docPath.str() + "/" + relative;
            EXPECT_TRUE(WriteWholeFile(path, text)) << path;
            EXPECT_EQ(engine->LoadEffect(CFxString(path)), 1) << CErrorsContainer::GetInstance().GetString().str();
        }
        return engine;
    }

    // A block of the engine's instance data (empty on failure).
    static std::vector<unsigned char> Block(CFxEngine& engine, int* ids = nullptr, int n = 0)
    {
        std::vector<unsigned char> block(0x10000);
        const int size = engine.GetExtData(block.data(), ids, n);
        block.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return block;
    }

    static tagFX_FILE_HEADER Header(const std::vector<unsigned char>& block)
    {
        tagFX_FILE_HEADER header{};
        std::memcpy(&header, block.data(), std::min(block.size(), sizeof header));
        return header;
    }

    static double Number(CFxEngine& engine, int id, double t = 0.0)
    {
        unsigned char value[kFxMaxValueSize] = {};
        engine.GetParamValue(id, t, value);
        double number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }

    static int Integer(CFxEngine& engine, int id)
    {
        unsigned char value[kFxMaxValueSize] = {};
        engine.GetParamValue(id, 0.0, value);
        int32_t number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }

    static std::string Text(CFxEngine& engine, int id)
    {
        char value[kFxMaxValueSize + 1] = {};
        engine.GetParamValue(id, 0.0, value);
        return value;
    }

    static void SetText(DataEngine& engine, int id, const char* text)
    {
        std::memset(engine.GetValuePtr(id), 0, static_cast<size_t>(engine.m_Data.GetValueSize(id)));
        std::memcpy(engine.GetValuePtr(id), text, std::strlen(text));
        engine.m_Data.UpdateValue(id, 0);
    }

    // The engine's document text, as the writers serialise it.
    static std::string DocumentText(CFxEngine& engine, int* ids = nullptr, int n = 0)
    {
        CFxXML document;
        engine.GetEffectXML(document, ids, n);
        std::string text;
        document.GetText(&text);
        return text;
    }

    // A settings container: the signature field and the bytes.
    static std::string Container(const std::vector<unsigned char>& block, const char* signature = FX_SETTINGS_SIGNATURE)
    {
        std::string bytes(FX_SIGNATURE_SIZE, '\0');
        FxWriteSignature(bytes.data(), signature);
        return bytes + std::string(block.begin(), block.end());
    }

    // The one pixel (B, G, R, A) the engine draws over a black 1 x 1 source, or nothing when
    // the frame does not render. The effects of these tests draw opaque red.
    static std::vector<uint8_t> DrawnPixel(CFxEngine& engine)
    {
        std::vector<uint8_t> source(4, 0), output(4, 7);
        CFxFrame first, second, destination;
        const int flags = static_cast<int>(FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN);
        first.Create(1, 1, 4, source.data(), flags);
        second.Create(1, 1, 4, source.data(), flags);
        destination.Create(1, 1, 4, output.data(), flags);
        engine.SetFrames(&first, &second, &destination, 0);
        return engine.Execute(3) == 0 ? output : std::vector<uint8_t>();
    }

    // Applies the block and returns what the engine printed meanwhile.
    static std::string Apply(CFxEngine& engine, const std::vector<unsigned char>& block, bool* applied = nullptr)
    {
        testing::internal::CaptureStdout();
        const bool result = engine.SetData(block.data(), block.size(), nullptr, 0);
        if (applied)
            *applied = result;
        return testing::internal::GetCapturedStdout();
    }
};
