// The install step into an empty root: the plug-in bundles, the render server program and
// library where the plug-in starts and loads them, the menu helper program where the plug-in
// starts it, the packaged effects, presets and default settings, the stock gradient maps where
// the engine reads them, one reference file per map in the shared gradient-map library, and the
// folders the programs expect.
#include "effect/FxHostProfile.h"
#include "engine/FxTarleText.h"
#include "foundation/FxRoot.h"
#include "tarle/FxImage.h"
#include "tarle/FxTarle.h"

#include "common/InstallStep.h"
#include "common/TemporaryRoot.h"
#include "foundation/FxExchangeFile.h"
#include "support/OtherUser.h"
#include "support/RootSweeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace FxHostProfile;

namespace fs = std::filesystem;

namespace {

const std::string kInstall = "/Library/Application Support/Velquin/Tavelline";
const std::string kShared = "/Users/Shared/Velquin/Tavelline";
const std::string kPlugins = "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp";

fs::path Rooted(const std::string& absolute) { return fs::path(FxRootPath(absolute.c_str()).str()); }
fs::path StockFolder() { return fs::path(std::string(docPath.str()) + lpDataSysTfFolder); }
fs::path Library() { return Rooted(kShared + "/Tarles/Tavelline"); }

// Runs scripts/install on this build tree into the program's temporary root.
std::pair<int, std::string> RunInstall(const std::string& environment = "")
{
    return RunInstallStep(FX_SOURCE_DIR, FX_BUILD_DIR, environment);
}

// Installs once per test program into its empty temporary root.
void InstallOnce()
{
    static const std::string failure = [] {
        if (!fs::is_empty(FxRootPrefix()))
            return std::string("the temporary root is not empty");
        const auto [status, output] = RunInstall();
        RootSweeper::KeepForProgram();
        return status == 0 ? std::string() : "install step failed:\n" + output;
    }();
    ASSERT_EQ(failure, "");
}

std::vector<fs::path> FilesBelow(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == extension)
            files.push_back(e.path());
    return files;
}

TEST(Install, PlacesServerProgramAndFoldersUnderTheRoot)
{
    InstallOnce();
    for (const char* renderer : {"CG", "OGL"}) {
        const fs::path program =
            Rooted(kInstall + "/System/CR/" + renderer + "/QivServer.bundle/Contents/MacOS/QivServer");
        EXPECT_TRUE(fs::is_regular_file(program)) << program;
        EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
    }
    // The menu helper program where the plug-in starts it.
    const fs::path helper = Rooted(kInstall + "/System/UI/VelquinFxUI.app/Contents/MacOS/VelquinFxUI");
    EXPECT_TRUE(fs::is_regular_file(helper)) << helper;
    EXPECT_EQ(access(helper.c_str(), X_OK), 0) << helper;
    const fs::path folders[] = {
        fs::path(std::string(docPath.str()) + lpDataSysFxFolder),
        Rooted(kInstall + "/System/Default Settings"),
        Rooted(kInstall + "/System/Sf"),
        StockFolder(),
        Rooted(kShared + "/System"),
        Rooted(kShared + "/Transitions"),
        Rooted(kShared + "/Effects"),
        Library() / "--My Favorites--",
    };
    for (const fs::path& folder : folders)
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    // Every preset library has its favourites folder, where the save panel opens.
    int libraries = 0;
    for (const char* kind : {"/Transitions", "/Effects"})
        for (const auto& library : fs::directory_iterator(Rooted(kShared + kind))) {
            ++libraries;
            EXPECT_TRUE(fs::is_directory(library.path() / "--My Favorites--")) << library.path();
        }
    EXPECT_GT(libraries, 10);
}

