#pragma once
// Whether this process runs through the system's instruction translation. The browser
// application's render settings then prefer the render server program (Fx3DSettings); on this
// platform no process runs translated and the system has no such query.

// 1 translated, 0 native or no such query on this system, -1 the query failed otherwise.
int processIsTranslated();

// Tests stand in for the system's answer; null restores the system's own.
void SetTranslationAnswerForTests(int (*answer)());
