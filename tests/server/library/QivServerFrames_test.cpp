// Frames through the render library and through the render server program: the same effect
// renders the same bytes both ways; effect compilation into preset files; the engine cache
// recognises an effect it has rendered.
#include "common/InvertEffect.h"

#include "common/RenderClient.h"
#include "renderlink/FxAdapter.h"
#include "support/GLTest.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LibraryFrameTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(library.handle, nullptr) << dlerror();
    }

    static void PutBlock(std::vector<uint8_t>& request, const std::string& block)
    {
        ASSERT_FALSE(block.empty());
        ASSERT_LE(block.size(), kInstanceBlockSize);
        std::memcpy(request.data() + offsetof(tagDSADAPTER64, Instance), block.data(), block.size());
    }

    LoadedLibrary library;
};

TEST_F(LibraryFrameTest, InvertRendersTheSameBytesThroughTheServerAndTheLibrary)
{
    const std::string block = ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
    std::vector<uint8_t> request = MakeRenderRequest(64, 32, 1, 4, 21);
    PutBlock(request, block);

    std::vector<uint8_t> throughServer = request;
    RenderClient client;
    ASSERT_TRUE(client.Process(QIVSERVER_PATH, RenderCommand(1, 4), throughServer));

    std::vector<uint8_t> throughLibrary = request;
    tagDSADAPTER record = RecordOverRequest(throughLibrary, 1, 4);
    void* engine = library.openEffect(2);
    EXPECT_EQ(library.processFrame(engine, &record, 2), 0);
    library.closeEffect(engine, 2);
    // The server answers in the request that it rendered the frame, as the library's result does.
    PutWord(throughLibrary, offsetof(tagDSADAPTER64, Rendered), 1);

    const size_t planeBytes = 64 * 32 * 4;
    const uint8_t* input = request.data() + kRequestPlanesOffset + planeBytes;
    const uint8_t* output = throughLibrary.data() + kRequestPlanesOffset;
    for (size_t i = 0; i < planeBytes; ++i) {
        const int expected = i % 4 == 3 ? input[i] : 255 - input[i];
        ASSERT_NEAR(output[i], expected, 1) << "byte " << i;
    }
    EXPECT_TRUE(throughServer == throughLibrary);
}

// A server that its client replaced while it rendered (the client gave up waiting and started
// another under the next instance number) finds the newer number in the header when its frame
// is done: it leaves without a word in the newer server's exchange.
TEST_F(LibraryFrameTest, AServerReplacedWhileItRendersLeavesTheHeaderUntouched)
{
    const std::string block = ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
    std::vector<uint8_t> request = MakeRenderRequest(2048, 2048, 1, 4, 31);
    PutBlock(request, block);
    RenderClient client;
    ASSERT_TRUE(client.Start(QIVSERVER_PATH));
    ASSERT_TRUE(client.Ping());
    client.PostCommand(RenderCommand(1, 4), static_cast<uint32_t>(request.size()), true);
    ASSERT_TRUE(client.SendPayload(request));
    // The last chunk taken: the server loads the effect and renders now.
    const uint32_t lastChunk = uint32_t((request.size() - 1) / RenderClient::kWindowSize);
    for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         client.Word(RenderClient::kHandShake) != 0 && std::chrono::steady_clock::now() < limit;)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    ASSERT_EQ(client.Word(RenderClient::kHandShake), 0u);
    ASSERT_EQ(client.Word(RenderClient::kDone), 0u) << "the frame was done before the server could be replaced";
    client.SetWord(RenderClient::kInstance, client.InstanceNumber() + 1);

    const ProgramExit exit = client.WaitExit(std::chrono::seconds(20));
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(client.Word(RenderClient::kInstance), client.InstanceNumber() + 1);
    EXPECT_EQ(client.Word(RenderClient::kCommand), RenderCommand(1, 4));
    EXPECT_EQ(client.Word(RenderClient::kChunkIndex), lastChunk);
    EXPECT_EQ(client.Word(RenderClient::kHandShake), 0u);
    EXPECT_EQ(client.Word(RenderClient::kPending), 1u);
    EXPECT_EQ(client.Word(RenderClient::kDone), 0u);
    EXPECT_FALSE(client.TakePost());  // its own post taken, none made
}

