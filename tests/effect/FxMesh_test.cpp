/*
 * Feeds small point grids to Mesh1 and checks the vertices and triangle indices it writes. Each
 * grid point becomes one vertex with negated depth, a value turned into alpha, a normal and
 * texture coordinates; each cell of four neighbouring points becomes two triangles. In the index
 * checks, a is a cell's first corner, b its neighbour in the next column, c the one in the next
 * row and d the opposite corner. The last tests cover the vector helpers, the depth sorts on index
 * ranges and the star figure, which work without a grid.
 */
#include "effect/FxMesh.h"

#include "GeometryGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

void ExpectVector(const D3DXVECTOR3& actual, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(actual.x, x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, z, 1e-5f) << what;
}

TEST(FxMesh, TwoByTwoGridGivesFourVerticesAndSixIndices)
{
    GeometryGrid grid(2, 2, FX_GEOMETRY_MESH);
    // In a grid of two columns this is vertex 1 x 2 + 1 = 3, corner d. Its value gives 0.5 x 255 =
    // 127.5, cut to 127, hence the alpha 0x7F expected below.
    grid.SetPoint(1, 1, {1.0f, 1.0f, 0.25f}, {0.5f, 0.0f, 0.0f});
    ASSERT_EQ(Mesh1(grid.request), 1);

    // z turns sign; the value becomes alpha over white.
    ExpectVector(grid.Vertex(1, 1).position, 1.0f, 1.0f, -0.25f, "position");
    EXPECT_EQ(grid.Vertex(1, 1).color, 0x7FFFFFFFu);
    EXPECT_EQ(grid.Vertex(0, 0).color, 0xFFFFFFFFu);
    // Corners a=0 and d=3 differ in depth, b=1 and c=2 do not: split along b-c.
    EXPECT_EQ(grid.Indices(6), (std::vector<int>{0, 2, 1, 2, 3, 1}));
    // Nothing written past the six indices.
    const unsigned char* end = reinterpret_cast<const unsigned char*>(GeometryIndices(grid.request) + 6);
    EXPECT_EQ(*end, 0xAB);
}

TEST(FxMesh, NormalsOfAPlaneAreItsNormalAtEveryKindOfVertex)
{
    // A 3x3 grid holds every row of the normal table: four corners, four edges, one inner.
    struct Case {
        const char* name;
        float slopeX;  // grid z = slopeX * column
        float nx, ny, nz;
    } cases[] = {
        {"flat", 0.0f, 0.0f, 0.0f, -1.0f},
        // Drawn z is -column, so the surface normal leans against the x axis.
        {"tilted", 1.0f, -std::sqrt(0.5f), 0.0f, -std::sqrt(0.5f)},
    };
    // In the tilted case the drawn surface runs along (1, 0, -1) and (0, 1, 0). The unit vector at
    // right angles to both, with negative z, is (-sqrt(0.5), 0, -sqrt(0.5)).
    for (const Case& c : cases) {
        GeometryGrid grid(3, 3, FX_GEOMETRY_MESH);
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                grid.SetPoint(j, i, {float(j), float(i), c.slopeX * float(j)}, {1.0f, 0.0f, 0.0f});
        ASSERT_EQ(Mesh1(grid.request), 1);
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                ExpectVector(grid.Vertex(j, i).normal, c.nx, c.ny, c.nz, c.name);
    }
}

// Dividing by the zero length of such a face would give NaN, and EXPECT_NEAR fails on NaN, so the
// test catches that as well.
TEST(FxMesh, DegenerateFacesCountAsZero)
{
    // All points on one spot: every face has no normal, so every vertex normal is 0.
    GeometryGrid grid(2, 3, FX_GEOMETRY_MESH);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 2; ++j)
            grid.SetPoint(j, i, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(Mesh1(grid.request), 1);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 2; ++j)
            ExpectVector(grid.Vertex(j, i).normal, 0.0f, 0.0f, 0.0f, "degenerate");
}

// The depth difference between a and d is weighed against the one between b and c, and the split
// follows the smaller. Depths 3, 0, 1, 1 give 2 and 1, so the cell is cut along b-c; 0, 0.5, 0,
// 0.5 gives 0.5 twice, and a tie goes to a-d.
TEST(FxMesh, EachCellSplitsAlongTheFlatterDiagonal)
{
    struct Case {
        float za, zb, zc, zd;
        std::vector<int> indices;
    } cases[] = {
        {0, 0, 0, 0, {0, 2, 3, 0, 3, 1}},      // flat: a-d
        {0, 1, 1, 0, {0, 2, 3, 0, 3, 1}},      // b-c steeper: a-d
        {0, 0, 0, 1, {0, 2, 1, 2, 3, 1}},      // a-d steeper: b-c
        {3, 0, 1, 1, {0, 2, 1, 2, 3, 1}},
        {0, 0.5f, 0, 0.5f, {0, 2, 3, 0, 3, 1}}, // tie: a-d
    };
    for (const Case& c : cases) {
        GeometryGrid grid(2, 2, FX_GEOMETRY_MESH);
        grid.SetPoint(0, 0, {0, 0, c.za}, {0, 0, 0});
        grid.SetPoint(1, 0, {1, 0, c.zb}, {0, 0, 0});
        grid.SetPoint(0, 1, {0, 1, c.zc}, {0, 0, 0});
        grid.SetPoint(1, 1, {1, 1, c.zd}, {0, 0, 0});
        ASSERT_EQ(Mesh1(grid.request), 1);
        EXPECT_EQ(grid.Indices(6), c.indices) << c.za << " " << c.zb << " " << c.zc << " " << c.zd;
    }
}

