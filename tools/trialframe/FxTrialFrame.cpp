/*
 * Runs one draw of two flat sources through the engine and reports the outcome, testing the
 * context first, then the load, then the draw, then the error log.
 */
#include "trialframe/FxTrialFrame.h"

#include "engine/FxEngine.h"

#include <cstdint>
#include <vector>

bool FxDrawsTrialFrame(CFxEngine& engine, std::string& message)
{
    auto fail = [&](const char* fallback) {
        message = engine.GetLoadErrors().str();
        // Stripping line ends first means a log of nothing but newlines also gets the fallback.
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        if (message.empty())
            message = fallback;
        return false;
    };
    if (!engine.GetRenderer().IsInitialized()) {
        message = "no OpenGL context";
        return false;
    }
    if (!engine.IsEffectLoadedOK())
        return fail("the effect did not load (a damaged or cut-short block)");
    constexpr int kSide = 16;
    constexpr int kFlags = FX_FRAME_WHOLE | FX_FRAME_TOP_DOWN;
    std::vector<uint8_t> first(kSide * kSide * 4, 64), second(kSide * kSide * 4, 192), output(kSide * kSide * 4);
    CFxFrame source1, source2, destination;
    source1.Create(kSide, kSide, kSide * 4, first.data(), kFlags);
    source2.Create(kSide, kSide, kSide * 4, second.data(), kFlags);
    destination.Create(kSide, kSide, kSide * 4, output.data(), kFlags);
    // Counted from 0, 1001 frames end at 1000, so frame 500 is the exact middle.
    engine.SetDuration(1001);
    engine.SetActiveFrame(500);
    engine.SetFrames(&source1, &source2, &destination, 500);
    if (engine.Execute(3) != 0)
        return fail("the frame did not draw");
    // A draw that returns 0 still fails if the log holds text, which becomes the message.
    if (!engine.GetLoadErrors().IsEmpty())
        return fail("");
    return true;
}
