/*
 * Builds mesh and particle grids with FxBuildMesh and FxBuildParticles and compares the points
 * with hand-worked positions or with a second scene. A test stores its controls in the scene's
 * CFxData, the builder reads them back by ID and time through a callback, and the finished grid
 * reaches a sink callback that records it. Controls therefore have to be set before the build.
 * Positions fill the first half of the recorded points and per-point values the second half, at
 * the same index.
 */
#include "engine/FxGeometryModes.h"

#include "support/ParamBuilders.h"

#include "foundation/FxRandom.h"
#include "tarle/FxTarle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace FxGeometryID;

// One effect's parameters, gradient map 0 and a stand-in for SetGeometry that records every
// request with a copy of its points.
struct Scene {
    CFxData data;
    CFxTarle map;
    // Its callbacks hold raw pointers to this scene, its data and its map, so a scene must stay
    // where it was built: a copy would still read and record through the old one.
    FxGeometryInputs in;

    struct Call {
        SGeometry request;
        std::vector<FX_POINT_3D> points; // N positions, then N values
    };
    std::vector<Call> calls;
    // Times passed to the parameter-update callback; a forward run leaves this empty and a
    // reversed run adds the mirrored time.
    std::vector<double> updates;

    explicit Scene(int width = 100, int height = 100)
    {
        in.values.context = &data;
        in.values.call = [](void* context, int id, double t, void* out) {
            return static_cast<CFxData*>(context)->GetParamValue(id, t, out);
        };
        in.updateParams.context = this;
        in.updateParams.call = [](void* context, double t) { static_cast<Scene*>(context)->updates.push_back(t); };
        in.sink.context = this;
        in.sink.call = [](void* context, const SGeometry& request, const FX_POINT_3D* points) {
            Call call { request, {} };
            // Copies both halves, 2 x columns x rows points, so the tests can read them without
            // depending on the builder's buffer after the call. A 3 x 2 grid gives 12 points.
            call.points.assign(points, points + 2 * size_t(request.nColumns) * request.nRows);
            static_cast<Scene*>(context)->calls.push_back(call);
            return 0;
        };
        in.sourceWidth = width;
        in.sourceHeight = height;
        in.delayMap = &map;
        // The components of one control lie 0x10 apart: the base ID is X, + 0x10 is Y and + 0x20
        // is Z. X and Y scales start at 1 in both groups, so a scene without movement shows the
        // grid at its plain size.
        for (int id : { kScaleX, kScaleX + 0x10, kGlobalScaleX, kGlobalScaleX + 0x10 })
            Set(id, 1.0);
    }

