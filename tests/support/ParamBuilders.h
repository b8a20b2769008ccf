#pragma once
// Small builders for the effect-model tests: parameters made the way the engine makes them
// (a scratch parameter through the explicit Create, then Create from its records).
#include "effect/FxBezier.h"
#include "effect/FxData.h"
#include "effect/FxParam.h"

#include <initializer_list>
#include <memory>
#include <utility>

struct KeySpec {
    double time;
    double value;
};

// A type-1 parameter with the given keys, each carrying `word`. Group defaults to the id.
inline std::unique_ptr<CFxParam> NewDoubleParam(int id, std::initializer_list<KeySpec> keys,
    unsigned word = kFxStraightBezier, int group = -1, int dataFlags = 7, int paramFlags = 0)
{
    CFxParam scratch;
    const double first = keys.begin()->value;
    scratch.Create(id, group < 0 ? id : group, id, 1, "Param", "Param Long", 0xFF00FF00, 0xFF008000, dataFlags,
        paramFlags, &first, 8);
    auto p = std::make_unique<CFxParam>();
    p->Create(scratch.GetDataBlock(), scratch.GetUIRecord());
    p->SetBezier(0, word);
    int index = 1;
    for (auto key = keys.begin() + 1; key != keys.end(); ++key) {
        double value = key->value;
        p->InsertKey(index++, key->time, &value, word);
    }
    p->SetActiveKey(0);
    p->UpdateValue(1);
    return p;
}

// A single-key parameter of any type made the engine's way.
inline std::unique_ptr<CFxParam> NewParam(int id, int type, int length, const void* value, int dataFlags = 0,
    int group = -1)
{
    CFxParam scratch;
    scratch.Create(id, group < 0 ? id : group, id, type, "P", "P", 0, 0, dataFlags, 0, value, length);
    auto p = std::make_unique<CFxParam>();
    p->Create(scratch.GetDataBlock(), scratch.GetUIRecord());
    return p;
}

// An interpolated, keyed opaque-block parameter (type 12) of 16 bytes.
inline std::unique_ptr<CFxParam> NewParam12(const void* first)
{
    CFxParam scratch;
    scratch.Create(1, 1, 1, 12, "B", "B", 0, 0, kFxDataKeyed | kFxDataInterpolate, 0, first, 16);
    auto p = std::make_unique<CFxParam>();
    p->Create(scratch.GetDataBlock(), scratch.GetUIRecord());
    return p;
}

// A data block header followed by `count` zeroed key records, for block-limit tables.
inline std::unique_ptr<tagPARAM_DEF> NewBlock(int id, uint32_t flags, int length, int count)
{
    auto def = std::make_unique<tagPARAM_DEF>();
    *def = tagPARAM_DEF {};
    def->id = id;
    def->flags = flags;
    def->length = length;
    def->count = count;
    return def;
}

inline tagPUI_DEF UiOfType(uint32_t type, uint32_t paramFlags = 0)
{
    tagPUI_DEF ui {};
    ui.dataType = type;
    ui.paramFlags = paramFlags;
    return ui;
}
