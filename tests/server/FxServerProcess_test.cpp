/*
 * Checks the building blocks a render server uses on a client's request: finding the image planes
 * inside it, building the record handed to the renderer, moving data through a shared segment
 * chunk by chunk, and waiting on a semaphore with a time limit. The request tests start from a
 * well-formed request, overwrite single words at fixed byte offsets and look at the verdict or the
 * pointers. The transfer tests play the client themselves on a plain memory segment, setting the
 * header words that GetData and SendData read. Their order matters there: payload and chunk index
 * have to be in place before the call that consumes them.
 */
#include "server/FxServerProcess.h"

#include "common/RenderClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRecord = 24;  // the frame record's head inside a request

// The four numbers describe a well-formed request; edit then spoils or varies it, so each row
// shows the effect of its own change alone.
struct PlaneCase {
    const char* name;
    int width, height, inputs, pixelSize;
    // A plain function pointer, so rows can use lambdas only as long as they capture nothing.
    void (*edit)(std::vector<uint8_t>&, uint32_t& command);
    bool renderable;
};

void Keep(std::vector<uint8_t>&, uint32_t&) {}

TEST(LocateRenderPlanes, RefusesEverySizeThatLeavesTheRequest)
{
    // For 16 x 8 pixels of 4 bytes a plane is 512 bytes, so one input needs 131312 + 2 * 512
    // bytes. Width 17 makes a plane 544 bytes and two of them 1088, more than the 1024 present. A
    // spare byte at the end is accepted: the size is a minimum, not an exact match. In the
    // overflow row, 0x7FFFFFFF squared is 1 in 32 bits, and with 60-byte pixels the plane would
    // seem to take 60 bytes and fit.
    const PlaneCase cases[] = {
        {"well formed", 16, 8, 1, 4, Keep, true},
        {"two inputs, float", 16, 8, 2, 16, Keep, true},
        {"width 8192 fits", 8192, 1, 0, 4, Keep, true},
        {"longer than needed", 16, 8, 1, 4, [](auto& r, uint32_t&) { r.push_back(0); }, true},
        {"one byte short", 16, 8, 1, 4, [](auto& r, uint32_t&) { r.pop_back(); }, false},
        {"only the head", 16, 8, 1, 4, [](auto& r, uint32_t&) { r.resize(131311); }, false},
        {"width 0", 16, 8, 1, 4, [](auto& r, uint32_t&) { PutWord(r, 8, 0); }, false},
        {"negative height", 16, 8, 1, 4, [](auto& r, uint32_t&) { PutWord(r, 12, uint32_t(-8)); }, false},
        {"width beyond the data", 16, 8, 1, 4, [](auto& r, uint32_t&) { PutWord(r, 8, 17); }, false},
        {"32-bit overflow of the plane", 16, 8, 2, 4,
         [](auto& r, uint32_t& c) { PutWord(r, 8, 0x7FFFFFFF); PutWord(r, 12, 0x7FFFFFFF); c |= 0xF0; }, false},
        {"pixel size 0", 16, 8, 1, 4, [](auto&, uint32_t& c) { c &= ~0xF0u; }, false},
        {"second input claimed", 16, 8, 1, 4, [](auto&, uint32_t& c) { c = (c & ~0xFu) | 2; }, false},
        {"record wider than its pitch", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 44, 17); }, false},
        {"output pitch past the plane", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 60, 17); }, false},
        {"input pitch past the plane", 16, 8, 2, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 56, 17); }, false},
        {"huge pitch", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 52, 0x7FFFFFFF); }, false},
        {"negative pitch", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 52, uint32_t(-16)); }, false},
        {"record rows past the plane", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 48, 9); }, false},
        {"record height 0", 16, 8, 1, 4, [](auto& r, uint32_t&) { PutWord(r, kRecord + 48, 0); }, false},
        {"record pixels larger than the command's", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 20, 3 | 0x200); }, false},
        {"one field holds half the frame lines", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 20, 1); PutWord(r, kRecord + 48, 16); }, true},
        {"whole frame of twice the lines", 16, 8, 1, 4,
         [](auto& r, uint32_t&) { PutWord(r, kRecord + 48, 16); }, false},
    };
    for (const PlaneCase& c : cases) {
        std::vector<uint8_t> request = MakeRenderRequest(c.width, c.height, c.inputs, c.pixelSize, 7);
        uint32_t command = RenderCommand(c.inputs, c.pixelSize);
        // Runs after the command is built, since some rows change the command and leave the
        // request as it is.
        c.edit(request, command);
        tagRENDER_PLANES planes{};
        EXPECT_EQ(LocateRenderPlanes(reinterpret_cast<char*>(request.data()), request.size(), command, planes),
                  c.renderable)
            << c.name;
    }
}

