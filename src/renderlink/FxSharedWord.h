#pragma once
// The 32-bit words of a segment shared between two processes, such as the render segment's
// command header that the plug-in and the render server share.
// Neither side holds a lock: the data a word hands over is written before the word (release)
// and read after it (acquire). A side that has set a word the other may be waiting on wakes it
// in the kernel (a futex on the word itself, which works across processes because the segment
// is a shared mapping), so a waiting side sleeps until it is handed the word instead of
// polling. A peer that never wakes is still seen: every wait ends after its slice.
#include <chrono>
#include <cstdint>

// The word at byte `offset` of the segment.
uint32_t FxLoadWord(const char* segment, unsigned offset);
// Sets the word and wakes every side waiting on it.
void FxStoreWord(char* segment, unsigned offset, uint32_t value);
// Sleeps while the word still holds `seen`, at most `slice`; returns on a wake-up, a change of
// the word, a signal or the end of the slice. The caller looks at the word again.
void FxWaitWord(const char* segment, unsigned offset, uint32_t seen, std::chrono::microseconds slice);
