/*
 * Turns the value of VELQUIN_ROOT into a path prefix and checks that a built-in absolute folder
 * lands under it.
 */
#include "foundation/FxRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(FxRoot, PrefixDropsTrailingSeparators)
{
    struct Case {
        const char* value;
        const char* prefix;
    } cases[] = {
        { nullptr, "" }, { "", "" }, { "/", "" }, { "/tmp/VelquinTest", "/tmp/VelquinTest" },
        { "/tmp/VelquinTest//", "/tmp/VelquinTest" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxRootPrefixFrom(c.value), c.prefix) << (c.value ? c.value : "(unset)");
}

TEST(FxRoot, BuiltInFoldersMoveUnderTheTestRoot)
{
    const char* root = std::getenv("VELQUIN_ROOT");
    // The environment must supply VELQUIN_ROOT; without it the test stops here, before a null
    // pointer could reach std::string.
    ASSERT_NE(root, nullptr);
    EXPECT_NE(std::string(root).find("Velquin"), std::string::npos);
    const CFxString path = FxRootPath("/Users/Shared/Velquin/Tavelline/System");
    EXPECT_EQ(path.str(), std::string(root) + "/Users/Shared/Velquin/Tavelline/System");
}

} // namespace
