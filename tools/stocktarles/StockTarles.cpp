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
//       A reference file holds the map's absolute path and a zero byte. The sub-folder names
//       carry a '.' because the plug-in's menu only descends into such folders; the leading
//       number orders them and is not shown ("01 Iris Box" is listed as "Iris Box").
//
// Exit status: 0 done, 1 usage, 2 no maps found, 3 write failure.
#include "StockMaps.h"

#include "effect/FxHostProfile.h"
#include "foundation/FxRoot.h"

#include "pictures/FxToolPictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

int Usage()
{
    std::fputs("usage: stocktarles maps OUT_DIR\n"
               "       stocktarles library\n",
               stderr);
    return 1;
}

int WriteMaps(const fs::path& out)
{
    for (const StockMap& map : StockMapTable()) {
        const fs::path folder = out / map.folder;
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::vector<uint16_t> levels = DrawStockMap(map, kMapWidth, kMapHeight);
        const std::string path = (folder / (std::string(map.name) + ".png")).string();
        if (ec || !FxWriteGreyPng16(path, kMapWidth, kMapHeight, levels)) {
            std::fprintf(stderr, "stocktarles: cannot write %s\n", path.c_str());
            return 3;
        }
    }
    return 0;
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

bool WriteReference(const fs::path& file, const std::string& reference)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reference.c_str(), static_cast<std::streamsize>(reference.size() + 1));  // with its zero byte
    return static_cast<bool>(out);
}

int WriteLibrary()
{
    const fs::path maps = std::string(docPath.str()) + lpDataSysTfFolder;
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
    if (ec) {
        std::fprintf(stderr, "stocktarles: cannot create %s\n", library.c_str());
        return 3;
    }
    int written = 0, number = 0;
    for (const fs::path& category : categories) {
        const std::vector<fs::path> files = SortedEntries(category, false);
        if (files.empty())
            continue;
        const fs::path folder = library / (std::to_string(++number) + ". " + category.filename().string());
        fs::create_directories(folder, ec);
        int item = 0;
        for (const fs::path& file : files) {
            const std::string reference = file.string();
            if (reference.size() > kMaxReference) {
                std::fprintf(stderr, "stocktarles: path too long for a reference: %s\n", reference.c_str());
                return 3;
            }
            char prefix[8];
            std::snprintf(prefix, sizeof prefix, "%02d ", ++item % 100);
            const fs::path target = folder / (prefix + file.stem().string() + ".qivs");
            if (ec || !WriteReference(target, reference)) {
                std::fprintf(stderr, "stocktarles: cannot write %s\n", target.c_str());
                return 3;
            }
            ++written;
        }
    }
    if (written == 0) {
        std::fprintf(stderr, "stocktarles: no gradient maps in %s\n", maps.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    if (command == "maps" && argc == 3)
        return WriteMaps(argv[2]);
    if (command == "library" && argc == 2)
        return WriteLibrary();
    return Usage();
}