TEST(Install, EveryUserCanUseTheSharedFoldersAndOnlyTheOwnerChangesThePrograms)
{
    // Even an installer's umask that lets everybody write changes nothing of that.
    umask(0);
    InstallOnce();
    umask(022);
    std::vector<fs::path> shared = {Rooted(kShared + "/System")};
    for (const char* kind : {"/Transitions", "/Effects"})
        for (const auto& library : fs::directory_iterator(Rooted(kShared + kind)))
            shared.push_back(library.path() / "--My Favorites--");
    for (const fs::path& folder : shared) {
        struct stat status {};
        ASSERT_EQ(lstat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 07777, 01777u) << folder;
    }
    for (const std::string& maker : {kInstall.substr(0, kInstall.rfind('/')), kPlugins.substr(0, kPlugins.rfind('/'))}) {
        int entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(Rooted(maker))) {
            struct stat status {};
            ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
            if (!S_ISLNK(status.st_mode)) {
                EXPECT_EQ(status.st_mode & 022, 0u) << entry.path();
            }
            ++entries;
        }
        EXPECT_GT(entries, 10) << maker;
    }

    // A second user of the machine: its own exchange folder, a favourite saved, no program changed.
    FX_REQUIRE_OTHER_USER();
    OpenFoldersToEveryone(FxRootPrefix(), FxRootPrefix());
    const fs::path favorite = shared.back() / "Mine.qiva";
    const fs::path program = Rooted(kInstall + "/System/UI/VelquinFxUI.app/Contents/MacOS/VelquinFxUI");
    EXPECT_EQ(RunAsOtherUser([&] {
                  if (FxUserExchangeFolder().empty())
                      return 1;
                  if (!WriteWholeFile(favorite.string(), "preset"))
                      return 2;
                  return access(program.c_str(), W_OK) == 0 || access(program.parent_path().c_str(), W_OK) == 0 ? 3 : 0;
              }),
        0);
    EXPECT_EQ(ReadWholeFile(favorite.string()), "preset");
}

TEST(Install, RecordsTheVersionsOfTheInstalledProductsInTheInstallFolder)
{
    InstallOnce();
    std::string expected;
    for (const char* product :
         {"Fondelle", "Tessaro", "Brumelo", "Cubrix", "MB Tintolo", "Cinevra Pro", "Smirlo Pro", "FxEngine"})
        expected += std::string("KEY:SOFTWARE\\Velquin Software\\Virtuon\\V_") + product + "\r\nVAL:" FX_PROJECT_VERSION "\r\n";
    EXPECT_EQ(ReadWholeFile(Rooted(kInstall + "/System/lmh.reg").string()), expected);
}

// The names every user's programs share in the shared System folder, with their modes: made by
// the install so that no user can take one first.
const struct SharedName {
    const char* name;
    mode_t mode;
} kSharedNames[] = {
    {"lm.reg", 0666}, {"kfx.reg", 0644}, {"fxb.ini", 0644},
};

// "name uid mode" of every shared name as it stands; a name that is no regular file says so.
std::vector<std::string> ListSharedNames()
{
    std::vector<std::string> listed;
    for (const SharedName& shared : kSharedNames) {
        const fs::path path = Rooted(kShared + "/System") / shared.name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            listed.push_back(std::string(shared.name) + " not a regular file");
        else
            listed.push_back(std::string(shared.name) + " " + std::to_string(status.st_uid) + " " +
                             std::to_string(status.st_mode & 07777));
    }
    return listed;
}

std::vector<std::string> ExpectedSharedNames()
{
    std::vector<std::string> expected;
    for (const SharedName& shared : kSharedNames)
        expected.push_back(std::string(shared.name) + " " + std::to_string(geteuid()) + " " + std::to_string(shared.mode));
    return expected;
}

TEST(Install, MakesEverySharedNameOfTheSystemFolderOwnedByTheInstaller)
{
    InstallOnce();
    EXPECT_EQ(ListSharedNames(), ExpectedSharedNames());

    // A second user can take none of them, nor change those the programs only read.
    FX_REQUIRE_OTHER_USER();
    OpenFoldersToEveryone(FxRootPrefix(), Rooted(kShared + "/System").string());
    const fs::path system = Rooted(kShared + "/System");
    EXPECT_EQ(RunAsOtherUser([&] {
                  int refused = 0;
                  for (const SharedName& shared : kSharedNames) {
                      const std::string path = (system / shared.name).string();
                      const std::string planted = (system / "planted").string();
                      const bool taken = unlink(path.c_str()) == 0 || mkfifo(path.c_str(), 0666) == 0 ||
                                         (WriteWholeFile(planted, "x") && rename(planted.c_str(), path.c_str()) == 0);
                      unlink(planted.c_str());
                      const bool written = (shared.mode & 002) == 0 && access(path.c_str(), W_OK) == 0;
                      refused += !taken && !written;
                  }
                  return refused;
              }),
        static_cast<int>(std::size(kSharedNames)));
    EXPECT_EQ(ListSharedNames(), ExpectedSharedNames());

    // What another user planted at a name before the install is replaced by it; the render
    // settings already installed stay.
    ASSERT_TRUE(WriteWholeFile((system / "lm.reg").string(), "KEY:A\\b\r\nVAL:kept\r\n"));
    for (const char* name : {"kfx.reg", "fxb.ini"})
        ASSERT_TRUE(fs::remove(system / name));
    const std::string theirs = (system / "theirs.txt").string();
    ASSERT_EQ(RunAsOtherUser([&] {
                  return WriteWholeFile(theirs, "theirs") && mkfifo((system / "kfx.reg").c_str(), 0666) == 0 &&
                                 symlink(theirs.c_str(), (system / "fxb.ini").c_str()) == 0
                             ? 0
                             : 1;
              }),
        0);
    const auto [status, output] = RunInstall();
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(ListSharedNames(), ExpectedSharedNames());
    EXPECT_EQ(ReadWholeFile((system / "lm.reg").string()), "KEY:A\\b\r\nVAL:kept\r\n");
    EXPECT_EQ(ReadWholeFile((system / "fxb.ini").string()), "");
    EXPECT_EQ(ReadWholeFile(theirs), "theirs");
}

