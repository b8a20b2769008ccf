#pragma once
// The render front's tests: a fixture with the renderers installed below the test root and the
// test effects compiled into instance blocks, and what this process's children and
// shared-memory objects are.
#include "common/InvertEffect.h"
#include "common/RendererInstall.h"
#include "renderlink/client/Fx3DServer.h"

#include "support/GLTest.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Children of this process: pid, state letter ('Z' a zombie) and command line.
struct ChildProcess {
    pid_t pid;
    char state;
    std::vector<std::string> arguments;
};
std::vector<ChildProcess> Children();
// The environment a process was started with.
std::vector<std::string> EnvironmentOf(pid_t pid);
// Names of the shared-memory objects and semaphores in /dev/shm.
std::set<std::string> SharedObjects();

class RenderFrontTest : public GLTest {
protected:
    void SetUp() override;

    // A front set up as the plug-in sets up its global one.
    std::unique_ptr<CFx3DServer> Front(unsigned mode, uint32_t hostProfile, uint32_t layout = 0,
                                       CFx3DServer::AlphaRule rule = CFx3DServer::alphaRuleTransition,
                                       int effectSlots = CFx3DServer::kEffectSlots);
    // The instance blocks of the test effects, compiled once.
    const std::string& InvertBlock();
    const std::string& SecondSourceBlock();

    LoadedLibrary library;
    std::string base;
    std::string settings;
};