    void Set(int id, double value) { data.AddParam(NewParam(id, 1, 8, &value).release()); }
    void SetInt(int id, int value) { data.AddParam(NewParam(id, 5, 4, &value).release()); }
    void Ramp(int id, double from, double to)
    {
        // Two keys with a straight line between them: a ramp from 0 to 0.6 reads 0.3 at time 0.5.
        // With a ramp from 0 to 1 the value equals the sample time, which lets a test read that
        // time off a position.
        data.AddParam(NewDoubleParam(id, { { 0.0, from }, { 1.0, to } }).release());
    }
    // Gradient map 0 with the built-in gradient, so the grid's delays differ from point to point.
    void UseGradient()
    {
        int status = 0;
        ASSERT_NE(map.GetTarle("", 64, 48, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
    }

    // The returned reference points into the calls vector, so another build on the same scene may
    // invalidate it. Take what is needed from it first, or use a second scene.
    const Call& Mesh(double completion)
    {
        in.completion = completion;
        EXPECT_EQ(FxBuildMesh(in), 1);
        return calls.back();
    }
    const Call& Particles(double completion)
    {
        in.completion = completion;
        EXPECT_EQ(FxBuildParticles(in), 1);
        return calls.back();
    }
};

// Widens before multiplying, so the product is not limited to 32 bits. The result is also the
// offset from a point's position to its values.
size_t Count(const SGeometry& request) { return size_t(request.nColumns) * request.nRows; }

void ExpectPoint(const FX_POINT_3D& actual, double x, double y, double z, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, x, tolerance) << what;
    EXPECT_NEAR(actual.y, y, tolerance) << what;
    EXPECT_NEAR(actual.z, z, tolerance) << what;
}

// The 12-bit delay each particle carried, from its first value component.
std::vector<int> Delays(const Scene::Call& call)
{
    // Holds for particles only: in a mesh the first value component is the displacement. The delay
    // is stored as a fraction of 4095, so 1000 comes back as about 0.2442 x 4095, and rounding
    // removes the float error.
    const size_t n = Count(call.request);
    std::vector<int> delays;
    for (size_t i = 0; i < n; ++i)
        delays.push_back(int(std::lround(call.points[n + i].x * 4095.0)));
    return delays;
}

TEST(FxGeometryModes, MeshIsFlatPictureOfSourceShapeWithoutMovement)
{
    // The row order of the source shows up only in nVOrder; the points must meet the same formula
    // both times.
    for (bool topDown : { false, true }) {
        Scene scene(1920, 1080);
        scene.in.sourceTopDown = topDown;
        scene.Set(kRequestV1, 0.7);
        const Scene::Call& call = scene.Mesh(0.5);
        const SGeometry& g = call.request;
        EXPECT_EQ(g.nColumns, 128u);
        EXPECT_EQ(g.nRows, 96u);
        EXPECT_EQ(g.nKind, FX_GEOMETRY_MESH);
        EXPECT_EQ(g.nUFlip, 0u);
        EXPECT_EQ(g.nVOrder, topDown ? 0u : 1u);
        EXPECT_FLOAT_EQ(g.fV1, 0.7f);
        EXPECT_EQ(g.nI1 + g.nI2, 0u);
        EXPECT_EQ(g.fV2 + g.fV3 + g.fV4, 0.0f);
        // The shape is measured between the outer pixels, hence 1919 / 1079, about 1.7785, rather
        // than 1920 / 1080. The mesh runs from about -0.889 to 0.889 across and from -0.5 to 0.5
        // down.
        const double a = 1919.0 / 1079.0;
        for (unsigned r = 0; r < 96; r += 19)
            for (unsigned c = 0; c < 128; c += 9) {
                const size_t i = r * 128 + c;
                ExpectPoint(call.points[i], a * (c / 127.0 - 0.5), r / 95.0 - 0.5, 0.0, 1e-6, "position");
                ExpectPoint(call.points[Count(g) + i], 0.0, 0.0, 0.0, 1e-6, "displacement");
            }
    }
}

TEST(FxGeometryModes, MeshDisplacementIsDistanceFromFlatCappedAtOne)
{
    struct Case {
        double offsetZ, offsetY, displacement;
    } cases[] = { { 0.3, 0.0, 0.3 }, { 0.2, -0.25, 0.45 }, { 2.0, 0.0, 1.0 } };
    // The displacement adds the absolute movements along the axes instead of taking the
    // straight-line length: 0.2 and -0.25 give 0.45, not 0.32. An offset of 2.0 is cut to 1.
    for (const Case& k : cases) {
        Scene scene;
        scene.Set(kOffsetX + 0x10, k.offsetY);
        scene.Set(kOffsetX + 0x20, k.offsetZ);
        const Scene::Call& call = scene.Mesh(0.5);
        const size_t n = Count(call.request);
        EXPECT_NEAR(call.points[0].z, -k.offsetZ, 1e-6); // z is stored pointing out of the picture
        // An offset moves the whole grid alike, so the first, middle and last points must carry
        // the same displacement.
        for (size_t i : { size_t(0), n / 2, n - 1 })
            EXPECT_NEAR(call.points[n + i].x, k.displacement, 1e-6) << k.offsetZ;
    }
}

TEST(FxGeometryModes, ParticlesSitAtCellCentresAndCarryRequestValues)
{
    Scene scene;
    scene.SetInt(kColumnChoice, 2); // 3 columns
    scene.SetInt(kRowChoice, 2);    // 2 rows
    scene.SetInt(kRequestI1, 3);
    scene.SetInt(kRequestI2, 5);
    scene.Set(kRequestV1, 0.25);
    scene.Set(kRequestV2, 0.5);
    scene.Set(kAttributeG, 0.125);
    scene.Set(kAttributeB, 0.375);
    const Scene::Call& call = scene.Particles(0.5);
    const SGeometry& g = call.request;
    EXPECT_EQ(g.nColumns, 3u);
    EXPECT_EQ(g.nRows, 2u);
    EXPECT_EQ(g.nKind, FX_GEOMETRY_PARTICLES);
    EXPECT_EQ(g.nUFlip + g.nVOrder, 0u);
    EXPECT_EQ(g.nI1, 3u);
    EXPECT_EQ(g.nI2, 5u);
    EXPECT_FLOAT_EQ(g.fV1, 0.25f);
    EXPECT_FLOAT_EQ(g.fV2, 0.5f);
    EXPECT_FLOAT_EQ(g.fV3, 1.0f); // not declared: 1
    EXPECT_FLOAT_EQ(g.fV4, 0.0f);
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 3; ++c) {
            const size_t i = r * 3 + c;
            // Unlike mesh points, particles stay half a cell inside the edge: three columns sit at
            // -1/3, 0 and 1/3, two rows at -0.25 and 0.25.
            ExpectPoint(call.points[i], (c + 0.5) / 3 - 0.5, (r + 0.5) / 2 - 0.5, 0.0, 1e-6, "centre");
            // Six positions come first, so values start at index 6: the delay, then attributes G
            // and B. The delay is 0 here because neither a gradient nor randomness is set.
            ExpectPoint(call.points[6 + i], 0.0, 0.125, 0.375, 1e-6, "values");
        }
}

