// The menus' answers at the ends of their lists: a presenter that answers a given tag stands in
// for the user, so a tag one past the last item (which no real menu holds) is answered too.
#include "menu_helper/FxMenuHelper.h"

#include "support/MenuHelperFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AnswersTag : public FxMenuPresenter {
public:
    explicit AnswersTag(int tag) : m_tag(tag) {}
    int PopUp(const FxMenu&, const FxMenuPoint*) override { return m_tag; }
    bool RunPanel(const FxPanel&, CFxString&) override { return false; }

private:
    int m_tag;
};

class FxMenuHelperTags : public MenuHelperFolders {};

// Three presets: the preset menu's tags 1 to 3, the main menu's paths 1000 to 1002.
TEST_F(FxMenuHelperTags, TheLastItemIsAnsweredAndATagPastItIsNot)
{
    for (const char* file : { "A.qivt", "B.qivt", "C.qivt" })
        Touch(file);
    struct Case {
        int tag;
        int preset;          // TrackPopupMenu's result
        const char* path;    // the path either menu answers, "" for none
        int main;            // doMMenu's result
    } cases[] = {
        { 0, 0, "", 0 },
        { 1, 1, "A.qivt", 1 },
        { 3, 3, "C.qivt", 3 },
        { 4, 0, "", 4 },
        { 999, 0, "", 999 },
        { 1000, 0, "A.qivt", 1000 },
        { 1002, 0, "C.qivt", 1002 },
        { 1003, 0, "", 1003 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        AnswersTag presenter(c.tag);
        CFxMenuHelper helper(presenter);
        const std::string expected = *c.path ? m_presets + "/" + c.path : "";

        CFxString folder = m_presets.c_str();
        EXPECT_EQ(helper.TrackPopupMenu(folder, ".qivt", 1, 1, 3), c.preset);
        EXPECT_EQ(folder.str(), c.preset ? expected : m_presets);

        CFxString path;
        EXPECT_EQ(helper.doMMenu(1u << 4, 1, 1, m_presets.c_str(), ".qivt", path), c.main);
        EXPECT_EQ(path.str(), c.tag >= 1000 ? expected : "");
    }
}

} // namespace
