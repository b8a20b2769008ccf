// The built render server program, driven through its shared segment by the test client.
#include "common/RenderClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

TEST(QivServer, LeavesWithoutAWordWhenACommandIsForANewerServer)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    client.SetWord(RenderClient::kInstance, client.InstanceNumber() + 1);
    client.PostCommand(1, 0, true);  // a valid ping, for a newer server
    const ProgramExit exit = client.WaitExit(kExitLimit);
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.output, kFarewell);
    // The header is the newer server's: untouched. Its post is handed on for it to take.
    EXPECT_EQ(client.Word(RenderClient::kPending), 1u);
    EXPECT_EQ(client.Word(RenderClient::kDone), 0u);
    EXPECT_TRUE(client.TakePost());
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

// Waits for a child that is not the client's current server; its exit code, -1 when it is
// still running after the limit (it is then killed).
int WaitForProcess(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A server that stalls in the middle of a request is replaced, as the client does when its
// ping goes unanswered; when the old one comes back it finds the newer server's exchange in
// the header and must leave it alone, so the client gets the newer server's frame.
TEST(QivServer, StalledServerComingBackLeavesItsReplacementsExchangeAlone)
{
    enum Stall { WhileReceiving, WhileSending };
    for (Stall stall : {WhileReceiving, WhileSending}) {
        SCOPED_TRACE(stall == WhileReceiving ? "stalled while receiving" : "stalled while sending its result");
        RenderClient client;
        ASSERT_TRUE(client.Start(kServer));
        ASSERT_TRUE(client.Ping());
        const pid_t old = client.ServerProcess();
        std::vector<uint8_t> first = MakeRenderRequest(300, 300, 1, 4, 11);  // four chunks
        client.PostCommand(RenderCommand(1, 4), static_cast<uint32_t>(first.size()), true);
        if (stall == WhileReceiving) {
            std::memcpy(client.Window(), first.data(), RenderClient::kWindowSize);
            client.SetWord(RenderClient::kHandShake, 1);
            ASSERT_TRUE(WaitForWord(client, RenderClient::kHandShake, 0, std::chrono::seconds(10)));
        } else {
            ASSERT_TRUE(client.SendPayload(first));
            ASSERT_TRUE(client.WaitDone(std::chrono::seconds(10), std::chrono::microseconds(100)));
        }
        ASSERT_EQ(kill(old, SIGSTOP), 0);

        ASSERT_TRUE(client.Start(kServer));
        ASSERT_TRUE(client.Ping());
        const std::vector<uint8_t> second = MakeRenderRequest(300, 300, 1, 4, 12);
        client.PostCommand(RenderCommand(1, 4), static_cast<uint32_t>(second.size()), true);
        ASSERT_EQ(kill(old, SIGCONT), 0);
        EXPECT_EQ(WaitForProcess(old, kExitLimit), 0);
        EXPECT_EQ(client.Word(RenderClient::kPending), 1u);
        EXPECT_EQ(client.Word(RenderClient::kDone), 0u);
        EXPECT_EQ(client.Word(RenderClient::kHandShake), 0u);

        std::vector<uint8_t> result = second;
        ASSERT_TRUE(client.SendPayload(result));
        ASSERT_TRUE(client.WaitDone(std::chrono::seconds(10), std::chrono::microseconds(100)));
        ASSERT_TRUE(client.ReceivePayload(result));
        EXPECT_TRUE(result == WithoutEffect(second, 1, 4));
    }
}

// The client of a server dies without a word (a host that crashed): the server notices that it
// has been handed to another process and leaves within a second or two, removing the segment
// and the semaphore that nobody else will remove.
TEST(QivServer, LeavesSoonAfterItsClientDied)
{
    // This process takes over the orphaned server, so the test can wait for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t clientProcess = fork();
    ASSERT_GE(clientProcess, 0);
    if (clientProcess == 0) {
        close(pipe[0]);
        auto* client = new RenderClient;  // never destroyed: the client dies as it stands
        pid_t server = 0;
        char id[128] = {};
        if (client->Start(kServer) && client->Ping()) {
            server = client->ServerProcess();
            std::snprintf(id, sizeof id, "%s", client->Id().c_str());
        }
        [[maybe_unused]] const ssize_t a = write(pipe[1], &server, sizeof server);
        [[maybe_unused]] const ssize_t b = write(pipe[1], id, sizeof id);
        _exit(0);
    }
    close(pipe[1]);
    pid_t server = 0;
    char id[128] = {};
    ASSERT_EQ(read(pipe[0], &server, sizeof server), ssize_t(sizeof server));
    ASSERT_EQ(read(pipe[0], id, sizeof id), ssize_t(sizeof id));
    close(pipe[0]);
    ASSERT_GT(server, 0);
    // The files the server writes into were the client's to remove.
    std::vector<std::string> outputs;
    for (const char* stream : {"1", "2"}) {
        char path[4096] = {};
        const std::string link = "/proc/" + std::to_string(server) + "/fd/" + stream;
        if (readlink(link.c_str(), path, sizeof path - 1) > 0)
            outputs.push_back(path);
    }
    waitpid(clientProcess, nullptr, 0);
    const auto died = std::chrono::steady_clock::now();

    // It looks at its client four times a second; a loaded machine may hold it up a while, and
    // half its 20-s idle limit still tells noticing from idling out.
    EXPECT_EQ(WaitForProcess(server, std::chrono::seconds(15)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - died, std::chrono::seconds(10));
    EXPECT_NE(access((std::string("/dev/shm/") + id).c_str(), F_OK), 0);
    EXPECT_NE(access((std::string("/dev/shm/sem.") + id + "0").c_str(), F_OK), 0);
    shm_unlink((std::string("/") + id).c_str());
    sem_unlink((std::string(id) + "0").c_str());
    for (const std::string& output : outputs)
        std::remove(output.c_str());
}

// A result whose reader is slow to come back for the next chunk still arrives whole.
TEST(QivServer, ResultWaitsForASlowClient)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    const std::vector<uint8_t> request = MakeRenderRequest(300, 300, 1, 4, 13);  // four chunks
    client.PostCommand(RenderCommand(1, 4), static_cast<uint32_t>(request.size()), true);
    std::vector<uint8_t> result = request;
    ASSERT_TRUE(client.SendPayload(result));
    ASSERT_TRUE(client.WaitDone(std::chrono::seconds(10), std::chrono::microseconds(100)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(client.ReceivePayload(result));
    EXPECT_TRUE(result == WithoutEffect(request, 1, 4));
    EXPECT_TRUE(client.Ping());
}

// The test client: a server that has died is noticed at once, not after the wait's limit.
TEST(QivServer, ClientNoticesADeadServerAtOnce)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(kServer));
    ASSERT_TRUE(client.Ping());
    ASSERT_EQ(kill(client.ServerProcess(), SIGKILL), 0);
    std::vector<uint8_t> request = MakeRenderRequest(64, 32, 1, 4, 14);  // one chunk
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Render(RenderCommand(1, 4), request));
    EXPECT_FALSE(client.Ping());
    // Noticed, not waited out: the render's limit is 10 s and the ping's 40 s; a loaded machine
    // may hold this thread up for a second or two.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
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
        {"width 8192", MakeRenderRequest(8192, 2, 1, 4, 8), RenderCommand(1, 4), true},
        {"height 8193", MakeRenderRequest(2, 8193, 1, 4, 9), RenderCommand(1, 4)},
        {"height 8192", MakeRenderRequest(2, 8192, 1, 4, 10), RenderCommand(1, 4), true},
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

TEST(QivServer, LeavesTheInputPlanesOutOfItsAnswerOnlyWhenTheClientAskedAtThePing)
{
    // Two float input planes over five chunks: the record and the output plane alone are two.
    const std::vector<uint8_t> request = MakeRenderRequest(200, 100, 2, 16, 4);
    const uint32_t shortReply = 0x200F0 + 200 * 100 * 16;
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks ? "asked" : "not asked");
        RenderClient client;
        ASSERT_TRUE(client.Start(kServer));
        client.SetWord(32, asks ? 1 : 0);
        ASSERT_TRUE(client.Ping());
        client.PostCommand(RenderCommand(2, 16), uint32_t(request.size()), true);
        ASSERT_TRUE(client.SendPayload(request));
        ASSERT_TRUE(client.WaitDone(std::chrono::seconds(80), std::chrono::microseconds(100)));
        // The server says how much it sends; a client that did not ask finds the word 0.
        EXPECT_EQ(client.Word(36), asks ? shortReply : 0u);
        std::vector<uint8_t> result(asks ? shortReply : request.size());
        ASSERT_TRUE(client.ReceivePayload(result));
        const std::vector<uint8_t> expected = WithoutEffect(request, 2, 16);
        EXPECT_TRUE(std::equal(result.begin(), result.end(), expected.begin()));
        client.TakePost();
        EXPECT_TRUE(client.Ping());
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
