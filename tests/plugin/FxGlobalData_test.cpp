/*
 * Fills parameter records through SetParamInfo and compares raw bytes at fixed offsets, so a
 * change of field order, padding or record size shows up even where the named fields still read
 * back correctly.
 */
#include "plugin/params/FxGlobalData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SetParamInfo, FillsTheRecordInFieldOrder)
{
    my_param_data record;
    // The 0xAB fill exposes stale bytes: the zero checks below pass only if the call clears the
    // gap and the tail as well.
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_EQ(SetParamInfo(&record, 7, 9, 16 * 3 + 41, 3, 0, 2, 45, 1, 0x10011, "\\System\\Fx\\Sections\\Glow"), 1);
    // The last two words are stored in the opposite order to the arguments: 1 is passed before
    // 0x10011 but lies after it.
    const uint32_t words[9] = { 7, 9, 16 * 3 + 41, 3, 0, 2, 45, 0x10011, 1 };
    EXPECT_EQ(std::memcmp(&record, words, sizeof words), 0);
    EXPECT_STREQ(record.text, "\\System\\Fx\\Sections\\Glow");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 36; i < sizeof record; ++i) {
        // Nine words end at byte 36 and the text starts at 64; everything else must be zero.
        if (i < 64 || i >= 64 + std::strlen(record.text)) {
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
}

TEST(SetParamInfo, CutsLongTextAndLeavesAnEmptyTextEmpty)
{
    my_param_data record;
    const std::string folder(300, 'f');
    ASSERT_EQ(SetParamInfo(&record, 7, 9, 1, 1, 0, 0, 0, 1, 1, folder.c_str()), 1);
    EXPECT_EQ(std::string(record.text), folder.substr(0, 259));
    ASSERT_EQ(SetParamInfo(&record, 10, 5, 16, 0, 0, 0, 0, 1, 0x10040, ""), 1);
    EXPECT_EQ(record.text[0], '\0');
    ASSERT_EQ(SetParamInfo(&record, 10, 5, 16, 0, 0, 0, 0, 1, 0x10040, nullptr), 1);
    EXPECT_EQ(SetParamInfo(nullptr, 10, 5, 16, 0, 0, 0, 0, 1, 0x10040, "x"), 0);
}

TEST(GlobalData, RecordsDescribeHostIndicesFromFive)
{
    // Record k of the global block sits at 131136 + 512 k and describes host index k + 5.
    static my_global_data global;
    SetParamInfo(&global.params[2], 10, 2 + FX_FIRST_EFFECT_PARAM, 16 * 2 + 32, 2, 0, 0, 0, 1, 0, "");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&global);
    uint32_t index;
    // The final + 4 skips the record's first word to reach its index.
    std::memcpy(&index, bytes + 131136 + 2 * 512 + 4, sizeof index);
    EXPECT_EQ(index, 7u);
}

} // namespace