TEST(FxGeometryModes, ParticleGridFollowsChoicesAndSourceShape)
{
    struct Case {
        int columnChoice, rowChoice, width, height;
        double aspect;
        unsigned columns, rows;
    } cases[] = {
        { 9, 0, 1920, 1080, 1.0, 12, 6 },   // 12 x 0.5625 = 6.75
        { 30, 40, 720, 576, 1.0, 64, 64 },  // choices beyond the table take its last entry
        { 25, 0, 1080, 1920, 1.0, 64, 96 }, // 113 rows are more than a grid holds
        { 3, 0, 1000, 1000, 2.0, 4, 8 },
        { -4, -2, 640, 480, 1.0, 1, 1 },
        { 5, 0, 0, 0, 1.0, 6, 1 }, // no source shape
    };
    // Row choice 0 derives the rows as columns x height / width x pixel aspect, rounded down and
    // kept within 1 to 96. So 4 columns on a square source with pixel aspect 2 give 8 rows. Other
    // row choices sit one step later than the column choices: column choice 2 means 3, row choice
    // 2 means 2.
    for (const Case& k : cases) {
        Scene scene(k.width, k.height);
        scene.in.pixelAspect = k.aspect;
        scene.SetInt(kColumnChoice, k.columnChoice);
        scene.SetInt(kRowChoice, k.rowChoice);
        const Scene::Call& call = scene.Particles(0.5);
        EXPECT_EQ(call.request.nColumns, k.columns) << k.columnChoice << " " << k.rowChoice;
        EXPECT_EQ(call.request.nRows, k.rows) << k.columnChoice << " " << k.rowChoice;
        EXPECT_EQ(call.points.size(), 2 * size_t(k.columns) * k.rows);
    }
}

// Offsets that move with time, a progress that follows it, delays from the gradient map and a
// spread, so every point of the grid sits somewhere else on its trajectory.
void Animate(Scene& scene)
{
    // Delays must differ between points, or the spread below would move them all alike and hide a
    // mix-up of grid positions.
    scene.UseGradient();
    scene.Ramp(kProgress, 0.0, 1.0);
    scene.Set(kSpread, 0.2);
    scene.Ramp(kOffsetX, 0.0, 0.6);
    scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
    scene.Ramp(kRotationX + 0x10, 0.0, 0.25);
    scene.Ramp(kGlobalRotationX + 0x20, 0.1, 0.0);
}

