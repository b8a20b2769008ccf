/*
 * Checks what the registry store and the 3D settings make of a text store in the shared system
 * folder: how much of a long value survives, and which mode results in a translated process. The
 * tests that need a store write lm.reg first, then point a reader at it and compare its answers.
 * The translation query is process-wide state, so a scoped object installs a canned answer and
 * withdraws it again.
 */
#include "browser_app/AppLocations.h"
#include "browser_app/ProcessTranslation.h"
#include "common/TemporaryRoot.h"
#include "foundation/Fx3DSettings.h"
#include "foundation/FxRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kSubkey = "SOFTWARE\\Velquin Software\\Virtuon";

std::string WriteStore(const std::string& lines)
{
    const std::string folder = SharedSystemFolder().toStdString();
    WriteWholeFile(folder + "/lm.reg", lines);
    return folder;
}

// Make it before the settings object that is to use the answer: locals are destroyed in reverse
// order, so the settings are gone before the query is withdrawn.
struct TranslationAnswer {
    explicit TranslationAnswer(int (*answer)())
    {
        SetTranslationAnswerForTests(answer);
        CFx3DSettings::SetTranslationQuery(&processIsTranslated);
    }
    ~TranslationAnswer()
    {
        SetTranslationAnswerForTests(nullptr);
        CFx3DSettings::SetTranslationQuery(nullptr);
    }
};

} // namespace

TEST(AppSettingsVariants, StoresReadLongLinesWholeUpTo523Characters)
{
    const std::string folder = SharedSystemFolder().toStdString();
    const std::string value400(400, 'v');
    const std::string value600(600, 'w');
    WriteWholeFile(folder + "/lm.reg", std::string("KEY:") + kSubkey + "\\A\r\nVAL:" + value400 + "\r\nKEY:" + kSubkey +
                                           "\\B\r\nVAL:" + value600 + "\r\n");
    CFxRegistry store(kAppStoreLineBufferBytes);
    ASSERT_EQ(1u, store.SetMode(0, 1, 1, (folder + "/lm.reg").c_str(), nullptr));
    // Larger than both values, so the cut from 600 to 523 characters comes from the store and not
    // from this buffer.
    char text[1024] = {};
    ASSERT_EQ(1u, store.ReadStringLM(kSubkey, "A", text, sizeof text));
    EXPECT_EQ(value400, text);
    ASSERT_EQ(1u, store.ReadStringLM(kSubkey, "B", text, sizeof text));
    EXPECT_EQ(std::string(523, 'w'), text);
}

TEST(AppSettingsVariants, TranslatedProcessWithoutDirectRendererUsesTheServerInMemoryOnly)
{
    const std::string store = std::string("KEY:") + kSubkey + "\\DirectRenderer\r\nVAL:0\r\nKEY:" + kSubkey +
                              "\\RenderServer\r\nVAL:1\r\n";
    const std::string folder = WriteStore(store);
    const struct {
        int (*answer)();
        unsigned mode;
    } cases[] = {
        { [] { return 1; }, 0 },  // translated
        { [] { return -1; }, 0 }, // the query failed
        { [] { return 0; }, 1 },  // native
    };
    for (const auto& c : cases) {
        TranslationAnswer answer(c.answer);
        CFx3DSettings settings(kAppStoreLineBufferBytes);
        settings.SetSettingsPath(folder.c_str());
        EXPECT_EQ(c.mode, settings.GetMode());
    }
    // Mode 0 was an answer in memory only: the file must still say RenderServer 1, byte for byte.
    EXPECT_EQ(store, ReadWholeFile(folder + "/lm.reg"));

    // The direct renderer on (or absent): the stored choice stands.
    WriteStore(std::string("KEY:") + kSubkey + "\\RenderServer\r\nVAL:1\r\n");
    TranslationAnswer translated([] { return 1; });
    CFx3DSettings settings(kAppStoreLineBufferBytes);
    settings.SetSettingsPath(folder.c_str());
    EXPECT_EQ(1u, settings.GetMode());
    EXPECT_EQ(0, processIsTranslated() - 1);
}

// No canned answer is in force here, as each TranslationAnswer withdraws its own when its scope
// ends.
TEST(AppSettingsVariants, NativeProcessIsNotTranslated)
{
    EXPECT_EQ(0, processIsTranslated());
}
