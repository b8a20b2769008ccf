/*
 * Fills one parameter record in place, leaving nothing of the slot's former text.
 */
#include "plugin/params/FxGlobalData.h"

#include <cstring>

int SetParamInfo(my_param_data* record, uint32_t type, uint32_t index, uint32_t id, uint32_t fxindex,
    uint32_t reserved, uint32_t topics, uint32_t group, int32_t used, uint32_t flags, const char* text)
{
    if (!record)
        return 0;
    // The nine numbers before byte 36 need no clearing, since each is assigned below.
    std::memset(reinterpret_cast<unsigned char*>(record) + 36, 0, sizeof(my_param_data) - 36);
    record->type = type;
    record->index = index;
    record->id = id;
    record->fxindex = fxindex;
    record->reserved = reserved;
    record->topics = topics;
    record->group = group;
    record->flags = flags;
    record->used = used;
    if (text && *text) {
        // Stops at 259, so the longest text and its NUL exactly fill the field.
        const size_t length = strnlen(text, FX_PARAM_TEXT_MAX);
        std::memcpy(record->text, text, length);
        record->text[length] = '\0';
    }
    return 1;
}
