// The effect description: engine definition block, input streams, effect textures,
// processes, geometry requests and the defaults a failed or new load leaves.
#include "shader/EffectParams.h"
#include "shader/MEShaderEffect.h"
#include "shader/RendererFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Getter = uint32_t (CEffectRenderParams::*)() const;

// Tests look for this line in Errors() to tell a refused definition block from an accepted one.
// The load itself succeeds either way, so the text is the only sign of refusal they have.
const std::string kMissingBlock = " - Bad or missing SasGlobal block.\n";

// One technique drawing into Result, so the block is all that varies.
const std::string kOneProcess = "<Code><Textures><Result/></Textures><Functions>" +
    ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") +
    "</Functions><Techniques><Red output=\"Result\"><P0><PS ID=\"PSRed\"/></P0></Red></Techniques></Code>";

} // namespace

using EffectRenderParamsTest = RendererTest;

// The four words TilingCaps, HostVersion, Type and MediaCaps are all valid to begin with, and a
// row changes or drops one of them, so a refused block can be traced to that word. EffectID is
// different: when it is absent it reads 100, when its text is no number it reads 0, and the block
// stays valid in both cases.
TEST_F(EffectRenderParamsTest, EngineDefinitionWordsSetFieldsAndValidity)
{
    const std::string tiling = "<TilingCaps>any</TilingCaps>";
    const std::string host = "<HostVersion>1</HostVersion>";
    const std::string type = "<Type>filter</Type>";
    const std::string media = "<MediaCaps>video</MediaCaps>";
    // The value alone cannot show whether a word was taken. TilingCaps "none" and the wrongly
    // cased "Any" both read 0, but only "none" leaves the block valid, so a row states both facts.
    struct Row {
        std::string globals;
        // A pointer to member lets one loop read a different field for each row; it has to be
        // called on an object, as (renderer.*row.getter)().
        Getter getter;
        uint32_t expected;
        bool valid;
    } rows[] = {
        {tiling + host + type + media, &CEffectRenderParams::GetEffectTilingCaps, 1, true},
        {"<TilingCaps>overlap</TilingCaps>" + host + type + media, &CEffectRenderParams::GetEffectTilingCaps, 128, true},
        {"<TilingCaps>none</TilingCaps>" + host + type + media, &CEffectRenderParams::GetEffectTilingCaps, 0, true},
        {"<TilingCaps>Any</TilingCaps>" + host + type + media, &CEffectRenderParams::GetEffectTilingCaps, 0, false},
        {tiling + host + "<Type>filter2i</Type>" + media, &CEffectRenderParams::GetEffectType, 2, true},
        {tiling + host + "<Type>filter3i</Type>" + media, &CEffectRenderParams::GetEffectType, 3, true},
        {tiling + host + "<Type>filter4i</Type>" + media, &CEffectRenderParams::GetEffectType, 4, true},
        {tiling + host + "<Type>transition</Type>" + media, &CEffectRenderParams::GetEffectType, 16, true},
        {tiling + host + "<Type>generator</Type>" + media, &CEffectRenderParams::GetEffectType, 32, true},
        {tiling + host + "<Type>Filter</Type>" + media, &CEffectRenderParams::GetEffectType, 0, false},
        {tiling + host + type + "<MediaCaps>any</MediaCaps>", &CEffectRenderParams::GetEffectMediaCaps, 3, true},
        {tiling + host + type + "<MediaCaps>audio</MediaCaps>", &CEffectRenderParams::GetEffectMediaCaps, 0, false},
        {tiling + host + type, &CEffectRenderParams::GetEffectMediaCaps, 0, false},
        {tiling + type + media, &CEffectRenderParams::GetEffectHostVersion, 100, false},
        {tiling + "<HostVersion>0</HostVersion>" + type + media, &CEffectRenderParams::GetEffectHostVersion, 100, false},
        {tiling + "<HostVersion>1073741825</HostVersion>" + type + media, &CEffectRenderParams::GetEffectHostVersion,
            100, false},
        {tiling + "<HostVersion>1073741824</HostVersion>" + type + media, &CEffectRenderParams::GetEffectHostVersion,
            0x40000000, true},
        {tiling + "<HostVersion>-5</HostVersion>" + type + media, &CEffectRenderParams::GetEffectHostVersion, 100,
            false},
        {tiling + host + type + media, &CEffectRenderParams::GetEffectID, 100, true},
        {tiling + host + type + media + "<EffectID>327937</EffectID>", &CEffectRenderParams::GetEffectID, 327937, true},
        {tiling + host + type + media + "<EffectID>none</EffectID>", &CEffectRenderParams::GetEffectID, 0, true},
    };
    // All rows load into the same renderer, so they also check that nothing leaks from one load to
    // the next. The row without HostVersion expects 100 although the load before it set 1. The
    // upper bound is inclusive: 1073741824 is kept, and one more falls back to 100.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.globals);
        // A bad definition block must not fail the load. Rows marked invalid pass through here
        // too, and their error is read afterwards.
        ASSERT_TRUE(Load(RenderEffect(row.globals, kOneProcess)));
        EXPECT_EQ((renderer.*row.getter)(), row.expected);
        // Not finding the line is compared with the valid flag, so the check fails both when an
        // expected error is missing and when an unexpected one appears.
        EXPECT_EQ(Errors().find(kMissingBlock) == std::string::npos, row.valid) << Errors();
    }
}

