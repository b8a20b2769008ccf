// A browser test program leaves only once every preview thread it gave up has ended. On a busy
// machine a closed window gives up a renderer that is still drawing (PreviewThread waits only a
// moment for it); the program's exit handlers would then tear down the graphics driver under
// that thread, as the browser program itself avoids by leaving without them.
#include "browser_app/PreviewThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

class PreviewThreadsEnd : public testing::Environment {
public:
    void TearDown() override
    {
        // Far above the longest frame of a loaded machine: the limit only ends a hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (PreviewThread::StillRunning() > 0) {
            if (std::chrono::steady_clock::now() > limit) {
                std::fprintf(stderr, "a given-up preview thread has not ended; leaving without exit handlers\n");
                std::fflush(nullptr);
                _exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

testing::Environment* const g_previewThreadsEnd = testing::AddGlobalTestEnvironment(new PreviewThreadsEnd);

} // namespace
