// Frames through the render front against the project's own render server program and render
// library: both modes give the same bytes at every depth, whole and in tiles; the render
// settings decide depth and tiling; the input-2 alpha rule; renderer and effect slots.
#include "RenderFront.h"

#include "foundation/FxFileHeader.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Renders frames through a `CFx3DServer` front, once over a server process and once over the
// library, and checks the pixels, the plane sizes and the slots behind them. In most tests a
// `HostFrame` owns the input and output buffers, its `Record` describes them to `AutoProcess`, and
// the output is then compared with the inputs or with the other mode's picture. Tests that need
// special limits write `settings` before they make the front. The reservation hook is static state
// of `CFxServer`, so a guard object sets it and puts it back.
constexpr unsigned kProcess = CFxServer::modeProcess;
constexpr unsigned kLibrary = CFxServer::modeLibrary;

// Every picture channel of the output is the invert of input 1's (alpha kept), within
// `tolerance` of the channel's full range.
void ExpectInverted(const HostFrame& frame, double tolerance)
{
    // Stops after five bad channels, so a wholly wrong frame does not flood the log.
    int wrong = 0;
    // Four channels to a pixel: 4, 8 or 16 bytes give channels of 1, 2 or 4 bytes.
    const size_t channelSize = size_t(frame.pixelSize / 4);
    for (int y = 0; y < frame.height && wrong < 5; ++y) {
        for (int x = 0; x < frame.width * 4 && wrong < 5; ++x) {
            // The pitch counts bytes and may exceed the row, while `x` counts channels. With
            // 8-byte pixels, x = 5 is channel 1 of pixel 1, at byte 10 of its row.
            const size_t at = size_t(y) * size_t(frame.pitch) + size_t(x) * channelSize;
            double in = 0, out = 0, top = 1;
            if (channelSize == 1) {
                in = frame.input1[at], out = frame.output[at], top = 255;
            } else if (channelSize == 2) {
                // The buffers are plain bytes, so wider channels are copied out rather than read
                // through a cast pointer.
                uint16_t a, b;
                std::memcpy(&a, &frame.input1[at], 2);
                std::memcpy(&b, &frame.output[at], 2);
                in = a, out = b, top = 65535;
            } else {
                // Floats keep `top` at 1, so the invert is 1 - in and the tolerance is absolute.
                float a, b;
                std::memcpy(&a, &frame.input1[at], 4);
                std::memcpy(&b, &frame.output[at], 4);
                in = a, out = b;
            }
            // Channel 3 is alpha, which must come through unchanged. An 8-bit 200 is expected as
            // 55 in a colour channel and as 200 in alpha.
            const double expected = x % 4 == 3 ? in : top - in;
            if (std::abs(out - expected) > tolerance * top && ++wrong)
                ADD_FAILURE() << "pixel " << x / 4 << "," << y << " channel " << x % 4 << ": " << out << " for "
                              << expected;
        }
    }
}

// One frame through a fresh front: the picture, and the front's plane width afterwards.
std::vector<uint8_t> RenderIn(std::unique_ptr<CFx3DServer> front, HostFrame& frame, const std::string& block,
                              uint32_t* planeWidth = nullptr)
{
    // A known fill keeps an unwritten output from passing as the previous run's picture, and gives
    // both modes the same starting bytes.
    std::fill(frame.output.begin(), frame.output.end(), 0xCD);
    tagDSADAPTER record = frame.Record(block);
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_EQ(front->AutoProcess(&record), 1);
    if (planeWidth)
        *planeWidth = front->GetWidth();
    // The front was passed by value and ends with this call, so its plane width has to be read
    // before. The picture is a separate vector that later renders into the same frame do not
    // touch.
    return frame.Picture();
}

