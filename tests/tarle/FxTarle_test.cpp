/*
 * Checks how a CFxTarle object turns a path, a size, a placement and a depth into a region of
 * four-channel pixels. The source is a generated .trg block, a decoded picture or, for an empty
 * path or a failed load, the default gradient. The helpers build source files byte by byte under
 * the folder VELQUIN_ROOT names, so a test knows the levels it must get back. GetTarle makes or
 * loads a map of floats (m_pMap) and renders it into the region; LoadTarle, GenTarle and GetRegion
 * reach single steps of that path. An object keeps its map, region and last request between calls,
 * so the order of calls matters wherever a test reuses one.
 */
#include "tarle/FxImage.h"
#include "tarle/FxTarle.h"
#include "tarle/FxTrgFile.h"

#include "common/TemporaryRoot.h"
#include "pictures/FxToolPictures.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// VELQUIN_ROOT must be set before the first call: getenv gives null for an unset variable, and a
// std::string cannot be made from null.
std::string Scratch(const std::string& name) { return std::string(std::getenv("VELQUIN_ROOT")) + "/" + name; }

// Builds a whole .trg file in memory: a 32-byte signature field, then the block's raw bytes. The
// reader wants 4440 bytes in all, so 4408 follow the signature.
std::string TrgBytes(const char* signature = sgGGHeader1)
{
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    block.two1.gen1.gen.nType = 2;  // linear, so it differs from the default gradient
    // Runs after nType is set, so that the generator's values are filled for the new kind and not
    // left as those of the default one.
    fGenFillDefault(&block.two1.gen1.gen);
    // The field starts as zeros, so the copied text is followed by its terminating zero. The
    // signature must be shorter than 32 characters for that to hold.
    std::string bytes(32, '\0');
    std::memcpy(bytes.data(), signature, std::strlen(signature));
    bytes.append(reinterpret_cast<const char*>(&block), sizeof block);
    return bytes;
}

// A binary greyscale picture the image reader decodes by content.
std::string Pgm(int w, int h, const std::vector<unsigned char>& levels)
{
    // The header is text and the levels follow as raw bytes, row by row, so levels must hold w * h
    // entries. Pgm(2, 2, ...) gives an 11-byte header and 4 bytes of levels.
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(levels.begin(), levels.end());
}