// Covers the free texts of the block, which are stored as written, and then their return to empty
// when the next effect does not name them.
TEST_F(EffectRenderParamsTest, EngineDefinitionTextsAndVersion)
{
    // Neither a presets folder nor an effect folder is given here. The presets folder is then
    // expected to equal the effect name, "Soft Wipe", and the effect folder to be the default
    // below [sys].
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals +
            "<EffectName>Soft Wipe</EffectName><EffectPackage>Pack</EffectPackage><EffectHelp>wipe.html</EffectHelp>"
            "<TarlesFolder>Maps</TarlesFolder><Flags>multi_fx</Flags><SasVersion v0=\"2\" v1=\"7\" v2=\"13\"/>"
            "<SasEffectAuthoring>Author</SasEffectAuthoring><SasEffectSource>Src</SasEffectSource>"
            "<SasEffectAuthoringSoftware>Editor</SasEffectAuthoringSoftware>"
            "<SasEffectCategory>Wipes</SasEffectCategory><SasEffectCompany>Company</SasEffectCompany>"
            "<SasEffectDescription>Desc</SasEffectDescription><SasEffectHelp>Help</SasEffectHelp>"
            "<SasEffectRevision>r5</SasEffectRevision>",
        kOneProcess)));
    EXPECT_EQ(Errors(), "");
    // The pairs hold references to the strings, not copies, so they have to be compared before the
    // second load further down resets the renderer.
    const std::pair<const CFxString&, const char*> texts[] = {
        {renderer.GetEffectName(), "Soft Wipe"},
        {renderer.GetEffectPack(), "Pack"},
        {renderer.GetEffectHelpFile(), "wipe.html"},
        {renderer.GetPresetsFolder(), "Soft Wipe"},
        {renderer.GetTarlesFolder(), "Maps"},
        {renderer.GetEffectFlags(), "multi_fx"},
        {renderer.GetEffectFolder(), "[sys]/xFx"},
        {renderer.GetEffectAuthor(), "Author"},
        {renderer.GetEffectSource(), "Src"},
        {renderer.GetEffectAuthoringSoftware(), "Editor"},
        {renderer.GetEffectCategory(), "Wipes"},
        {renderer.GetEffectCompany(), "Company"},
        {renderer.GetEffectDescription(), "Desc"},
        {renderer.GetEffectHelp(), "Help"},
        {renderer.GetEffectRevision(), "r5"},
    };
    for (const auto& [actual, expected] : texts)
        EXPECT_EQ(actual.str(), expected);
    // The attributes v0, v1 and v2 become major, minor and revision in that order. Three different
    // numbers are used so that a swap would show.
    EXPECT_EQ(renderer.GetEffectVersionMajor(), 2u);
    EXPECT_EQ(renderer.GetEffectVersionMinor(), 7u);
    EXPECT_EQ(renderer.GetEffectVersionRevision(), 13u);
    // The parameter table exists after a good load even though no user parameters were passed, so
    // callers can tell an effect with an empty table from a failed load, which leaves a null
    // pointer.
    ASSERT_NE(renderer.GetEffectParameters(), nullptr);

    // A second effect starts from the defaults: what it does not name is empty again.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kOneProcess)));
    EXPECT_TRUE(renderer.GetEffectSource().IsEmpty());
    EXPECT_TRUE(renderer.GetEffectName().IsEmpty());
    EXPECT_EQ(renderer.GetEffectVersionMajor(), 0u);
}