// Renders one frame in each mode and compares the two pictures byte for byte. The inversion check
// comes first, since two equally wrong pictures would also match.
TEST_F(RenderFrontTest, BothModesGiveTheSameBytesAtEveryDepthWholeAndTiled)
{
    struct Case {
        int width, height;
        bool tiled;
    };
    // 5000 x 3000 passes the 4096 limit set below and is cut into tiles; 640 x 360 runs on default
    // settings and goes whole.
    for (const Case c : {Case{640, 360, false}, Case{5000, 3000, true}}) {
        // Tiled: whole frames only up to 4096, tiles of 2048 at every depth.
        settings = WriteRenderSettings(c.tiled ? std::map<std::string, uint32_t>{{"D3D9MaxTexSize", 4096},
                                                                                  {"CGMaxTexSize", 4096},
                                                                                  {"D3D10MaxTexSize", 4096}}
                                               : std::map<std::string, uint32_t>{});
        for (int pixelSize : {4, 8, 16}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << pixelSize << " bytes");
            HostFrame frame(c.width, c.height, pixelSize, 1, uint32_t(pixelSize));
            uint32_t planeWidth = 0;
            const std::vector<uint8_t> process = RenderIn(Front(kProcess, 2), frame, InvertBlock(), &planeWidth);
            // The front reports the planes it sent, not the host frame: the tile edge of 2048 when
            // tiled, otherwise 640.
            EXPECT_EQ(planeWidth, c.tiled ? 2048u : uint32_t(c.width));
            // Float planes must be almost exact. Elsewhere 1/255 of the range allows one step in 8
            // bits and 257 steps of 65535 in 16 bits.
            ExpectInverted(frame, pixelSize == 16 ? 1e-6 : 1.0 / 255);
            const std::vector<uint8_t> library = RenderIn(Front(kLibrary, 2), frame, InvertBlock());
            EXPECT_TRUE(process == library) << "the modes differ";
        }
    }
}

// Pages of a new segment that cannot be had (a small shared-memory file system).
int NoSpace(int, off_t, off_t) { return ENOSPC; }

// Sets how segments are reserved for one test and restores the real reservation after it.
class ReserveForTest {
public:
    // The hook belongs to the class, not to one server, so it reaches every slot that reserves
    // while this object lives. A null pointer selects the real reservation again.
    explicit ReserveForTest(CFxServer::ReserveProc reserve) { CFxServer::SetReserve(reserve); }
    ~ReserveForTest() { CFxServer::SetReserve(nullptr); }
    // A copy's destructor would restore the real reservation while the original is still meant to
    // hold it off.
    ReserveForTest(const ReserveForTest&) = delete;
    ReserveForTest& operator=(const ReserveForTest&) = delete;
};

// With every reservation refused, the frame has to pass through the smallest segment in pieces. At
// 4 bytes a pixel the two planes take 2 * 640 * 360 * 4 = 1843200 bytes, against a window of
// 262144.
TEST_F(RenderFrontTest, ASegmentThatCannotBeReservedFallsBackToTheWindowByteForByte)
{
    // Stands before the front is made, so that its first reservation already fails.
    const ReserveForTest noSpace(NoSpace);
    for (int pixelSize : {4, 8, 16}) {
        SCOPED_TRACE(testing::Message() << pixelSize << " bytes");
        HostFrame frame(640, 360, pixelSize, 1, uint32_t(pixelSize) + 20);
        auto front = Front(kProcess, 2);
        std::fill(frame.output.begin(), frame.output.end(), 0xCD);
        tagDSADAPTER record = frame.Record(InvertBlock());
        ASSERT_EQ(front->AutoProcess(&record), 1);
        const std::vector<uint8_t> process = frame.Picture();
        // The third argument of the child is its segment size. 266240 is a header page of 4096
        // bytes plus the window of 262144. The search has to run while the front lives, as its
        // server goes with it.
        bool smallest = false;
        for (const ChildProcess& child : Children())
            smallest = smallest || (child.arguments.size() == 4 && child.arguments[2] == "266240");
        EXPECT_TRUE(smallest) << "no server runs with the smallest segment";
        front.reset();
        // Writes over the frame's output, which is why the process picture was copied out above.
        const std::vector<uint8_t> library = RenderIn(Front(kLibrary, 2), frame, InvertBlock());
        EXPECT_TRUE(process == library) << "the modes differ";
    }
}

