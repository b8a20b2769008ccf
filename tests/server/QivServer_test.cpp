// The built render server program, driven through its shared segment by the test client.
#include "support/RenderClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kServer = QIVSERVER_PATH;
const char* const kFarewell = "Hello, World!\n\n";
constexpr auto kExitLimit = std::chrono::seconds(10);

std::vector<uint32_t> HeaderWords(const RenderClient& client)
{
    std::vector<uint32_t> words;
    for (unsigned offset = 0; offset < 64; offset += 4)
        words.push_back(client.Word(offset));
    return words;
}

bool WindowHolds(RenderClient& client, const char* bytes, size_t size)
{
    return std::memcmp(client.Window(), bytes, size) == 0;
}

// A request as the server returns it after rendering it with an engine that holds no effect:
// nothing is drawn and the engine leaves input 1 in the output plane (rows packed, as the
// test client lays them out). With no input planes the output is input 1 already.
std::vector<uint8_t> WithoutEffect(std::vector<uint8_t> request, int inputs, int pixelSize)
{
    if (inputs == 0)
        return request;
    const size_t planeBytes = size_t(GetWord(request, 8)) * GetWord(request, 12) * size_t(pixelSize);
    const size_t output = 0x200F0;
    std::memcpy(request.data() + output, request.data() + output + planeBytes, planeBytes);
    return request;
}

TEST(QivServer, ExitsSilentlyOnBadArguments)
{
    RenderClient client;
    ASSERT_TRUE(client.IsReady());
    const std::string id = client.Id();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {id, "266240"},
        {"", "266240", "1"},
        {id, "", "1"},
        {id, "266240", ""},
        {id, "20479", "1"},
        {id, "1073741825", "1"},
        {id, "size", "1"},
        {id, "-266240", "1"},
        {"Velquin-no-such-segment", "266240", "1"},
        {id, "266244", "1"},  // larger than the segment really is
    };
    const std::vector<uint32_t> header = HeaderWords(client);
    for (const auto& arguments : cases) {
        std::vector<std::string> command{kServer};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramExit exit = RunProgram(command, kExitLimit);
        const std::string shown = arguments.empty() ? "(none)" : arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : "");
        EXPECT_TRUE(exit.exited) << shown;
        EXPECT_EQ(exit.code, 0) << shown;
        EXPECT_EQ(exit.output, "") << shown;
        EXPECT_EQ(exit.errors, "") << shown;
    }
    EXPECT_EQ(HeaderWords(client), header);
}

TEST(QivServer, CreatesAMissingSemaphoreForItsOwnerOnly)
{
    RenderClient client;
    ASSERT_TRUE(client.IsReady());
    const std::string semaphoreName = client.Id() + "0";
    sem_unlink(semaphoreName.c_str());
    ASSERT_TRUE(client.Start(kServer));
    // A fresh semaphore starts at 1: the server takes the creation ping by itself.
    const auto deadline = std::chrono::steady_clock::now() + kExitLimit;
    while (client.Word(RenderClient::kDone) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    struct stat status {};
    ASSERT_EQ(stat(("/dev/shm/sem." + semaphoreName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    sem_t* semaphore = sem_open(semaphoreName.c_str(), 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    client.SetWord(RenderClient::kCommand, 0);
    sem_post(semaphore);
    EXPECT_TRUE(client.WaitExit(kExitLimit).exited);
    sem_close(semaphore);
    sem_unlink(semaphoreName.c_str());
}

TEST(QivServer, AnswersPingWithoutMovingData)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    std::vector<char> window(4096, 'w');
    std::memcpy(client.Window(), window.data(), window.size());
    for (int ping = 0; ping < 3; ++ping) {
        ASSERT_TRUE(client.Ping());
        EXPECT_EQ(client.Word(RenderClient::kPending), 0u);
        EXPECT_EQ(client.Word(RenderClient::kHandShake), 0u);
    }
    EXPECT_TRUE(WindowHolds(client, window.data(), window.size()));
    EXPECT_TRUE(client.ServerRunning());
}

TEST(QivServer, QuitPrintsFarewellAndExitsWithZero)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    client.SetWord(RenderClient::kDone, 0);
    client.Quit();
    const ProgramExit exit = client.WaitExit(kExitLimit);
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.output, kFarewell);
    EXPECT_EQ(exit.errors, "");
    EXPECT_EQ(client.Word(RenderClient::kDone), 1u);
}

TEST(QivServer, LeavesWhenACommandCarriesAnotherInstanceNumber)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    client.SetWord(RenderClient::kInstance, client.InstanceNumber() + 1);
    EXPECT_TRUE(client.Command(1, 0, true));  // a valid ping, for a newer server
    const ProgramExit exit = client.WaitExit(kExitLimit);
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.output, kFarewell);
}

