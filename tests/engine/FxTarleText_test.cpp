/*
 * Checks how a stored text is split into five flag characters and a path, and how a folder prefix
 * in that path is replaced by a real folder. FxReadTarleText does both steps, while
 * FxExpandTarlePath does the replacement alone, either below the host's document folder or below
 * an install folder given by the caller.
 */
#include "engine/FxTarleText.h"

#include "effect/FxHostProfile.h"
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string SharedFolder()
{
    return FxRootPath("/Library/Application Support/Velquin/Tavelline/System/Tf").str();
}

TEST(FxTarleText, MapsFlagCharactersToModeAndFlags)
{
    struct Case {
        const char* text;
        int mode;
        int flags[5];
        const char* path;
    };
    // In these cases the first two flags settle the mode: 00 gives 2, 11 gives 1, 10 gives 3 and
    // 01 gives 0. Thus 00101 has mode 2 despite its later flags. The path begins at the sixth
    // character and may be empty.
    const Case cases[] = {
        { "00000/maps/a.png", 2, { 0, 0, 0, 0, 0 }, "/maps/a.png" },
        { "11111/maps/a.png", 1, { 1, 1, 1, 1, 1 }, "/maps/a.png" },
        { "10000b.png", 3, { 1, 0, 0, 0, 0 }, "b.png" },
        { "01000b.png", 0, { 0, 1, 0, 0, 0 }, "b.png" },
        // Only '1' is on.
        { "x1y1z", 0, { 0, 1, 0, 1, 0 }, "" },
        { "00101", 2, { 0, 0, 1, 0, 1 }, "" },
    };
    for (const Case& c : cases) {
        FxTarleText text;
        ASSERT_TRUE(FxReadTarleText(c.text, text)) << c.text;
        EXPECT_EQ(text.mode, c.mode) << c.text;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(text.flags[i], c.flags[i]) << c.text << " flag " << i;
        EXPECT_STREQ(text.path, c.path) << c.text;
    }
}

TEST(FxTarleText, RefusesTextShorterThanTheFlags)
{
    for (const char* shortText : { "", "1", "0000" }) {
        FxTarleText text;
        // The marker 7 shows that a refused text leaves the mode as it was.
        text.mode = 7;
        EXPECT_FALSE(FxReadTarleText(shortText, text)) << shortText;
        EXPECT_EQ(text.mode, 7);
    }
}

TEST(FxTarleText, ExpandsTheInstallFolderPrefixesOnly)
{
    // Expected paths below are built from SharedFolder, so the host profile must name the same
    // folder first.
    ASSERT_EQ(FxHostProfile::docPath.str() + FxHostProfile::lpDataSysTfFolder, SharedFolder());
    struct Case {
        const char* path;
        std::string expanded;
    };
    // A prefix counts only at the start, in exact case and with its closing bracket; the separator
    // after it, slash or backslash, is kept.
    const Case cases[] = {
        { "<TFFolder>/Waves.trg", SharedFolder() + "/Waves.trg" },
        { "<TFFolder>\\Sub\\Rings.png", SharedFolder() + "\\Sub\\Rings.png" },
        { "<TFFolder>", SharedFolder() },
        { "/maps/<TFFolder>/a.png", "/maps/<TFFolder>/a.png" },
        { "<tffolder>/a.png", "<tffolder>/a.png" },
        { "<TFFolder/a.png", "<TFFolder/a.png" },
        { "", "" },
        { "<SFFolder>/Soft.png", FxHostProfile::docPath.str() + "/System/Sf/Soft.png" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxExpandTarlePath(c.path).str(), c.expanded) << c.path;

    // Below an install folder of the caller's (a root moved elsewhere); others stay as stored.
    const struct {
        const char* path;
        const char* expanded;
    } moved[] = {
        { "<TFFolder>/Wipes/Star.png", "/moved/Install/System/Tf/Wipes/Star.png" },
        { "<SFFolder>\\Soft.png", "/moved/Install/System/Sf\\Soft.png" },
        { "/old/Install/System/Tf/Wipes/Star.png", "/old/Install/System/Tf/Wipes/Star.png" },
    };
    for (const auto& c : moved)
        EXPECT_STREQ(FxExpandTarlePath("/moved/Install", c.path), c.expanded) << c.path;

    FxTarleText text;
    ASSERT_TRUE(FxReadTarleText("11111<TFFolder>/Waves.trg", text));
    EXPECT_EQ(text.path.str(), SharedFolder() + "/Waves.trg");
}

} // namespace
