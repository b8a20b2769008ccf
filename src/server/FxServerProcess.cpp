#include "server/FxServerProcess.h"

#include "renderlink/FxStreamCopy.h"
#include "server/FxFrameEntry.h"
#include "renderlink/FxSegmentMap.h"
#include "renderlink/FxSharedWord.h"
#include "renderlink/FxSpinWait.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Host code of the request being rendered.
uint32_t m_EffectID = 0;

uint32_t LoadWord(const char* segment, unsigned offset) { return FxLoadWord(segment, offset); }

void StoreWord(char* segment, unsigned offset, uint32_t value) { FxStoreWord(segment, offset, value); }

// The process whose death ends the server; 0 watches nothing.
std::atomic<pid_t> g_watchedClient{0};

// Waits until the window is the server's for the given chunk.
// A transfer belongs to the command under which it started: when the header's instance number
// or command word changes, the client has given this transfer up (or a newer server serves it)
// and the window is left alone; so too when the client has died. The chunk index the client
// wrote with the turn flag must be the one expected (negative: not checked), so a chunk of
// another transfer is never taken.
bool WaitForTurn(const char* segment, uint32_t instance, uint32_t command, int64_t expectedIndex,
                 std::chrono::milliseconds limit)
{
    CFxSpinWait wait;
    const Clock::time_point deadline = wait.Start() + limit;
    Clock::time_point nextClientCheck = wait.Start() + kClientCheckPeriod;
    for (;;) {
        bool givenUp = false;
        const bool answered = wait.Poll([&] {
            const bool serverTurn = LoadWord(segment, kHeaderTurn) != 0;
            givenUp = LoadWord(segment, kHeaderInstance) != instance || LoadWord(segment, kHeaderCommand) != command;
            return givenUp || serverTurn;
        });
        if (answered)
            return !givenUp && (expectedIndex < 0 || LoadWord(segment, kHeaderChunkIndex) == expectedIndex);
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        if (now >= nextClientCheck) {
            if (!ClientAlive())
                return false;
            nextClientCheck = now + kClientCheckPeriod;
        }
        // Asleep until the client hands the window over (it wakes the turn word).
        FxWaitWord(segment, kHeaderTurn, 0, kUnwokenSlice);
    }
}

// The header is this server's only while it carries its instance number. A server that a
// newer one has replaced (its client gave up waiting for it) never writes into the header
// again: its words belong to the newer server's exchange now.
bool Serving(const char* segment, uint32_t instance)
{
    return LoadWord(segment, kHeaderInstance) == instance;
}

// Waits for the next command up to the idle limit, blocking on the semaphore; false when none
// came, the wait failed or the client has died meanwhile (looked at every kClientCheckPeriod).
// A command that is due at once (the render that follows a ping) is first waited for by
// spinning, so the server is still running when it comes. Once the wait has lasted
// kIdleReleaseMs, idle runs (once).
template <class Idle>
bool WaitForCommand(sem_t* semaphore, bool due, Idle idle)
{
    if (due && CFxSpinWait().Poll([&] { return sem_trywait(semaphore) == 0; }))
        return true;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(kIdleTimeoutMs);
    const Clock::time_point release = start + std::chrono::milliseconds(kIdleReleaseMs);
    bool released = false;
    for (;;) {
        if (!released && Clock::now() >= release) {
            idle();
            released = true;
        }
        if (!ClientAlive())
            return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        int slice = static_cast<int>(std::min(left, kClientCheckPeriod).count());
        if (!released) {
            const auto untilRelease = std::chrono::ceil<std::chrono::milliseconds>(release - Clock::now());
            slice = std::max(1, std::min(slice, static_cast<int>(untilRelease.count())));
        }
        if (sem_mywait(semaphore, slice) == 0)
            return true;
        if (errno != ETIMEDOUT)
            return false;
    }
}

// The planes a frame record describes over one plane of planeBytes bytes: each of its rows
// must be at least the record's width and all its rows must fit.
bool RecordPlaneFits(int64_t pitch, int64_t width, int64_t rows, uint64_t pixelSize, uint64_t planeBytes)
{
    if (pitch < width)
        return false;
    return static_cast<uint64_t>(pitch) * static_cast<uint64_t>(rows) <= planeBytes / pixelSize;
}