TEST(QivServer, ReturnsEveryRequestByteIdentical)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> request;
        uint32_t command;
        bool drawn = false;  // reaches the engine, which holds no effect
    };
    std::vector<uint8_t> oneChunk = MakeRenderRequest(442, 74, 0, 4, 1);  // 262144 bytes
    std::vector<uint8_t> twoChunks = oneChunk;
    twoChunks.push_back(0x5A);
    std::vector<uint8_t> hugePitch = MakeRenderRequest(64, 32, 1, 4, 5);
    PutWord(hugePitch, 24 + 60, 0x7FFFFFFF);
    std::vector<uint8_t> shortOfPlanes = MakeRenderRequest(64, 32, 1, 4, 6);
    shortOfPlanes.resize(shortOfPlanes.size() - 100);
    const std::vector<Case> cases = {
        {"262144 bytes in one chunk", oneChunk, RenderCommand(0, 4)},
        {"262145 bytes in two chunks", twoChunks, RenderCommand(0, 4)},
        {"as large as the segment", MakeRenderRequest(937, 36, 0, 4, 2), RenderCommand(0, 4)},
        {"width 8193", MakeRenderRequest(8193, 2, 1, 4, 3), RenderCommand(1, 4)},
        {"two float inputs over five chunks", MakeRenderRequest(200, 100, 2, 16, 4), RenderCommand(2, 16), true},
        {"small 16-bit frame", MakeRenderRequest(4, 4, 1, 8, 7), RenderCommand(1, 8), true},
        {"pitch beyond the request", hugePitch, RenderCommand(1, 4)},
        {"data short of the planes", shortOfPlanes, RenderCommand(1, 4)},
    };
    ASSERT_EQ(cases[0].request.size(), 262144u);
    ASSERT_EQ(cases[2].request.size(), size_t(RenderClient::kSegmentSize));

    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    for (const Case& c : cases) {
        std::vector<uint8_t> result = c.request;
        ASSERT_TRUE(client.Process(kServer, c.command, result)) << c.name;
        const int inputs = int(c.command & 0xF);
        const int pixelSize = int((c.command >> 4) & 0xF) * 4;
        EXPECT_TRUE(result == (c.drawn ? WithoutEffect(c.request, inputs, pixelSize) : c.request)) << c.name;
        EXPECT_EQ(client.InstanceNumber(), 1u) << c.name << ": the server had to be restarted";
    }
}

TEST(QivServer, AcknowledgesCommandsItDoesNotServe)
{
    struct {
        const char* name;
        uint32_t command, dataSize;
        bool pending;
    } const cases[] = {
        {"ping without the request flag", 1, 0, false},
        {"render of 0 bytes", 0x01000011, 0, true},
        {"word below the render range", 5, 100, true},
        {"word just below the render range", 0x00FFFFFF, 100, true},
    };
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    const std::vector<char> window(4096, 'w');
    for (const auto& c : cases) {
        std::memcpy(client.Window(), window.data(), window.size());
        EXPECT_TRUE(client.Command(c.command, c.dataSize, c.pending)) << c.name;
        EXPECT_EQ(client.Word(RenderClient::kPending), 0u) << c.name;
        EXPECT_EQ(client.Word(RenderClient::kHandShake), 0u) << c.name;
        EXPECT_TRUE(WindowHolds(client, window.data(), window.size())) << c.name;
        EXPECT_TRUE(client.Ping()) << c.name;
    }
}

bool WaitForWord(RenderClient& client, unsigned offset, uint32_t value, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (client.Word(offset) != value) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

TEST(QivServer, TakesDataCommandWithoutSendingAnythingBack)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    std::vector<uint8_t> payload = MakeRenderRequest(200, 100, 1, 4, 9);
    ASSERT_GT(payload.size(), size_t(RenderClient::kWindowSize));
    client.PostCommand(0x02000000, static_cast<uint32_t>(payload.size()), true);
    ASSERT_TRUE(client.SendPayload(payload));
    ASSERT_TRUE(WaitForWord(client, RenderClient::kDone, 1, std::chrono::seconds(10)));
    // The server took the last chunk and wrote nothing into the window.
    EXPECT_EQ(client.Word(RenderClient::kHandShake), 0u);
    EXPECT_EQ(client.Word(RenderClient::kChunkIndex), 1u);
    EXPECT_TRUE(WindowHolds(client, reinterpret_cast<const char*>(payload.data()) + RenderClient::kWindowSize,
                            payload.size() - RenderClient::kWindowSize));
    EXPECT_TRUE(client.Ping());
}

TEST(QivServer, AbandonedTransferDoesNotDisturbTheNextRequest)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    std::vector<uint8_t> request = MakeRenderRequest(300, 300, 1, 4, 11);  // four chunks
    // Only the first chunk is placed; the client then gives the request up.
    client.PostCommand(RenderCommand(1, 4), static_cast<uint32_t>(request.size()), true);
    std::memcpy(client.Window(), request.data(), RenderClient::kWindowSize);
    client.SetWord(RenderClient::kHandShake, 1);
    ASSERT_TRUE(WaitForWord(client, RenderClient::kHandShake, 0, std::chrono::seconds(10)));

    EXPECT_TRUE(client.Ping(std::chrono::seconds(10)));
    std::vector<uint8_t> result = request;
    ASSERT_TRUE(client.Process(kServer, RenderCommand(1, 4), result));
    EXPECT_TRUE(result == WithoutEffect(request, 1, 4));
    EXPECT_EQ(client.InstanceNumber(), 1u);
}

}  // namespace
