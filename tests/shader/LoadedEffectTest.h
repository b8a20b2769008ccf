#pragma once
// The fixture of tests that work on a loaded effect through its accessors: a 1x1 GL tester
// whose context stays current for the test; the test loads its own effect text into it.
#include "support/GLEffectTester.h"

#include <memory>

class LoadedEffectTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        tester = std::make_unique<GLEffectTester>(1, 1, 1);
        ASSERT_TRUE(tester->Ready());
    }

    CMEShaderEffect& Effect() { return tester->Effect(); }

    std::unique_ptr<GLEffectTester> tester;
};