// Four cells with six indices each make 24. The first cell has corners 0, 1, 3 and 4 and gives 0 3
// 4 and 0 4 1; the cell below it has the same pattern with each number three higher.
TEST(FxMesh, CellsRunRowByRowLeftToRight)
{
    GeometryGrid grid(3, 3, FX_GEOMETRY_MESH);
    ASSERT_EQ(Mesh1(grid.request), 1);
    EXPECT_EQ(grid.Indices(24), (std::vector<int>{0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2,
                                                  3, 6, 7, 3, 7, 4, 4, 7, 8, 4, 8, 5}));
}

TEST(FxMesh, ValueBecomesAlphaTruncated)
{
    // The alpha is the low byte of value x 255 cut to an integer: 0.999 gives 254.745 and so 0xFE.
    // Converting NaN or infinity to an integer has no defined result in C++, so the last two rows
    // pin alpha 0 for them.
    const struct {
        float value;
        unsigned color;
    } cases[] = {
        {1.0f, 0xFFFFFFFFu},
        {0.5f, 0x7FFFFFFFu},
        {0.0f, 0x00FFFFFFu},
        {0.999f, 0xFEFFFFFFu},
        {2.0f, 0xFEFFFFFFu},  // low 8 bits of 510
        {std::numeric_limits<float>::quiet_NaN(), 0x00FFFFFFu},
        {std::numeric_limits<float>::infinity(), 0x00FFFFFFu},
    };
    for (const auto& c : cases) {
        GeometryGrid grid(2, 2, FX_GEOMETRY_MESH);
        grid.SetPoint(0, 0, {0, 0, 0}, {c.value, 0, 0});
        ASSERT_EQ(Mesh1(grid.request), 1);
        EXPECT_EQ(grid.Vertex(0, 0).color, c.color) << c.value;
    }
}

