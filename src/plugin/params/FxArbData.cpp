#include "plugin/params/FxArbData.h"

#include "plugin/commands/FxSuiteHandler.h"

#include <algorithm>
#include <cstring>

namespace {

// Handles of the create, copy and interpolate operations go through the handle suite; the
// others through the utility callbacks.
class HandleAccess {
public:
    HandleAccess(PF_InData* in_data, PF_OutData* out_data, bool suite) : m_suites(in_data, out_data)
    {
        if (suite) {
            const PF_HandleSuite2* handles = m_suites.Handles();
            m_new = handles->host_new_handle;
            m_lock = handles->host_lock_handle;
            m_unlock = handles->host_unlock_handle;
            m_size = handles->host_get_handle_size;
        } else if (in_data && in_data->utils) {
            m_new = in_data->utils->new_handle;
            m_lock = in_data->utils->lock_handle;
            m_unlock = in_data->utils->unlock_handle;
            m_size = in_data->utils->get_handle_size;
        }
    }
    PF_Handle New(uint64_t size) { return m_new ? m_new(size) : nullptr; }
    unsigned char* Lock(PF_Handle handle) { return handle && m_lock ? static_cast<unsigned char*>(m_lock(handle)) : nullptr; }
    void Unlock(PF_Handle handle)
    {
        if (m_unlock)
            m_unlock(handle);
    }

    // The value in a handle: as many of its 8 bytes as the handle holds (another plug-in's or a
    // damaged value may hold fewer), zeros after them. False when it cannot be locked.
    bool Read(PF_Handle handle, unsigned char (&value)[FX_ARB_SIZE])
    {
        const unsigned char* bytes = Lock(handle);
        if (!bytes)
            return false;
        const uint64_t held = m_size ? m_size(handle) : FX_ARB_SIZE;
        std::memset(value, 0, FX_ARB_SIZE);
        std::memcpy(value, bytes, static_cast<size_t>(std::min<uint64_t>(held, FX_ARB_SIZE)));
        Unlock(handle);
        return true;
    }

private:
    FxSuiteHandler m_suites;
    PF_Handle (*m_new)(uint64_t) = nullptr;
    void* (*m_lock)(PF_Handle) = nullptr;
    void (*m_unlock)(PF_Handle) = nullptr;
    uint64_t (*m_size)(PF_Handle) = nullptr;
};

PF_Err CreateIn(HandleAccess& access, PF_ArbitraryH* slot)
{
    if (!slot)
        return PF_Err_OUT_OF_MEMORY;
    PF_Handle handle = access.New(FX_ARB_SIZE);
    unsigned char* bytes = access.Lock(handle);
    if (!bytes)
        return PF_Err_OUT_OF_MEMORY;  // a handle that cannot be locked is the host's to reclaim
    std::memset(bytes, 0, FX_ARB_SIZE);
    *slot = handle;
    access.Unlock(handle);
    return PF_Err_NONE;
}

// Copies one value into another handle: the body of copy and interpolate.
PF_Err CopyValue(HandleAccess& access, PF_ArbitraryH source, PF_ArbitraryH destination)
{
    if (!source)
        return PF_Err_NONE;
    unsigned char value[FX_ARB_SIZE];
    if (!access.Read(source, value))
        return PF_Err_OUT_OF_MEMORY;
    if (!destination)
        return PF_Err_NONE;
    unsigned char* to = access.Lock(destination);
    if (!to)
        return PF_Err_OUT_OF_MEMORY;
    std::memcpy(to, value, FX_ARB_SIZE);
    access.Unlock(destination);
    return PF_Err_NONE;
}

// The letter of a nibble, 'A' for 0 to 'P' for 15.
char NibbleLetter(unsigned nibble) { return static_cast<char>('A' + (nibble & 15)); }
// The nibble of a scanned letter: letters outside 'A' to 'P' keep their low four bits of
// the difference, so any text decodes without reading past the nibble.
unsigned LetterNibble(char letter) { return static_cast<unsigned>(static_cast<unsigned char>(letter) - 'A') & 15; }

} // namespace

