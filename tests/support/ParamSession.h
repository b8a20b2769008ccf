#pragma once
// A transition build set up in the simulated host with a description of the test's own, on a
// 1920 x 1080 layer of 100 frames, whose parameter readers and appliers run in process
// against that host: the shell linked into the test takes the host's input record, global and
// sequence data, parameters and suites just as the loaded build does inside a command.
#include "support/BuildSession.h"

#include "foundation/FxBlockReader.h"
#include "foundation/FxXML.h"
#include "plugin/params/FxParamRead.h"

#include <array>
#include <memory>

// Parameter elements of a description.
inline std::string Param(const std::string& name, const std::string& type, const std::string& uiType,
    const std::string& extra = "", const std::string& attributes = "")
{
    return "<" + name + " Type=\"" + type + "\"" + attributes + "><Name>" + name + "</Name><UIType>" + uiType +
           "</UIType>" + extra + "</" + name + ">";
}
inline std::string Vector(int columns) { return " Class=\"vector\" Columns=\"" + std::to_string(columns) + "\""; }
inline std::string Range(const std::string& lo, const std::string& hi)
{
    return "<UIRange v0=\"" + lo + "\" v1=\"" + hi + "\"/>";
}

// The description text of a block, "" when the block does not read back.
inline std::string BlockText(const void* block, size_t size)
{
    FxBlockView view;
    std::string text;
    if (FxReadBlock(block, size, view) != FX_BLOCK_OK || !FxGetPayloadText(view, text))
        return std::string();
    return text;
}

// One value or key of a description: value text and time text ("" when missing).
struct DescValue {
    std::string v, t;
    bool keyed = false;
    int keys = 0;
};
inline DescValue ValueOf(CFxXML& doc, const std::string& name, int slot, int key = 0)
{
    DescValue value;
    void* p = doc.GetParameterByName(name.c_str());
    value.keyed = doc.GetParameterDataKeysState(p, slot) != 0;
    value.keys = static_cast<int>(doc.GetParameterDataKeysNum(p, slot));
    std::string b1, b2, a1, a2;
    doc.GetParameterDataKey(p, slot, key, &value.v, &value.t, &b1, &b2, &a1, &a2);
    return value;
}

struct ParamSession {
    explicit ParamSession(const std::string& parameters, FxHostKind kind = FxHostKind::AfterEffects,
        const std::string& build = "TessaroG")
        : s(kind, MakeBundle(build, ResourceFile(Description(parameters))))
    {
        ready = s.loaded && s.SetUp() == PF_Err_NONE;
        s.host.SetLayerPicture(1, FxHostWorld(1920, 1080, s.host.Format(), s.host.Premiere()));
    }

    FxHost& Host() { return s.host; }
    int Index(const std::string& name) const { return s.host.FindParam(s.instance, name); }
    void Set(const std::string& name, const std::array<double, 4>& value) { s.host.SetValue(s.instance, Index(name), value); }
    void Set(int index, const std::array<double, 4>& value) { s.host.SetValue(s.instance, index, value); }
    PF_InData In() { return s.host.InDataFor(s.instance); }

    // Runs a function of the shell as a command does: with the host's input record and
    // parameter array, whose changed values the host keeps afterwards.
    template <class Body>
    int Command(Body body)
    {
        PF_InData in = In();
        std::vector<PF_ParamDef> defs = s.host.ParamsFor(s.instance);
        std::vector<PF_ParamDef*> array;
        for (PF_ParamDef& def : defs)
            array.push_back(&def);
        const int result = body(in, array.data());
        s.host.StoreChangedParams(s.instance, array.data(), static_cast<int>(array.size()));
        return result;
    }

    // GetTData at the frame, with the render command's parameter array or checking out.
    int Frame(int frame, bool withArray = false, int size = 0)
    {
        s.host.SetFrame(frame);
        block.assign(FX_SETTINGS_BUFFER, 0xAB);
        const int length = Command([&](PF_InData& in, PF_ParamDef** array) {
            return GetTData(&in, nullptr, block.data(), withArray ? array : nullptr, size);
        });
        Parse(length);
        return length;
    }

    // GetSData at the current frame, as the panel calls it.
    int Settings(int preview = 0)
    {
        PF_InData in = In();
        block.assign(2 * FX_SETTINGS_BUFFER, 0xAB);
        const int length = GetSData(&in, nullptr, block.data(), nullptr, 0, preview);
        Parse(length);
        return length;
    }

    void Parse(int length)
    {
        doc = std::make_unique<CFxXML>();
        doc->Load(length > 0 ? BlockText(block.data(), static_cast<size_t>(length)).c_str() : "");
    }
    DescValue Value(const std::string& name, int slot, int key = 0) { return ValueOf(*doc, name, slot, key); }
    std::string Text(const std::string& name, int slot) { return Value(name, slot).v; }

    BuildSession s;
    bool ready = false;
    std::vector<unsigned char> block;
    std::unique_ptr<CFxXML> doc;
};