// A folder is kept only if it starts with [sys], compared without regard to case and stored with
// the case it was written in. Anything else is replaced as a whole by the default: "Mine/Fx"
// becomes "[sys]/xFx", not "[sys]/Mine/Fx".
TEST_F(EffectRenderParamsTest, EffectFolderAlwaysLiesBelowTheSystemFolder)
{
    // The boundary rows are "[sys]" alone, which is just long enough to be kept, and "[sy", which
    // is shorter than the prefix and must be refused without a match on the part that is there.
    const std::pair<std::string, std::string> rows[] = {
        {"", "[sys]/xFx"},
        {"<EffectFolder></EffectFolder>", "[sys]/xFx"},
        {"<EffectFolder>Mine/Fx</EffectFolder>", "[sys]/xFx"},
        {"<EffectFolder>[SyS]/Mine</EffectFolder>", "[SyS]/Mine"},
        {"<EffectFolder>[sys]</EffectFolder>", "[sys]"},
        {"<EffectFolder>[sy</EffectFolder>", "[sys]/xFx"},
    };
    for (const auto& [annotation, folder] : rows) {
        ASSERT_TRUE(Load(RenderEffect(kValidGlobals + annotation, kOneProcess)));
        EXPECT_EQ(renderer.GetEffectFolder().str(), folder) << annotation;
    }
}

// The number after INPUTSTREAM picks the slot: no number means slot 0, and a plus sign is
// accepted, so "+4" is slot 4. Valid slots run from 0 to 7.
TEST_F(EffectRenderParamsTest, InputStreamsDeclareSlotsAndReportBadIds)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, R"(<Code><Textures>
        <First Semantic="INPUTSTREAM" format="A8R8G8B8"/>
        <Map Semantic="INPUTSTREAM2" type="starle"/>
        <Noise Semantic="INPUTSTREAM3" type="noise"/>
        <Grad Semantic="INPUTSTREAM+4" type="tarle"/>
        <Other Semantic="INPUTSTREAM5" type="Noise"/>
        <TooFar Semantic="INPUTSTREAM8"/>
        <Negative Semantic="INPUTSTREAM-1"/>
        <Lower Semantic="inputstream6"/>
        <Result/></Textures></Code>)")));
    // Ids outside the range are reported and the elements dropped. They do not turn into effect
    // textures either, which is why the texture count further down is 2, for Lower and Result, and
    // not 4.
    EXPECT_NE(Errors().find(" - Bad input stream id=8\n"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find(" - Bad input stream id=-1\n"), std::string::npos) << Errors();
    EXPECT_EQ(renderer.GetInputStream(0).name.str(), "First");
    EXPECT_EQ(renderer.GetInputStream(0).format.str(), "A8R8G8B8");
    // Indexed by slot: starle gives 3 in slot 2, noise gives 1 in slot 3 and tarle gives 2 in slot
    // 4. "Noise" in slot 5 differs in case, so its type stays 0 while the slot is still available.
    // A type of 0 therefore does not mean that a slot is empty.
    const uint32_t types[8] = {0, 0, 3, 1, 2, 0, 0, 0};
    const int available[8] = {1, 0, 1, 1, 1, 1, 0, 0};
    for (uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(renderer.GetInputType(n), types[n]) << n;
        EXPECT_EQ(renderer.IsInputAvailable(n), available[n]) << n;
    }
    // Slots past the end can be asked for and answer as if empty, so a caller need not check the
    // range first.
    EXPECT_EQ(renderer.GetInputType(9), 0u);
    EXPECT_EQ(renderer.IsInputAvailable(8), 0);
    // Five slots are available, yet the count is 1. It matches the unbroken run that starts at
    // slot 0, and slot 1 is missing here. Use IsInputAvailable to find out about a single slot.
    EXPECT_EQ(renderer.GetAvailableInputsCount(), 1u);
    EXPECT_EQ(renderer.GetMaxInputsCount(), 8u);
    // "inputstream6" is no input: it became an effect texture.
    EXPECT_EQ(renderer.GetEffectTextures().size(), 2u);

    // The same rule from the other side: with slot 1 filled and slot 0 empty the run has no start,
    // so the count is 0 although an input exists.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, R"(<Code><Textures><B Semantic="INPUTSTREAM1"/></Textures></Code>)")));
    EXPECT_EQ(renderer.GetAvailableInputsCount(), 0u);
    EXPECT_EQ(renderer.IsInputAvailable(1), 1);
}