TEST_F(LibraryFrameTest, ServerLeavesCleanlyAfterItsEffectWasReplaced)
{
    // The server's engine lives until the process ends and releases its effect (and the
    // effect's script values) last of all.
    const std::string first = ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
    const std::string second =
        ShippedBlock(library, WriteEffectSource("Tinted.pqiv", InvertSource("0.25")), InvertSource("0.25"));
    RenderClient client;
    for (const std::string* block : {&first, &second, &first}) {
        std::vector<uint8_t> request = MakeRenderRequest(16, 8, 1, 4, 5);
        PutBlock(request, *block);
        ASSERT_TRUE(client.Process(QIVSERVER_PATH, RenderCommand(1, 4), request));
    }
    client.Quit();
    const ProgramExit exit = client.WaitExit(std::chrono::seconds(20));
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0) << exit.errors;
    EXPECT_EQ(exit.errors.find("Sanitizer"), std::string::npos) << exit.errors;
}

TEST_F(LibraryFrameTest, CompileEffectWritesFourPresetFilesBesideTheSource)
{
    const std::string path = WriteEffectSource("fx.pqiv", InvertSource());
    const std::string base = path.substr(0, path.size() - 5);
    void* engine = library.openEffect(2);
    EXPECT_EQ(library.compileEffect(engine, path.c_str(), 2), 1);
    std::string signature(32, '\0');
    std::memcpy(signature.data(), "Qivra Setings V1.0", 18);
    for (const char* ending : {"_C.qivs", "_U.qivs", "_A.qivs", "_N.qivs"}) {
        const std::string file = ReadWholeFile(base + ending);
        ASSERT_GT(file.size(), 32u + 256u) << ending;
        EXPECT_EQ(file.substr(0, 32), signature) << ending;
        EXPECT_EQ(file.substr(32, 4), std::string("EFX\0", 4)) << ending;
    }

    // Another ending: the effect loads, nothing is written.
    const std::string other = WriteEffectSource("other.txt", InvertSource());
    EXPECT_EQ(library.compileEffect(engine, other.c_str(), 2), 0);
    EXPECT_TRUE(ReadWholeFile(std::string(std::getenv("VELQUIN_ROOT")) + "/Effects/other_C.qivs").empty());
    EXPECT_EQ(library.compileEffect(engine, nullptr, 2), 0);
    EXPECT_EQ(library.compileEffect(nullptr, path.c_str(), 2), 0);
    EXPECT_EQ(library.compileEffect(engine, (base + "_missing.pqiv").c_str(), 2), 0);
    library.closeEffect(engine, 2);
}

