// The render library as a host loads it: its entry points under plain names and nothing else
// of it visible, loading without a GL device, the default settings reader and the engine cache.
#include "common/LoadedLibrary.h"

#include "common/TemporaryRoot.h"
#include "renderlink/FxAdapter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the body in a new process of this test program (a fresh library, a fresh host
// profile: the first call fixes it for the process); the test fails when the body records a
// failure there.
template <class Body>
void InFreshProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

const char* const kExports[] = {"OpenEffect", "OpenEffectFile", "CloseEffect", "ProcessFrame", "MenageFx",
    "ReleaseFrameMemory", "GetDefaultData", "CompileEffect", "DoUI", "DoExtDialog", "OpenExtDialog", "CloseExtDialog", "GetData", "SetData"};

TEST(QivServerLibrary, ExportsItsEntryPointsUnderPlainNamesAndNothingElse)
{
    void* library = dlopen(QIVSERVER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kExports)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The engine, the host profile and the frame entry stay inside.
    for (const char* name : {"gEng", "_Z6SetNLEj", "_ZN9CFxEngineC1Ev", "iProcessFrame", "_Z13iProcessFramePvS_i",
             "_Z17RenderFrameRecordP9CFxEffectP12tagDSADAPTERi", "RendererMaxTexSize", "FxReg", "docPath"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlclose(library), 0);
}

// A 4 x 4 frame of 4-byte pixels with one input.
struct SmallFrame {
    SmallFrame()
    {
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = uint8_t(i * 7 + 1);
        record.PixelFormat = 3;
        record.Width = record.Height = 4;
        record.Input1Pitch = record.Input2Pitch = record.OutputPitch = 4;
        record.PixelAspect = 1.0;
        record.pInput1 = record.pInput2 = input.data();
        record.pOutput = output.data();
    }
    std::vector<uint8_t> input = std::vector<uint8_t>(64);
    std::vector<uint8_t> output = std::vector<uint8_t>(64, 0xEE);
    tagDSADAPTER record{};
};

// No EGL vendor at all: the library still loads (its global engine is built without a
// context), opens and closes engines, and a frame comes back without a crash.
TEST(QivServerLibrary, LoadsAndRendersNothingWithoutAGLDevice)
{
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no-vendor.json", 1);
    InFreshProcess([] {
        LoadedLibrary library;
        ASSERT_NE(library.handle, nullptr) << dlerror();
        void* engine = library.openEffect(2);
        ASSERT_NE(engine, nullptr);
        SmallFrame frame;
        library.processFrame(engine, &frame.record, 2);
        library.closeEffect(engine, 2);
    });
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

std::string DefaultSettingsPath(const char* extension)
{
    return EngineRoot() + "/System/Default Settings/DefaultQIVSettings" + extension;
}

std::string SettingsFile(const char* signature, uint32_t firstWord)
{
    std::string bytes(32, '\0');
    std::memcpy(bytes.data(), signature, std::strlen(signature));
    std::string block(600, 'b');
    std::memcpy(block.data(), &firstWord, 4);
    return bytes + block;
}

constexpr uint32_t kMark = 0x00584645;

TEST(QivServerLibrary, DefaultDataOutsideHostOneIsAnEmptyBlock)
{
    InFreshProcess([] {
        LoadedLibrary library;
        ASSERT_TRUE(WriteWholeFile(DefaultSettingsPath(".qivt"), SettingsFile("Qivra Setings V1.0", kMark)));
        std::vector<uint8_t> buffer(65536, 0xAB);
        EXPECT_EQ(library.getDefaultData(nullptr, 2), 0);
        EXPECT_EQ(library.getDefaultData(buffer.data(), 2), 1);
        EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
        EXPECT_EQ(buffer[4], 0xAB);
    });
}

TEST(QivServerLibrary, DefaultDataUnderHostOneReadsTheDefaultSettingsFile)
{
    InFreshProcess([] {
        LoadedLibrary library;
        struct Case {
            const char* what;
            const char* extension;  // null: no file
            std::string file;
            int host;
            bool read;
            uint32_t firstWord;
        };
        const Case cases[] = {
            {"no file: untouched", nullptr, "", 1, false, 0},
            {"a block", ".qivt", SettingsFile("Qivra Setings V1.0", kMark), 1, true, kMark},
            {"the multi-effect bit reads the other file", ".qiva", SettingsFile("Qivra Setings V1.0", kMark),
                0x10001, true, kMark},
            {"another signature: untouched", ".qivt", SettingsFile("Qivra Setings V2.0", kMark), 1, false, 0},
            {"a signature field cut short: untouched", ".qivt", std::string("Qivra Setings V1.0"), 1, false, 0},
            {"not an instance block: read, first word cleared", ".qivt", SettingsFile("Qivra Setings V1.0", 0x1234),
                1, true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::remove(DefaultSettingsPath(".qivt").c_str());
            std::remove(DefaultSettingsPath(".qiva").c_str());
            if (c.extension) {
                ASSERT_TRUE(WriteWholeFile(DefaultSettingsPath(c.extension), c.file));
            }
            std::vector<uint8_t> buffer(65536, 0xAB);
            EXPECT_EQ(library.getDefaultData(buffer.data(), c.host), 1);
            uint32_t word = 0;
            std::memcpy(&word, buffer.data(), 4);
            if (!c.read) {
                EXPECT_EQ(word, 0xABABABABu);
                continue;
            }
            EXPECT_EQ(word, c.firstWord);
            EXPECT_EQ(buffer[4], 'b');
            EXPECT_EQ(buffer[599], 'b');
            EXPECT_EQ(buffer[600], 0xAB);
        }
    });
}

// Cache states as the caller keeps them; engines are opened by the library so that it can
// delete them. The record carries no block, so no engine matches it.
TEST(QivServerLibrary, EngineCacheHandsOutStaleFreeOrFirstEngines)
{
    LoadedLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    struct Case {
        const char* what;
        int64_t ages[4];    // negative: a free slot
        int chosen;         // slot whose engine comes back
        bool fresh;         // a new engine
        uint32_t after[4];  // ages afterwards
        bool evicted[4];    // engines deleted, their slots left free
    };
    const Case cases[] = {
        {"all young and busy: slot 0", {0, 1, 2, 3}, 0, false, {0, 2, 3, 4}, {}},
        {"the last stale engine", {1, 8, 2, 9}, 3, false, {2, 0, 3, 0}, {}},
        {"a free slot gets a new engine", {0, -1, 3, -1}, 1, true, {1, 0, 4, 0}, {}},
        {"engines unused for more than 16 calls are deleted", {-1, 2, 16, 3}, 0, true, {0, 3, 0, 4},
            {false, false, true, false}},
    };
    tagDSADAPTER record{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagFX_ENGINE_SLOT slots[4] = {};
        void* before[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (c.ages[i] >= 0) {
                slots[i] = {uint32_t(c.ages[i]), library.openEffect(2)};
                before[i] = slots[i].engine;
            }
        }
        void* chosen = library.menageFx(slots, &record);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, slots[c.chosen].engine);
        EXPECT_EQ(chosen != before[c.chosen], c.fresh);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(slots[i].age, c.after[i]) << "slot " << i;
            if (c.evicted[i]) {
                EXPECT_EQ(slots[i].engine, nullptr) << "slot " << i;
            }
            library.closeEffect(slots[i].engine, 2);
        }
    }
    EXPECT_EQ(library.menageFx(nullptr, &record), nullptr);
}

}  // namespace
