#pragma once
// What the engine does with a checked instance block, without an engine: the description
// text unpacked and loaded as a document, the short form's source record unpacked, and a
// binary parameter block applied to a parameter set of every value kind.
#include "engine/FxBlockReader.h"

#include <cstddef>
#include <cstdint>

void FuzzUseBlock(const FxBlockView& view);
// FxReadBlock over the bytes, then FuzzUseBlock when the block is sound.
void FuzzReadBlock(const uint8_t* data, size_t size);
// Applies a legacy parameter block of `size` bytes to a fresh parameter set and updates it.
void FuzzApplyParameterBlock(const uint8_t* data, size_t size);
