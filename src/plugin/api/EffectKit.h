#pragma once
// Small helpers every plug-in uses around the suite broker: acquire and release a suite by
// name and version, putting a message for the user into the output record when that fails,
// and a scoper that releases what it acquired.
#include "plugin/api/EffectSuites.h"

#include <cstring>

// Puts a message for the host to show after the command.
inline void AEFX_SetErrorMessage(PF_OutData* out_data, const char* text)
{
    if (!out_data || !text)
        return;
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    std::strncpy(out_data->return_msg, text, PF_MAX_RETURN_MSG - 1);
    out_data->return_msg[PF_MAX_RETURN_MSG - 1] = '\0';
}

// Acquires a suite; on failure *suite is null, the message (when given) is set and the result
// is PF_Err_BAD_CALLBACK_PARAM.
inline PF_Err AEFX_AcquireSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                                const char* error_text, const void** suite)
{
    *suite = nullptr;
    if (!in_data || !in_data->pica_basicP || !in_data->pica_basicP->AcquireSuite ||
        in_data->pica_basicP->AcquireSuite(name, version, suite) != PF_Err_NONE || !*suite) {
        *suite = nullptr;
        AEFX_SetErrorMessage(out_data, error_text);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

inline PF_Err AEFX_ReleaseSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                                const char* error_text)
{
    if (!in_data || !in_data->pica_basicP || !in_data->pica_basicP->ReleaseSuite ||
        in_data->pica_basicP->ReleaseSuite(name, version) != PF_Err_NONE) {
        AEFX_SetErrorMessage(out_data, error_text);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

constexpr const char* kAEFX_AcquireFailedText = "Not able to acquire AEFX Suite.";

// Holds one suite for a scope. When the host lacks it, get() is null and the output record
// carries "Not able to acquire AEFX Suite."; the caller decides whether to go on.
template <typename Suite>
class AEFX_SuiteScoper {
public:
    AEFX_SuiteScoper(const PF_InData* in_data, const char* name, int32_t version, PF_OutData* out_data = nullptr)
        : m_inData(in_data), m_name(name), m_version(version)
    {
        const void* suite = nullptr;
        if (AEFX_AcquireSuite(in_data, out_data, name, version, kAEFX_AcquireFailedText, &suite) == PF_Err_NONE)
            m_suite = static_cast<const Suite*>(suite);
    }
    ~AEFX_SuiteScoper()
    {
        if (m_suite)
            m_inData->pica_basicP->ReleaseSuite(m_name, m_version);
    }
    AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
    AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

    const Suite* get() const { return m_suite; }
    const Suite* operator->() const { return m_suite; }
    explicit operator bool() const { return m_suite != nullptr; }

private:
    const PF_InData* m_inData;
    const char* m_name;
    int32_t m_version;
    const Suite* m_suite = nullptr;
};
