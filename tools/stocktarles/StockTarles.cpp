// stocktarles: makes the stock gradient maps and lays out their library.
//
//   stocktarles maps OUT_DIR
//       Draws every stock map as a 16-bit greyscale PNG of 1920 x 1080 pixels,
//       OUT_DIR/<category>/<name>.png.
//   stocktarles library
//       Run by the install step once the maps are in place below the engine's shared
//       gradient-map folder (docPath + "/System/Tf", under VELQUIN_ROOT). Writes one reference
//       file per map into the shared folder's gradient-map library, so the plug-in's
//       gradient-map menu, open panel and the browser list them:
//         <shared>/Tarles/<library>/<n>. <category>/<nn> <name>.qivs
//       A reference file holds the map's path below that folder, led by "<TFFolder>" (so the
//       library works wherever the root is), and a zero byte. The sub-folder names
//       carry a '.' because the plug-in's menu only descends into such folders; the leading
//       number orders them and is not shown ("01 Iris Box" is listed as "Iris Box").
//
// Files are written whole or not at all. Exit status: 0 done, 1 the work failed (no maps found,
// a write failure), 2 a wrong command line.
#include "StockMaps.h"

#include "effect/FxHostProfile.h"
#include "engine/FxTarleText.h"
#include "foundation/FxRoot.h"

#include "pictures/FxOutputFile.h"
#include "pictures/FxOutputFolder.h"
#include "pictures/FxToolCommand.h"
#include "pictures/FxToolPictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Full HD: an HD or 4K frame stretches the map by a whole factor at most two, and the engine
// interpolates between its pixels.
constexpr int kMapWidth = 1920;
constexpr int kMapHeight = 1080;

// The library every transition effect names as its "TarlesFolder".
constexpr const char* kLibraryName = "Tavelline";
constexpr const char* kFavourites = "--My Favorites--";
// The plug-in keeps a gradient-map reference in a 260-byte field with its terminator.
constexpr size_t kMaxReference = 259;

// Menu order of the categories; folders not named here follow in name order.
const std::vector<std::string> kCategoryOrder = {"Wipes", "Irises", "Shapes", "Clocks", "Patterns", "Textures",
                                                 "Generated"};

const FxToolCommand kCommand("stocktarles",
    "usage: stocktarles maps OUT_DIR\n"
    "       stocktarles library\n"
    "Draws the stock gradient maps as 16-bit PNG files, or lists the installed ones in the\n"
    "shared gradient-map library below VELQUIN_ROOT.\n");

int WriteMaps(const fs::path& out)
{
    std::vector<std::unique_ptr<FxOutputFolder>> folders;
    int count = 0;
    for (const StockMap& map : StockMapTable()) {
        const fs::path folder = out / map.folder;
        folders.push_back(std::make_unique<FxOutputFolder>());
        std::string error;
        if (!folders.back()->Make(folder.string(), error))
            return kCommand.Fail(error);
        const std::vector<uint16_t> levels = DrawStockMap(map, kMapWidth, kMapHeight);
        const std::string path = (folder / (std::string(map.name) + ".png")).string();
        if (!FxWriteGreyPng16(path, kMapWidth, kMapHeight, levels, &error))
            return kCommand.Fail(error);
        kCommand.Progress(++count, static_cast<int>(StockMapTable().size()));
    }
    for (const auto& folder : folders)
        folder->Keep();
    return kFxToolDone;
}

bool IsMapFile(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".png" || ext == ".trg";
}

std::vector<fs::path> SortedEntries(const fs::path& folder, bool directories)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (directories ? e.is_directory() : (e.is_regular_file() && IsMapFile(e.path())))
            entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool WriteReference(const fs::path& file, const std::string& reference, std::string& error)
{
    return FxWriteOutputFile(file.string(), std::string_view(reference.c_str(), reference.size() + 1), error);  // with its zero byte
}

int WriteLibrary()
{
    const fs::path maps = std::string(FxHostProfile::docPath.str()) + FxHostProfile::lpDataSysTfFolder;
    const fs::path library = fs::path(FxRootPath("/Users/Shared/Velquin/Tavelline").str()) / "Tarles" / kLibraryName;

    std::vector<fs::path> categories = SortedEntries(maps, true);
    auto rank = [](const fs::path& p) {
        const auto at = std::find(kCategoryOrder.begin(), kCategoryOrder.end(), p.filename().string());
        return static_cast<size_t>(at - kCategoryOrder.begin());
    };
    std::stable_sort(categories.begin(), categories.end(),
                     [&](const fs::path& a, const fs::path& b) { return rank(a) < rank(b); });

    std::error_code ec;
    fs::create_directories(library / kFavourites, ec);
    if (ec)
        return kCommand.Fail("cannot make the folder " + (library / kFavourites).string() + ": " + ec.message());
    int written = 0, number = 0;
    for (const fs::path& category : categories) {
        const std::vector<fs::path> files = SortedEntries(category, false);
        if (files.empty())
            continue;
        const fs::path folder = library / (std::to_string(++number) + ". " + category.filename().string());
        fs::create_directories(folder, ec);
        int item = 0;
        for (const fs::path& file : files) {
            // Relative to the install, so the maps work wherever the root is moved.
            const std::string reference =
                kFxTarleFolderPrefix + ("/" + file.lexically_relative(maps).generic_string());
            if (reference.size() > kMaxReference)
                return kCommand.Fail("path too long for a reference (" + std::to_string(reference.size())
                    + " bytes, at most " + std::to_string(kMaxReference) + "): " + reference);
            char prefix[8];
            std::snprintf(prefix, sizeof prefix, "%02d ", ++item % 100);
            const fs::path target = folder / (prefix + file.stem().string() + ".qivs");
            std::string error;
            if (ec)
                return kCommand.Fail("cannot make the folder " + folder.string() + ": " + ec.message());
            if (!WriteReference(target, reference, error))
                return kCommand.Fail(error);
            ++written;
        }
    }
    if (written == 0)
        return kCommand.Fail("no gradient maps in " + maps.string());
    return kFxToolDone;
}

}  // namespace

int main(int argc, char** argv)
{
    if (kCommand.AnswersHelp(argc, argv))
        return kFxToolDone;
    if (argc < 2)
        return kCommand.Usage();
    const std::string_view command = argv[1];
    if (command == "maps" && argc == 3)
        return WriteMaps(argv[2]);
    if (command == "library" && argc == 2)
        return WriteLibrary();
    return kCommand.Usage();
}