PF_Err CreateDefaultArb(PF_InData* in_data, PF_OutData* out_data, PF_ArbitraryH* slot)
{
    HandleAccess access(in_data, out_data, true);
    return CreateIn(access, slot);
}

PF_Err Arb_Copy(PF_InData* in_data, PF_OutData* out_data, const PF_ArbitraryH* source, PF_ArbitraryH* destination)
{
    HandleAccess access(in_data, out_data, true);
    return CopyValue(access, source ? *source : nullptr, destination ? *destination : nullptr);
}

PF_Err Arb_Interpolate(PF_InData* in_data, PF_OutData* out_data, double, const PF_ArbitraryH*,
    const PF_ArbitraryH* right, PF_ArbitraryH* result)
{
    HandleAccess access(in_data, out_data, true);
    return CopyValue(access, right ? *right : nullptr, result ? *result : nullptr);
}

PF_Err Arb_Compare(PF_InData* in_data, PF_OutData* out_data, const PF_ArbitraryH* first,
    const PF_ArbitraryH* second, int32_t* comparison)
{
    int32_t answer = PF_ArbCompare_EQUAL;
    const PF_ArbitraryH a = first ? *first : nullptr;
    const PF_ArbitraryH b = second ? *second : nullptr;
    PF_Err err = PF_Err_NONE;
    if (!a || !b) {
        // A value and no value are different settings; two missing values are alike.
        if (a || b)
            answer = PF_ArbCompare_NOT_EQUAL;
    } else {
        HandleAccess access(in_data, out_data, false);
        unsigned char left[FX_ARB_SIZE], right[FX_ARB_SIZE];
        if (!access.Read(a, left) || !access.Read(b, right))
            err = PF_Err_UNRECOGNIZED_PARAM_TYPE;
        else if (std::memcmp(left, right, FX_ARB_SIZE) != 0)
            answer = PF_ArbCompare_NOT_EQUAL;
    }
    if (comparison)
        *comparison = answer;
    return err;
}

PF_Err Arb_Print(PF_InData* in_data, PF_OutData* out_data, int32_t print_flags, PF_ArbitraryH value,
    uint32_t buffer_size, char* buffer)
{
    if (buffer_size < FX_ARB_MIN_TEXT || !buffer)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    if (!value)
        return PF_Err_NONE;
    HandleAccess access(in_data, out_data, false);
    unsigned char bytes[FX_ARB_SIZE];
    if (!access.Read(value, bytes))
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    if (print_flags == 0) {
        // Every nibble when the buffer has room for the 16 letters and the NUL; a buffer of
        // 16 bytes gets the first 15.
        const uint32_t letters = std::min(buffer_size - 1, 2 * FX_ARB_SIZE);
        for (uint32_t i = 0; i < letters; ++i)
            buffer[i] = NibbleLetter(i % 2 ? bytes[i / 2] >> 4 : bytes[i / 2]);
        buffer[letters] = '\0';
    } else {
        buffer[0] = '\0';
    }
    return PF_Err_NONE;
}

PF_Err Arb_Scan(PF_InData* in_data, PF_OutData* out_data, uint64_t refcon, const char* text, uint32_t size,
    PF_ArbitraryH* slot)
{
    if (refcon != FX_ARB_REFCON)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    HandleAccess access(in_data, out_data, true);
    if (const PF_Err err = CreateIn(access, slot))
        return err;
    if (size < FX_ARB_MIN_TEXT || !text)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    unsigned char* bytes = access.Lock(*slot);
    if (!bytes)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    // Only the first 16 bytes can carry letters; nothing beyond them (or beyond the size the
    // host offered) is read.
    const size_t length = strnlen(text, 2 * FX_ARB_SIZE);
    for (size_t j = 0; j < FX_ARB_SIZE; ++j) {
        const unsigned low = 2 * j < length ? LetterNibble(text[2 * j]) : 0;
        const unsigned high = 2 * j + 1 < length ? LetterNibble(text[2 * j + 1]) : 0;
        bytes[j] = static_cast<unsigned char>(low | (high << 4));
    }
    access.Unlock(*slot);
    return PF_Err_NONE;
}

