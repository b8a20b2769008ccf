/*
 * Runs the particle builder on small grids and compares what it writes with expected vertices.
 * Each test fills a GeometryGrid, adjusts its request or its points, passes that request to
 * Particle1 or Particle2, and reads the result back from the grid's own buffer. Input and output
 * share that buffer, so anything to be compared with its earlier state has to be copied before the
 * build.
 */
#include "effect/FxParticle.h"

#include "effect/FxMesh.h"

#include "GeometryGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(FxParticle, TextureSamplesCellCentres)
{
    // With four columns, u is (j + 0.5) / 4, so column 0 gives 0.125; the flip mirrors it to
    // 0.875. With two rows, order 0 starts at 0.75 and order 1 at 0.25.
    const struct {
        unsigned uFlip, vOrder;
        float u[4], v[2];
    } cases[] = {
        {0, 0, {0.125f, 0.375f, 0.625f, 0.875f}, {0.75f, 0.25f}},
        {1, 1, {0.875f, 0.625f, 0.375f, 0.125f}, {0.25f, 0.75f}},
    };
    for (const auto& c : cases) {
        GeometryGrid grid(4, 2, FX_GEOMETRY_PARTICLES);
        grid.request.nUFlip = c.uFlip;
        grid.request.nVOrder = c.vOrder;
        ASSERT_EQ(Particle1(grid.request), 1);
        for (unsigned i = 0; i < 2; ++i) {
            for (unsigned j = 0; j < 4; ++j) {
                EXPECT_FLOAT_EQ(grid.Vertex(j, i).tu, c.u[j]) << "column " << j << " flip " << c.uFlip;
                EXPECT_FLOAT_EQ(grid.Vertex(j, i).tv, c.v[i]) << "row " << i << " order " << c.vOrder;
            }
        }
    }
}

TEST(FxParticle, SinglePointSamplesTheMiddle)
{
    GeometryGrid grid(1, 1, FX_GEOMETRY_PARTICLES);
    ASSERT_EQ(Particle1(grid.request), 1);
    EXPECT_FLOAT_EQ(grid.Vertex(0, 0).tu, 0.5f);
    EXPECT_FLOAT_EQ(grid.Vertex(0, 0).tv, 0.5f);
}

TEST(FxParticle, ColourAndPositionWithoutNormalOrIndices)
{
    for (unsigned kind : {FX_GEOMETRY_PARTICLES, FX_GEOMETRY_MESH}) {
        GeometryGrid grid(2, 2, kind);
        // The first colour component lands in the low byte: 1.0 gives FF, 0.5 gives 7F (127.5 cut
        // down), 0 gives 00, hence 0x00007FFF. The z coordinate changes sign.
        grid.SetPoint(1, 0, {0.5f, -2.0f, 3.0f}, {1.0f, 0.5f, 0.0f});
        const FX_CUSTOMVERTEXL untouched = grid.Vertex(1, 0);
        const std::vector<unsigned char> before = grid.buffer;
        ASSERT_EQ(Particle1(grid.request), 1) << "kind " << kind;

        const FX_CUSTOMVERTEXL& vertex = grid.Vertex(1, 0);
        EXPECT_EQ(vertex.color, 0x00007FFFu);
        EXPECT_EQ(grid.Vertex(0, 0).color, 0x00FFFFFFu);
        EXPECT_EQ(vertex.position.x, 0.5f);
        EXPECT_EQ(vertex.position.y, -2.0f);
        EXPECT_EQ(vertex.position.z, -3.0f);
        EXPECT_EQ(0, std::memcmp(&vertex.normal, &untouched.normal, sizeof vertex.normal));
        // The index area stays as it was.
        const size_t indexStart = reinterpret_cast<unsigned char*>(GeometryIndices(grid.request)) - grid.buffer.data();
        EXPECT_TRUE(std::equal(before.begin() + long(indexStart), before.end(), grid.buffer.begin() + long(indexStart)));
    }
}

TEST(FxParticle, RefusesBadRequestsWithoutWriting)
{
    // 129 columns and 97 rows are each one past the limit, which the 128 by 96 grid below shows to
    // be accepted.
    const struct {
        unsigned columns, rows, kind;
        bool buffer;
    } cases[] = {
        {129, 1, FX_GEOMETRY_PARTICLES, true},
        {1, 97, FX_GEOMETRY_PARTICLES, true},
        {0, 1, FX_GEOMETRY_PARTICLES, true},
        {1, 0, FX_GEOMETRY_PARTICLES, true},
        {1, 1, 3, true},
        {1, 1, 0, true},
        {1, 1, FX_GEOMETRY_PARTICLES, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalMismatch(Particle1, c.columns, c.rows, c.kind, c.buffer), "")
            << c.columns << "x" << c.rows << " kind " << c.kind << (c.buffer ? "" : " no buffer");

    GeometryGrid largest(128, 96, FX_GEOMETRY_PARTICLES);
    EXPECT_EQ(Particle1(largest.request), 1);
}

TEST(FxParticle, SecondBuilderIsTheMeshBuilder)
{
    GeometryGrid mesh(3, 2, FX_GEOMETRY_MESH), other(3, 2, FX_GEOMETRY_MESH);
    mesh.SetPoint(2, 1, {2.0f, 1.0f, 0.5f}, {0.25f, 0.0f, 0.0f});
    other.SetPoint(2, 1, {2.0f, 1.0f, 0.5f}, {0.25f, 0.0f, 0.0f});
    ASSERT_EQ(Mesh1(mesh.request), 1);
    ASSERT_EQ(Particle2(other.request), 1);
    EXPECT_EQ(mesh.buffer, other.buffer);

    // Particle1 takes both kinds, but this builder refuses the particle kind.
    other.request.nKind = FX_GEOMETRY_PARTICLES;
    EXPECT_EQ(Particle2(other.request), 0);
}

} // namespace