TEST(Install, PlacesRenderLibraryAndPackagedEffects)
{
    InstallOnce();
    for (const char* renderer : {"CG", "OGL"}) {
        const fs::path library =
            Rooted(kInstall + "/System/CR/" + renderer + "/QivServer.bundle/Contents/Frameworks/libQivServer.so");
        EXPECT_TRUE(fs::is_regular_file(library)) << library;
    }
    // Every plug-in build as a bundle of the plug-in folder: its object where the host loads it
    // and its resource file, in the settings container; the compiled-effect files of every
    // source; the files the engine reads for code and defaults.
    const std::vector<fs::path> objects = FilesBelow(Rooted(kPlugins), ".so");
    EXPECT_EQ(objects.size(), 19u);
    for (const fs::path& object : objects) {
        EXPECT_EQ(object.parent_path().filename(), "MacOS") << object;
        EXPECT_EQ(object.parent_path().parent_path().parent_path().filename(), object.stem().string() + ".plugin") << object;
    }
    const std::vector<fs::path> resources = FilesBelow(Rooted(kPlugins), ".qiva");
    const std::vector<fs::path> transitions = FilesBelow(Rooted(kPlugins), ".qivt");
    EXPECT_EQ(resources.size() + transitions.size(), 19u);
    for (const std::vector<fs::path>* files : {&resources, &transitions})
        for (const fs::path& file : *files) {
            EXPECT_EQ(file.parent_path().filename(), "Resources") << file;
            EXPECT_EQ(ReadWholeFile(file.string()).substr(0, 19), std::string("Qivra Setings V1.0\0", 19)) << file;
        }
    const fs::path compiled = Rooted(kInstall + "/System/Fx/Compiled");
    EXPECT_EQ(FilesBelow(compiled, ".qivs").size(), 4u * 19u);
    EXPECT_TRUE(fs::is_regular_file(Rooted(kInstall + "/System/Fx/Tavelline/Tessaro.qivt.qivs")));
    for (const char* file : {"DefaultQIVSettings.qivt", "DefaultQIVSettings.qiva", "Tessaro.qivt.qivt", "MBMR.qiva.qiva", "MBMR.qiva.qivt"})
        EXPECT_TRUE(fs::is_regular_file(Rooted(kInstall + "/System/Default Settings/" + file))) << file;
    // Presets in both hosts' library folders of a build, named for the preset menus.
    for (const char* folder : {"/Transitions/Tessaro AP", "/Transitions/Tessaro", "/Effects/Mirrane AP", "/Effects/Mirrane"}) {
        const std::vector<fs::path> presets = FilesBelow(Rooted(kShared + folder), folder[1] == 'T' ? ".qivt" : ".qiva");
        EXPECT_GE(presets.size(), 3u) << folder;
    }
    EXPECT_FALSE(fs::exists(Rooted(kInstall + "/.System")));
}

TEST(Install, RefusesAStagedInstallBeforeCopyingAnything)
{
    // Reference files would name the staging folder instead of the installed maps.
    // The root may already hold the install of an earlier test of the program.
    const auto entries = [] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(FxRootPrefix()))
            found.insert(entry.path().string());
        return found;
    };
    const std::set<std::string> before = entries();
    const fs::path stage = fs::path(FxRootPrefix()) / "stage";
    const auto [status, output] = RunInstall("DESTDIR='" + stage.string() + "'");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("DESTDIR"), std::string::npos) << output;
    EXPECT_EQ(entries(), before);
}

