#pragma once
// The curve arithmetic behind animated parameters. A segment between two keys is a cubic
// Bezier curve in the unit square, its inner control points packed into the keys' 32-bit
// handle words (four bytes, each read as n / 255). The parameter set and the effect instance
// both evaluate, split and integrate segments through these functions, so stored keys give
// the same values wherever they are read.

// Byte 0 (lowest): incoming handle, time, measured back from the key as 1 - n / 255.
// Byte 1: incoming handle, value, likewise. Byte 2: outgoing handle, time, n / 255.
// Byte 3: outgoing handle, value, likewise.
constexpr unsigned kFxStraightBezier = 0x3F3F3F3F; // the word of a new key: a straight segment

// The curve parameter u in [0, 1] at which the time component
// X(u) = 3(1 - u)^2 u x1 + 3(1 - u) u^2 x2 + u^3 reaches s: bisection from 0.5 with a first
// step of 0.25, at most 33 adjustments, stopping within 1e-9.
double FxBezierParameter(double s, double x1, double x2);

// Value at position s (0..1) of the segment from value y0 (handle word wordA of the key
// before) to y3 (word wordB of the key after).
double FxInterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB);

// Splits the segment between the keys with words wordA and wordB at position s: rewrites
// wordA's outgoing and wordB's incoming handle and returns the new key's word, so the two
// halves trace the curve as it was. Outside 0 < s < 1 it returns the straight word and
// leaves both words alone.
unsigned FxInterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB);

// Integral over the curve parameter, from 0 to the u that belongs to position s, of the
// segment's value curve.
double FxIntegrateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB);
