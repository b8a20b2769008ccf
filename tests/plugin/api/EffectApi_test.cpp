#include "plugin/api/EffectApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(EffectApi, FourCharacterCodesSpellTheirBytes)
{
    struct Case {
        PF_PixelFormat format;
        const char* bytes;
        int bytesPerPixel;
        bool argb;
    };
    const Case cases[] = {
        {PF_PixelFormat_ARGB32, "argb", 4, true},          {PF_PixelFormat_ARGB64, "ae16", 8, true},
        {PF_PixelFormat_ARGB128, "ae32", 16, true},        {PrPixelFormat_BGRA_4444_8u, "bgra", 4, false},
        {PrPixelFormat_BGRA_4444_16u, "Bgra", 8, false},   {PrPixelFormat_BGRA_4444_32f, "BGra", 16, false},
    };
    for (const Case& c : cases) {
        // The fifth byte stays zero, so the four copied code bytes form a terminated string for
        // the comparison.
        char memory[5] = {};
        std::memcpy(memory, &c.format, 4);
        EXPECT_STREQ(memory, c.bytes);
        EXPECT_EQ(PF_PixelFormatBytes(c.format), c.bytesPerPixel) << c.bytes;
        EXPECT_EQ(PF_PixelFormatIsARGB(c.format), c.argb) << c.bytes;
    }
    EXPECT_EQ(PF_PixelFormatBytes(PF_PixelFormat_INVALID), 0);
    EXPECT_EQ(PF_APPL_ID_PREMIERE, 0x50724D72);
    EXPECT_NE(PF_APPL_ID_AFTER_EFFECTS, PF_APPL_ID_PREMIERE);
}

TEST(EffectApi, RectangleIsFourSigned32BitWords)
{
    static_assert(sizeof(PF_LRect) == 16);
    PF_LRect rect{-5, -6, 7, 8};
    EXPECT_EQ(rect.left, -5);
    EXPECT_EQ(rect.bottom, 8);
}

// A broker that knows one suite.
PF_HandleSuite2 g_handleSuite{};
int g_releases = 0;
PF_Err Acquire(const char* name, int32_t version, const void** suite)
{
    // Building a std::string compares the characters of the name, not the two pointers.
    if (std::string(name) == kPFHandleSuite && version == kPFHandleSuiteVersion2) {
        *suite = &g_handleSuite;
        return PF_Err_NONE;
    }
    *suite = nullptr;
    return PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err Release(const char*, int32_t)
{
    ++g_releases;
    return PF_Err_NONE;
}

TEST(EffectApi, SuiteScoperReleasesWhatItAcquiredAndReportsAMissingSuite)
{
    PF_BasicSuite broker{Acquire, Release};
    PF_InData in{};
    in.pica_basicP = &broker;
    PF_OutData out{};
    g_releases = 0;
    {
        AEFX_SuiteScoper<PF_HandleSuite2> handles(&in, kPFHandleSuite, kPFHandleSuiteVersion2, &out);
        EXPECT_EQ(handles.get(), &g_handleSuite);
        AEFX_SuiteScoper<PF_WorldSuite2> worlds(&in, kPFWorldSuite, kPFWorldSuiteVersion2, &out);
        EXPECT_FALSE(worlds);
    }
    EXPECT_EQ(g_releases, 1);
    EXPECT_TRUE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_STREQ(out.return_msg, "Not able to acquire AEFX Suite.");

    // Starts non-null so that the later null check proves the failed call overwrote it.
    const void* suite = &g_releases;
    PF_OutData quiet{};
    EXPECT_EQ(AEFX_AcquireSuite(&in, &quiet, kPFWorldSuite, 1, "Couldn't load suite.", &suite), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite, nullptr);
    EXPECT_STREQ(quiet.return_msg, "Couldn't load suite.");
}

TEST(EffectApi, VersionWordPacksVersionAndBuild)
{
    // 0x80001 is 1 shifted left by 19 bits, plus 1.
    EXPECT_EQ(PF_VersionWord(1, 0, 0, PF_STAGE_DEVELOP, 1), 0x80001u);
}

}  // namespace