// Reservations of segments larger than the smallest, which no test frame needs.
std::atomic<int> g_largeReservations{0};
int CountedNoSpace(int, off_t, off_t length)
{
    // Strictly larger: a request for the smallest segment itself is refused too, but not counted.
    if (length > 266240)
        ++g_largeReservations;
    // The error is the return value, as with `posix_fallocate`; `errno` plays no part.
    return ENOSPC;
}

// Counts the larger reservations during the first frame and expects two more frames to add none.
// The front must remember the refusal instead of retrying it for each frame or tile.
TEST_F(RenderFrontTest, ASegmentThatCannotBeReservedIsNotAskedForAgainFrameAfterFrame)
{
    const ReserveForTest noSpace(CountedNoSpace);
    // Whole frames and tiles of two sizes: each asks for a segment of its own size.
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "whole");
        settings = WriteRenderSettings(tiled ? std::map<std::string, uint32_t>{{"D3D9MaxTexSize", 4096},
                                                                               {"CGMaxTexSize", 4096},
                                                                               {"D3D10MaxTexSize", 4096}}
                                             : std::map<std::string, uint32_t>{});
        // 5000 passes the 4096 limit, so this frame is tiled; 600 rows keep it small.
        HostFrame frame(tiled ? 5000 : 640, tiled ? 600 : 360, 4, 1, 24);
        auto front = Front(kProcess, 2);
        int afterFirst = 0;
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            // The counter is global, so each case clears it; otherwise the whole-frame case would
            // count towards the tiled one.
            if (n == 0)
                g_largeReservations = 0;
            tagDSADAPTER record = frame.Record(InvertBlock());
            ASSERT_EQ(front->AutoProcess(&record), 1);
            ExpectInverted(frame, 1.0 / 255);
            if (n == 0)
                afterFirst = g_largeReservations.load();
        }
        EXPECT_EQ(front->GetWidth(), tiled ? 2048u : 640u);
        // Without this the comparison below would also hold at 0 = 0, when no larger segment had
        // been asked for at all.
        EXPECT_GE(afterFirst, 1);
        EXPECT_EQ(g_largeReservations.load(), afterFirst) << "asked for again after the first frame";
    }
}

// The render server this process runs (pid and IPC id), or pid 0.
std::pair<pid_t, std::string> RunningServer()
{
    // A child in state Z has ended but is not yet collected, so it does not count as running. The
    // first match wins.
    for (const ChildProcess& child : Children())
        if (child.arguments.size() == 4 && child.arguments[0].ends_with("QivServer") && child.state != 'Z')
            return {child.pid, child.arguments[1]};
    return {0, std::string()};
}

// Bytes of memory a shared segment holds (its pages, not its size).
uint64_t SegmentPages(const std::string& id)
{
    struct stat status {};
    // `st_blocks` counts units of 512 bytes actually held, whereas `st_size` would stay the same
    // after pages are given back. A segment that is gone reads as 0.
    return stat(("/dev/shm/" + id).c_str(), &status) == 0 ? uint64_t(status.st_blocks) * 512 : 0;
}

