// The render server leaves by itself when no command comes for twenty seconds.
#include "common/RenderClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(QivServerIdle, LeavesAfterTwentySecondsWithoutCommand)
{
    RenderClient client;
    ASSERT_TRUE(client.Start(QIVSERVER_PATH));
    const auto lastCommand = std::chrono::steady_clock::now();  // the server's wait begins later
    ASSERT_TRUE(client.Ping());
    client.SetWord(RenderClient::kDone, 0);

    std::this_thread::sleep_until(lastCommand + std::chrono::seconds(18));
    EXPECT_TRUE(client.ServerRunning());
    EXPECT_EQ(client.Word(RenderClient::kDone), 0u);

    const ProgramExit exit = client.WaitExit(std::chrono::seconds(15));
    ASSERT_TRUE(exit.exited);
    EXPECT_GE(std::chrono::steady_clock::now() - lastCommand, std::chrono::seconds(20));
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(exit.output, "Hello, World!\n\n");
    EXPECT_EQ(client.Word(RenderClient::kDone), 1u);
}

}  // namespace