// A black 8-bit greyscale PNG of any size: its rows deflate to about a thousandth of their
// size, so a huge picture is a small file.
std::string BlackPng(int w, int h)
{
    // Appends v with its highest byte first, the byte order PNG uses: 64 becomes 00 00 00 40.
    const auto word = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    // Appends one PNG chunk. The length counts the data alone, while the CRC covers the type and
    // the data, which is why both are joined in body first.
    const auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        word(out, static_cast<uint32_t>(data.size()));
        const std::string body = type + data;
        out += body;
        word(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    word(header, static_cast<uint32_t>(w));
    word(header, static_cast<uint32_t>(h));
    // The length 5 is given because the literal holds zero bytes, at the first of which a plain C
    // string would end. The 8 is the bit depth; the zeros choose greyscale and the standard
    // compression, filter and no interlacing.
    header += std::string("\x08\x00\x00\x00\x00", 5);

    std::string compressed;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    // One zeroed row serves for the whole picture, so memory use does not grow with the height.
    std::vector<unsigned char> row(static_cast<size_t>(w) + 1, 0);  // filter byte, then the levels
    std::vector<unsigned char> out(1 << 16);
    // Runs once more than there are rows: the pass with y == h feeds no input and asks deflate to
    // finish, which writes out what it still holds. With h = 2, passes 0 and 1 feed rows and pass
    // 2 ends the stream.
    for (int y = 0; y <= h; ++y) {
        stream.next_in = row.data();
        stream.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // space is left over. Only then is the row used up and next_in free to be set for the next
        // one.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, y < h ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", std::string());
    return png;
}

// Writes a source file and returns its full path. It uses EXPECT because ASSERT needs a function
// returning void, so after a failed write the path is still returned and the test goes on.
std::string Write(const std::string& name, const std::string& bytes)
{
    const std::string path = Scratch(name);
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
}

// Collects the first of the four channels of each pixel, for regions of one byte a channel only.
// The region must not be null and must hold w * h * 4 bytes.
std::vector<int> Levels8(const unsigned char* region, int w, int h)
{
    std::vector<int> out;
    for (int n = 0; n < w * h; ++n)
        out.push_back(region[n * 4]);
    return out;
}

// Asks for the plain placement. The zeros before the aspect are the mirror flags, x, y and angle;
// those after it are oversize, auto adjust and invert.
unsigned char* Request(CFxTarle& tarle, const std::string& path, int* status, int w = 8, int h = 4,
                       double aspect = 1.0)
{
    return tarle.GetTarle(path.c_str(), w, h, 0, 0, 0, 0, aspect, 0, 0, 0, status);
}

}  // namespace

// Status 2 stands for a .trg file that cannot be opened and 3 for bad contents, but a picture that
// is missing also gives 3. A region comes back in each of these cases, since the default gradient
// replaces a source that fails.
TEST(FxTarle, StatusCodesOfTheSources)
{
    const std::string full = TrgBytes();
    struct Case {
        const char* what;
        std::string path;
        int status;
    };
    // The files are written while this table is built, before the first request. The pair of 4440
    // and 4439 bytes marks the shortest file accepted, and c.TRG would give 3 if its capital
    // extension sent it to the picture reader.
    const Case cases[] = {
        {"empty path", "", 0},
        {"generated file", Write("a.trg", full), 0},
        {"4440 bytes", Write("exact.trg", full.substr(0, 4440)), 0},
        {"second signature", Write("b.trg", TrgBytes(sgGGHeader2)), 0},
        {"capital extension", Write("c.TRG", full), 0},
        {"4439 bytes", Write("short.trg", full.substr(0, 4439)), 3},
        {"bad signature", Write("bad.trg", std::string(32, 'x') + full.substr(32)), 3},
        {"missing generated file", Scratch("missing.trg"), 2},
        {"image", Write("grey.pgm", Pgm(2, 2, {0, 85, 170, 255})), 0},
        {"missing image", Scratch("missing.png"), 3},
        {"undecodable image", Write("junk.png", "not a picture at all"), 3},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps one case's map or remembered failure out of the next.
        // The status starts at -1, a value no case expects, so a call that leaves it unset is
        // noticed.
        CFxTarle tarle;
        int status = -1;
        EXPECT_NE(Request(tarle, c.path, &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    CFxTarle tarle;
    EXPECT_EQ(tarle.GenTarle("", 4, 4, 1.0), 1);
    // The cast picks the overload that takes a block, as a bare nullptr would fit the path
    // overload too.
    EXPECT_EQ(tarle.GenTarle(static_cast<const tagFULL_GEN_DATA*>(nullptr), 4, 4, 1.0), 1);
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    // The block is still valid here, so the 4 can only come from the width, one above the limit.
    EXPECT_EQ(tarle.GenTarle(&block, CFxTarle::kMaxSide + 1, 4, 1.0), 4);
    // With the size back in range, the negative tile count alone makes the block invalid and gives
    // 3.
    block.tile.nCountX = -2;
    EXPECT_EQ(tarle.GenTarle(&block, 4, 4, 1.0), 3);
}

// A blocking open of a named pipe for reading waits for a writer, and there is none here, so a
// reader that opened it that way would hang the test.
TEST(FxTarle, DevicesAndPipesAreNotOpened)
{
    for (const char* name : {"pipe.trg", "pipe.png"}) {
        const std::string path = Scratch(name);
        // This must be an ASSERT: a missing file gives the same statuses, 2 for .trg and 3 for
        // .png, so without the pipe the checks below would pass and prove nothing.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        CFxTarle tarle;
        int status = -1;
        EXPECT_NE(Request(tarle, path, &status), nullptr);
        EXPECT_EQ(status, std::string(name).ends_with(".trg") ? 2 : 3) << name;
    }
}

TEST(FxTarle, AMapIsNeverReadThroughALink)
{
    const std::string picture = Write("linked.pgm", Pgm(2, 2, {0, 85, 170, 255}));
    const std::string generated = Write("linked.trg", TrgBytes());
    for (const std::string& target : {picture, generated}) {
        SCOPED_TRACE(target);
        // Repeats the last four characters, giving for example linked.pgm.link.pgm, so the link
        // has the extension of its target and goes to the same reader.
        const std::string link = target + ".link" + target.substr(target.size() - 4);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        CFxTarle tarle;
        int status = -1;
        EXPECT_NE(Request(tarle, link, &status), nullptr);
        EXPECT_EQ(status, target.ends_with(".trg") ? 2 : 3) << "the default gradient stands in";
        // The same object is used after the refusal: another path is another request, so the
        // failure of the link does not stick to the file behind it.
        EXPECT_EQ(Request(tarle, target, &status) != nullptr && status == 0, true) << "the file itself loads";
        unlink(link.c_str());
    }
}

// Another user swaps the map a preset names between a picture and a named pipe as fast as
// it can, in a folder every user writes to: each load reads the one file it opened, so it
// either draws the picture or says the map cannot be read, and never waits on the pipe.
TEST(FxTarle, AMapSwappedWithAPipeByAnotherUserNeverHangsALoad)
{
    FX_REQUIRE_OTHER_USER();
    const std::string folder = Scratch("swapped");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so chmod sets the bits exactly. Everyone may create
    // files here, while the sticky bit lets the other user replace only entries of its own, which
    // the map is.
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    OpenFoldersToEveryone(std::getenv("VELQUIN_ROOT"), folder);
    const std::string map = folder + "/map.png";
    const std::string picture = BlackPng(16, 8);
    const std::string nextPicture = folder + "/next.png";
    const std::string nextPipe = folder + "/next.pipe";
    // The file's presence is the signal to stop. The swapping runs in a child process, which would
    // not see a change to a variable of this one.
    const std::string stop = folder + "/stop";
    std::thread swapper([&] {
        // The child makes no allocation: every text it uses is made before it starts.
        EXPECT_EQ(RunAsOtherUser([&] {
            int swaps = 0;
            // Asks for at least two swaps even when the stop file is there already, as it may be
            // if all the loads end before the child gets going.
            while (access(stop.c_str(), F_OK) != 0 || swaps < 2) {
                // The picture is written under another name and then renamed. A rename replaces
                // the map in one step, so a load finds a whole picture or a pipe, never half a
                // file.
                const int fd = open(nextPicture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                // The return value tells the parent what went wrong: 1 means the picture could not
                // be written, 2 that a swap failed.
                if (fd < 0 || write(fd, picture.data(), picture.size()) != static_cast<ssize_t>(picture.size()))
                    return 1;
                close(fd);
                if (rename(nextPicture.c_str(), map.c_str()) != 0 || mkfifo(nextPipe.c_str(), 0666) != 0 ||
                    rename(nextPipe.c_str(), map.c_str()) != 0)
                    return 2;
                ++swaps;
            }
            return 0;
        }), 0);
    });
    int drawn = 0, refused = 0;
    // Each load uses a new object, so no result comes from a cache. A load that runs before the
    // first swap finds no map at all and counts as refused, since a missing picture gives 3 as
    // well.
    for (int load = 1; load <= 400; ++load) {
        CFxTarle tarle;
        const int result = tarle.LoadTarle(map.c_str());
        EXPECT_TRUE(result == 0 || result == 3) << result;
        (result == 0 ? drawn : refused) += 1;
    }
    // Must come before the join, because the child leaves its loop only once this file exists.
    ASSERT_TRUE(WriteWholeFile(stop, ""));
    swapper.join();
    // How many loads met the picture and how many the pipe is a matter of timing, so neither count
    // is checked alone.
    EXPECT_EQ(drawn + refused, 400);
    std::filesystem::remove_all(folder);
}

TEST(FxTarle, BackslashesReadAsSlashes)
{
    const std::string path = Write("sub/d.trg", TrgBytes());
    std::string windows = path;
    // Turns the separators of the folder part round too. On this platform a backslash is an
    // ordinary character in a name, so an unconverted path would find no file.
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    CFxTarle tarle;
    tarle.SetTarleInfo(windows.c_str(), 0, 0, 0, 0, 0, 0, 0);
    // The path is already converted when the request is stored, before anything is loaded, so
    // later comparisons of requests see one spelling.
    EXPECT_EQ(tarle.m_sRequest, path.c_str());
    int status = -1;
    // This shorter form of GetTarle takes path and placement from the last SetTarleInfo call.
    ASSERT_NE(tarle.GetTarle(8, 4, 1.0, &status), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tarle.m_sLoaded, path.c_str());
}

TEST(FxTarle, DefaultGradientIsDarkestAtTheCentreWhateverTheAspect)
{
    for (double aspect : {1.0, 0.5, 2.0}) {
        CFxTarle tarle;
        int status = -1;
        const unsigned char* region = Request(tarle, "", &status, 8, 4, aspect);
        ASSERT_NE(region, nullptr);
        // The top row equals the bottom one, the two middle rows are equal, and each row reads the
        // same both ways. The centre of an 8 x 4 region lies between pixels, so the lowest level
        // is 42 and not 0.
        EXPECT_EQ(Levels8(region, 8, 4), (std::vector<int>{174, 148, 127, 115, 115, 127, 148, 174, 137, 102, 68, 42, 42,
                                                           68, 102, 137, 137, 102, 68, 42, 42, 68, 102, 137, 174, 148,
                                                           127, 115, 115, 127, 148, 174}))
            << aspect;
        // The other three channels repeat the level, which lets Levels8 read just the first.
        for (int n = 0; n < 32; ++n)
            for (int k = 1; k < 4; ++k)
                ASSERT_EQ(region[n * 4 + k], region[n * 4]);
    }
}

// A repeated request gives status 1024 for the default and generated maps but 0 for a picture,
// although all three keep their region. Only generated maps depend on the aspect, so a new one
// leaves a picture's region as it is.
TEST(FxTarle, CachesAnswerUnchangedRequests)
{
    const std::string trg = Write("cache.trg", TrgBytes());
    const std::string image = Write("cache.pgm", Pgm(3, 2, {0, 50, 100, 150, 200, 250}));
    struct Case {
        const char* what;
        std::string path;
        int secondStatus;
        bool aspectRegenerates;
    };
    const Case cases[] = {{"default", "", 1024, true}, {"generated", trg, 1024, true}, {"image", image, 0, false}};
    for (const Case& c : cases) {
        CFxTarle tarle;
        tarle.SetTarleInfo(c.path.c_str(), 0, 0, 0, 0, 0, 0, 0);
        int status = -1;
        const unsigned char* first = tarle.GetTarle(16, 9, 1.0, &status);
        ASSERT_NE(first, nullptr) << c.what;
        EXPECT_EQ(status, 0) << c.what;
        // The serial goes up when the region is rendered, so comparing it shows whether work was
        // done, which the status alone does not.
        const uint64_t rendered = tarle.GetRegionSerial();
        EXPECT_EQ(tarle.GetTarle(16, 9, 1.0, &status), first) << c.what;
        EXPECT_EQ(status, c.secondStatus) << c.what;
        // Whatever the status says, the region was not rendered again.
        EXPECT_EQ(tarle.GetRegionSerial(), rendered) << c.what;

        const float* map = tarle.m_pMap.get();
        ASSERT_NE(tarle.GetTarle(16, 9, 2.0, &status), nullptr) << c.what;
        EXPECT_EQ(status, 0) << c.what;
        // Exactly one more rendering for a generated map whose aspect went from 1.0 to 2.0, and
        // none for a picture.
        EXPECT_EQ(tarle.GetRegionSerial(), rendered + (c.aspectRegenerates ? 1 : 0)) << c.what;
        tarle.SetTarleInfo(c.path.c_str(), 1, 0, 0, 0, 0, 0, 0);  // mirrored: rendered anew
        ASSERT_NE(tarle.GetTarle(16, 9, 2.0, &status), nullptr) << c.what;
        EXPECT_GT(tarle.GetRegionSerial(), rendered + (c.aspectRegenerates ? 1 : 0)) << c.what;
        tarle.SetTarleInfo(c.path.c_str(), 0, 0, 0, 0, 0, 0, 0);
        // Read after two changes of placement: the map still has the aspect it was made for, or
        // 0.0 for a picture, so mirroring did not replace it.
        EXPECT_EQ(tarle.m_dMapAspect, c.aspectRegenerates ? 2.0 : 0.0) << c.what;
        // Checked for pictures alone, because a generated map was made anew for the second aspect
        // and may lie elsewhere.
        if (!c.aspectRegenerates) {
            EXPECT_EQ(tarle.m_pMap.get(), map) << c.what;
        }
    }
}

TEST(FxTarle, FailedSourceIsRememberedUntilThePlacementChanges)
{
    const std::string path = Scratch("later.pgm");
    CFxTarle tarle;
    tarle.SetTarleInfo(path.c_str(), 0, 0, 0, 0, 0, 0, 0);
    int status = -1;
    const unsigned char* first = tarle.GetTarle(8, 4, 1.0, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, 3);
    // The failed load left the default gradient in the map; its address is kept to show below that
    // it was not made again.
    const float* defaultMap = tarle.m_pMap.get();

    // The file appears, but the unchanged request neither reopens it nor redraws the default.
    Write("later.pgm", Pgm(8, 4, std::vector<unsigned char>(32, 255)));
    EXPECT_EQ(tarle.GetTarle(8, 4, 1.0, &status), first);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(tarle.m_pMap.get(), defaultMap);
    // Stays empty while the default gradient stands in for a source that did not load.
    EXPECT_TRUE(tarle.m_sLoaded.IsEmpty());

    tarle.SetTarleInfo(path.c_str(), 0, 0, 0, 0, 0, 0, 1);  // invert: a new request
    const unsigned char* loaded = tarle.GetTarle(8, 4, 1.0, &status);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(loaded[0], 0);  // white image, inverted
}

TEST(FxTarle, PlacementOfTheRegion)
{
    const std::vector<unsigned char> levels{0, 40, 80, 120, 160, 200};  // 3 x 2
    const std::string image = Write("place.pgm", Pgm(3, 2, levels));
    CFxTarle tarle;
    int status = -1;
    // A 3 x 2 region over a 3 x 2 map gives each region pixel one map pixel, so the levels can be
    // compared one to one.
    const unsigned char* plain = tarle.GetTarle(image.c_str(), 3, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status);
    ASSERT_NE(plain, nullptr);
    // Copied at once, because the pointer leads into the object's own region, which the next
    // request draws over.
    const std::vector<int> straight = Levels8(plain, 3, 2);
    // Map values are level / 255 in single precision; truncation may take one level off.
    for (size_t n = 0; n < levels.size(); ++n)
        EXPECT_NEAR(straight[n], levels[n], 1) << n;

    // Flags 3 mirror both ways, which is the same as reading the pixels backwards: 0 40 80 120 160
    // 200 becomes 200 160 120 80 40 0.
    const std::vector<int> turned = Levels8(tarle.GetTarle(image.c_str(), 3, 2, 3, 0, 0, 0, 1.0, 0, 0, 0, &status), 3, 2);
    EXPECT_EQ(turned, (std::vector<int>(straight.rbegin(), straight.rend())));

    // An x of 5 must give the picture of x = 1, so the offset stops at 1. The comparison with the
    // straight picture is needed too, as a placement that ignored x would pass the first check.
    const std::vector<int> atOne = Levels8(tarle.GetTarle(image.c_str(), 3, 2, 0, 1, 0, 0, 1.0, 0, 0, 0, &status), 3, 2);
    const std::vector<int> atFive = Levels8(tarle.GetTarle(image.c_str(), 3, 2, 0, 5, 0, 0, 1.0, 0, 0, 0, &status), 3, 2);
    EXPECT_EQ(atFive, atOne);
    EXPECT_NE(atOne, straight);
}

TEST(FxTarle, SixteenBitPicturesKeepTheirPrecisionAndScaleWithInterpolation)
{
    // A ramp whose neighbouring levels lie 65 apart: one 8-bit level would hold four of them.
    constexpr int kW = 1000;
    std::vector<uint16_t> ramp;
    // Both rows hold the same ramp. Its highest level is 7 + 65 * 999 = 64942, so the cast to 16
    // bits loses nothing.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < kW; ++x)
            ramp.push_back(static_cast<uint16_t>(7 + 65 * x));
    const std::string image = Scratch("deep.png");
    ASSERT_TRUE(FxWriteGreyPng16(image, kW, 2, ramp));
    CFxTarle tarle;
    ASSERT_EQ(tarle.LoadTarle(image.c_str()), 0);
    ASSERT_EQ(tarle.m_nMapW, kW);
    // Compares the floats exactly: a detour through 8 bits would miss at once. The first kW
    // entries of both arrays are the top row.
    for (int x = 0; x < kW; ++x)
        ASSERT_EQ(tarle.m_pMap[x], static_cast<float>(ramp[x]) / 65535.0f) << x;

    // Twice as wide at 16 bits: every pixel between two map pixels gets a level of its own.
    tarle.SetBpp(2);
    int status = -1;
    const auto* wide = reinterpret_cast<const uint16_t*>(
        tarle.GetTarle(image.c_str(), 2 * kW, 4, 0, 0, 0, 0, 1.0, 0, 0, 0, &status));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(status, 0);
    // Map pixels 65 levels apart spread over twice the width give steps of about 32. Repeating the
    // nearest map pixel would give steps of 0 and 65 instead, which break the first and the second
    // check.
    for (int x = 1; x < 2 * kW; ++x) {
        ASSERT_GT(wide[x * 4], wide[(x - 1) * 4]) << x;
        ASSERT_LE(wide[x * 4] - wide[(x - 1) * 4], 40) << x;
    }

    // 8-bit pictures keep their levels as before: level / 255.
    const std::string shallow = Write("shallow.pgm", Pgm(2, 1, {0, 200}));
    ASSERT_EQ(tarle.LoadTarle(shallow.c_str()), 0);
    EXPECT_EQ(tarle.m_pMap[1], 200.0f / 255.0f);

    // A 16-bit PNM picture, which the image reader cannot decode, is refused like any other
    // undecodable picture.
    const std::string deepPnm = Write("deep.pgm", "P5\n4 1\n65535\n" + std::string(8, '\x40'));
    EXPECT_EQ(tarle.LoadTarle(deepPnm.c_str()), 3);

    // Header numbers the reader's parser would overflow on are refused before it reads them.
    for (const char* header : { "P5\n255555555555 1\n255\n", "P6 4 # x\n 1 9999999999\n", "P5\n#\n" }) {
        const std::string forged = Write("forged.pgm", std::string(header) + std::string(16, '\x40'));
        EXPECT_EQ(tarle.LoadTarle(forged.c_str()), 3) << header;
    }
}

TEST(FxTarle, AutoAdjustStretchesLevelsAtEachDepth)
{
    CFxTarle tarle;
    tagFULL_GEN_DATA block;
    fFullFillDefault(&block);
    // Makes a map of three floats, which each case below overwrites with its own.
    ASSERT_EQ(tarle.GenTarle(&block, 3, 1, 1.0), 0);
    struct Case {
        int depth;
        std::vector<float> map;
        std::vector<double> expected;
    };
    // At 8 bits the levels are 10, 74 and 138. Times 508 / 256, the distances 64 and 128 from the
    // lowest become 127 and 254, so the top is 254 and not 255. As floats, 0.3 lies a quarter of
    // the way from 0.2 to 0.6. Equal levels have no range to stretch, and 0.5 stays at 127.
    const Case cases[] = {
        {1, {10.5f / 255, 74.5f / 255, 138.5f / 255}, {0, 127, 254}},  // k = 508
        {1, {0.5f, 0.5f, 0.5f}, {127, 127, 127}},                       // one level: unchanged
        {2, {0.0f, 0.5f, 1.0f}, {0, 32766, 65534}},
        {4, {0.2f, 0.3f, 0.6f}, {0.0, 0.25, 1.0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(tarle.SetBpp(c.depth), c.depth);
        std::copy(c.map.begin(), c.map.end(), tarle.m_pMap.get());
        // The map was changed from outside, so the old region has to be dropped. Otherwise the
        // second case, with the same size, depth and placement as the first, could be answered
        // with the first one's picture.
        tarle.FreeTempImage();
        const unsigned char* region = tarle.GetRegion(3, 1, 0, 0, 0, 0, 0, 1, 0);
        ASSERT_NE(region, nullptr);
        for (int n = 0; n < 3; ++n) {
            // The region's bytes are read as the type of the current depth: bytes, 16-bit words or
            // floats, with four channels to a pixel each time.
            double v;
            if (c.depth == 1)
                v = region[n * 4];
            else if (c.depth == 2)
                v = reinterpret_cast<const uint16_t*>(region)[n * 4];
            else
                v = reinterpret_cast<const float*>(region)[n * 4];
            EXPECT_NEAR(v, c.expected[n], 1e-6) << "depth " << c.depth << " pixel " << n;
        }
    }
}

TEST(FxTarle, DelayGridFollowsTheLastPlacement)
{
    CFxTarle tarle;
    // The filling shows whether a refused call has written anything.
    std::vector<unsigned short> grid(6, 0xABCD);
    EXPECT_EQ(tarle.GetDelay(grid.data(), 3, 2, 3), 0);  // nothing rendered yet
    EXPECT_EQ(grid, std::vector<unsigned short>(6, 0xABCD));

    const std::string image = Write("delay.pgm", Pgm(3, 2, {0, 0, 0, 255, 255, 255}));
    int status = -1;
    // The last argument before the status inverts the map, so the black top row becomes white and
    // the white bottom row black.
    ASSERT_NE(tarle.GetTarle(image.c_str(), 3, 2, 0, 0, 0, 0, 1.0, 0, 0, 1, &status), nullptr);
    // A height of 0 is refused, and so below is a row pitch of 2 for a width of 3. Both return 0
    // and leave the grid alone.
    EXPECT_EQ(tarle.GetDelay(grid.data(), 3, 0, 3), 0);
    EXPECT_EQ(tarle.GetDelay(grid.data(), 3, 2, 2), 0);  // rows would overlap
    EXPECT_EQ(grid, std::vector<unsigned short>(6, 0xABCD));
    ASSERT_EQ(tarle.GetDelay(grid.data(), 3, 2, 3), 1);
    // Delays run to 4095 whatever the region's depth: the inverted top row gives the full 4095 and
    // the bottom row 0.
    EXPECT_EQ(grid, (std::vector<unsigned short>{4095, 4095, 4095, 0, 0, 0}));
}

TEST(FxTarle, DepthSelection)
{
    CFxTarle tarle;
    int status = -1;
    ASSERT_NE(tarle.GetTarle("", 4, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
    // A depth change forgets the region's picture (its buffer stays for the next one).
    struct Case {
        int asked, result, bpp;
        bool forgetsRegion;
    };
    // Depths 0 and 5 are refused with 0 and change nothing. Asking for 3 gives 1 and forgets the
    // region even though the depth was 1 before. Asking for 4 a second time keeps the region.
    const Case cases[] = {{0, 0, 1, false}, {5, 0, 1, false}, {3, 1, 1, true}, {2, 2, 2, true}, {4, 4, 4, true}, {4, 4, 4, false}};
    for (const Case& c : cases) {
        // A negative value marks a region without a picture. It is drawn again before each case,
        // since only then can the case show whether SetBpp forgets it.
        if (tarle.m_nRegionBpp < 0) {
            ASSERT_NE(tarle.GetTarle("", 4, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
        }
        EXPECT_EQ(tarle.SetBpp(c.asked), c.result) << c.asked;
        EXPECT_EQ(tarle.GetBpp(), c.bpp) << c.asked;
        EXPECT_EQ(tarle.m_nRegionBpp < 0, c.forgetsRegion) << c.asked;
    }
    // A float region holds the map values themselves.
    const auto* region = reinterpret_cast<const float*>(tarle.GetTarle("", 4, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region[0], tarle.m_pMap[0]);
}

TEST(FxTarle, FramesOfChangingDepthWriteIntoTheBufferOfTheLargest)
{
    CFxTarle tarle;
    int status = -1;
    // Starts with the deepest format, so the buffer is as large as it gets: 5 * 3 pixels of 16
    // bytes are 240 bytes, against 120 at depth 2 and 60 at depth 1.
    tarle.SetBpp(4);
    const unsigned char* largest = tarle.GetTarle("", 5, 3, 0, 0, 0, 0, 1.0, 0, 0, 0, &status);
    ASSERT_NE(largest, nullptr);
    // Goes down, back up to the largest and down again; the buffer must neither shrink nor move on
    // the way.
    for (int depth : {2, 1, 4, 2}) {
        SCOPED_TRACE(depth);
        tarle.SetBpp(depth);
        const unsigned char* region = tarle.GetTarle("", 5, 3, 0, 0, 0, 0, 1.0, 0, 0, 0, &status);
        EXPECT_EQ(region, largest);
        // The region holds this depth's levels of the map, not the bytes of the last one.
        if (depth == 4) {
            EXPECT_EQ(reinterpret_cast<const float*>(region)[0], tarle.m_pMap[0]);
        } else if (depth == 2) {
            // Allows one level for the truncation of the product to a whole number.
            EXPECT_NEAR(reinterpret_cast<const uint16_t*>(region)[0], tarle.m_pMap[0] * 65535.0f, 1.0);
        }
    }
}

TEST(FxTarle, OversizedRequestsAreRefused)
{
    CFxTarle tarle;
    int status = -1;
    const std::string trg = Write("big.trg", TrgBytes());
    // Unlike a source that fails to load, a size out of range gives no default gradient but a null
    // pointer and status 4.
    EXPECT_EQ(Request(tarle, trg, &status, CFxTarle::kMaxSide + 1, 2), nullptr);
    EXPECT_EQ(status, 4);
    EXPECT_NE(Request(tarle, trg, &status, 8, 4), nullptr);  // the refusal is not remembered
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tarle.m_sLoaded, trg.c_str());
    // The default gradient has the same size limit, and a width of 0 is refused as well. The last
    // request shows that the object still works after both.
    EXPECT_EQ(tarle.GetTarle("", CFxTarle::kMaxSide + 1, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
    EXPECT_EQ(tarle.GetTarle("", 0, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
    EXPECT_NE(tarle.GetTarle("", 4, 2, 0, 0, 0, 0, 1.0, 0, 0, 0, &status), nullptr);
}

// An uncompressed 8-bit greyscale TGA whose header declares w x h but whose file ends after
// a few pixels: the reader would still make the whole picture.
std::string TruncatedTga(int w, int h)
{
    // The 18-byte header is zero but for the picture type (3), the width and height with their low
    // byte first, and the 8 bits a pixel. A width of 2048 is stored as 00 08.
    std::string tga(18, '\0');
    tga[2] = 3;
    tga[12] = static_cast<char>(w & 0xFF);
    tga[13] = static_cast<char>(w >> 8);
    tga[14] = static_cast<char>(h & 0xFF);
    tga[15] = static_cast<char>(h >> 8);
    tga[16] = 8;
    return tga + std::string(18, '\x80');
}

// A PNG with an empty data chunk before its data: still a valid picture, but the image reader
// copies its zero bytes to a buffer it has not allocated yet.
std::string PngWithAnEmptyFirstDataChunk(int w, int h)
{
    std::string png = BlackPng(w, h);
    // Adds up the PNG signature, then the length, type, data and CRC of the IHDR chunk: 33 bytes,
    // so the insertion lands right before the first IDAT chunk.
    const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    // The chunk has no data, so its CRC covers the four letters of the type alone.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4));
    // The length 8 is given because the text starts with the four zero bytes of the chunk's
    // length.
    std::string chunk("\0\0\0\0IDAT", 8);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 0xFF);
    return png.insert(afterHeader, chunk);
}

// An 8 x 8 grey baseline JPEG (one block: no DC difference, end of block) with one more
// Huffman table, of `codes` codes (255 of nine bits, the rest of ten), in a slot its scan
// does not use: the image reader reads the table and decodes the picture whatever it holds.
std::string JpegWithATableOf(int codes)
{
    // Builds one JPEG segment. The stored length counts its own two bytes but not the marker: a
    // body of 65 bytes is stored as 67, high byte first.
    const auto segment = [](unsigned char marker, const std::string& body) {
        const size_t length = body.size() + 2;
        return std::string{ '\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                   static_cast<char>(length & 0xFF) } + body;
    };
    // Builds a table's body: the slot, sixteen counts of codes by bit length, with zeros after
    // those given, and then the symbols.
    const auto table = [](unsigned char slot, const std::vector<int>& counts, const std::string& symbols) {
        std::string body(1, static_cast<char>(slot));
        for (int length = 1; length <= 16; ++length)
            body += static_cast<char>(length <= int(counts.size()) ? counts[length - 1] : 0);
        return body + symbols;
    };
    // Symbols count up and start again at 0 after 255, so a table may hold more than 256 of them.
    // codes must be at least 255, or the count of ten-bit codes would be negative.
    std::string symbols;
    for (int i = 0; i < codes; ++i)
        symbols += static_cast<char>(i & 0xFF);
    // The scan names slot 0 for both its tables, so the extra one in slot 0x11 goes unused. Its
    // data byte 0x3F is 00111111 in bits: one 0 for no DC difference, one 0 for the end of the
    // block, then filling. FF D9 ends the picture.
    return std::string("\xFF\xD8", 2) + segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
           segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9)) +
           segment(0xC4, table(0x00, { 1 }, std::string(1, '\0'))) + segment(0xC4, table(0x10, { 1 }, std::string(1, '\0'))) +
           segment(0xC4, table(0x11, { 0, 0, 0, 0, 0, 0, 0, 0, 255, codes - 255 }, symbols)) +
           segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string("\x3F\xFF\xD9", 3);
}

// Each guard in front of the image reader, at the last value it lets through and the first it
// refuses.
TEST(FxTarle, ReaderGuardsPassTheirLimitAndRefuseOnePast)
{
    // Status is what LoadTarle returns; 0 also means that the size query and the decoder must
    // accept the file. The case with largest level 256 has 16 bytes for 8 pixels, enough for two
    // bytes each, so it is not refused for being short.
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        { "Huffman table of 256 codes", JpegWithATableOf(256), 0 },
        { "Huffman table of 257 codes", JpegWithATableOf(257), 3 },
        { "PNM numbers of nine digits", "P5\n000000004 000000002\n000000255\n" + std::string(8, '\x40'), 0 },
        { "PNM width of ten digits", "P5\n0000000004 2\n255\n" + std::string(8, '\x40'), 3 },
        { "PNM height of ten digits", "P5\n4 0000000002\n255\n" + std::string(8, '\x40'), 3 },
        { "PNM largest level of ten digits", "P5\n4 2\n0000000255\n" + std::string(8, '\x40'), 3 },
        { "PNM largest level 255", "P5 4 2 255\n" + std::string(8, '\x40'), 0 },
        { "PNM largest level 256", "P5 4 2 256\n" + std::string(16, '\x40'), 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. The extension .pic names no format, so the contents
        // decide how it is read.
        const std::string path = Write("limit.pic", c.bytes);
        CFxTarle tarle;
        EXPECT_EQ(tarle.LoadTarle(path.c_str()), c.status);
        int width = 0, height = 0;
        EXPECT_EQ(FxImageSize(path.c_str(), &width, &height), c.status == 0);
        FxImagePixels pixels = FxDecodeImageRGBA(path.c_str(), &width, &height);
        EXPECT_EQ(pixels != nullptr, c.status == 0);
        if (pixels) {
            // Packs both sides into one number: 4 x 2 gives 402 for the PNM cases and 8 x 8 gives
            // 808 for the JPEG.
            EXPECT_EQ(width * 100 + height, c.bytes[0] == 'P' ? 402 : 808);
        }
    }
}

TEST(FxTarle, PicturesBeyondTheLargestFrameOrOutOfProportionAreRefusedFromTheirHeader)
{
    // The flat 1920 x 1080 picture deflates to a tiny file and must still load, so the limit on
    // proportion cannot be tight. The 36-byte files show its two sides: 12 x 12 asks for 4 pixels
    // a byte, 2048 x 2048 for over 116000.
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        { "small", BlackPng(64, 32), 0 },
        { "flat picture of a frame's size", BlackPng(1920, 1080), 0 },
        { "more pixels than the largest frame", BlackPng(8192, 8193), 3 },
        { "far more", BlackPng(16384, 16384), 3 },
        { "wider than the largest frame", BlackPng(kFxImageMaxPictureSide + 1, 64), 3 },
        { "36 bytes declaring 2048 x 2048", TruncatedTga(2048, 2048), 3 },
        { "36 bytes declaring 12 x 12", TruncatedTga(12, 12), 0 },
        { "empty first data chunk", PngWithAnEmptyFirstDataChunk(64, 32), 3 },
        // A JPEG Huffman table of more than 256 codes (counts 5, 196, 68, 255, ...): the reader
        // would write past its tables.
        { "Huffman table too long", std::string("\xFF\xD8\xFF\xC4\x41\x49\x00\x05\xC4\x44\xFF\xFF\xFF\xFF\x2D\xFF\x50", 17), 3 },
        { "Huffman table too long after fill bytes", std::string("\xFF\xFF\xD8\xFF\xC4\xC4\xC8\x00\x00\x08\xFF\xFF\xFF\xFF", 14), 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("big.png", c.bytes);
        CFxTarle tarle;
        int status = -1;
        // Through GetTarle a refused picture still yields a region, drawn from the default
        // gradient, while LoadTarle below returns the bare status.
        EXPECT_NE(Request(tarle, path, &status), nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(tarle.LoadTarle(path.c_str()), c.status);
        // Asks the check on its own, which shows that the refusals come from it and not from a
        // decoder that failed later.
        EXPECT_EQ(FxImageFitsToDecode(path.c_str()), c.status == 0);
    }
}

TEST(FxTarle, ConstantWhiteStaysFullWhiteMovedAndRotatedAtEightBits)
{
    const std::string image = Write("white.pgm", Pgm(16, 8, std::vector<unsigned char>(16 * 8, 255)));
    struct Placement {
        double x, y, angle;
        int oversize, flags;
    };
    // A white map must stay white however it is placed. Interpolation weights adding up to
    // slightly less than 1 would truncate 255 to 254, and an uncovered edge would show another
    // level.
    const Placement placements[] = {
        {0, 0, 0, 0, 0},        // the map's own placement, scaled to the region
        {0.25, 0.4, 0, 0, 0},   // moved
        {-0.3, 0.1, 0, 0, 3},   // moved and mirrored
        {0, 0, 30, 0, 0},       // rotated
        {0.2, -0.35, 135, 0, 1},
        {0, 0, 0, 1, 0},        // zoomed to cover
        {0.1, 0.1, 271, 1, 2},
    };
    CFxTarle tarle;
    for (const Placement& p : placements) {
        SCOPED_TRACE(testing::Message() << "x " << p.x << ", y " << p.y << ", angle " << p.angle << ", oversize "
                                        << p.oversize << ", flags " << p.flags);
        int status = -1;
        // 37 x 21 is no multiple of the 16 x 8 map, so most samples fall between map pixels and
        // have to be interpolated.
        const unsigned char* region =
            tarle.GetTarle(image.c_str(), 37, 21, p.flags, p.x, p.y, p.angle, 1.0, p.oversize, 0, 0, &status);
        ASSERT_NE(region, nullptr);
        int wrong = 0;
        // Checks all four channels and stops after five wrong bytes, so a broken placement does
        // not flood the log.
        for (int n = 0; n < 37 * 21 * 4 && wrong < 5; ++n)
            if (region[n] != 255 && ++wrong)
                ADD_FAILURE() << "byte " << n << " is " << int(region[n]);
    }
}

TEST(FxTarle, MirrorFlagsAtTheMapsOwnSizeAtEveryDepth)
{
    // Every level differs: each flag gives its own picture.
    constexpr int kW = 3, kH = 2;
    const std::string image = Write("mirror.pgm", Pgm(kW, kH, {10, 60, 110, 160, 210, 250}));
    for (const int depth : {1, 2, 4}) {
        CFxTarle tarle;
        tarle.SetBpp(depth);
        int status = -1;
        // Copies the 4 * depth bytes of one pixel. Comparing raw bytes works at each depth without
        // knowing the channel type, and the copy outlasts the next request, which may draw over
        // the region.
        const auto pixel = [&](const unsigned char* region, int x, int y) {
            std::vector<unsigned char> bytes(region + (y * kW + x) * 4 * depth, region + (y * kW + x + 1) * 4 * depth);
            return bytes;
        };
        const unsigned char* region = tarle.GetTarle(image.c_str(), kW, kH, 0, 0, 0, 0, 1.0, 0, 0, 0, &status);
        ASSERT_NE(region, nullptr);
        std::vector<std::vector<unsigned char>> straight;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                straight.push_back(pixel(region, x, y));
        for (const int flags : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << depth << " bytes a channel, flags " << flags);
            region = tarle.GetTarle(image.c_str(), kW, kH, flags, 0, 0, 0, 1.0, 0, 0, 0, &status);
            ASSERT_NE(region, nullptr);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Bit 1 mirrors left to right and bit 2 top to bottom. With flags 1, x = 0
                    // comes from x = 2, so the top row 10 60 110 becomes 110 60 10.
                    const int fromX = (flags & 1) ? kW - 1 - x : x;
                    const int fromY = (flags & 2) ? kH - 1 - y : y;
                    EXPECT_EQ(pixel(region, x, y), straight[size_t(fromY * kW + fromX)]) << x << "," << y;
                }
        }
    }
}