// The depth is the number of bytes in a channel: 8 bits give 1, 16 give 2 and 32 give 4. A format
// that is missing or unknown does not fail the load; the texture gets a depth of 2, the same
// number as the last argument of SetOutputDimensions.
TEST_F(EffectRenderParamsTest, EffectTexturesTakeTheirDeclaredDepth)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, R"(<Code><Textures>
        <T8 format="A8R8G8B8"/><T16 format="A16B16G16R16"/><TF format="A32B32G32R32F"/>
        <Plain/><Odd format="R5G6B5"/></Textures></Code>)")));
    EXPECT_NE(Errors().find(" - Bad texture format. (R5G6B5) paramName=Odd; one of: "), std::string::npos) << Errors();
    // The size has to be set before any texture is made, since width and height are taken from it:
    // 4 by 2 is what each texture reports below.
    ASSERT_EQ(renderer.SetOutputDimensions(4, 2, 2), 0u);
    std::vector<std::pair<std::string, uint32_t>> depths;
    for (const auto& [handle, texture] : renderer.GetEffectTextures()) {
        // Made when first drawn into or read, not when the size is set.
        EXPECT_EQ(texture->hTexture, 0u);
        ASSERT_EQ(renderer.MakeEffectTexture(texture.get()), 0u);
        // Depths are gathered in the order of iteration and compared as a list, so the test also
        // requires that the textures keep the order in which they were declared.
        depths.emplace_back(texture->name.str(), texture->nDepth);
        EXPECT_NE(texture->hTexture, 0u);
        EXPECT_EQ(texture->nWidth, 4u);
        EXPECT_EQ(texture->nHeight, 2u);
    }
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"T8", 1}, {"T16", 2}, {"TF", 4}, {"Plain", 2}, {"Odd", 2}};
    EXPECT_EQ(depths, expected);
}

// A technique yields a process even when its output cannot be used. Five are declared and five are
// counted, so a process keeps the index of its technique, and code that walks the list must expect
// a null hOutput.
TEST_F(EffectRenderParamsTest, ProcessesNameOutputsGeometryAndShaderVersion)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, "<Code><Textures><Result/></Textures><Functions>" +
            ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") + R"(</Functions><Techniques>
        <Plain output="Result"><P0><PS ID="PSRed"/></P0></Plain>
        <Unnamed><P0><PS ID="PSRed"/></P0></Unnamed>
        <NotTexture output="Gain" FXGeometry="auto_particle1"><P0><PS ID="PSRed"/></P0></NotTexture>
        <Mesh output="Result" FXGeometry="auto_mesh1"><P0><PS ID="PSRed"/></P0></Mesh>
        <Odd output="Result" FXGeometry="auto_cube"><P0><PS ID="PSRed"/></P0></Odd>
        </Techniques></Code>)",
        R"(<Gain Type="float"><Default v0="1"/></Gain>)")));
    EXPECT_NE(Errors().find(" - 'output' not specified for technique=Unnamed\n"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find(" - Bad process output stream type specified (expected texture) Param Name=Gain\n"),
        std::string::npos)
        << Errors();
    ASSERT_EQ(renderer.GetProcessOutputsCount(), 5u);
    const auto& processes = renderer.GetProcesses();
    // Result is the only texture declared, so the first entry is the one wanted. Its key is the
    // very pointer that a process holds as its output.
    XFX3DTEXTURE* result = renderer.GetEffectTextures().begin()->first;
    EXPECT_EQ(processes[0].hOutput, result);
    // Two ways to end up without an output: Unnamed has no output attribute, and NotTexture names
    // Gain, which exists but is a float parameter.
    EXPECT_EQ(processes[1].hOutput, nullptr);
    EXPECT_EQ(processes[2].hOutput, nullptr);
    EXPECT_EQ(processes[2].geometry.str(), "auto_particle1");
    EXPECT_EQ(processes[3].geometry.str(), "auto_mesh1");
    // An unknown geometry word is still stored with its process. It only has no effect on the
    // geometry of the effect as a whole, which stays 1 from auto_mesh1 before it.
    EXPECT_EQ(processes[4].geometry.str(), "auto_cube");
    // The last technique naming a known geometry wins.
    EXPECT_EQ(renderer.GetEffectGeometry(), 1u);
    // Every pass reports shader version 4.0 for both stages.
    EXPECT_EQ(renderer.GetEffectShaderVersion(), 0x04000400u);

    // Without code there is no pass to report a version, so the default shows: 0x0300 in the upper
    // half and 0x0400 in the lower. The process count and geometry left by the previous effect
    // must be gone as well.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, "")));
    EXPECT_EQ(renderer.GetEffectShaderVersion(), 0x3000400u);
    EXPECT_EQ(renderer.GetProcessOutputsCount(), 0u);
    EXPECT_EQ(renderer.GetEffectGeometry(), 0u);
}