// Follows the same slot through render, release, render again and `Free`, in both modes. Memory is
// measured as segment pages for the server and as view size for the library.
TEST_F(RenderFrontTest, FrameMemoryGivenBackIsMadeAgainByTheNextFrame)
{
    const int width = 640, height = 360, pixelSize = 16;
    // One float plane is 640 * 360 * 16 = 3686400 bytes. A one-input frame needs two, output and
    // input, hence the `2 * plane` checks.
    const uint64_t plane = uint64_t(width) * height * pixelSize;
    for (const unsigned mode : {kProcess, kLibrary}) {
        SCOPED_TRACE(mode == kProcess ? "server" : "library");
        HostFrame frame(width, height, pixelSize, 1, 31);
        auto front = Front(mode, 2);
        tagDSADAPTER record = frame.Record(InvertBlock());
        ASSERT_EQ(front->AutoProcess(&record), 1);
        // Asking with the block and size just rendered finds the slot that served the frame. The
        // pointer is used until after `Free`, which empties the slot but leaves the object in
        // place.
        CFxServer* slot = front->GetSrvr(record.pInstance, width, height, pixelSize);
        ASSERT_NE(slot, nullptr);
        const auto [server, id] = RunningServer();
        // Kept apart from `id`, because the segment that later replaces this one may carry another
        // id, and the mapping check at the end needs the latest.
        std::string lastId = id;
        if (mode == kProcess) {
            ASSERT_NE(server, 0);
            EXPECT_GE(SegmentPages(id), 2 * plane);
        } else {
            EXPECT_GE(slot->GetViewSize(), 2 * plane);
        }

        front->ReleaseFrameMemory();
        // Library mode: no view block. Server mode: the segment keeps its header page, and the
        // server waits on.
        if (mode == kLibrary) {
            EXPECT_EQ(slot->GetViewSize(), 0u);
        } else {
            EXPECT_LE(SegmentPages(id), 8192u);
            EXPECT_EQ(RunningServer().first, server);
        }

        // Wipes the first picture, so the check below can only pass on pixels drawn after the
        // release.
        std::fill(frame.output.begin(), frame.output.end(), 0xCD);
        ASSERT_EQ(front->AutoProcess(&record), 1);
        ExpectInverted(frame, 1e-6);
        if (mode == kProcess) {
            EXPECT_GE(SegmentPages(id), 2 * plane) << "the window is reserved again";
            EXPECT_EQ(RunningServer().first, server);
            // A window whose pages cannot be had again gives way to the smallest segment.
            front->ReleaseFrameMemory();
            // Set after the release, so the hook meets the attempt to get the pages back. It ends
            // with this block, before the next mode starts.
            const ReserveForTest noSpace(NoSpace);
            std::fill(frame.output.begin(), frame.output.end(), 0xCD);
            ASSERT_EQ(front->AutoProcess(&record), 1);
            ExpectInverted(frame, 1e-6);
            EXPECT_EQ(slot->GetSegmentSize(), kServerSegmentSize);
            lastId = RunningServer().second;
            // An empty id would be found at position 0 of any text and spoil the search of the
            // mappings below.
            EXPECT_FALSE(lastId.empty());
        }
        // A freed renderer keeps no view block either, and no mapping of its segment.
        front->Free();
        EXPECT_EQ(slot->GetViewSize(), 0u);
        if (mode == kProcess) {
            // The kernel lists each mapping with the path of its file, so a segment still mapped
            // would show its id here.
            std::ifstream maps("/proc/self/maps");
            const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
            EXPECT_EQ(all.find(lastId), std::string::npos) << "the segment is still mapped";
        }
    }
}

