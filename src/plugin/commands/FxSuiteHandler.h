#pragma once
// The host suites one command needs, acquired on first use and released when the command's
// handler object goes out of scope. A suite the host does not offer ends the command: the
// handler puts "Couldn't load suite." into the output record and throws FxMissingSuite,
// which the entry point turns into the command's result (PF_Err_BAD_CALLBACK_PARAM). Suites
// a command can do without are acquired with TryAcquire (null when missing, nothing shown)
// or with the kit's AEFX_SuiteScoper.
#include "plugin/api/EffectApi.h"

#include <string>
#include <utility>
#include <vector>

struct FxMissingSuite {
    PF_Err error = PF_Err_BAD_CALLBACK_PARAM;
};

constexpr const char* kFxMissingSuiteText = "Couldn't load suite.";

class FxSuiteHandler {
public:
    FxSuiteHandler(const PF_InData* in_data, PF_OutData* out_data) : m_inData(in_data), m_outData(out_data) {}
    ~FxSuiteHandler();
    FxSuiteHandler(const FxSuiteHandler&) = delete;
    FxSuiteHandler& operator=(const FxSuiteHandler&) = delete;

    // The suite, or FxMissingSuite thrown.
    template <typename Suite>
    const Suite* Acquire(const char* name, int32_t version)
    {
        const void* suite = Get(name, version, true);
        return static_cast<const Suite*>(suite);
    }
    // The suite, or null when the host lacks it.
    template <typename Suite>
    const Suite* TryAcquire(const char* name, int32_t version)
    {
        return static_cast<const Suite*>(Get(name, version, false));
    }

    // The handle suite every command uses.
    const PF_HandleSuite2* Handles() { return Acquire<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2); }

private:
    const void* Get(const char* name, int32_t version, bool required);

    struct Held {
        std::string name;
        int32_t version;
        const void* suite;
    };
    const PF_InData* m_inData;
    PF_OutData* m_outData;
    std::vector<Held> m_held;
};