// With no input both input pointers fall back to the output plane, and with one input they share
// that plane. Only a count of exactly 2 gives the second input a plane of its own; 3 and 15 are
// placed like 1.
TEST(LocateRenderPlanes, PlacesInputPlanesBehindTheOutput)
{
    struct {
        int inputs;
        size_t input1Plane, input2Plane;  // plane index behind the output plane
    } const cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 1}, {15, 1, 1}};
    const int width = 8, height = 4, pixelSize = 8;
    // 8 * 4 * 8 = 256 bytes, so with two inputs pInput2 is expected 512 bytes after the output
    // plane.
    const size_t plane = size_t(width) * height * pixelSize;
    for (const auto& c : cases) {
        std::vector<uint8_t> request = MakeRenderRequest(width, height, c.inputs == 2 ? 2 : c.inputs ? 1 : 0, pixelSize, 1);
        // The count is put straight into the command's low four bits, so that 3 and 15 reach
        // LocateRenderPlanes unchanged.
        const uint32_t command = (RenderCommand(0, pixelSize)) | uint32_t(c.inputs);
        char* base = reinterpret_cast<char*>(request.data());
        tagRENDER_PLANES planes{};
        ASSERT_TRUE(LocateRenderPlanes(base, request.size(), command, planes)) << c.inputs;
        char* output = base + 0x200F0;
        EXPECT_EQ(reinterpret_cast<char*>(planes.pOutput), output) << c.inputs;
        EXPECT_EQ(reinterpret_cast<char*>(planes.pInput1), output + c.input1Plane * plane) << c.inputs;
        EXPECT_EQ(reinterpret_cast<char*>(planes.pInput2), output + c.input2Plane * plane) << c.inputs;
    }
}

TEST(BuildFrameRecord, CopiesTheHeadAndPointsIntoTheRequest)
{
    // The two values differ only in bit 0x200, which decides whether the record points to the
    // region.
    for (uint32_t filterMode : {0x10001u, 0x10201u}) {
        std::vector<uint8_t> bytes = MakeRenderRequest(4, 2, 2, 4, 3);
        PutWord(bytes, kRecord, filterMode);
        PutWord(bytes, 16, 0xBEEF);
        // The region bytes are non-zero in both rounds, so a null pRegion can only come from the
        // missing bit, not from an empty region.
        for (size_t i = 0; i < 36; ++i)
            bytes[120 + i] = uint8_t(i + 1);
        auto* request = reinterpret_cast<tagDSADAPTER64*>(bytes.data());
        unsigned int pixels[3] = {};
        tagDSADAPTER record;
        // Filling the record with a pattern first makes a field that BuildFrameRecord forgets to
        // set show up in the checks for zero and null below.
        std::memset(&record, 0xCC, sizeof record);
        BuildFrameRecord(record, tagRENDER_PLANES{&pixels[0], &pixels[1], &pixels[2]}, request);

        // The first 88 bytes are taken over as they are; what follows is filled in field by field.
        EXPECT_EQ(std::memcmp(&record, bytes.data() + kRecord, 88), 0);
        EXPECT_EQ(record.pInput1, &pixels[0]);
        EXPECT_EQ(record.pInput2, &pixels[1]);
        EXPECT_EQ(record.pOutput, &pixels[2]);
        EXPECT_EQ(record.WizardID, 0xBEEF);
        EXPECT_EQ(record.Padding116, 0u);
        EXPECT_EQ(record.pInstance, bytes.data() + 240);
        EXPECT_EQ(record.pRegion, filterMode & 0x200 ? reinterpret_cast<tagDSREGION*>(bytes.data() + 120) : nullptr);
        EXPECT_EQ(record.pProgressContext, nullptr);
        EXPECT_EQ(record.pProgress, nullptr);
        for (uint8_t zero : record.Zero152)
            EXPECT_EQ(zero, 0);
    }
}

// A segment in ordinary memory: header words and window as a client would leave them.
struct Segment {
    // 0x41000 bytes are a 4096-byte header and a window of 0x40000 bytes, all zero at first.
    // Storing words rather than bytes gives the alignment atomic_ref needs.
    std::vector<uint32_t> words = std::vector<uint32_t>(0x41000 / 4);
    char* data() { return reinterpret_cast<char*>(words.data()); }
    void Set(unsigned offset, uint32_t value)
    {
        // The release store pairs with an acquire load, so whoever sees the new word also sees
        // what was written before it. Offsets are in bytes and must be multiples of 4.
        std::atomic_ref<uint32_t>(words[offset / 4]).store(value, std::memory_order_release);
    }
    uint32_t Get(unsigned offset) { return std::atomic_ref<uint32_t>(words[offset / 4]).load(std::memory_order_acquire); }
};