// Planes travel at the deepest format the renderer accepts that is no deeper than the host's. A
// float frame with caps 1 finds 0x2 missing and 0x1 set, and so travels at 8 bytes.
TEST_F(RenderFrontTest, RenderSettingsDecideTheDepthAFrameTravelsAt)
{
    const struct {
        const char* what;
        uint32_t caps;   // 0x1 the renderers take 8-byte pixels, 0x2 16-byte pixels
        int hostPixelSize;
        uint32_t viewPixelSize;
    } cases[] = {
        {"16-bit frame, renderer without 16-bit", 0, 8, 4},
        {"float frame, renderer with 16-bit only", 1, 16, 8},
        {"float frame, renderer without either", 0, 16, 4},
        {"float frame, renderer with float", 3, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three renderer entries get the same caps, so the outcome does not hang on which of
        // them serves the frame.
        settings = WriteRenderSettings({{"D3D9Caps", c.caps}, {"CGCaps", c.caps}, {"D3D10Caps", c.caps}});
        auto front = Front(kLibrary, 2);
        HostFrame frame(48, 20, c.hostPixelSize, 1, 3);
        tagDSADAPTER record = frame.Record(InvertBlock());
        ASSERT_EQ(front->AutoProcess(&record), 1);
        EXPECT_EQ(front->GetPixelSize(), c.viewPixelSize);
        // Planes of 4 bytes lose precision against these deeper host frames, so about two 8-bit
        // steps are allowed there, and one for deeper planes.
        ExpectInverted(frame, c.viewPixelSize == 4 ? 1.0 / 128 : 1.0 / 255);
    }
}

TEST_F(RenderFrontTest, ATileLargerThanTheFrameIsOneTileCopiedBackWhole)
{
    // A tile edge of 512 leaves no step beside the overlaps: the setting is refused and the
    // default edge of 2048 stands.
    settings = WriteRenderSettings({{"D3D9MaxTexSize", 1024}, {"CGMaxTexSize", 1024}, {"D3D10MaxTexSize", 1024},
                                    {"TileSize8", 512}});
    // At 2000 pixels the frame passes the limit of 1024 and takes the tiled path, though a single
    // tile covers it.
    for (unsigned mode : {kProcess, kLibrary}) {
        auto front = Front(mode, 2);
        HostFrame frame(2000, 1000, 4, 1, 11);
        tagDSADAPTER record = frame.Record(InvertBlock());
        ASSERT_EQ(front->AutoProcess(&record), 1);
        // The plane is 48 pixels wider than the frame and 1048 rows taller, so only the part that
        // belongs to the frame may reach the output.
        EXPECT_EQ(front->GetWidth(), 2048u);
        ExpectInverted(frame, 1.0 / 255);
    }
}

// The effect shows input 2, so the output tells directly which alpha the front gave that plane.
// Every mix of tiling, rule, profile and input variant is compared with one formula.
TEST_F(RenderFrontTest, AlphaOfTheStandInSecondInputFollowsOneRuleWholeAndTiled)
{
    const std::string& block = SecondSourceBlock();
    ASSERT_FALSE(block.empty());
    for (bool tiled : {false, true}) {
        settings = WriteRenderSettings(tiled ? std::map<std::string, uint32_t>{{"D3D9MaxTexSize", 600},
                                                                               {"CGMaxTexSize", 600},
                                                                               {"D3D10MaxTexSize", 600},
                                                                               {"TileSize8", 600}}
                                             : std::map<std::string, uint32_t>{});
        for (auto rule : {CFx3DServer::alphaRuleTransition, CFx3DServer::alphaRuleEffect}) {
            for (uint32_t profile : {1u, 2u}) {
                auto front = Front(kLibrary, profile, 0, rule);
                for (int variant = 0; variant < 3; ++variant) {
                    // 0: input 1 stands in with the request; 1: the request over two inputs;
                    // 2: input 1 stands in without the request.
                    const bool standIn = variant != 1;
                    const bool request = variant != 2;
                    SCOPED_TRACE(testing::Message() << (tiled ? "tiled" : "whole") << ", rule " << rule
                                                    << ", profile " << profile << ", variant " << variant);
                    // 700 pixels pass the 600 limit and force tiles; 64 stay whole.
                    HostFrame frame(tiled ? 700 : 64, 40, 4, 2, 5);
                    tagDSADAPTER record = frame.Record(block);
                    if (standIn)
                        record.pInput2 = record.pInput1;
                    record.ClearAlpha2 = request ? 1 : 0;
                    ASSERT_EQ(front->AutoProcess(&record), 1);
                    if (tiled) {
                        ASSERT_EQ(front->GetWidth(), 600u);
                    }
                    // Alpha is cleared only when input 1 stands in and the request is set. Profile
                    // 2 then clears under both rules, profile 1 only under the transition rule; so
                    // profile 1 with the effect rule keeps alpha even in variant 0.
                    const bool cleared =
                        standIn && request &&
                        (profile == 2 || (profile == 1 && rule == CFx3DServer::alphaRuleTransition));
                    // When input 1 stands in, its pixels are what the effect sees as input 2.
                    const std::vector<uint8_t>& second = standIn ? frame.input1 : frame.input2;
                    int wrong = 0;
                    for (int y = 0; y < frame.height && wrong < 3; ++y) {
                        for (int x = 0; x < frame.width && wrong < 3; ++x) {
                            const size_t at = size_t(y) * size_t(frame.pitch) + size_t(x) * 4;
                            const int green = frame.output[at + 1], alpha = frame.output[at + 3];
                            const int expectedAlpha = cleared ? 0 : second[at + 3];
                            // No tolerance here: green has to match exactly, which shows that
                            // clearing touches alpha alone.
                            if ((green != second[at + 1] || alpha != expectedAlpha) && ++wrong)
                                ADD_FAILURE() << "pixel " << x << "," << y << ": green " << green << " for "
                                              << int(second[at + 1]) << ", alpha " << alpha << " for " << expectedAlpha;
                        }
                    }
                }
            }
        }
    }
}

// Sends requests that must be refused and compares the output once after them. The last part
// checks that an empty request also resets the plane sizes the front reports.
TEST_F(RenderFrontTest, AFrameTheSettingsRefuseOrWithoutBuffersLeavesTheOutputUntouched)
{
    auto front = Front(kLibrary, 2);
    HostFrame frame(32, 16, 4, 2, 9);
    const std::vector<uint8_t> untouched = frame.output;

    tagDSADAPTER record = frame.Record(InvertBlock());  // a one-input filter asked for two inputs
    EXPECT_EQ(front->AutoProcess(&record), 0);
    record = frame.Record(InvertBlock());
    // This mode asks for one input, so the block fits it and the missing output is the only reason
    // left to refuse. The same mode renders further down.
    record.FilterMode = 0x10001;
    record.pOutput = nullptr;
    EXPECT_EQ(front->AutoProcess(&record), 0);
    // A copy, since the fixture's block also serves the other requests. Changing its first byte
    // breaks the start of the file header.
    std::string foreign = InvertBlock();
    foreign[0] = 'X';
    record = frame.Record(foreign);
    record.FilterMode = 0x10001;
    EXPECT_EQ(front->AutoProcess(&record), 0);
    EXPECT_TRUE(frame.output == untouched);
    EXPECT_EQ(front->AutoProcess(nullptr), 0);

    // A frame without size or block forgets the last request's planes.
    record = frame.Record(InvertBlock());
    record.FilterMode = 0x10001;
    ASSERT_EQ(front->AutoProcess(&record), 1);
    EXPECT_EQ(front->GetWidth(), 32u);
    EXPECT_EQ(front->GetInputs(), 1u);
    // The plus sign turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share a list.
    for (auto edit : {+[](tagDSADAPTER& r) { r.Width = 0; }, +[](tagDSADAPTER& r) { r.Height = 0; },
                      +[](tagDSADAPTER& r) { r.pInstance = nullptr; }}) {
        // Each edit works on a fresh copy of the good record, so exactly one field is missing at a
        // time.
        tagDSADAPTER empty = record;
        edit(empty);
        EXPECT_EQ(front->AutoProcess(&empty), 0);
        // The OR is 0 only if all four values are 0.
        EXPECT_EQ(front->GetWidth() | front->GetHeight() | front->GetPixelSize() | front->GetInputs(), 0u);
    }
}

TEST_F(RenderFrontTest, AFrameTheRendererRefusesFailsInBothModesAndLeavesTheOutputAlone)
{
    // A pass without a pixel shader draws nothing: the engine refuses every frame of the effect.
    std::string source = InvertSource();
    const std::string pass = "<PS ID=\"PSInvert\"/>";
    // The pass text must occur in the source: if `find` came back empty-handed, `replace` would
    // throw `std::out_of_range`.
    source.replace(source.find(pass), pass.size(), "<PS ID=\"PSMissing\"/>");
    const std::string nothing = ShippedBlock(library, WriteEffectSource("Nothing.pqiv", source), source);
    ASSERT_FALSE(nothing.empty());
    for (unsigned mode : {kProcess, kLibrary}) {
        SCOPED_TRACE(mode == kProcess ? "render server" : "render library");
        auto front = Front(mode, 2);
        HostFrame frame(48, 20, 4, 1, 7);
        // The fill is copied as the reference, so even a partly written refused frame would show.
        std::fill(frame.output.begin(), frame.output.end(), 0xCD);
        const std::vector<uint8_t> untouched = frame.output;
        tagDSADAPTER record = frame.Record(nothing);
        EXPECT_EQ(front->AutoProcess(&record), 0);
        EXPECT_TRUE(frame.output == untouched);
        // The renderer goes on with the next effect.
        record = frame.Record(InvertBlock());
        // Uses the same front, so a refusal must not leave the server or the library unusable.
        ASSERT_EQ(front->AutoProcess(&record), 1);
        ExpectInverted(frame, 1.0 / 255);
    }
}

// Takes the path without `AutoProcess`: `SetFx` prepares the request, `GetView` hands out the
// planes, the caller fills the input and `Process` renders in place. The calls depend on that
// order.
TEST_F(RenderFrontTest, ARequestPreparedByTheCallerRendersInBothModes)
{
    // One plane is 48 * 20 * 4 = 3840 bytes, and the request holds two of them.
    constexpr unsigned kWidth = 48, kHeight = 20, kPlane = kWidth * kHeight * 4;
    for (unsigned mode : {kProcess, kLibrary}) {
        SCOPED_TRACE(mode == kProcess ? "render server" : "render library");
        auto front = Front(mode, 2);
        // A zero width and a missing block are both refused, and no request or view may be
        // available afterwards.
        EXPECT_EQ(front->SetFx(0, kHeight, 4, 1, InvertBlock().data()), 0);
        EXPECT_EQ(front->SetFx(kWidth, kHeight, 4, 1, nullptr), 0);
        EXPECT_EQ(front->GetDSA64(), nullptr);
        EXPECT_EQ(front->GetView(2 * kPlane), nullptr);

        // The per-build word goes with the host profile word.
        front->SetBuildWord(0x10000);
        ASSERT_EQ(front->SetFx(kWidth, kHeight, 4, 1, InvertBlock().data()), 1);
        // The build word 0x10000 combined with host profile 2.
        EXPECT_EQ(front->GetDSA64()->HostCode, 0x10002u);
        front->SetBuildWord(0);
        // The request is prepared anew after the build word changes, and its code is then the bare
        // profile.
        ASSERT_EQ(front->SetFx(kWidth, kHeight, 4, 1, InvertBlock().data()), 1);
        tagDSADAPTER64* request = front->GetDSA64();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->HostCode, 2u);
        EXPECT_EQ(request->Width, int32_t(kWidth));
        EXPECT_EQ(request->Height, int32_t(kHeight));
        EXPECT_EQ(std::memcmp(request->Instance, InvertBlock().data(), sizeof(tagFX_FILE_HEADER)), 0);
        // The view is handed out only for the full size of both planes: 7679 bytes are refused,
        // 7680 accepted.
        EXPECT_EQ(front->GetView(2 * kPlane - 1), nullptr);
        uint8_t* output = front->GetView(2 * kPlane);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output, reinterpret_cast<uint8_t*>(request) + kRequestPlanesOffset);

        // Input 1 behind the output plane; the description of the planes.
        uint8_t* input = output + kPlane;
        // Steps of 7 wrap at 256 and run through all byte values before repeating, so a shifted or
        // swapped plane would show.
        for (unsigned i = 0; i < kPlane; ++i)
            input[i] = uint8_t(i * 7 + 3);
        tagDSADAPTER frame{};
        frame.FilterMode = 0x10001;
        frame.FrameRate = 30;
        frame.Duration = 30;
        frame.Frame = 15;
        frame.PixelFormat = 3;
        frame.Width = int32_t(kWidth);
        frame.Height = int32_t(kHeight);
        // Pitches in this record count pixels, 48 here and not 192 bytes, unlike the byte pitch of
        // `HostFrame`.
        frame.Input1Pitch = frame.Input2Pitch = frame.OutputPitch = int32_t(kWidth);
        frame.PixelAspect = 1.0;
        ASSERT_EQ(front->Process(&frame), 1);
        int wrong = 0;
        for (unsigned i = 0; i < kPlane && wrong < 5; ++i) {
            // The input is read from the view after the render, so this also relies on `Process`
            // leaving the input plane as it was.
            const int expected = i % 4 == 3 ? input[i] : 255 - input[i];
            if (std::abs(output[i] - expected) > 1 && ++wrong)
                ADD_FAILURE() << "byte " << i << ": " << int(output[i]) << " for " << expected;
        }
        // A description whose rows reach past the planes is not sent.
        frame.Height = int32_t(kHeight) + 1;
        // 21 rows of 192 bytes make 4032, more than the 3840 of a plane.
        EXPECT_EQ(front->Process(&frame), 0);
    }
}

