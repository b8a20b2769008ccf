#pragma once
// A trial frame: the effect loaded in an engine draws one 16 x 16 frame half-way through a clip
// of two plain pictures, on the engine's OpenGL context. Every shader function of the effect is
// compiled on that context, so a function the driver refuses shows here with the compiler's
// words, before a packaged or rendered block reaches a user. A gradient map the effect cannot
// read is named on standard error by the engine as it draws.
#include <string>

class CFxEngine;

// False with the engine's message ("function PSName: 0:12(3): error: ...") when the frame
// does not draw or a function of the effect did not compile.
bool FxDrawsTrialFrame(CFxEngine& engine, std::string& message);
