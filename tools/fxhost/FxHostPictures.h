#pragma once
// Pictures in and out of the simulated host's worlds: the 8-bit RGBA pictures the tools read
// and write, as worlds of any of the host's pixel formats and back.
#include "fxhost/FxHostWorld.h"
#include "pictures/FxToolPictures.h"

// The picture as a world of the format (Premiere's channel order when `premiere`).
FxHostWorld FxHostWorldOf(const FxToolPicture& picture, PF_PixelFormat format, bool premiere);
// The world as an 8-bit picture: levels rounded, values outside 0 to 1 clamped, NaN as 0.
FxToolPicture FxPictureOf(const FxHostWorld& world);
