// Result words: one failure word for every part of the system, and a result fails exactly
// when its top bit is set.
#include "foundation/FxResult.h"

#include <gtest/gtest.h>

namespace {

TEST(FxResult, FailsExactlyWhenTheTopBitIsSet)
{
    static_assert(FX_FAIL == 0x80004005u && FX_BADARG == 0x80070057u && FX_OK == 0);
    const struct {
        uint32_t result;
        bool failed;
    } cases[] = {
        {FX_OK, false}, {1, false}, {0x7FFFFFFFu, false}, {FX_FAIL, true}, {FX_BADARG, true},
        {0x8000FFFFu, true}, {0x80000000u, true}, {static_cast<uint32_t>(static_cast<int>(FX_FAIL)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxFailed(c.result), c.failed) << std::hex << c.result;
}

} // namespace
