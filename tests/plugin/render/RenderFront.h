#pragma once
// The render front's tests: the project's own render server program and render library laid
// out below the test root as the install lays them out, render settings written into the
// shared folder's machine store, effects compiled into instance blocks, host frames, and
// what this process's children and shared-memory objects are.
#include "plugin/Fx3DServer.h"
#include "server/library/InvertEffect.h"

#include "foundation/FxRegistry.h"
#include "support/GLTest.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The install's renderer folder ("System/CR") below the root, with both bundles pointing at
// the built program and library.
std::string InstallRenderers();
// The shared System folder with an "lm.reg" holding these render settings (and nothing else).
std::string WriteRenderSettings(const std::map<std::string, uint32_t>& settings);

// A two-input transition that shows input 2 through: red from input 1, green, blue and alpha
// from input 2.
std::string ShowSecondSource();

// A host frame: inputs and output at the host's pixel size, rows padded beyond the picture.
struct HostFrame {
    HostFrame(int width, int height, int pixelSize, int inputs, uint32_t seed);
    tagDSADAPTER Record(const std::string& block);
    // The output's picture bytes, row after row, without the padding.
    std::vector<uint8_t> Picture() const;

    int width, height, pixelSize, inputs, pitch;
    std::vector<uint8_t> input1, input2, output;
};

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
                                       CFx3DServer::AlphaRule rule = CFx3DServer::alphaRuleTransition);
    // The instance blocks of the test effects, compiled once.
    const std::string& InvertBlock();
    const std::string& SecondSourceBlock();

    LoadedLibrary library;
    std::string base;
    std::string settings;
};