// A segment of 4096 bytes has a header but no room for a window, so both directions refuse it. The
// two functions take their arguments in opposite order: destination first in each.
TEST(Transfer, RefusesNullEmptyAndHeaderOnlySegments)
{
    Segment segment;
    std::vector<char> buffer(16);
    EXPECT_EQ(GetData(nullptr, 16, segment.data(), 0x41000), 0);
    EXPECT_EQ(GetData(buffer.data(), 0, segment.data(), 0x41000), 0);
    EXPECT_EQ(GetData(buffer.data(), 16, nullptr, 0x41000), 0);
    EXPECT_EQ(GetData(buffer.data(), 16, segment.data(), 4096), 0);
    EXPECT_EQ(SendData(segment.data(), 0x41000, nullptr, 16), 0);
    EXPECT_EQ(SendData(segment.data(), 0x41000, buffer.data(), 0), 0);
    EXPECT_EQ(SendData(nullptr, 0x41000, buffer.data(), 16), 0);
    EXPECT_EQ(SendData(segment.data(), 4096, buffer.data(), 16), 0);
}

TEST(Transfer, ReceivesOnlyTheChunkItExpects)
{
    // Chunk 1 in the window where chunk 0 is due: a chunk of another transfer, left alone.
    Segment segment;
    segment.Set(kHeaderCommand, 0x01000011);
    segment.Set(kHeaderChunkIndex, 1);
    segment.Set(kHeaderTurn, 1);
    std::vector<char> buffer(100);
    EXPECT_EQ(GetData(buffer.data(), 100, segment.data(), 0x41000), 0);
    // Refusing the chunk must not acknowledge it: a turn word set to 0 would tell its sender that
    // the chunk was taken.
    EXPECT_EQ(segment.Get(kHeaderTurn), 1u);
    EXPECT_EQ(segment.Get(kHeaderChunkIndex), 1u);

    // The turn word is still 1 from the refused call, so correcting the index is enough to offer
    // the chunk again.
    segment.Set(kHeaderChunkIndex, 0);
    std::memset(segment.data() + 4096, 'x', 100);
    EXPECT_EQ(GetData(buffer.data(), 100, segment.data(), 0x41000), 1);
    EXPECT_EQ(segment.Get(kHeaderTurn), 0u);
    EXPECT_EQ(buffer, std::vector<char>(100, 'x'));
}

// The turn word stays 0, so no chunk is ever offered and GetData can only end early by noticing
// that the command or instance word changed during its wait.
TEST(Transfer, GivesUpWhenTheClientMovesToAnotherCommand)
{
    for (unsigned changed : {kHeaderCommand, kHeaderInstance}) {
        Segment segment;
        segment.Set(kHeaderInstance, 1);
        segment.Set(kHeaderCommand, 0x01000011);
        std::thread client([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            segment.Set(changed, 2);
        });
        std::vector<char> buffer(100);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(GetData(buffer.data(), 100, segment.data(), 0x41000), 0);
        // The thread uses this round's segment by reference and must end before the segment goes.
        // The check above is an EXPECT because leaving early with an unjoined thread would
        // terminate the program.
        client.join();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(segment.Get(kHeaderTurn), 0u);
    }
}

TEST(Transfer, SendStopsAfterItsTimeLimitWithoutAcknowledgement)
{
    Segment segment;
    segment.Set(kHeaderTurn, 1);
    // One byte more than the window holds, so a second chunk is needed and SendData has to wait
    // for the first to be acknowledged, which nobody does here.
    std::vector<char> result(0x40000 + 1, 'r');
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SendData(segment.data(), 0x41000, result.data(), unsigned(result.size())), 0);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, kSendChunkTimeout);
    // The upper bound leaves slack for a busy machine while still catching a wait without end.
    EXPECT_LT(waited, kSendChunkTimeout + std::chrono::seconds(4));
    EXPECT_EQ(segment.Get(kHeaderChunkIndex), 0u);  // the first chunk went out, the second never
    EXPECT_EQ(segment.data()[4096], 'r');
}

// The count goes from 1 to 0 with the first wait, stays 0 through the timeout, and returns to 1
// with the post.
TEST(SemMyWait, TakesAPostedSemaphoreAndTimesOutOnAnEmptyOne)
{
    sem_t semaphore;
    ASSERT_EQ(sem_init(&semaphore, 0, 1), 0);
    EXPECT_EQ(sem_mywait(&semaphore, 50), 0);
    const Clock::time_point start = Clock::now();
    // Cleared so that ETIMEDOUT below must come from this wait and not from an earlier call.
    errno = 0;
    EXPECT_EQ(sem_mywait(&semaphore, 50), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    sem_post(&semaphore);
    // A limit of 0 ms still takes a semaphore that is already posted; the time limit matters only
    // when there is nothing to take.
    EXPECT_EQ(sem_mywait(&semaphore, 0), 0);
    sem_destroy(&semaphore);
}

}  // namespace
