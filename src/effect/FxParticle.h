#pragma once
// Particle geometry: turns the grid of points that the engine computes for a particle effect
// into free-standing vertices in the request's buffer, one per point, each coloured by its
// point's value and sampling the texture at the centre of its own grid cell. No normals and
// no index list. A refused request writes nothing.
#include "effect/FxGeometry.h"

// Fills the vertices; 1 on success, 0 when the request is refused (no buffer, kind neither
// mesh nor particles, no columns or rows, more than 128 columns or 96 rows).
int Particle1(SGeometry geometry);

// The mesh builder under another name (the same procedure as Mesh1).
int Particle2(SGeometry geometry);