// A renderer that held a working effect must look new after a failed load, so that no name,
// checksum or process of the old effect can be taken for the current one.
TEST_F(EffectRenderParamsTest, FailedLoadLeavesEveryDefault)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals + "<EffectName>A</EffectName>", kOneProcess)));
    const uint64_t checksum = renderer.GetCheckSum();
    const std::string text = RenderEffect(kValidGlobals + "<EffectName>A</EffectName>", kOneProcess);
    // The checksum depends on the text alone. A caller can compute it without a renderer and
    // compare it with the loaded effect, and loading the same text again gives the same number.
    EXPECT_EQ(checksum, CMEShaderEffect::CalcCheckSum(text.c_str()));
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(renderer.GetCheckSum(), checksum);

    // One text is empty and the other is cut off with its elements still open. The first has to
    // clear a loaded effect; the second then fails on a renderer that is already cleared.
    for (const std::string& bad : {std::string(), std::string("<Qivra><Effect>")}) {
        // LoadEffect is called directly here because its exact result matters: 0x80004005 is the
        // general failure code E_FAIL. SetOutputDimensions returns the same code below, as there
        // is no effect to size.
        EXPECT_EQ(renderer.LoadEffect(bad.c_str(), static_cast<uint32_t>(bad.size())), 0x80004005u);
        EXPECT_EQ(renderer.GetCheckSum(), 0u);
        EXPECT_EQ(renderer.GetEffect(), nullptr);
        EXPECT_EQ(renderer.GetEffectParameters(), nullptr);
        EXPECT_TRUE(renderer.GetEffectName().IsEmpty());
        EXPECT_EQ(renderer.GetEffectHostVersion(), 100u);
        EXPECT_EQ(renderer.GetEffectID(), 100u);
        EXPECT_EQ(renderer.GetEffectShaderVersion(), 0x3000400u);
        EXPECT_EQ(renderer.GetProcessOutputsCount(), 0u);
        EXPECT_EQ(renderer.GetAvailableInputsCount(), 0u);
        EXPECT_EQ(renderer.SetOutputDimensions(4, 4, 1), 0x80004005u);
    }
}

TEST_F(EffectRenderParamsTest, UserParametersReachTheParameterTable)
{
    // The element name becomes the variable name in the table. The UIWidget is needed for that,
    // since a parameter without a widget is left out.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kOneProcess,
        R"(<Softness Type="float" Columns="1"><Default v0="0.25"/><UIWidget>slider</UIWidget></Softness>)")));
    ASSERT_NE(renderer.GetEffectParameters(), nullptr);
    EXPECT_EQ(renderer.GetEffectParameters()->GetParamsCount(), 1u);
    EXPECT_EQ(renderer.GetEffectParameters()->GetParamAt(0).varName.str(), "Softness");
}

