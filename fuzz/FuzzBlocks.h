#pragma once
// What the engine does with a checked instance block, without an engine: the description
// text unpacked and loaded as a document, the short form's source record unpacked, and a
// binary parameter block applied to a parameter set of every value kind.
#include "foundation/FxBlockReader.h"

#include <cstddef>
#include <cstdint>

class CFxData;

void FuzzUseBlock(const FxBlockView& view);
// FxReadBlock over the bytes, then FuzzUseBlock when the block is sound.
void FuzzReadBlock(const uint8_t* data, size_t size);
// Adds a parameter of each value kind (ids 1 to 4: a number, an integer, a vector of four, a
// text), as an effect defines them.
void FuzzAddParameters(CFxData& set);
// Applies a legacy parameter block of `size` bytes to a fresh parameter set and updates it.
void FuzzApplyParameterBlock(const uint8_t* data, size_t size);
