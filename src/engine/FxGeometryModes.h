#pragma once
// The per-frame grids of the mesh and particle effects. Each frame the engine builds, on the
// CPU, a grid of points that move along one animated trajectory; the grey level of gradient
// map 0 (or, for particles, a repeatable random draw) delays each point along it, so the
// picture folds, flies or scatters piece by piece. The result, positions then per-point
// values, goes to the effect description's geometry request, whose builders turn it into
// vertices.
//
// The effects name their controls by position: the n-th parameter declared without an
// explicit ID gets 0x8000 + 16 x n, and the IDs below fix what each position means. The
// engine's Fx3M and Fx3P only gather the frame's inputs and call FxBuildMesh or
// FxBuildParticles; nothing here touches the engine itself.
#include "effect/FxData.h"
#include "effect/FxGeometry.h"

class CFxTarle;

// Where the grid goes: the effect description's SetGeometry, called with the request's fields
// in order and `points` (2N triples: N positions, then N per-point values) in place of its
// buffer. The callee copies the points; they are freed when the call returns.
struct FxGeometrySink {
    int (*call)(void* context, const SGeometry& request, const FX_POINT_3D* points) = nullptr;
    void* context = nullptr;
};

// The engine's parameter update at another time (the grids run at the reversed time when the
// effect asks for it, and its shader parameters must follow).
struct FxTimeUpdate {
    void (*call)(void* context, double t) = nullptr;
    void* context = nullptr;
};

struct FxGeometryInputs {
    FxValueSource values;      // the effect's value of a parameter at a normalised time
    FxTimeUpdate updateParams; // may be empty
    double completion = 0.5;   // active frame / (duration - 1), 0.5 for clips under 2 frames
    int sourceWidth = 0;       // source 1
    int sourceHeight = 0;
    bool sourceTopDown = false;
    double pixelAspect = 1.0;
    CFxTarle* delayMap = nullptr; // gradient map 0; null or without a picture: no delays
    FxGeometrySink sink;
};

// Parameter IDs of the geometry effects.
namespace FxGeometryID {
constexpr int kProgress = 0x8010;
constexpr int kReverse = 0x8020;
constexpr int kFlipX = 0x8030;
constexpr int kFlipY = 0x8040;
constexpr int kSpread = 0x8050;
constexpr int kDelayRandomness = 0x8060;
constexpr int kEasing = 0x8070;
constexpr int kSmoothing = 0x8080;
constexpr int kRequestV1 = 0x8090;
constexpr int kOffsetX = 0x8110; // trajectory offset X, Y, Z: 0x8110, 0x8120, 0x8130
constexpr int kRotationX = 0x8140; // trajectory rotation about X, Y, Z (turns)
constexpr int kPivot1X = 0x8170;
constexpr int kScaleX = 0x81a0; // trajectory scale X, Y
constexpr int kPivot1Relative = 0x81d0;
constexpr int kGlobalOffsetX = 0x81e0;
constexpr int kGlobalRotationX = 0x8210;
constexpr int kPivot2X = 0x8240;
constexpr int kGlobalScaleX = 0x8270;
constexpr int kPivot2Relative = 0x82a0;
constexpr int kAttributeB = 0x82c0;
constexpr int kMirroredB = 0x82e0;
constexpr int kColumnChoice = 0x8330;
constexpr int kRowChoice = 0x8340;
constexpr int kRequestI1 = 0x8350;
constexpr int kRequestV2 = 0x8360;
constexpr int kAttributeG = 0x8370;
constexpr int kRequestV3 = 0x8410;
constexpr int kRequestV4 = 0x8420;
constexpr int kRequestI2 = 0x8450;
} // namespace FxGeometryID

// The fixed mesh grid.
constexpr unsigned kFxMeshColumns = 128;
constexpr unsigned kFxMeshRows = 96;

// Particle grid side for a column or row choice of 0..25.
extern const int npconv[26];

// The particle grid for the choices and source 1's shape: columns from the column choice
// (clamped to 0..25); rows from the row choice (clamped to 1..26), or for row choice 0 from
// the source's shape; then at most 128 x 96 and at least 1 x 1.
void FxParticleGrid(int columnChoice, int rowChoice, int sourceWidth, int sourceHeight, double pixelAspect,
    unsigned& columns, unsigned& rows);

// Build this frame's grid and hand it to the sink. Both return 1, also when no grid could be
// made (memory), in which case the sink is not called and the previous geometry stays.
int FxBuildMesh(const FxGeometryInputs& in);
int FxBuildParticles(const FxGeometryInputs& in);
