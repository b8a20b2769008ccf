// What a render command word and a frame record's format bits name, as both sides of the
// render link read them.
#include "renderlink/FxRenderProtocol.h"

#include <gtest/gtest.h>

TEST(FxRenderProtocol, ACommandWordNamesItsInputsPixelSizeAndPlanes)
{
    struct Case {
        uint32_t command;
        uint32_t inputs;
        uint32_t pixelSize;
        uint32_t planes;
    };
    const Case cases[] = {
        {0x01000010u, 0, 4, 1},   // no input: the output plane is its own input
        {0x01000011u, 1, 4, 2},
        {0x01000022u, 2, 8, 3},
        {0x01000041u, 1, 16, 2},
        {0x01000003u, 3, 0, 2},   // an input count the client never sends, and no pixel size
        {0x010000F2u, 2, 60, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FxCommandInputs(c.command), c.inputs) << std::hex << c.command;
        EXPECT_EQ(FxCommandPixelSize(c.command), c.pixelSize) << std::hex << c.command;
        EXPECT_EQ(FxCommandPlaneCount(c.command), c.planes) << std::hex << c.command;
    }
    // The word a client makes names what it was made from.
    for (const uint32_t inputs : {0u, 1u, 2u}) {
        for (const uint32_t pixelSize : {4u, 8u, 16u}) {
            const uint32_t command = FxRenderCommand(inputs, pixelSize);
            EXPECT_EQ(command & 0xFF000000u, kCommandRender);
            EXPECT_EQ(FxCommandInputs(command), inputs);
            EXPECT_EQ(FxCommandPixelSize(command), pixelSize);
        }
    }
}

TEST(FxRenderProtocol, FormatBitsNameThePixelSizeAndTheStoredRows)
{
    struct Case {
        uint32_t pixelFormat;
        uint32_t pixelSize;
        int64_t rows;  // of a frame of 7 lines
    };
    const Case cases[] = {
        {0x003u, 4, 7},
        {0x001u, 4, 3},
        {0x102u, 8, 3},
        {0xA03u, 16, 7},
        {0x200u, 16, 3},
        {0x300u, 16, 3},  // both size bits: the larger wins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FxFormatPixelSize(c.pixelFormat), c.pixelSize) << std::hex << c.pixelFormat;
        EXPECT_EQ(FxFormatRows(c.pixelFormat, 7), c.rows) << std::hex << c.pixelFormat;
    }
    for (const uint32_t pixelSize : {4u, 8u, 16u})
        EXPECT_EQ(FxFormatPixelSize(FxPixelSizeFormat(pixelSize)), pixelSize);
    EXPECT_EQ(FxPixelSizeFormat(16), 0xA00u);
    EXPECT_EQ(FxPixelSizeFormat(8), 0x100u);
    EXPECT_EQ(FxPixelSizeFormat(4), 0u);
}
