#pragma once
// What a failed effect load needs to be tried again: the effect's path and a copy of the
// instance data (one instance block, 64 KB at most). The interface operations that offer
// a retry hand it around by value and by reference.
#include "foundation/FxString.h"

struct tagDialogRetryData {
    tagDialogRetryData();
    ~tagDialogRetryData();

    CFxString m_sPath;
    unsigned char m_Data[0x10000];
};
