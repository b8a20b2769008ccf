/*
 * Drives the block reader and the code behind it with arbitrary bytes. A block that reads as well
 * formed has its payload text parsed as XML and its source record unpacked, and a short-form
 * payload is also applied to a small set of parameters. That last step can be called directly with
 * raw bytes too.
 */
#include "FuzzBlocks.h"

#include "effect/FxData.h"
#include "effect/FxParam.h"
#include "foundation/FxBlock.h"
#include "foundation/FxXML.h"

#include <memory>
#include <string>

namespace {

// A parameter of one kind, as an effect defines it.
void Add(CFxData& set, int id, int type, const void* value, int length)
{
    // The set takes ownership only when both calls succeed; otherwise the pointer still owns the
    // parameter and frees it on return.
    auto param = std::make_unique<CFxParam>();
    if (param->Create(id, id, id, type, "P", "Param", 0, 0, 7, 0, value, length) && set.AddParam(param.get()))
        param.release();
}

} // namespace

void FuzzAddParameters(CFxData& set)
{
    const double number = 0.5;
    const int integer = 3;
    const double vector[4] = {0.1, 0.2, 0.3, 0.4};
    char text[64] = "text";
    Add(set, 1, 1, &number, sizeof number);
    Add(set, 2, 2, &integer, sizeof integer);
    // The same type as parameter 1 but 32 bytes long instead of 8, so one type is met at two
    // lengths.
    Add(set, 3, 1, vector, sizeof vector);
    Add(set, 4, 11, text, sizeof text);
}

void FuzzApplyParameterBlock(const uint8_t* data, size_t size)
{
    CFxData set;
    FuzzAddParameters(set);
    set.SetData(data, static_cast<int>(size), nullptr, 0);
    set.UpdateState(7, 25, 1);
    // These ids must match the ones FuzzAddParameters defines.
    for (int id = 1; id <= 4; ++id)
        set.UpdateValue(id, 1);
    const double number = 0.5;
    CFxData other;
    Add(other, 1, 1, &number, sizeof number);
    other.SetDataCL(data, static_cast<int>(size));
}

void FuzzUseBlock(const FxBlockView& view)
{
    std::string text;
    if (FxGetPayloadText(view, text)) {
        CFxXML document;
        document.Load(text.c_str());
    }
    if (view.sourceRecord) {
        FxSourceRecord record;
        std::string source;
        if (FxReadSourceRecord(view.sourceRecord, view.sourceRecordAvailable, record))
            FxUnpackSourceRecord(record, false, source);
    }
    if (view.shortForm && view.payload)
        FuzzApplyParameterBlock(view.payload, view.payloadSize);
}

void FuzzReadBlock(const uint8_t* data, size_t size)
{
    FxBlockView view;
    if (FxReadBlock(data, size, view) == FX_BLOCK_OK)
        FuzzUseBlock(view);
}
