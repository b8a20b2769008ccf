#pragma once
// The plug-in's instance block writer. Every effect instance reaches the render engine (and
// preset files) as an "EFX" instance block; the plug-in never builds a header of its own but
// takes its resource effect's block as the template, puts the current effect description
// behind the template's header as text (zlib-compressed from 32768 bytes on) and appends the
// template's embedded effect sources while they still fit. Every block written fits a
// 65536-byte buffer and reads back through the strict block reader (FxBlockReader.h).
#include "foundation/FxBlock.h"
#include "foundation/FxXML.h"

#include <cstddef>
#include <cstdint>

// Size rules of the blocks written here. The plug-in compresses from a longer text than the
// engine's own writer does (FX_BLOCK_COMPRESS_FROM); both fill the same payload room.
constexpr uint32_t FX_RAW_TEXT_LIMIT = 0x8000;                          // texts of this length or more are compressed
constexpr uint32_t FX_COMPRESSED_PAYLOAD_MAX = FX_BLOCK_PAYLOAD_ROOM;   // 65272: largest compressed payload
constexpr uint32_t FX_WRITTEN_BLOCK_MAX = FX_BLOCK_LIMIT - 8;           // 65528: header + payload + extra block
// The plug-in keeps its template in a 65536-byte area of the global data.
constexpr size_t FX_TEMPLATE_AREA = 0x10000;

// Writes the block for `doc` into `block` (room for at least 65528 bytes) from the template
// block `templ`, of which `templSize` bytes are held, and returns the block's total length.
// Returns 0 with `block` untouched for a null argument, a template without the "EFX" magic
// or shorter than its header, an empty document, a failed allocation or compression, or a
// compressed text over 65272 bytes. The template's extra block (flag 0x02) is appended only
// when it lies within the held template bytes and the whole block stays within 65528 bytes;
// otherwise it is left out and flag 0x02 cleared, the extra-length word kept as the template's.
int UpdateData(void* block, const void* templ, CFxXML* doc, size_t templSize = FX_TEMPLATE_AREA);
