/*
 * Feeds stored gradient-map parameters through CFxParamUpdater into a CFxEngineParamSink and
 * checks what lands in the map objects. The effect holds the stored values, a table entry gives
 * the first ID to read, and the updater passes the result to the sink. The sink writes into the
 * main map and the four further ones that the test owns, so the results are read straight from
 * those.
 */
#include "engine/FxEngineParamSink.h"

#include "support/TestEffect.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void AddText(TestEffect& effect, int id, const std::string& text)
{
    // The zero fill ends the text; the copy below checks no length, so the text must stay under
    // 520 bytes.
    std::vector<char> block(520, '\0');
    std::memcpy(block.data(), text.data(), text.size());
    ASSERT_EQ(effect.Add(NewParam(id, 11, 520, block.data())), 1);
}

SParamInfo Entry(int kind, uint32_t id, uint32_t valueCount)
{
    SParamInfo entry;
    entry.id = id;
    entry.controlKind = kind;
    entry.hostClass = 1;
    entry.valueCount = valueCount;
    return entry;
}

TEST(FxEngineParamSink, PlacesTheEngineGradientMaps)
{
    TestEffect effect;
    effect.Add(NewDoubleParam(0x8010, { { 0.0, 0.75 } }));
    effect.Add(NewDoubleParam(0x8011, { { 0.0, 0.5 } }));
    effect.Add(NewDoubleParam(0x8012, { { 0.0, 0.25 } }));
    AddText(effect, 0x8013, "01011<TFFolder>\\Soft\\Waves.trg");
    AddText(effect, 0x8020, "00000/maps/a.png");
    AddText(effect, 0x8021, "11111/maps/b.png");

    CEffectParams table(nullptr);
    CFxTarle map;
    CFxTarle further[4];
    CFxEngineParamSink sink(table, map, further);
    CFxParamUpdater updater(effect, false, sink);
    EXPECT_TRUE(updater.UpdateEntry(Entry(kControlKind_Tarle, 0x8010, 1), 0.5));
    // A count of 2 reads 0x8020 and 0x8021 into the first two further maps and leaves the third
    // empty.
    EXPECT_TRUE(updater.UpdateEntry(Entry(kControlKind_STarle, 0x8020, 2), 0.5));

    // Backslashes of stored paths become slashes in the map.
    EXPECT_EQ(map.m_sRequest.str(),
        FxRootPath("/Library/Application Support/Velquin/Tavelline/System/Tf/Soft/Waves.trg").str());
    EXPECT_EQ(map.m_nFlags, 0);
    // The stored 0.75 and 0.5 arrive as 0.5 and 0.0, matching 2v - 1, and 0.25 of a turn arrives
    // as 90 degrees.
    EXPECT_DOUBLE_EQ(map.m_dX, 0.5);
    EXPECT_DOUBLE_EQ(map.m_dY, 0.0);
    EXPECT_DOUBLE_EQ(map.m_dAngle, 90.0);
    EXPECT_EQ(map.m_nOversize, 1);
    EXPECT_EQ(map.m_nAutoAdjust, 1);
    EXPECT_EQ(map.m_nInvert, 0);

    EXPECT_EQ(further[0].m_sRequest.str(), "/maps/a.png");
    EXPECT_EQ(further[0].m_nFlags, 2);
    EXPECT_EQ(further[1].m_sRequest.str(), "/maps/b.png");
    EXPECT_EQ(further[1].m_nFlags, 1);
    EXPECT_EQ(further[1].m_nAutoAdjust + further[1].m_nInvert, 2);
    EXPECT_TRUE(further[2].m_sRequest.IsEmpty());

    // A map number the engine does not have places nothing.
    sink.SetTarleInfo(5, "/x.png", 1, 0, 0, 0, 0, 0, 0);
    sink.SetTarleInfo(-1, "/x.png", 1, 0, 0, 0, 0, 0, 0);
    for (const CFxTarle& m : further)
        EXPECT_NE(m.m_sRequest.str(), "/x.png");
    EXPECT_NE(map.m_sRequest.str(), "/x.png");
}

} // namespace