// The bytes of a rendered request that go back: the whole request, or only the record and
// the output plane when the client has said that it reads no more.
uint32_t ReplySize(const char* request, uint32_t dataSize, const tagRENDER_PLANES& planes, uint32_t command,
                   bool shortReplies)
{
    if (!shortReplies || !planes.pOutput)
        return dataSize;
    const auto* head = reinterpret_cast<const tagDSADAPTER64*>(request);
    const uint64_t planeBytes = uint64_t(head->Width) * uint64_t(head->Height) * FxCommandPixelSize(command);
    return static_cast<uint32_t>(std::min<uint64_t>(dataSize, kRequestPlanesOffset + planeBytes));
}

void RunCommandLoop(char* segment, unsigned int segmentSize, sem_t* semaphore, uint32_t instance)
{
    char* buffer = nullptr;   // the request buffer for requests larger than the window
    uint32_t allocated = 0;
    bool shortReplies = false;
    bool quit = false;
    char* window = segment + kCommandHeaderSize;
    // A pass that has answered its command itself does not answer again at its end: by then the
    // client may have written its next command, and a second done word would answer that one
    // before it has been taken.
    bool answered = false;
    bool pinged = false;
    const uint32_t windowSize = segmentSize - kCommandHeaderSize;
    while (!quit) {
        answered = false;
        const bool due = pinged;
        pinged = false;
        // A server left waiting gives back its frame memory; the next frame makes it again.
        const auto idle = [&] {
            std::free(buffer);
            buffer = nullptr;
            allocated = 0;
            ReleaseEngineFrameMemory(ServerEngine());
        };
        if (!WaitForCommand(semaphore, due, idle)) {
            quit = true;
        } else if (!Serving(segment, instance)) {
            // The command is meant for the server that replaced this one: its post is handed
            // on, so that the newer server still takes it, and this one leaves without a word.
            sem_post(semaphore);
            break;
        } else {
            const uint32_t command = LoadWord(segment, kHeaderCommand);
            const uint32_t dataSize = LoadWord(segment, kHeaderDataSize);
            if (command == kCommandQuit) {
                quit = true;
            } else if (command == kCommandPing && LoadWord(segment, kHeaderRequest) != 0) {
                shortReplies = LoadWord(segment, kHeaderReplyPlanes) == 1;
                StoreWord(segment, kHeaderRequest, 0);
                StoreWord(segment, kHeaderDone, 1);
                answered = true;
                pinged = true;
            } else if ((command >> 24) != 0 && dataSize > 0) {
                char* request = window;
                if (dataSize <= windowSize) {
                    // The whole request lies in the window: it is rendered where it lies and
                    // answered there, and no private copy is kept.
                    std::free(buffer);
                    buffer = nullptr;
                    allocated = 0;
                } else {
                    // A buffer that holds the request is kept: fresh memory costs a page fault
                    // for every 4 KB it is first written (a 1080p float frame, some 25,000),
                    // more than the copies themselves. One over twice as large is given back.
                    if (!buffer || allocated < dataSize || allocated / 2 > dataSize) {
                        std::free(buffer);
                        buffer = static_cast<char*>(std::malloc(dataSize));
                        allocated = buffer ? dataSize : 0;
                    }
                    request = buffer;
                }
                if (!request) {
                    quit = true;
                } else if (GetData(request, dataSize, segment, segmentSize) &&
                           (command & 0xFFFFFF00u) == kCommandRender) {
                    tagRENDER_PLANES planes{};
                    auto* head = reinterpret_cast<tagDSADAPTER64*>(request);
                    bool rendered = false;
                    if (LocateRenderPlanes(request, dataSize, command, planes)) {
                        m_EffectID = head->HostCode;
                        rendered = ProcessExt(head->Width, head->Height, planes.pInput1, planes.pInput2,
                                              planes.pOutput, head) == 0;
                    }
                    // A render can outlast the client's patience: replaced meanwhile, the
                    // server must not signal a result into the newer server's exchange.
                    if (!Serving(segment, instance))
                        break;
                    // The answer word goes back in the request, when the request reaches it.
                    if (dataSize >= offsetof(tagDSADAPTER64, Rendered) + sizeof head->Rendered)
                        head->Rendered = rendered ? 1 : 0;
                    // A request that was not rendered goes back as it came. The size sent is
                    // the one received, never a header word re-read after the transfer.
                    const uint32_t replySize = ReplySize(request, dataSize, planes, command, shortReplies);
                    StoreWord(segment, kHeaderReplySize, replySize == dataSize ? 0 : replySize);
                    StoreWord(segment, kHeaderTurn, 1);
                    StoreWord(segment, kHeaderRequest, 0);
                    StoreWord(segment, kHeaderDone, 1);
                    answered = true;
                    SendData(segment, segmentSize, request, replySize);
                }
            }
        }
        if (!Serving(segment, instance))
            break;
        if (!answered) {
            StoreWord(segment, kHeaderRequest, 0);
            StoreWord(segment, kHeaderDone, 1);
        }
    }
    std::free(buffer);
}

}  // namespace

