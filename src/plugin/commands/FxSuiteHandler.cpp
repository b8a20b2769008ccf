/*
 * Looks up host suites by name and version for one command, keeping the acquired ones in a list
 * that the destructor hands back.
 */
#include "plugin/commands/FxSuiteHandler.h"

FxSuiteHandler::~FxSuiteHandler()
{
    // Suites go back in the reverse of the order they were acquired.
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held)
        m_inData->pica_basicP->ReleaseSuite(held->name.c_str(), held->version);
}

const void* FxSuiteHandler::Get(const char* name, int32_t version, bool required)
{
    for (const Held& held : m_held)
        if (held.version == version && held.name == name)
            return held.suite;
    const void* suite = nullptr;
    if (m_inData && m_inData->pica_basicP && m_inData->pica_basicP->AcquireSuite &&
        m_inData->pica_basicP->AcquireSuite(name, version, &suite) == PF_Err_NONE && suite) {
        // Only a successful acquire is recorded, so each release pairs with one acquire.
        m_held.push_back({name, version, suite});
        return suite;
    }
    if (!required)
        return nullptr;
    AEFX_SetErrorMessage(m_outData, kFxMissingSuiteText);
    throw FxMissingSuite{};
}