PF_Err FxArbitraryCallback(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra)
{
    if (!extra)
        return PF_Err_NONE;
    auto& u = extra->u;
    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC:
        if (u.new_func.refcon != FX_ARB_REFCON)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        return CreateDefaultArb(in_data, out_data, u.new_func.value_slot);
    case PF_Arbitrary_DISPOSE_FUNC:
        if (u.dispose_func.refcon != FX_ARB_REFCON)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (u.dispose_func.value && in_data && in_data->utils && in_data->utils->dispose_handle)
            in_data->utils->dispose_handle(u.dispose_func.value);
        return PF_Err_NONE;
    case PF_Arbitrary_COPY_FUNC: {
        if (u.copy_func.refcon != FX_ARB_REFCON)
            return PF_Err_NONE;
        if (const PF_Err err = CreateDefaultArb(in_data, out_data, u.copy_func.destination_slot))
            return err;
        return Arb_Copy(in_data, out_data, &u.copy_func.source, u.copy_func.destination_slot);
    }
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        if (u.flat_size_func.flat_size)
            *u.flat_size_func.flat_size = FX_ARB_SIZE;
        return PF_Err_NONE;
    case PF_Arbitrary_FLATTEN_FUNC: {
        // A buffer of another size cannot hold the value: the host must not save it as if it did.
        auto& f = u.flatten_func;
        if (f.buffer_size != FX_ARB_SIZE || !f.flat_data || !f.value)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        HandleAccess access(in_data, out_data, false);
        unsigned char bytes[FX_ARB_SIZE];
        if (!access.Read(f.value, bytes))
            return PF_Err_OUT_OF_MEMORY;
        std::memcpy(f.flat_data, bytes, FX_ARB_SIZE);
        return PF_Err_NONE;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC: {
        auto& f = u.unflatten_func;
        if (!f.value_slot)
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        HandleAccess access(in_data, out_data, false);
        PF_Handle handle = access.New(FX_ARB_SIZE);
        unsigned char* bytes = access.Lock(handle);
        if (!bytes)
            return PF_Err_OUT_OF_MEMORY;
        // Saved data of another size (another plug-in's, or damaged) is not one of our values:
        // the project opens with the default value instead.
        std::memset(bytes, 0, FX_ARB_SIZE);
        if (f.buffer_size == FX_ARB_SIZE && f.flat_data)
            std::memcpy(bytes, f.flat_data, FX_ARB_SIZE);
        access.Unlock(handle);
        *f.value_slot = handle;
        return PF_Err_NONE;
    }
    case PF_Arbitrary_INTERP_FUNC: {
        auto& f = u.interp_func;
        if (f.refcon != FX_ARB_REFCON)
            return PF_Err_NONE;
        if (const PF_Err err = CreateDefaultArb(in_data, out_data, f.result_slot))
            return err;
        return Arb_Interpolate(in_data, out_data, f.t, &f.left, &f.right, f.result_slot);
    }
    case PF_Arbitrary_COMPARE_FUNC:
        return Arb_Compare(in_data, out_data, &u.compare_func.first, &u.compare_func.second, u.compare_func.result);
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        if (u.print_size_func.refcon != FX_ARB_REFCON)
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        if (u.print_size_func.print_size)
            *u.print_size_func.print_size = FX_ARB_PRINT_SIZE;
        return PF_Err_NONE;
    case PF_Arbitrary_PRINT_FUNC: {
        auto& f = u.print_func;
        if (f.refcon != FX_ARB_REFCON)
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        return Arb_Print(in_data, out_data, f.print_flags, f.value, f.buffer_size, f.buffer);
    }
    case PF_Arbitrary_SCAN_FUNC: {
        auto& f = u.scan_func;
        return Arb_Scan(in_data, out_data, f.refcon, f.text, f.size, f.value_slot);
    }
    default:
        return PF_Err_NONE;
    }
}