TEST(Install, StockMapsAreFullRangeSmoothGreyscalePicturesOfSixteenBits)
{
    InstallOnce();
    const std::vector<fs::path> pictures = FilesBelow(StockFolder(), ".png");
    EXPECT_GE(pictures.size(), 24u);
    EXPECT_GE(FilesBelow(StockFolder(), ".trg").size(), 8u);
    for (const fs::path& picture : pictures) {
        int width = 0, height = 0;
        FxImagePixels16 pixels = FxDecodeImageRGBA16(picture.c_str(), &width, &height);
        ASSERT_TRUE(pixels) << picture << " is not a 16-bit picture";
        // At least full HD, so an HD frame never stretches the map and a 4K frame at most twice.
        EXPECT_GE(width, 1920) << picture;
        EXPECT_GE(height, 1080) << picture;
        // Plain loops over the channels: the maps hold millions of pixels.
        const uint16_t* p = pixels.get();
        const size_t w = static_cast<size_t>(width), count = w * static_cast<size_t>(height);
        std::vector<bool> seen(65536);
        size_t distinct = 0, pairs = 0, jumps = 0;
        int lowest = 65535, highest = 0;
        bool grey = true;
        for (size_t n = 0; n < count; ++n) {
            const int v = p[4 * n];
            grey = grey && p[4 * n + 1] == v && p[4 * n + 2] == v;
            distinct += !seen[size_t(v)];
            seen[size_t(v)] = true;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            if ((n + 1) % w != 0) {
                ++pairs;
                jumps += std::abs(v - int(p[4 * (n + 1)])) > 2048;
            }
            if (n + w < count) {
                ++pairs;
                jumps += std::abs(v - int(p[4 * (n + w)])) > 2048;
            }
        }
        EXPECT_TRUE(grey) << picture;
        // A transition runs from the first level to the last through a ramp of many levels,
        // far more than 8 bits hold; hard steps between neighbours are rare (the seams of a
        // pattern, anti-aliased).
        EXPECT_EQ(lowest, 0) << picture;
        EXPECT_EQ(highest, 65535) << picture;
        EXPECT_GT(distinct, 300u) << picture;
        EXPECT_LT(jumps * 100, pairs * 3) << picture;
    }
}

TEST(Install, EveryReferenceFileNamesAMapTheGradientMapClassLoads)
{
    InstallOnce();
    size_t maps = FilesBelow(StockFolder(), ".png").size() + FilesBelow(StockFolder(), ".trg").size();
    std::set<std::string> shownNames;
    size_t references = 0;
    for (const fs::path& file : FilesBelow(Library(), ".qivs")) {
        ++references;
        // The plug-in's menu descends only into sub-folders whose names hold a '.'.
        EXPECT_NE(file.parent_path().filename().string().find('.'), std::string::npos) << file;
        // Shown without its two-digit number and blank; names must tell the maps apart.
        const std::string stem = file.stem().string();
        ASSERT_GT(stem.size(), 3u) << file;
        EXPECT_TRUE(isdigit(stem[0]) && isdigit(stem[1]) && stem[2] == ' ') << file;
        EXPECT_TRUE(shownNames.insert(stem.substr(3)).second) << "shown twice: " << stem.substr(3);

        const std::string bytes = ReadWholeFile(file.string());
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes.back(), '\0') << file;
        const std::string reference = bytes.c_str();
        EXPECT_LE(reference.size(), 259u) << file;
        EXPECT_EQ(reference.rfind("<TFFolder>/", 0), 0u) << reference;

        const std::string map = FxExpandTarlePath(reference.c_str()).str();
        EXPECT_EQ(map.rfind(StockFolder().string() + "/", 0), 0u) << map;
        CFxTarle tarle;
        int status = -1;
        EXPECT_NE(tarle.GetTarle(map.c_str(), 64, 36, 0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0, &status), nullptr);
        EXPECT_EQ(status, 0) << map;
    }
    EXPECT_EQ(references, maps);
}

TEST(Install, ShippedMapsLoadFromACopyOfTheRootElsewhere)
{
    InstallOnce();
    // The whole root copied (as links to its files) beside itself; the maps of the copy must be
    // the ones its references name.
    const fs::path root = FxRootPrefix();
    const fs::path moved = root.string() + "-moved";
    fs::remove_all(moved);
    fs::copy(root, moved, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    const fs::path install = moved.string() + kInstall;
    EXPECT_TRUE(fs::is_directory(install / "System/Sf"));
    size_t loaded = 0;
    for (const fs::path& file : FilesBelow(moved.string() + kShared + "/Tarles/Tavelline", ".qivs")) {
        const std::string map = FxExpandTarlePath(install.c_str(), ReadWholeFile(file.string()).c_str()).str();
        EXPECT_EQ(map.rfind((install / "System/Tf/").string(), 0), 0u) << map;
        CFxTarle tarle;
        int status = -1;
        EXPECT_NE(tarle.GetTarle(map.c_str(), 64, 36, 0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0, &status), nullptr) << map;
        loaded += status == 0;
    }
    fs::remove_all(moved);
    EXPECT_EQ(loaded, FilesBelow(StockFolder(), ".png").size() + FilesBelow(StockFolder(), ".trg").size());
}

}  // namespace