int sem_mywait(sem_t* semaphore, int timeoutMs)
{
    if (timeoutMs == 0) {
        while (sem_wait(semaphore) != 0) {
            if (errno != EINTR)
                return -1;
        }
        return 0;
    }
    // The deadline is on the monotonic clock: a change of the wall clock neither ends the wait
    // early nor stretches it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return -1;  // errno ETIMEDOUT once the deadline has passed
    }
    return 0;
}

void SetWatchedClient(pid_t client)
{
    g_watchedClient.store(client);
}

bool ClientAlive()
{
    const pid_t client = g_watchedClient.load();
    return client == 0 || getppid() == client;
}

int GetData(char* buffer, unsigned int size, char* segment, unsigned int segmentSize)
{
    if (!buffer || !segment || size == 0 || segmentSize <= kCommandHeaderSize)
        return 0;
    const uint32_t chunkSize = segmentSize - kCommandHeaderSize;
    const char* window = segment + kCommandHeaderSize;
    const uint32_t instance = LoadWord(segment, kHeaderInstance);
    const uint32_t command = LoadWord(segment, kHeaderCommand);
    uint32_t index = 0;
    for (uint64_t position = 0; position < size; position += chunkSize, ++index) {
        const uint64_t length = std::min<uint64_t>(chunkSize, size - position);
        if (!WaitForTurn(segment, instance, command, index, kReceiveChunkTimeout))
            return 0;
        if (buffer + position != window)
            FxStreamCopy(buffer + position, window, length);
        StoreWord(segment, kHeaderChunkIndex, index);
        StoreWord(segment, kHeaderTurn, 0);
    }
    return 1;
}

int SendData(char* segment, unsigned int segmentSize, char* buffer, unsigned int size)
{
    if (!buffer || !segment || size == 0 || segmentSize <= kCommandHeaderSize)
        return 0;
    const uint32_t chunkSize = segmentSize - kCommandHeaderSize;
    char* window = segment + kCommandHeaderSize;
    const uint32_t instance = LoadWord(segment, kHeaderInstance);
    const uint32_t command = LoadWord(segment, kHeaderCommand);
    uint32_t index = 0;
    for (uint64_t position = 0; position < size; position += chunkSize, ++index) {
        const uint64_t length = std::min<uint64_t>(chunkSize, size - position);
        // The first chunk goes out on the turn the server gave itself; every later one once
        // the client has acknowledged the one before.
        const int64_t expected = index == 0 ? -1 : int64_t(index) - 1;
        const bool inPlace = buffer + position == window;
        if (!inPlace)
            FxWarmRead(buffer + position, length);
        if (!WaitForTurn(segment, instance, command, expected, kSendChunkTimeout))
            return 0;
        if (!inPlace)
            std::memcpy(window, buffer + position, length);
        StoreWord(segment, kHeaderChunkIndex, index);
        StoreWord(segment, kHeaderTurn, 0);
    }
    return 1;
}

bool LocateRenderPlanes(char* request, uint64_t dataSize, uint32_t command, tagRENDER_PLANES& planes)
{
    if (!request || dataSize < kRequestPlanesOffset)
        return false;
    const auto* head = reinterpret_cast<const tagDSADAPTER64*>(request);
    const int64_t width = head->Width;
    const int64_t height = head->Height;
    const uint64_t pixelSize = FxCommandPixelSize(command);
    if (width < 1 || height < 1 || pixelSize == 0)
        return false;
    // Width and height are 31-bit at most, so their product fits; it is bounded by the data
    // size before it is multiplied further.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > dataSize)
        return false;
    const uint64_t planeBytes = pixels * pixelSize;
    const uint32_t inputs = FxCommandInputs(command);
    const uint64_t planeCount = FxCommandPlaneCount(command);
    if (kRequestPlanesOffset + planeCount * planeBytes > dataSize)
        return false;

    // The frame entry walks the planes with the record's own sizes: they must stay inside.
    tagDSADAPTER record{};
    std::memcpy(&record, head->FrameHead, kFrameRecordHeadSize);
    const uint64_t recordPixelSize = FxFormatPixelSize(record.PixelFormat);
    if (record.Width < 1 || record.Height < 1)
        return false;
    const int64_t rows = FxFormatRows(record.PixelFormat, record.Height);
    for (int64_t pitch : {record.Input1Pitch, record.Input2Pitch, record.OutputPitch}) {
        if (!RecordPlaneFits(pitch, record.Width, rows, recordPixelSize, planeBytes))
            return false;
    }

    char* output = request + kRequestPlanesOffset;
    char* input1 = inputs != 0 ? output + planeBytes : output;
    char* input2 = inputs == 2 ? input1 + planeBytes : input1;
    planes.pOutput = reinterpret_cast<unsigned int*>(output);
    planes.pInput1 = reinterpret_cast<unsigned int*>(input1);
    planes.pInput2 = reinterpret_cast<unsigned int*>(input2);
    return true;
}