TEST(FxGeometryModes, ReverseRunsTheGridAndShaderParametersAtMirroredTime)
{
    for (bool particles : { false, true }) {
        Scene reversed, plain;
        Animate(reversed);
        Animate(plain);
        reversed.SetInt(kReverse, 1);
        // Completion 0.25 is mirrored to 1 - 0.25 = 0.75. Both numbers are exact in binary, which
        // is why the points can be compared byte for byte.
        const auto& a = particles ? reversed.Particles(0.25) : reversed.Mesh(0.25);
        const auto& b = particles ? plain.Particles(0.75) : plain.Mesh(0.75);
        ASSERT_EQ(a.points.size(), b.points.size());
        EXPECT_EQ(0, std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(FX_POINT_3D)));
        EXPECT_EQ(reversed.updates, std::vector<double> { 0.75 });
        EXPECT_TRUE(plain.updates.empty());
    }
}

TEST(FxGeometryModes, SpreadZeroPutsEveryPointAtProgressWhateverItsDelay)
{
    for (bool particles : { false, true }) {
        // The run with spread 0.1 is the counter-check: it proves that the delays do differ, so
        // the equal depths at spread 0 are not just the result of a flat gradient.
        for (double spread : { 0.0, 0.1 }) {
            Scene scene;
            scene.UseGradient();
            scene.Set(kProgress, 0.4);
            scene.Set(kSpread, spread);
            scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
            // Without a column choice the grid is a single particle, and the lowest and highest
            // depth could not differ.
            if (particles)
                scene.SetInt(kColumnChoice, 25);
            const Scene::Call& call = particles ? scene.Particles(0.5) : scene.Mesh(0.5);
            const size_t n = Count(call.request);
            float low = 1e9f, high = -1e9f;
            for (size_t i = 0; i < n; ++i) {
                low = std::min(low, call.points[i].z);
                high = std::max(high, call.points[i].z);
            }
            if (spread == 0.0) {
                EXPECT_NEAR(low, -0.4, 1e-6);
                EXPECT_NEAR(high, -0.4, 1e-6);
            } else {
                EXPECT_GT(high - low, 0.1) << "the gradient map gives no spread of delays";
            }
        }
    }
}

TEST(FxGeometryModes, LargerDelayFollowsTrajectoryLater)
{
    // Progress 0.5 with spread 1 samples times 1 down to 0 (65 samples for particles, 66 for
    // the mesh, whose last one is never reached): a particle of delay d sits at 1 - d / 4096
    // along linear trajectories, a mesh point at 1 - d / 4160. Attribute B may read the
    // mirrored delay.
    for (int mirrored : { 0, 1 }) {
        Scene scene;
        scene.Set(kProgress, 0.5);
        // A value of 0.1 opens a window one full unit of time wide around progress 0.5, so the
        // delays cover the trajectory from 1 down to 0.
        scene.Set(kSpread, 0.1);
        scene.Set(kDelayRandomness, 1.0);
        scene.SetInt(kColumnChoice, 9);
        scene.SetInt(kRowChoice, 9);
        scene.SetInt(kMirroredB, mirrored);
        scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
        scene.Ramp(kAttributeG, 0.0, 1.0);
        scene.Ramp(kAttributeB, 0.0, 1.0);
        const Scene::Call& call = scene.Particles(0.5);
        const size_t n = Count(call.request);
        const std::vector<int> delays = Delays(call);
        for (size_t i = 0; i < n; ++i) {
            // 65 samples make 64 steps of 64 delay units, hence 4096: a delay of 1024 lands at
            // 0.75. Mirrored, it becomes 3071 and lands at about 0.2502.
            const double s = 1.0 - delays[i] / 4096.0;
            const double b = mirrored ? 1.0 - (4095 - delays[i]) / 4096.0 : s;
            EXPECT_NEAR(call.points[i].z, -s, 1e-5) << i;
            EXPECT_NEAR(call.points[n + i].y, s, 1e-5) << i;
            EXPECT_NEAR(call.points[n + i].z, b, 1e-5) << i;
        }
    }

    Scene scene;
    scene.UseGradient();
    scene.Set(kProgress, 0.5);
    scene.Set(kSpread, 0.1);
    scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
    const Scene::Call& call = scene.Mesh(0.5);
    std::vector<unsigned short> delays(128 * 96);
    ASSERT_EQ(scene.map.GetDelay(delays.data(), 128, 96, 128), 1);
    // 66 samples make 65 steps of 64 units, hence 4160; the largest delay, 4095, stops at about
    // 0.0156. The mask keeps the 12 delay bits of the map's 16-bit entry.
    for (size_t i = 0; i < delays.size(); ++i)
        ASSERT_NEAR(call.points[i].z, -(1.0 - (delays[i] & 0xFFF) / 4160.0), 1e-5) << i;
}

