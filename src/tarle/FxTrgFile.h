#pragma once
// Generated-gradient files (".trg"): a 32-byte signature field, then the 4408-byte generator
// block byte for byte; bytes after the block are ignored. The signature field holds one of
// the two accepted texts followed by a zero byte; what follows that zero byte is not looked
// at. The system itself never writes these files; users bring them.
#include "tarle/FxGenData.h"

extern const char sgGGHeader1[];  // "TRG Gradient Generator C2.0", tested first
extern const char sgGGHeader2[];  // "Mirabellion Gradient 1.0"

constexpr unsigned kFxTrgSignatureSize = 32;

// True when the 32 bytes start with one of the accepted signatures and its zero byte.
bool FxTrgSignatureMatches(const unsigned char* field);

// Reads the block of a ".trg" file, once, from one descriptor. Result codes: 0 read and valid;
// 1 empty path; 2 the file is not a regular file (a link at the name is not followed) or
// cannot be opened for reading; 3 shorter than signature and block, neither signature, or a block that FxCheckGenBlock refuses (its verdict in *check when
// given). The block is written only on 0.
int FxReadTrgFile(const char* path, tagFULL_GEN_DATA* block, FxGenBlockCheck* check = nullptr);
