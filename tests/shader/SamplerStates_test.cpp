// The two sampler tables: wrap codes to wrap modes, filter codes to filters.
#include "shader/SamplerStates.h"
#include "shader/gl/FxGL.h"

#include <gtest/gtest.h>

// The code indexes the table directly, so all eight values of three bits are covered. Just 1, 2
// and 4 have modes of their own; 0 and the combinations 3, 5, 6 and 7 fall back to clamping at the
// edge.
TEST(SamplerStates, WrapTableUsesAllThreeBits)
{
    const uint32_t expected[8] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE,
        GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    for (uint32_t code = 0; code < 8; ++code)
        EXPECT_EQ(FxSamplerWrapMode(code), expected[code]) << code;
}

// Codes 5 to 7 are 4 plus a base filter of 1 to 3. Linear (7 = 4 + 3) gains the anisotropic flag,
// while 5 and 6 stay nearest without it.
TEST(SamplerStates, FilterTableTurnsAnisotropicIntoLinear)
{
    const struct {
        uint32_t code;
        const char* meaning;
        uint32_t filter;
        bool anisotropic;
    } rows[] = {
        {0, "absent", GL_NEAREST, false},
        {1, "None samples like Point", GL_NEAREST, false},
        {2, "Point", GL_NEAREST, false},
        {3, "Linear", GL_LINEAR, false},
        {4, "Anisotropic", GL_LINEAR, true},
        {5, "None with MaxAnisotropy", GL_NEAREST, false},
        {6, "Point with MaxAnisotropy", GL_NEAREST, false},
        {7, "Linear with MaxAnisotropy", GL_LINEAR, true},
    };
    for (const auto& row : rows) {
        const SSamplerFilter filter = FxSamplerFilter(row.code);
        EXPECT_EQ(filter.filter, row.filter) << row.meaning;
        EXPECT_EQ(filter.anisotropic, row.anisotropic) << row.meaning;
    }
}