TEST(FxMesh, TextureCoordinatesFollowTheFlipFlags)
{
    const struct {
        unsigned uFlip, vOrder;
        float firstU, firstV, lastU, lastV;
    } cases[] = {
        {0, 0, 0.0f, 1.0f, 1.0f, 0.0f},
        {1, 0, 1.0f, 1.0f, 0.0f, 0.0f},
        {0, 1, 0.0f, 0.0f, 1.0f, 1.0f},
        {1, 1, 1.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        // Five columns and three rows give steps of 0.25 in u and 0.5 in v. Row 1 is the middle
        // one, so its v is 0.5 in both orders.
        GeometryGrid grid(5, 3, FX_GEOMETRY_MESH);
        grid.request.nUFlip = c.uFlip;
        grid.request.nVOrder = c.vOrder;
        ASSERT_EQ(Mesh1(grid.request), 1);
        EXPECT_FLOAT_EQ(grid.Vertex(0, 0).tu, c.firstU);
        EXPECT_FLOAT_EQ(grid.Vertex(0, 0).tv, c.firstV);
        EXPECT_FLOAT_EQ(grid.Vertex(4, 2).tu, c.lastU);
        EXPECT_FLOAT_EQ(grid.Vertex(4, 2).tv, c.lastV);
        EXPECT_FLOAT_EQ(grid.Vertex(1, 1).tu, c.uFlip ? 0.75f : 0.25f);
        EXPECT_FLOAT_EQ(grid.Vertex(1, 1).tv, 0.5f);
    }
}

TEST(FxMesh, RefusesBadRequestsWithoutWriting)
{
    // Each row breaks one rule: 2 to 128 columns, 2 to 96 rows, the mesh kind, or a buffer to
    // write to.
    const struct {
        unsigned columns, rows, kind;
        bool buffer;
    } cases[] = {
        {129, 2, FX_GEOMETRY_MESH, true},
        {2, 97, FX_GEOMETRY_MESH, true},
        {1, 2, FX_GEOMETRY_MESH, true},
        {2, 1, FX_GEOMETRY_MESH, true},
        {0, 2, FX_GEOMETRY_MESH, true},
        {2, 0, FX_GEOMETRY_MESH, true},
        {2, 2, FX_GEOMETRY_PARTICLES, true},
        {2, 2, 0, true},
        {2, 2, FX_GEOMETRY_MESH, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalMismatch(Mesh1, c.columns, c.rows, c.kind, c.buffer), "")
            << c.columns << "x" << c.rows << " kind " << c.kind << (c.buffer ? "" : " no buffer");
}

TEST(FxMesh, LargestGridFitsItsBuffer)
{
    GeometryGrid grid(128, 96, FX_GEOMETRY_MESH);
    ASSERT_EQ(Mesh1(grid.request), 1);
    // 127 x 95 cells with six indices each make 72390.
    const std::vector<int> indices = grid.Indices(72390);
    EXPECT_EQ(indices.back(), 128 * 95 - 1);  // (a, d, b) of the last cell ends at b
    EXPECT_EQ(indices[72390 - 2], 128 * 96 - 1);
}

TEST(FxMesh, VectorHelpers)
{
    FX_POINT_3D a{1, 0, 0}, b{0, 1, 0}, out{9, 9, 9};
    VectorOffset(&a, &b, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, -1.0f);
    VectorGetNormal(&a, &b, &out);
    EXPECT_EQ(out.z, 1.0f);

    FX_POINT_3D v{3, 0, 4};
    EXPECT_EQ(VectorNormalize(&v, &out), 1);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);

    // A vector of length 0 is refused with 0 and the output is left as it was, so callers must
    // test the result before using it.
    FX_POINT_3D zero{0, 0, 0}, untouched{7, 7, 7};
    EXPECT_EQ(VectorNormalize(&zero, &untouched), 0);
    EXPECT_EQ(untouched.x, 7.0f);

    // (c - b) x (a - b) over a unit, not just any length.
    FX_POINT_3D p{0, 0, 0}, q{2, 0, 0}, r{0, 2, 0};
    EXPECT_EQ(ComputeFaceNormal(&p, &q, &r, &out), 1);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    FX_POINT_3D line{4, 0, 0};
    EXPECT_EQ(ComputeFaceNormal(&p, &q, &line, &untouched), 0);
    EXPECT_EQ(untouched.z, 7.0f);
}

FX_CUSTOMVERTEXL VertexAtDepth(float z)
{
    FX_CUSTOMVERTEXL vertex{};
    vertex.position = D3DXVECTOR3(0.0f, 0.0f, z);
    return vertex;
}

TEST(FxMesh, SortsIndexRangesByDepth)
{
    const std::vector<FX_CUSTOMVERTEXL> vertices = {VertexAtDepth(5), VertexAtDepth(-1), VertexAtDepth(3),
                                                    VertexAtDepth(0), VertexAtDepth(2), VertexAtDepth(0)};
    FX_CUSTOMVERTEXL* v = const_cast<FX_CUSTOMVERTEXL*>(vertices.data());
    for (auto sort : {ZSort_Vert, BSort_Vert}) {
        std::vector<int> indices = {9, 0, 1, 2, 3, 4, 5, 9};  // sentinels outside the range
        // The end of the range is exclusive: positions 1 to 6 are sorted by rising z. The sentinel
        // 9 is no valid index into the six vertices, so a sort must not look it up. Vertices 3 and
        // 5 share depth 0 and keep their order.
        sort(v, indices.data(), 1, 7);
        EXPECT_EQ(indices, (std::vector<int>{9, 1, 3, 5, 4, 2, 0, 9}));
    }

    // The first run of zero depth within the range points at its own positions.
    std::vector<int> indices = {0, 3, 5, 2, 3};
    // Positions 1 and 2 refer to vertices 3 and 5, both at depth 0, and are overwritten with 1 and
    // 2. Position 4 also refers to depth 0 but lies after the run and stays 3.
    Sort_Eq(v, indices.data(), 0, 5);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST(FxMesh, FigureIsAClosedStarFan)
{
    // Each component is divided by 3, which brings the largest to 1; the result is not a unit
    // vector.
    D3DXVECTOR3 point(2, 2, 3);
    EXPECT_EQ(PointNormalize(&point), 1);
    ExpectVector(point, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f, "point");

    const struct {
        unsigned kind;
        int vertices;
    } counts[] = {{0, 6}, {1, 6}, {2, 10}, {10, 26}, {11, 22}};
    for (const auto& c : counts) {
        EXPECT_EQ(CalcFigureVertexCount(c.kind), c.vertices) << c.kind;
        std::vector<FX_CUSTOMVERTEXL> vertices(size_t(c.vertices) + 1);
        vertices.back().tu = -7.0f;
        SGeometry request;
        request.nKind = c.kind;
        EXPECT_EQ(CalcFigure(vertices.data(), &request, 1.0), 1);
        EXPECT_EQ(vertices.back().tu, -7.0f);  // nothing past the figure
        // The rim starts at vertex 1 and the last vertex repeats it, which closes the fan: of 10
        // vertices, 1 to 9 form the rim and 9 lies on 1.
        const D3DXVECTOR3& first = vertices[1].position;
        const D3DXVECTOR3& last = vertices[size_t(c.vertices) - 1].position;
        EXPECT_NEAR(first.x, last.x, 1e-5f);
        EXPECT_NEAR(first.y, last.y, 1e-5f);
        // Tips at factor x 2 + 1, the points between them at 1.
        EXPECT_NEAR(std::hypot(first.x, first.y), 3.0f, 1e-5f);
        EXPECT_NEAR(std::hypot(vertices[2].position.x, vertices[2].position.y), 1.0f, 1e-5f);
    }
}

} // namespace
