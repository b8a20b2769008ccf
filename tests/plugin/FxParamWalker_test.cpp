/*
 * Checks the parameter walk of an effect description, and the number reader beside it. The walk
 * runs over a small XML document and hands its entries to a callback; the test keeps copies and
 * compares them with the walker's own parameter list in both directions, from parameter to host
 * indices and from control entry back to parameter. The number cases call a free function and need
 * no document.
 */
#include "plugin/params/FxParamWalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Doc(const std::string& parameters)
{
    return "<Qivra><Effect><Globals/><Parameters>" + parameters + "</Parameters></Effect></Qivra>";
}

// What the parameter readers take from a walk: each description parameter's control kind and
// the host indices of its controls, in step with the entries the definition registered.
TEST(ParamWalker, EveryParameterKnowsItsHostIndexRange)
{
    CFxXML doc;
    ASSERT_EQ(doc.Load(Doc(
        R"(<A Type="float"><Name>A</Name><UIType>slider</UIType><UITopic>_TOPIC:T;h;TWIRL2</UITopic></A>)"
        R"(<V Type="float" Class="vector" Columns="3"><Name>V</Name><UIType>slider</UIType><UIItems v0="x" v1="y" v2="z"/></V>)"
        R"(<S Type="string"><Name>S</Name></S>)"
        R"(<C Type="float" Class="vector" Columns="4"><Name>C</Name><UIType>color</UIType></C>)").c_str()), 1u);
    CFxParamWalker walker(doc, FxWalkHost{false, 1});
    std::vector<FxParamEntry> entries;
    ASSERT_EQ(walker.Walk([&](const FxParamEntry& e) {
        entries.push_back(e);
        return PF_Err_NONE;
    }), PF_Err_NONE);
    ASSERT_EQ(walker.Entries(), entries.size());
    EXPECT_EQ(walker.Count(), entries.size());

    const auto& params = walker.Params();
    ASSERT_EQ(params.size(), 4u);
    struct Range {
        FxControlKind kind;
        int controls;
        uint32_t first;
    };
    // progress 5, 6; group start 7; A 8; V 9-11; group end 12; S none; C 13-14.
    const Range ranges[] = {{FxControlKind::sliders, 1, 8}, {FxControlKind::sliders, 3, 9},
        {FxControlKind::none, 0, 12}, {FxControlKind::colorAlpha, 2, 13}};
    for (size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].kind, ranges[i].kind) << i;
        EXPECT_EQ(params[i].controls, ranges[i].controls) << i;
        // S has no control, so its first index is not compared and the 12 in its row has no
        // effect.
        if (params[i].controls) {
            EXPECT_EQ(params[i].firstIndex, ranges[i].first) << i;
        }
    }
    // Every control entry points back to its parameter at the host index the range gives.
    for (const FxParamEntry& e : entries) {
        // The first record sits at host index 5 and the two run on in step: the topic start is
        // record 2 at index 7.
        EXPECT_EQ(e.hostIndex, 5 + e.record);
        if (e.kind == FxEntryKind::control) {
            // The entries are copies, but their param pointers are followed after Walk has
            // returned, so what they point at must outlive the callback.
            ASSERT_NE(e.param, nullptr);
            EXPECT_EQ(e.hostIndex, e.param->firstIndex + static_cast<uint32_t>(e.control));
            // Ids are spaced 16 apart by fxIndex: fxIndex 1 with control 2 gives 32 + 16 + 2 = 50.
            EXPECT_EQ(e.id, static_cast<int32_t>(32 + 16 * e.fxIndex + e.control));
        }
    }
    EXPECT_EQ(entries[2].kind, FxEntryKind::topicStart);
    EXPECT_EQ(entries[7].kind, FxEntryKind::topicEnd);
    EXPECT_EQ(entries[7].fxIndex, 2u);
}

TEST(ParamWalker, NumbersAreReadAsTheirLeadingDecimal)
{
    EXPECT_DOUBLE_EQ(FxLeadingNumber("0.500"), 0.5);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("  -1.25abc"), -1.25);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("+3"), 3);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("1e2"), 100);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(FxLeadingNumber(""), 0);
    // Words and overflowing values that strtod would turn into nan or infinity count as no number
    // and give 0.
    EXPECT_DOUBLE_EQ(FxLeadingNumber("nan"), 0);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("inf"), 0);
    EXPECT_DOUBLE_EQ(FxLeadingNumber("1e999"), 0);
}

} // namespace