// The same effect block under another effect name.
std::string Renamed(const std::string& block, const std::string& name)
{
    std::string copy = block;
    char* field = copy.data() + offsetof(tagFX_FILE_HEADER, effectName);
    // Clears the whole field first, so a shorter name keeps no tail of the old one.
    std::memset(field, 0, sizeof(tagFX_FILE_HEADER::effectName));
    // The name has to be shorter than the field, so that a zero still ends it.
    std::memcpy(field, name.data(), name.size());
    return copy;
}

// The first effect takes the renderer's own slot and the next `count` effects take one each, so
// `count` + 1 names fit before the front must share or reuse a slot.
TEST_F(RenderFrontTest, EffectSlotsServeFurtherEffectsUntilAllAreTaken)
{
    // The plug-in's front with all its slots, and a front made with fewer (the browser's).
    for (const int count : {CFx3DServer::kEffectSlots, 3}) {
        SCOPED_TRACE(count);
        auto front = Front(kLibrary, 2, 0, CFx3DServer::alphaRuleTransition, count);
        const std::string& block = InvertBlock();
        // The renamed block is a temporary that is gone after this statement, so the repeated
        // lookup below can only match by the name's content, not its address.
        CFxServer* first = front->GetSrvr(Renamed(block, "Fx\\First.pqiv").data(), 64, 32, 4);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(front->GetSrvr(Renamed(block, "Fx\\First.pqiv").data(), 64, 32, 4), first);
        std::vector<CFxServer*> slots;
        for (int i = 0; i < count; ++i) {
            CFxServer* slot = front->GetSrvr(Renamed(block, "Fx\\Other" + std::to_string(i)).data(), 64, 32, 4);
            ASSERT_NE(slot, nullptr);
            EXPECT_NE(slot, first);
            EXPECT_EQ(std::count(slots.begin(), slots.end(), slot), 0);
            // Further effects have slots of their own but share the renderer's server path,
            // library and mode.
            EXPECT_EQ(slot->GetServer(), first->GetServer());
            EXPECT_EQ(slot->GetDll(), first->GetDll());
            EXPECT_EQ(slot->GetServerMode(), kLibrary);
            slots.push_back(slot);
        }
        // Finds the existing slot and also marks it as used just now. With three slots the order
        // by age becomes Other1, Other2, Other0, which decides the one reused below.
        EXPECT_EQ(front->GetSrvr(Renamed(block, "Fx\\Other0").data(), 64, 32, 4), slots[0]);
        CFxServer* extra = front->GetSrvr(Renamed(block, "Fx\\OneTooMany").data(), 64, 32, 4);
        if (count == CFx3DServer::kEffectSlots) {
            // All taken: the renderer slot itself serves, under its own name.
            EXPECT_EQ(extra, first);
        } else {
            // The slot used longest ago (Other1's: Other0 served again since) serves the new one, renewed.
            ASSERT_NE(extra, nullptr);
            EXPECT_NE(extra, first);
            EXPECT_EQ(extra->GetFxName().str(), "Fx\\OneTooMany");
            EXPECT_EQ(extra->GetServer(), first->GetServer());
            EXPECT_EQ(front->GetSrvr(Renamed(block, "Fx\\Other0").data(), 64, 32, 4), slots[0]);
            EXPECT_EQ(front->GetSrvr(Renamed(block, "Fx\\Other2").data(), 64, 32, 4), slots[2]);
            EXPECT_NE(front->GetSrvr(Renamed(block, "Fx\\Other1").data(), 64, 32, 4), first);
        }
        // The renderer slot keeps its first name even where it has just served the extra effect.
        EXPECT_EQ(first->GetFxName().str(), "Fx\\First.pqiv");
        // An empty effect name and a missing block get no slot, not even the renderer's own.
        EXPECT_EQ(front->GetSrvr(Renamed(block, "").data(), 64, 32, 4), nullptr);
        EXPECT_EQ(front->GetSrvr(nullptr, 64, 32, 4), nullptr);
    }
}

}  // namespace
