#pragma once
// The base fixture of every test that needs a real GL context. It skips the test, with a
// message saying why, only when the machine has no EGL device at all; once a device exists,
// any failure to make a context or draw fails the test.
#include <gtest/gtest.h>

#include <string>

// Why no EGL device can be opened here, or empty when one can.
std::string GLDeviceUnavailableReason();

class GLTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = GLDeviceUnavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << "GL test skipped: no EGL device on this machine (" << reason << ")";
    }
};