void BuildFrameRecord(tagDSADAPTER& record, const tagRENDER_PLANES& planes, tagDSADAPTER64* request)
{
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, request->FrameHead, kFrameRecordHeadSize);
    record.pInput1 = planes.pInput1;
    record.pInput2 = planes.pInput2;
    record.pOutput = planes.pOutput;
    record.WizardID = request->WizardID;
    record.pInstance = request->Instance;  // never null in server mode
    record.pRegion = (record.FilterMode & kFilterModeRegion) ? &request->Region : nullptr;
}

int ProcessExt(int width, int height, unsigned int* input1, unsigned int* input2, unsigned int* output,
               tagDSADAPTER64* request)
{
    if (width < 1 || width > 8192 || height < 1 || height > 8192)
        return static_cast<int>(FX_FAIL);
    tagDSADAPTER record;
    BuildFrameRecord(record, tagRENDER_PLANES{input1, input2, output}, request);
    return iProcessFrame(ServerEngine(), &record, static_cast<int>(m_EffectID));
}

int QivServerMain(int argc, char* argv[])
{
    if (argc < 4)
        return 0;
    for (int i = 0; i < 4; ++i) {
        if (!argv[i] || !*argv[i])
            return 0;
    }
    const uint32_t instance = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const unsigned long long segmentSize = std::strtoull(argv[2], nullptr, 10);
    if (segmentSize < kMinSegmentSize || segmentSize > kMaxSegmentSize)
        return 0;

    const std::string name = argv[1];
    const int descriptor = shm_open(("/" + name).c_str(), O_RDWR, 0);
    if (descriptor < 1)
        return 0;
    // Touching a mapping beyond the end of its object faults: the segment must be as large as
    // the size we were told.
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || static_cast<unsigned long long>(status.st_size) < segmentSize) {
        close(descriptor);
        return 0;
    }
    auto* segment = static_cast<char*>(
        mmmap(nullptr, segmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0));
    if (!segment) {
        close(descriptor);
        return 0;
    }
    // Owner-only, as the client creates it; normally it exists already.
    sem_t* semaphore = sem_open((name + "0").c_str(), O_CREAT, 0600, 1);
    if (semaphore == SEM_FAILED) {
        munmap(segment, segmentSize);
        close(descriptor);
        return 0;
    }

    // The transfer polls every 10 us; with the default timer slack each of those sleeps would
    // last five times as long, and a frame crosses in hundreds of chunks.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The client started this server; when it dies the server is handed to another process
    // and leaves instead of waiting out its time limits. The client's own word names it: a
    // client that died before this line ran is no longer the parent, and the server leaves at
    // once. Without the word the parent found now is watched; a server that was started by the
    // system itself has nobody to watch.
    const pid_t client = static_cast<pid_t>(LoadWord(segment, kHeaderClient));
    const pid_t parent = getppid();
    SetWatchedClient(client > 1 ? client : parent > 1 ? parent : 0);
    RunCommandLoop(segment, static_cast<unsigned int>(segmentSize), semaphore, instance);

    // The client owns segment and semaphore: they are closed, and removed only when the client
    // has died, which can no longer remove them itself (they would stay until the machine
    // restarts).
    sem_close(semaphore);
    munmap(segment, segmentSize);
    close(descriptor);
    if (!ClientAlive()) {
        shm_unlink(("/" + name).c_str());
        sem_unlink((name + "0").c_str());
    }
    std::fputs("Hello, World!\n\n", stdout);
    std::fflush(stdout);
    return 0;
}