TEST(FxGeometryModes, FlipsStoreTheGridMirroredAndNegatePositions)
{
    struct Case {
        int flipX, flipY;
    } cases[] = { { 1, 0 }, { 0, 1 }, { 1, 1 } };
    for (bool particles : { false, true }) {
        Scene plain(1280, 720);
        Animate(plain);
        if (particles)
            plain.SetInt(kColumnChoice, 10); // 14 x 7
        const Scene::Call& base = particles ? plain.Particles(0.5) : plain.Mesh(0.5);
        const unsigned columns = base.request.nColumns, rows = base.request.nRows;
        const size_t n = Count(base.request);
        for (const Case& k : cases) {
            Scene scene(1280, 720);
            Animate(scene);
            if (particles)
                scene.SetInt(kColumnChoice, 10);
            scene.SetInt(kFlipX, k.flipX);
            scene.SetInt(kFlipY, k.flipY);
            const Scene::Call& call = particles ? scene.Particles(0.5) : scene.Mesh(0.5);
            ASSERT_EQ(call.points.size(), base.points.size());
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned c = 0; c < columns; ++c) {
                    const size_t from = size_t(r) * columns + c;
                    // Moving a point to the mirrored index and negating its coordinate cancel out
                    // for the flat grid: column 0 of 14 goes to index 13 with the position that
                    // index has at rest. Only the movement ends up mirrored.
                    const size_t to = size_t(k.flipY ? rows - 1 - r : r) * columns + (k.flipX ? columns - 1 - c : c);
                    const FX_POINT_3D& p = base.points[from];
                    ExpectPoint(call.points[to], k.flipX ? -p.x : p.x, k.flipY ? -p.y : p.y, p.z, 1e-6, "position");
                    const FX_POINT_3D& v = base.points[n + from];
                    // Values travel with their point to the new index but keep their sign, since
                    // delays, attributes and displacements have no left or right.
                    ExpectPoint(call.points[n + to], v.x, v.y, v.z, 1e-6, "values");
                }
        }
    }
}

TEST(FxGeometryModes, EasingBendsTheSampleTimes)
{
    struct Case {
        double progress, easing, time;
    } cases[] = {
        { 0.5, 1.0, 0.5 },
        { 0.25, 1.0, 0.1464466 },
        { 0.25, 0.0, 0.25 },
        { 0.25, 0.5, (0.1464466 + 0.25) / 2 },
        { 1.5, 1.0, 1.0 }, // clamped before easing
    };
    // Full easing follows (1 - cos(pi p)) / 2, so 0.25 becomes 0.1464, and a partial easing blends
    // that with the plain progress. The clamp has to come first: 1.5 put through the cosine would
    // give 0.5 instead of 1.
    for (const Case& k : cases) {
        Scene scene;
        scene.Set(kProgress, k.progress);
        scene.Set(kEasing, k.easing);
        scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
        const Scene::Call& call = scene.Mesh(0.5);
        EXPECT_NEAR(call.points[0].z, -k.time, 1e-6) << k.progress << " " << k.easing;
    }
}

