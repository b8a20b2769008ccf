#pragma once
// Pixel transfer between the host's buffers and the render front's planes. The planes keep
// one channel order, B, G, R, A, with byte, 16-bit or float channels, four a pixel; the hosts
// hand over buffers in their own order and depth: Premiere (layout 0) B, G, R, A with full
// 16-bit channels, OFX (any layout with bit 0x100) R, G, B, A, After Effects (any other
// layout) A, R, G, B with 16-bit channels of 0 to 32768. CopyPixels copies a rectangle either
// way, converting depth and channel order on the way; each reordering is its own inverse, so
// one step serves both directions.
//
// Float channels are clamped before they become integers: below 0 and NaN give 0, above the
// range gives its top. A pixel address is buffer + y x pitch + x x pixel size (pitches in
// bytes). Nothing here checks a rectangle against its buffer: the caller's sizes must hold.
//
// The module also holds three helpers on the host's rectangles (PF_LRect); the smart
// pre-render command reports the union of its inputs' rectangles with UnionLRect.
#include "plugin/api/EffectTypes.h"

// Layout bit that selects the OFX channel order.
inline constexpr unsigned kCopyLayoutOFX = 0x100;

// Copies a width x height rectangle at (sourceX, sourceY) of the source to (destinationX,
// destinationY) of the destination. Pixel sizes 4, 8 or 16; direction 0 host buffer to plane,
// 1 plane to host buffer (only the After Effects layout heeds it). 0 for a null buffer or
// another pixel size, else 1; a width or height of 0 or less copies nothing.
int CopyPixels(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
               int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
               int sourceY, int width, int height, unsigned layout, int direction);
// The three layouts, with the same arguments.
int CopyPixelsPPV(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                  int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                  int sourceY, int width, int height);
int CopyPixelsOFX(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                  int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                  int sourceY, int width, int height);
int CopyPixelsAE(void* destination, int, int, int destinationPitch, int destinationPixelSize, int destinationX,
                 int destinationY, const void* source, int, int, int sourcePitch, int sourcePixelSize, int sourceX,
                 int sourceY, int width, int height, int direction);

// Sets the alpha (fourth channel in the plane order) of every pixel of the rectangle to 0.
// 0 for a null buffer; another pixel size than 4, 8 or 16, or a height of 0 or less, changes
// nothing; 1.
int ZAlpha(void* buffer, int width, int height, int pitch, int pixelSize, int x, int y);
// Sets every byte of the rectangle's rows to 0; results as ZAlpha.
int ZAll(void* buffer, int width, int height, int pitch, int pixelSize, int x, int y);

// True when the rectangle holds no pixel: left >= right or top >= bottom.
bool IsEmptyRect(const PF_LRect& rectangle);
// Grows the destination to the smallest rectangle that holds both; an empty destination
// becomes a copy of the source; an empty source changes nothing.
void UnionLRect(const PF_LRect* source, PF_LRect* destination);
// True when (x, y) lies on the border of the rectangle taken with inclusive bounds.
bool IsEdgePixel(const PF_LRect& rectangle, int x, int y);