// A request is either stored whole or refused, and a refusal with 13 also drops the request that
// was stored before it, so stale geometry cannot be drawn by mistake.
TEST_F(EffectRenderParamsTest, SetGeometryKeepsOnlyWellFormedRequests)
{
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kOneProcess)));
    // A 2 x 2 grid: positions, then per-point values.
    const FX_POINT_3D points[8] = {
        {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    struct Row {
        // Kind 1 is a mesh and kind 2 particles; 0 and 3 lie just outside. The huge grid matters
        // because its point count, multiplied in 32 bits, wraps round to 1 and would pass for a
        // tiny grid.
        uint32_t columns, rows, kind;
        const FX_POINT_3D* points;
        uint32_t result;
    } rows[] = {
        {2, 2, 1, points, 0},
        {2, 2, 2, points, 0},
        {2, 2, 3, points, 13},
        {2, 2, 0, points, 13},
        {0, 2, 1, points, 13},
        {2, 0, 1, points, 13},
        {2, 2, 1, nullptr, 13},
        // No buffer can hold a grid this large: refused before anything is copied.
        {0xFFFFFFFF, 0xFFFFFFFF, 1, points, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.columns << "x" << row.rows << " kind " << row.kind);
        // A good request is stored first for every row. Without it, an empty buffer after a
        // refusal could just mean that nothing had ever been set.
        ASSERT_EQ(renderer.SetGeometry(2, 2, 1, points, 1, 0, 0.5f, 1, 2, 3, 4, 5), 0u);
        EXPECT_EQ(renderer.SetGeometry(row.columns, row.rows, row.kind, row.points, 1, 1, 0.25f, 7, 8, 1, 2, 3),
            row.result);
        const SGeometry& geometry = renderer.GetGeometryRequest();
        if (row.result == 0) {
            ASSERT_NE(geometry.pBuffer, nullptr);
            EXPECT_EQ(geometry.nKind, row.kind);
            EXPECT_EQ(geometry.nVOrder, 1u);
            // The arguments differ from those of the setup call, which passed 1 here and 5 for
            // fV4, so finding 7 and 3 shows that the new request replaced the old one.
            EXPECT_EQ(geometry.nI1, 7u);
            EXPECT_EQ(geometry.fV4, 3.0f);
            // The size covers all 8 points, so both the four positions and the four per-point
            // values behind them must have arrived unchanged.
            EXPECT_EQ(std::memcmp(geometry.pBuffer, points, sizeof(points)), 0);
            // The builder turned the points into vertices: white for a mesh, the point's
            // values (red here) for particles.
            EXPECT_EQ(GeometryVertices(geometry)[3].position.x, 1.0f);
            // The mask removes the top byte, so only the colour channels count. Red sits in the
            // lowest byte, which is why the value {1, 0, 0} is expected as 0x0000FF.
            EXPECT_EQ(GeometryVertices(geometry)[3].color & 0xFFFFFFu, row.kind == 1 ? 0xFFFFFFu : 0x0000FFu);
        } else if (row.result == 13) {
            EXPECT_EQ(geometry.pBuffer, nullptr);
            EXPECT_EQ(geometry.nColumns + geometry.nRows + geometry.nKind + geometry.nUFlip + geometry.nVOrder, 0u);
        }
    }
}

// Sizes are rounded up to a power of two, and 0 still gives 1. Above 2048 the result is 0, meaning
// that no size fits, so a caller has to check for it before using the number.
TEST(CalcMinTextureSize, SmallestPowerOfTwoUpTo2048)
{
    // 1025 rounds up to 2048, the largest answer, while 2049 already gives 0. The largest 32-bit
    // value checks that the search ends and does not wrap round to a small size.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1025, 2048}, {2048, 2048}, {2049, 0}, {0xFFFFFFFF, 0}};
    for (const auto& [size, expected] : rows)
        EXPECT_EQ(CEffectRenderParams::CalcMinTextureSize(size), expected) << size;
}

// An unknown word is reported with the place, the word and the full list of words accepted there,
// and the effect still loads. The lists are compared literally, so adding or reordering an
// accepted word means changing the expected lines too.
TEST_F(EffectRenderParamsTest, AWordNotTakenIsNamedWithTheWordsTakenThere)
{
    const std::string tiling = "<TilingCaps>any</TilingCaps>";
    const std::string host = "<HostVersion>1</HostVersion>";
    const std::string type = "<Type>filter</Type>";
    const std::string media = "<MediaCaps>video</MediaCaps>";
    // The text stops inside an open Techniques element. A row that uses it must add its technique
    // and close both Techniques and Code.
    const std::string code = "<Code><Textures><output/></Textures><Functions>" +
        ColourFunction("PSRed", "1.0, 0.0, 0.0, 1.0") + "</Functions><Techniques>";
    const std::string slider = "<UIWidget>slider</UIWidget>";
    const std::string widgets = "slider, angle, color, menu, option, tarle, ctarle, starle, random, auto_random";
    struct Row {
        std::string globals;
        std::string code;
        std::string parameters;
        // This is searched for as a part of the log, so other messages may stand around it. The
        // first row joins two lines, which also requires the missing block message to follow
        // directly after the one about Type.
        std::string line;
    } rows[] = {
        {tiling + host + "<Type>effect</Type>" + media, kOneProcess, "",
            " - Globals: Type \"effect\" is unknown; one of: filter, filter2i, filter3i, filter4i, transition, "
            "generator\n" + kMissingBlock},
        {host + type + media, kOneProcess, "", " - Globals: no TilingCaps; one of: any, overlap, none\n"},
        {tiling + host + type + "<MediaCaps>audio</MediaCaps>", kOneProcess, "",
            " - Globals: MediaCaps \"audio\" is unknown; one of: any, video\n"},
        {tiling + "<HostVersion>0</HostVersion>" + type + media, kOneProcess, "",
            " - Globals: HostVersion \"0\" is not a whole number from 1 to 1073741824\n"},
        {tiling + type + media, kOneProcess, "", " - Globals: no HostVersion; a whole number from 1 to 1073741824\n"},
        {kValidGlobals, "<Code><Textures><N Semantic=\"INPUTSTREAM3\" type=\"noize\"/></Textures></Code>", "",
            " - Texture N: type \"noize\" is unknown; one of: noise, tarle, starle\n"},
        {kValidGlobals, "<Code><Textures><T format=\"RGBA8\"/></Textures></Code>", "",
            " - Bad texture format. (RGBA8) paramName=T; one of: A8R8G8B8, A16B16G16R16, A32B32G32R32F\n"},
        {kValidGlobals, "<Code><Textures><T Reduce=\"0\"/></Textures></Code>", "",
            " - Bad texture reduction. (0) paramName=T; N or AxD, whole numbers from 1 to 64\n"},
        {kValidGlobals, code + "<Red redraw=\"always\"><P0><PS ID=\"PSRed\"/></P0></Red></Techniques></Code>", "",
            " - Technique Red: redraw \"always\" is unknown; one of: changes\n"},
        {kValidGlobals, code + "<Red FXGeometry=\"mesh\"><P0><PS ID=\"PSRed\"/></P0></Red></Techniques></Code>", "",
            " - Technique Red: FXGeometry \"mesh\" is unknown; one of: auto_mesh1, auto_particle1, auto_particle2\n"},
        {kValidGlobals, code + "<Red><P0><PS ID=\"PSRed\"/><FS/></P0></Red></Techniques></Code>", "",
            " - Pass Red/P0: element \"FS\" is unknown; one of: VS, PS\n"},
        {kValidGlobals, "<Code><Textures><T/></Textures><Samplers><S Texture=\"T\" MinFilter=\"Nearest\"/></Samplers></Code>",
            "", " - Sampler S: MinFilter \"Nearest\" is unknown; one of: None, Point, Linear, Anisotropic\n"},
        {kValidGlobals, "<Code><Variables><V Type=\"float2\"/></Variables></Code>", "",
            " - Variable V: Type \"float2\" is unknown; one of: bool, int, float\n"},
        {kValidGlobals, "<Code><Textures/><Technique/></Code>", "",
            " - Code: element \"Technique\" is unknown; one of: Variables, Textures, Samplers, Functions, Techniques\n"},
        {kValidGlobals, "<Parameter/>" + kOneProcess, "",
            " - Effect: element \"Parameter\" is unknown; one of: Globals, Parameters, Code\n"},
        {kValidGlobals, kOneProcess, "<P Type=\"float\"><Default v0=\"0.5\"/></P>",
            " - Parameter 'P' is left out: it has no UIWidget; one of: " + widgets + "\n"},
        {kValidGlobals, kOneProcess, "<P Type=\"float\"><UIWidget>knob</UIWidget></P>",
            " - Parameter 'P' is left out: UIWidget \"knob\" is unknown; one of: " + widgets + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_TRUE(Load(RenderEffect(row.globals, row.code, row.parameters)));
        EXPECT_NE(Errors().find(row.line), std::string::npos) << Errors();
    }
    // A document that uses every word rightly draws no line at all; a parameter with a widget
    // is kept.
    ASSERT_TRUE(Load(RenderEffect(kValidGlobals, kOneProcess,
        "<P Type=\"float\">" + slider + "</P><M Type=\"int\"><UIType>menu</UIType></M>")));
    // The earlier rows all logged something, so an empty log also shows that messages do not carry
    // over from one load to the next.
    EXPECT_EQ(Errors(), "");
    ASSERT_NE(renderer.GetEffectParameters(), nullptr);
    // Both parameters are kept: P names its widget with UIWidget and M with UIType, so either
    // element is enough. Neither has a Default, which is not reported.
    EXPECT_EQ(renderer.GetEffectParameters()->GetParamsCount(), 2u);
}