TEST(FxGeometryModes, RandomDelaysAreTheSameOnEveryFrame)
{
    Scene scene;
    scene.UseGradient();
    scene.Set(kDelayRandomness, 1.0);
    scene.SetInt(kColumnChoice, 25);
    scene.SetInt(kRowChoice, 26);
    // Delays returns its own vector, so these numbers survive the second build on the same scene.
    const std::vector<int> first = Delays(scene.Particles(0.1));
    const std::vector<int> later = Delays(scene.Particles(0.9));
    ASSERT_EQ(first.size(), 64u * 64u);
    EXPECT_EQ(first, later);
    // Drawn from seed 1234 in grid order; the scaling is done in 64 bits.
    FxSrand(1234);
    // One draw per particle, row by row; a skipped or extra draw would shift all later delays.
    // Both builds above are finished before the generator is seeded here.
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], int(int64_t(FxRand()) * 4095 / FX_RAND_MAX)) << i;
    EXPECT_GT(*std::max_element(first.begin(), first.end()) - *std::min_element(first.begin(), first.end()), 4000);

    // Half randomness takes the middle of the random and the gradient-map delay.
    Scene mapOnly, half;
    for (Scene* s : { &mapOnly, &half }) {
        s->UseGradient();
        s->SetInt(kColumnChoice, 25);
        s->SetInt(kRowChoice, 26);
    }
    half.Set(kDelayRandomness, 0.5);
    const std::vector<int> fromMap = Delays(mapOnly.Particles(0.5));
    const std::vector<int> mixed = Delays(half.Particles(0.5));
    // The mix is cut down to an integer, not rounded: 101 and 200 give 150. Reusing the first
    // scene's random delays works because the seed is fixed.
    for (size_t i = 0; i < mixed.size(); ++i)
        ASSERT_EQ(mixed[i], int(0.5 * first[i] + 0.5 * fromMap[i])) << i;
}

TEST(FxGeometryModes, RotationsTurnAboutTheirPivotsInOrder)
{
    // One particle on a square source; the global offset moves it, the rotations turn it.
    struct Case {
        const char* what;
        // Angles are in turns, so 0.25 is a quarter turn. The single particle starts at the
        // origin, and a value not listed here adds no movement.
        std::vector<std::pair<int, double>> values;
        double x, y, z;
    } cases[] = {
        { "global Z about the origin", { { kGlobalOffsetX, 1 }, { kGlobalRotationX + 0x20, 0.25 } }, 0, 1, 0 },
        { "pivot enters negated", { { kGlobalOffsetX, 1 }, { kPivot2X, -1 }, { kGlobalRotationX + 0x20, 0.25 } }, 1, 0,
            0 },
        { "trajectory X", { { kGlobalOffsetX + 0x10, 1 }, { kRotationX, 0.25 } }, 0, 0, 1 },
        { "trajectory Y about pivot 1", { { kGlobalOffsetX, 1 }, { kPivot1X, 0.5 }, { kRotationX + 0x10, 0.5 } }, -2,
            0, 0 },
        { "pivot Z is negated", { { kPivot2X + 0x20, 1 }, { kGlobalRotationX, 0.25 } }, 0, 1, 1 },
        { "X turns before Z", { { kGlobalOffsetX, 1 }, { kGlobalRotationX, 0.25 }, { kRotationX + 0x20, 0.25 } }, 0,
            1, 0 },
    };
    // In the pivot 1 case, 0.5 puts the pivot at x = -0.5, and a half turn takes the particle from
    // 1 to -2. In the last case the X turn leaves (1, 0, 0) alone and the Z turn gives (0, 1, 0);
    // the other order would end at (0, 0, 1).
    for (const Case& k : cases) {
        Scene scene;
        for (const auto& [id, value] : k.values)
            scene.Set(id, value);
        const Scene::Call& call = scene.Particles(0.5);
        ASSERT_EQ(Count(call.request), 1u);
        ExpectPoint(call.points[0], k.x, k.y, k.z, 1e-6, k.what);
    }
}

