#pragma once
// Helpers shared by the script tests: captured standard output and error-to-text wrappers.
#include "script/ScriptException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Runs the action with standard output captured and returns what it printed.
inline std::string Printed(const std::function<void()>& action)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The action's text, or "!" and the text of the script error it raised.
inline std::string TextOrError(const std::function<std::string()>& action)
{
    try {
        return action();
    } catch (CScriptException* e) {
        std::unique_ptr<CScriptException> owned(e);
        return "!" + e->text;
    }
}
