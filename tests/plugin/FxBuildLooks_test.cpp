// The README's table of builds names every build of the build table, with its resource effect
// and a look, and no build that is not there.
#include "common/TemporaryRoot.h"
#include "plugin/FxBuilds.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

TEST(FxBuildLooks, TheReadmeNamesTheLookOfEveryBuild)
{
    std::istringstream readme(ReadWholeFile(FX_README));
    std::string line;
    std::set<std::string> named;
    while (std::getline(readme, line)) {
        // Rows of the table: | `build` | kind | `resource` | look |
        if (line.rfind("| `", 0) != 0)
            continue;
        const size_t end = line.find('`', 3);
        ASSERT_NE(end, std::string::npos) << line;
        const std::string build = line.substr(3, end - 3);
        const FxBuild* row = FxFindBuild(build);
        if (row == kFxBuilds + kFxBuildCount)
            continue;
        SCOPED_TRACE(build);
        EXPECT_TRUE(named.insert(build).second) << "named twice";
        const std::string resource = std::string(row->lpFxResource).substr(std::string(row->lpFxResource).rfind('/') + 1);
        EXPECT_NE(line.find("| `" + resource + "` | "), std::string::npos) << line;
        // A look follows the resource effect.
        const size_t look = line.find("` | ", line.find(resource));
        ASSERT_NE(look, std::string::npos) << line;
        EXPECT_GT(line.size(), look + 8) << line;
    }
    EXPECT_EQ(named.size(), size_t(kFxBuildCount));
}
