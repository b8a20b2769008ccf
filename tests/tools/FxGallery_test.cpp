// fxgallery's contact sheet of pictures another program wrote: five across in the order
// given, on the sheet's ground with gaps between them; pictures of different sizes or none
// write no sheet.
#include "foundation/FxRoot.h"
#include "pictures/FxToolPictures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string SolidPicture(const std::string& name, int width, int height, uint8_t red)
{
    const std::string path = FxRootPrefix() + "/" + name + ".png";
    FxToolPicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.rgba.insert(picture.rgba.end(), {red, 0, 0, 255});
    EXPECT_TRUE(FxWritePng(path, picture));
    return path;
}

} // namespace

TEST(FxGalleryPictures, SixPicturesGoFiveAcrossThenOnTheNextRow)
{
    std::vector<std::string> args{"pictures", "--output", FxRootPrefix() + "/sheet.png"};
    for (int n = 0; n < 6; ++n)
        args.push_back(SolidPicture("frame" + std::to_string(n), 4, 3, static_cast<uint8_t>(40 * n)));
    ASSERT_EQ(RunProgram(FX_GALLERY_PROGRAM, args), 0);
    FxToolPicture sheet;
    ASSERT_TRUE(FxReadPicture(FxRootPrefix() + "/sheet.png", sheet));
    // Five columns and two rows of 4 x 3 with 8-pixel gaps around them.
    EXPECT_EQ(sheet.width, 5 * (4 + 8) + 8);
    EXPECT_EQ(sheet.height, 2 * (3 + 8) + 8);
    auto red = [&](int x, int y) { return sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4]; };
    EXPECT_EQ(red(8, 8), 0);                 // the first picture
    EXPECT_EQ(red(8 + 4 * 12 + 3, 8 + 2), 160);  // the fifth, at its bottom right
    EXPECT_EQ(red(8, 8 + 11), 200);          // the sixth opens the second row
    EXPECT_EQ(red(8 + 12, 8 + 11), 32);      // and the ground is left beside it
    EXPECT_EQ(red(4, 4), 32);
}

TEST(FxGalleryPictures, PicturesOfDifferentSizesOrNoneWriteNoSheet)
{
    const std::string sheet = FxRootPrefix() + "/refused.png";
    const struct {
        std::vector<std::string> pictures;
        int status;
    } cases[] = {
        {{SolidPicture("small", 4, 3, 10), SolidPicture("large", 5, 3, 10)}, 2},
        {{FxRootPrefix() + "/missing.png"}, 2},
        {{}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"pictures", "--output", sheet};
        args.insert(args.end(), c.pictures.begin(), c.pictures.end());
        EXPECT_EQ(RunProgram(FX_GALLERY_PROGRAM, args), c.status) << c.pictures.size();
        EXPECT_FALSE(std::filesystem::exists(sheet));
    }
}
