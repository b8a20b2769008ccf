#include "browser_app/ProcessTranslation.h"

namespace {

int (*g_answerForTests)() = nullptr;

} // namespace

int processIsTranslated()
{
    if (g_answerForTests)
        return g_answerForTests();
    // The system keeps no translated-process value here: the query's "no such value" answer.
    return 0;
}

void SetTranslationAnswerForTests(int (*answer)()) { g_answerForTests = answer; }
