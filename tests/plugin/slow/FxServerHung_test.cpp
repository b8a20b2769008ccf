// A render server that stops answering: the request after it waits out the ping's limit,
// ends the hung child, collects it and renders on a new instance.
#include "renderlink/client/FxServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadProcFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pids of this process's children.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::istringstream list(ReadProcFile(task.path().string() + "/children"));
        for (pid_t pid = 0; list >> pid;)
            children.push_back(pid);
    }
    return children;
}

TEST(ServerHung, IsEndedAfterThePingLimitAndTheRequestGoesToANewInstance)
{
    CFxServer server;
    server.SetServerMode(CFxServer::modeProcess);
    server.SetServer(QIVSERVER_PATH);
    // The ping's limit is under test; the hand-over of the window waits for the server however
    // long a busy machine keeps it from running (its own limit of a second would end a sound
    // server there, and the request with it).
    CFxServer::TimeLimits limits;
    limits.chunk = std::chrono::minutes(2);
    server.SetTimeLimits(limits);
    uint8_t* view = server.GetView(200000);
    ASSERT_NE(view, nullptr);
    // A request the server refuses and sends back with its answer 0 over the word sent here.
    uint8_t* answer = view + 32 + offsetof(tagDSADAPTER64, Rendered);
    std::memset(view, 0, 200000);
    answer[0] = 1;
    ASSERT_EQ(server.Process(), 0);
    ASSERT_EQ(answer[0], 0);
    std::vector<pid_t> children = Children();
    ASSERT_EQ(children.size(), 1u);
    const pid_t hung = children[0];
    ASSERT_EQ(kill(hung, SIGSTOP), 0);

    answer[0] = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Process(), 0);
    EXPECT_EQ(answer[0], 0);  // the new instance answered
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, CFxServer::kPingLimit);
    // Ended at the ping's limit, not at the far longer one of a frame.
    EXPECT_LT(waited, CFxServer::kPingLimit + CFxServer::kExitLimit + std::chrono::seconds(30));
    static_assert(CFxServer::kPingLimit + CFxServer::kExitLimit + std::chrono::seconds(30) < CFxServer::kResultLimit);

    children = Children();
    ASSERT_EQ(children.size(), 1u);  // the hung one is gone and collected
    EXPECT_NE(children[0], hung);
    const std::string commandLine = ReadProcFile("/proc/" + std::to_string(children[0]) + "/cmdline");
    EXPECT_NE(commandLine.find(std::string("266240\0002", 8)), std::string::npos);
    server.Free();
    EXPECT_TRUE(Children().empty());
}

}  // namespace
