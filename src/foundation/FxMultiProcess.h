#pragma once
// Hands a row range to an image-kernel worker. Every call runs the whole range once, on the
// caller's thread, whatever NumThreadsToUse holds: workers must therefore render their rows
// from the argument record alone, so any split of the rows gives the same picture.

struct tagFX_MP_RANGE {
    void* data;   // the caller's parameter block, passed through unchanged
    int first;    // first item (row) to process
    int end;      // one past the last item
    int done;     // 0 when handed over; the worker sets 1 when finished
};

typedef unsigned (*FX_MP_WORKER)(tagFX_MP_RANGE* range);

// The configured number of workers, clamped into 1..16 by every call.
extern int NumThreadsToUse;

// 1 without calling anything when the worker or the data is null; otherwise 0.
int DoFxMultiProcess(int count, FX_MP_WORKER worker, void* data);