// The engine's own effect, pixel by pixel, over frames one column wider than one pass takes:
// the tiles' seams must not show.
TEST_F(LibraryFrameTest, InvertOverTilesMatchesTheWholeFrameResult)
{
    void* engine = library.openEffect(2);
    // Compiling loads the effect into the engine; records without a block keep it.
    ASSERT_EQ(library.compileEffect(engine, WriteEffectSource("Tiled.pqiv", InvertSource()).c_str(), 2), 1);
    struct Case {
        int width, height, pixelSize;
    };
    for (const Case& c : {Case{8192, 3, 4}, Case{8193, 3, 4}, Case{8193, 2, 16}, Case{2000, 8193, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.pixelSize << " bytes");
        const size_t pixels = size_t(c.width) * size_t(c.height);
        std::vector<uint8_t> input(pixels * size_t(c.pixelSize));
        std::vector<uint8_t> output(input.size(), 0);
        for (size_t i = 0; i < pixels * 4; ++i) {
            const uint8_t level = uint8_t((i * 37 + i / 4099) % 251);
            if (c.pixelSize == 4) {
                input[i] = level;
            } else {
                const float value = float(level) / 250.0f;
                std::memcpy(&input[i * 4], &value, 4);
            }
        }
        tagDSADAPTER record{};
        record.PixelFormat = 3 | (c.pixelSize == 16 ? 0xA00u : 0u);
        record.Width = c.width;
        record.Height = c.height;
        record.Input1Pitch = record.Input2Pitch = record.OutputPitch = c.width;
        record.PixelAspect = 1.0;
        record.Duration = 1;
        record.pInput1 = record.pInput2 = input.data();
        record.pOutput = output.data();
        library.processFrame(engine, &record, 2);
        int wrong = 0;
        for (size_t i = 0; i < pixels * 4 && wrong < 5; ++i) {
            const bool alpha = i % 4 == 3;
            if (c.pixelSize == 4) {
                const int expected = alpha ? input[i] : 255 - input[i];
                if (std::abs(output[i] - expected) > 1 && ++wrong)
                    ADD_FAILURE() << "channel " << i << ": " << int(output[i]) << " for " << expected;
            } else {
                float in = 0, out = 0;
                std::memcpy(&in, &input[i * 4], 4);
                std::memcpy(&out, &output[i * 4], 4);
                const float expected = alpha ? in : 1.0f - in;
                if (std::abs(out - expected) > 1e-6f && ++wrong)
                    ADD_FAILURE() << "channel " << i << ": " << out << " for " << expected;
            }
        }
    }
    library.closeEffect(engine, 2);
}

// The server's resident bytes, from its status file; 0 when it cannot be read.
uint64_t ResidentBytes(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

// A server left waiting after a frame gives back its frame's textures and buffers long before
// it leaves, and renders the next frame the same.
TEST_F(LibraryFrameTest, AnIdleServerGivesBackItsFrameMemory)
{
    const std::string block = ShippedBlock(library, WriteEffectSource("Invert.pqiv", InvertSource()), InvertSource());
    const int side = 2048;
    const uint64_t planeBytes = uint64_t(side) * side * 4;
    std::vector<uint8_t> request = MakeRenderRequest(side, side, 1, 4, 17);
    PutBlock(request, block);
    RenderClient client;
    std::vector<uint8_t> first = request;
    ASSERT_TRUE(client.Process(QIVSERVER_PATH, RenderCommand(1, 4), first));
    const uint64_t afterFrame = ResidentBytes(client.ServerProcess());
    ASSERT_GT(afterFrame, 0u);
#if defined(__SANITIZE_ADDRESS__)
    // The address checker holds freed memory back in its quarantine: no figure to read.
    constexpr bool kFigure = false;
#else
    constexpr bool kFigure = true;
#endif
    const uint64_t wanted = kFigure ? 3 * planeBytes : 0;
    if (!kFigure)
        std::this_thread::sleep_for(std::chrono::seconds(3));
    // Its request buffer holds two planes, its input, target and output textures three more:
    // more than the buffer alone must go.
    uint64_t idle = afterFrame;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (afterFrame - std::min(idle, afterFrame) < wanted && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        idle = ResidentBytes(client.ServerProcess());
    }
    EXPECT_GE(afterFrame - std::min(idle, afterFrame), wanted)
        << "resident after the frame " << afterFrame << ", idle " << idle;
    EXPECT_TRUE(client.ServerRunning());
    std::vector<uint8_t> second = request;
    ASSERT_TRUE(client.Process(QIVSERVER_PATH, RenderCommand(1, 4), second));
    EXPECT_TRUE(first == second);
}

// Four effects and one repeat: the repeat finds the engine that rendered its effect.
TEST_F(LibraryFrameTest, EngineCacheFindsTheEngineThatHoldsTheEffect)
{
    std::vector<std::string> blocks;
    for (const char* tint : {"0.0", "0.1", "0.2", "0.3"}) {
        blocks.push_back(CompiledBlock(
            library, WriteEffectSource(std::string("Tint") + tint + ".pqiv", InvertSource(tint))));
    }
    tagFX_ENGINE_SLOT slots[4] = {};
    std::vector<void*> handedOut;
    for (int call : {0, 1, 2, 3, 1}) {
        std::vector<uint8_t> request = MakeRenderRequest(8, 8, 1, 4, uint32_t(call));
        PutBlock(request, blocks[size_t(call)]);
        tagDSADAPTER record = RecordOverRequest(request, 1, 4);
        void* engine = library.menageFx(slots, &record);
        ASSERT_NE(engine, nullptr);
        library.processFrame(engine, &record, 2);
        handedOut.push_back(engine);
    }
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NE(handedOut[i], handedOut[i - 1]);
    EXPECT_EQ(handedOut[4], handedOut[1]);
    EXPECT_EQ(slots[1].age, 0u);
    EXPECT_EQ(slots[0].age, 4u);  // handed out by the first call only
    for (tagFX_ENGINE_SLOT& slot : slots)
        library.closeEffect(slot.engine, 2);
}

}  // namespace