TEST(FxGeometryModes, RelativePivotsFollowTheOffsets)
{
    // A half turn about a relative pivot at 0 turns the moved particle about itself.
    for (int pivot : { 1, 2 }) {
        Scene scene;
        scene.Set(kGlobalOffsetX, 0.5);
        scene.Set(kOffsetX, 0.25);
        scene.Set(kGlobalOffsetX + 0x20, 0.5);
        scene.SetInt(pivot == 1 ? kPivot1Relative : kPivot2Relative, 1);
        scene.Set(pivot == 1 ? kRotationX + 0x10 : kGlobalRotationX + 0x10, 0.5);
        const Scene::Call& call = scene.Particles(0.5);
        // The offsets add up to x = 0.75 and a stored z of -0.5, and the half turn leaves both as
        // they are. About the origin it would give -0.75 and 0.5.
        ExpectPoint(call.points[0], 0.75, 0.0, -0.5, 1e-6, pivot == 1 ? "pivot 1" : "pivot 2");
    }
}

TEST(FxGeometryModes, SmoothingEvensOutPositionsButKeepsCornersAndValues)
{
    Scene rough, smooth;
    for (Scene* s : { &rough, &smooth }) {
        s->UseGradient();
        s->Set(kProgress, 0.5);
        s->Set(kSpread, 0.1);
        // Random delays put neighbours at unrelated depths, which gives the smoothing something to
        // even out.
        s->Set(kDelayRandomness, 1.0);
        s->SetInt(kColumnChoice, 13); // 20 x 20
        s->SetInt(kRowChoice, 14);
        s->Ramp(kOffsetX + 0x20, 0.0, 1.0);
        s->Ramp(kAttributeG, 0.0, 1.0);
    }
    smooth.Set(kSmoothing, 1.0);
    const Scene::Call& a = rough.Particles(0.5);
    const Scene::Call& b = smooth.Particles(0.5);
    const unsigned w = a.request.nColumns, h = a.request.nRows;
    const size_t n = Count(a.request);
    ASSERT_EQ(w, 20u);
    ASSERT_EQ(h, 20u);
    for (size_t corner : { size_t(0), size_t(w - 1), n - w, n - 1 })
        ExpectPoint(b.points[corner], a.points[corner].x, a.points[corner].y, a.points[corner].z, 0, "corner");
    // Only positions are smoothed; delays and attributes must stay identical to the last bit.
    EXPECT_EQ(0, std::memcmp(a.points.data() + n, b.points.data() + n, n * sizeof(FX_POINT_3D)));
    auto roughness = [&](const Scene::Call& call) {
        double sum = 0;
        for (unsigned r = 1; r + 1 < h; ++r)
            for (unsigned c = 1; c + 1 < w; ++c) {
                const FX_POINT_3D* p = &call.points[size_t(r) * w + c];
                // Four times the depth minus its four neighbours is 0 on an even slope and large
                // at a spike. The width is unsigned, so it is made an int before being negated for
                // the row above.
                const double lap = 4 * p->z - p[1].z - p[-1].z - p[w].z - p[-int(w)].z;
                sum += lap * lap;
            }
        return sum;
    };
    EXPECT_LT(roughness(b), roughness(a) / 20);
}

TEST(FxGeometryModes, ControlDeclaredAsTextBlockIsReadSafely)
{
    // An effect may give one of these IDs a large text block: the read takes its first bytes.
    Scene scene;
    std::vector<unsigned char> block(kFxMaxValueSize, 0);
    const double progress = 0.5;
    std::memcpy(block.data(), &progress, sizeof progress);
    scene.data.AddParam(NewParam(kProgress, 11, kFxMaxValueSize, block.data()).release());
    // As an int, the flip takes only the first four bytes of the double 0.5, which are zero in
    // little-endian order, so it reads 0 and the flip stays off.
    scene.data.AddParam(NewParam(kFlipX, 11, kFxMaxValueSize, block.data()).release());
    scene.Ramp(kOffsetX + 0x20, 0.0, 1.0);
    const Scene::Call& call = scene.Mesh(0.5);
    EXPECT_NEAR(call.points[0].z, -0.5, 1e-6);
}

} // namespace
