#include "renderlink/client/FxServer.h"

#include "renderlink/FxStreamCopy.h"
#include "renderlink/client/FxChildProcess.h"
#include "renderlink/client/FxLinkCancel.h"
#include "renderlink/FxSegmentMap.h"
#include "renderlink/FxSharedWord.h"
#include "renderlink/FxSpinWait.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the child is still there.
constexpr std::chrono::milliseconds kLivenessPeriod{10};
// How often a wait asks the host whether the user cancelled.
constexpr std::chrono::milliseconds kCancelPeriod{50};

// The render server programs that could not serve in this process, each with whether a caller
// was told.
struct FailedProgram {
    std::string library;
    bool told = false;
};

struct FailedPrograms {
    std::mutex lock;
    std::map<std::string, FailedProgram> programs;
};

FailedPrograms& Failed()
{
    static FailedPrograms failed;
    return failed;
}

bool ProgramFailed(const CFxString& program)
{
    FailedPrograms& failed = Failed();
    const std::lock_guard<std::mutex> hold(failed.lock);
    return failed.programs.count(program.str()) != 0;
}

void MarkProgramFailed(const CFxString& program, const CFxString& library)
{
    FailedPrograms& failed = Failed();
    const std::lock_guard<std::mutex> hold(failed.lock);
    failed.programs.emplace(program.str(), FailedProgram{library.str(), false});
}

bool Installed(const CFxString& path) { return !path.IsEmpty() && access(path, R_OK) == 0; }

sem_t* Semaphore(void* semaphore) { return static_cast<sem_t*>(semaphore); }

void SleepFor(std::chrono::nanoseconds span)
{
    timespec request{static_cast<time_t>(span.count() / 1000000000), static_cast<long>(span.count() % 1000000000)};
    nanosleep(&request, nullptr);
}

// The hand-shake polls every 10 us; with the default timer slack each of those sleeps lasts
// six times as long. The caller's thread gets its own slack back when the request is done.
class TightTimerSlack {
public:
    TightTimerSlack() : m_previous(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL))
    {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    ~TightTimerSlack()
    {
        if (m_previous > 0)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_previous), 0UL, 0UL, 0UL);
    }
    TightTimerSlack(const TightTimerSlack&) = delete;
    TightTimerSlack& operator=(const TightTimerSlack&) = delete;

private:
    int m_previous;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

uint32_t ViewWord(const uint8_t* view, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, view + offset, sizeof word);
    return word;
}

void PutViewWord(uint8_t* view, size_t offset, uint32_t value) { std::memcpy(view + offset, &value, sizeof value); }

CFxServer::ReserveProc g_reserve = posix_fallocate;

// The segment whose window holds a request of `payload` bytes whole, in whole MiB so that
// requests of nearly the same size share one; the smallest segment when none that large can
// be had.
uint32_t SegmentFor(uint64_t payload)
{
    constexpr uint64_t kStep = 1u << 20;
    const uint64_t needed = kCommandHeaderSize + payload;
    if (needed <= kServerSegmentSize)
        return kServerSegmentSize;
    if (needed > kMaxSegmentSize)
        return kServerSegmentSize;
    return static_cast<uint32_t>(std::min<uint64_t>(kMaxSegmentSize, (needed + kStep - 1) / kStep * kStep));
}

}  // namespace

void CFxServer::SetReserve(ReserveProc reserve)
{
    g_reserve = reserve ? reserve : posix_fallocate;
}

CFxString SGUID(const char* text)
{
    if (text && std::strlen(text) == 36) {
        int digits[32] = {};
        int count = 0;
        for (const char* c = text; *c && count < 32; ++c) {
            if (*c != '-')
                digits[count++] = HexValue(*c);
        }
        const unsigned mask = unsigned(digits[28]) | unsigned(digits[29]) << 4 | unsigned(digits[30]) << 8 |
                              unsigned(digits[31]) << 12;
        for (int k = 0; k < 16; ++k) {
            if (mask & (1u << k))
                digits[k] += 16;
        }
        static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string id(28, '0');
        for (int k = 0; k < 28; ++k)
            id[size_t(k)] = alphabet[digits[k] & 31];
        return CFxString(id);
    }
    // Drawn from the system's entropy, not from rand(): the host's own sequence stays untouched.
    std::random_device device;
    std::uniform_int_distribution<int> draw(0, INT_MAX);
    CFxString id;
    id.Format("Velquin-%020d", draw(device));
    return id;
}

int SetEvent(void* semaphore)
{
    return semaphore && sem_post(Semaphore(semaphore)) == 0 ? 1 : 0;
}

int ResetEvent(void* semaphore)
{
    if (!semaphore)
        return 0;
    sem_trywait(Semaphore(semaphore));
    return 1;
}

unsigned WaitForSingleObject(void* semaphore, unsigned limitMs)
{
    if (!semaphore)
        return 1;
    for (unsigned long attempt = 0; attempt <= limitMs; ++attempt) {
        if (sem_trywait(Semaphore(semaphore)) == 0)
            return 0;
        if (errno != EAGAIN || limitMs == 0)
            return 1;
        SleepFor(std::chrono::milliseconds(1));
    }
    return 1;
}

int TerminateProcess(void*, unsigned) { return 1; }

CFxServer::CFxServer() = default;

CFxServer::~CFxServer()
{
    Free();
    DropView();
}

int CFxServer::SetServer(const char* path)
{
    m_serverPath = path;
    return 0;
}

int CFxServer::SetDll(const char* path)
{
    m_libraryPath = path;
    return 0;
}

int CFxServer::SetFxName(const char* name)
{
    const CFxString next(name);
    if (!(next == m_fxName))
        Free();
    m_fxName = next;
    return 0;
}

int CFxServer::SetServerMode(unsigned mode)
{
    if ((mode & 3) != m_mode)
        Free();
    m_mode = mode & 3;
    return 0;
}

int CFxServer::SetNumInputs(unsigned count)
{
    m_inputs = count & 3;
    return 0;
}

int CFxServer::SetBpp(unsigned pixelSize)
{
    m_pixelSize = pixelSize & 0x1f;
    return 0;
}

uint32_t CFxServer::Word(unsigned offset) const { return FxLoadWord(m_segment, offset); }

void CFxServer::SetWord(unsigned offset, uint32_t value) { FxStoreWord(m_segment, offset, value); }

void CFxServer::DropView()
{
    if (!m_viewInSegment)
        std::free(m_view);
    m_view = nullptr;
    m_viewSize = 0;
    m_requestSize = 0;
    m_viewInSegment = false;
}

bool CFxServer::ViewInSegment(unsigned size)
{
    if (IsLibrary() || !m_segment || size <= kViewHeaderSize || size - kViewHeaderSize > m_segmentSize - kCommandHeaderSize)
        return false;
    // The client header takes the last 32 bytes of the command header, which the server never
    // reads, so the request record starts at the window's first byte.
    if (!m_viewInSegment)
        DropView();
    m_view = reinterpret_cast<uint8_t*>(m_segment + kCommandHeaderSize - kViewHeaderSize);
    m_viewSize = m_segmentSize - kCommandHeaderSize + kViewHeaderSize;
    m_viewInSegment = true;
    return true;
}

bool CFxServer::TakeUntoldFailure(CFxString& program, bool& libraryStandsIn)
{
    FailedPrograms& failed = Failed();
    const std::lock_guard<std::mutex> hold(failed.lock);
    for (auto& [path, entry] : failed.programs) {
        if (entry.told)
            continue;
        entry.told = true;
        program = path.c_str();
        libraryStandsIn = Installed(entry.library.c_str());
        return true;
    }
    return false;
}

void CFxServer::FallBackToLibrary()
{
    if (IsLibrary() || m_serverPath.IsEmpty() || !ProgramFailed(m_serverPath) || !Installed(m_libraryPath))
        return;
    Free();
    m_mode = modeLibrary;
}

uint8_t* CFxServer::GetView(unsigned size)
{
    FallBackToLibrary();
    if (!IsLibrary() && size > kViewHeaderSize) {
        // A request that outgrows the window gets a segment that holds it whole (and a server
        // started with it), unless pages that many could not be had before.
        const uint32_t wanted = SegmentFor(size - kViewHeaderSize);
        if (wanted > m_nextSegmentSize && wanted < m_reserveFailed) {
            m_nextSegmentSize = wanted;
            if (m_segment && wanted > m_segmentSize)
                Free();
        }
    }
    if (!IsReady())
        return nullptr;
    // A window whose pages were given back while the renderer waited has them reserved again
    // before a request is written into it. A large one whose pages cannot be had gives way to
    // the smallest segment, as when it was made.
    if (m_windowReleased) {
        m_windowReleased = false;
        if (g_reserve(m_segmentDescriptor, 0, m_segmentSize) != 0 && m_segmentSize > kServerSegmentSize) {
            m_reserveFailed = m_segmentSize;
            m_nextSegmentSize = kServerSegmentSize;
            Free();
            if (!IsReady())
                return nullptr;
        }
    }
    m_idle = kIdleRenders;
    if (!ViewInSegment(size)) {
        if (m_viewInSegment || !m_view || m_viewSize < size) {
            DropView();
            m_view = static_cast<uint8_t*>(std::malloc(size ? size : 1));
            m_viewSize = m_view ? size : 0;
        }
    }
    m_requestSize = m_view ? size : 0;
    return m_view;
}

bool CFxServer::IsReady()
{
    if (m_serverPath.IsEmpty())
        return false;
    // A library renderer is ready once its library is loaded: it uses no segment and no
    // semaphore, so it makes none.
    if (IsLibrary())
        return m_library != nullptr || LoadLibrary();
    if (m_segment && m_semaphore)
        return true;
    return Init() != 0;
}

bool CFxServer::LoadLibrary()
{
    if (m_libraryPath.IsEmpty())
        return false;
    // Leftovers of a process renderer (a mode change) go first.
    Terminate();
    CloseObjects();
    m_library = dlopen(m_libraryPath, RTLD_NOW | RTLD_LOCAL);
    m_engine = nullptr;
    if (!m_library) {
        dlerror();
        return false;
    }
    m_openEffect = reinterpret_cast<OpenEffectProc>(dlsym(m_library, "OpenEffect"));
    m_closeEffect = reinterpret_cast<CloseEffectProc>(dlsym(m_library, "CloseEffect"));
    m_processFrame = reinterpret_cast<ProcessFrameProc>(dlsym(m_library, "ProcessFrame"));
    // A library without it keeps its engine's frame memory; it renders all the same.
    m_releaseFrame = reinterpret_cast<ReleaseFrameProc>(dlsym(m_library, "ReleaseFrameMemory"));
    if (!m_openEffect || !m_closeEffect || !m_processFrame) {
        dlclose(m_library);
        m_library = nullptr;
        m_openEffect = nullptr;
        m_closeEffect = nullptr;
        m_processFrame = nullptr;
        m_releaseFrame = nullptr;
        return false;
    }
    return true;
}

void CFxServer::CloseObjects()
{
    if (m_semaphore) {
        sem_close(Semaphore(m_semaphore));
        sem_unlink(m_semaphoreName);
        m_semaphore = nullptr;
    }
    if (m_viewInSegment)
        DropView();
    if (m_segment)
        munmap(m_segment, m_segmentSize);
    if (m_segmentDescriptor >= 0) {
        close(m_segmentDescriptor);
        shm_unlink(m_segmentName);
    }
    m_segment = nullptr;
    m_segmentDescriptor = -1;
    m_segmentSize = 0;
    m_windowReleased = false;
}

int CFxServer::Init()
{
    Terminate();
    // Leftovers of a half-made renderer (a mode change between the two) go first.
    CloseObjects();

    uuid_t uuid;
    uuid_generate(uuid);
    char text[40] = {};
    uuid_unparse_upper(uuid, text);
    m_id = SGUID(text);
    m_segmentName = "/" + m_id;

    // Owner-only, and never an object that someone else made under the same name.
    m_segmentDescriptor = shm_open(m_segmentName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (m_segmentDescriptor < 0) {
        m_segmentDescriptor = -1;
        return 0;
    }
    // The pages of the segment are reserved now: a shared-memory file system can be smaller
    // than the segment, and a write past its space would kill the host. A large segment that
    // cannot be had gives way to the smallest, and its size is not tried again.
    uint32_t size = m_nextSegmentSize;
    if (size > kServerSegmentSize &&
        (ftruncate(m_segmentDescriptor, size) != 0 || g_reserve(m_segmentDescriptor, 0, size) != 0)) {
        m_reserveFailed = size;
        size = m_nextSegmentSize = kServerSegmentSize;
        ftruncate(m_segmentDescriptor, 0);
    }
    if (size == kServerSegmentSize)
        g_reserve(m_segmentDescriptor, 0, size);  // as before: the smallest is used even unreserved
    if (ftruncate(m_segmentDescriptor, size) != 0 ||
        !(m_segment = static_cast<char*>(
              mmmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_segmentDescriptor, 0)))) {
        CloseObjects();
        return 0;
    }
    m_segmentSize = size;
    SetWord(kHeaderCommand, kCommandPing);
    SetWord(kHeaderDataSize, 0);
    SetWord(kHeaderChunkIndex, 0);
    SetWord(kHeaderTurn, 0);
    SetWord(kHeaderRequest, 1);
    SetWord(kHeaderDone, 0);
    SetWord(kHeaderReplyPlanes, 1);
    SetWord(kHeaderClient, static_cast<uint32_t>(getpid()));
    m_semaphoreName = m_id + "0";
    m_semaphoreName2 = m_id + "1";

    sem_t* semaphore = sem_open(m_semaphoreName, O_CREAT | O_EXCL, 0600, 1);
    if (semaphore == SEM_FAILED) {
        CloseObjects();
        return 0;
    }
    m_semaphore = semaphore;
    sem_trywait(semaphore);
    return 1;
}

bool CFxServer::ChildGone()
{
    if (!m_child)
        return true;
    int status = 0;
    const pid_t result = waitpid(m_child, &status, WNOHANG);
    if (result == 0)
        return false;
    // Collected, or no longer ours to collect (a host that ignores SIGCHLD reaps it itself).
    m_child = 0;
    return true;
}

void CFxServer::DrainSemaphore()
{
    if (m_semaphore) {
        while (sem_trywait(Semaphore(m_semaphore)) == 0) {
        }
    }
}

void CFxServer::Terminate()
{
    if (!m_child)
        return;
    if (m_semaphore)
        sem_post(Semaphore(m_semaphore));
    const Clock::time_point deadline = Clock::now() + m_limits.exit;
    while (!ChildGone()) {
        if (Clock::now() >= deadline) {
            // A child that does not leave is hung: it is ended, and collected, so that it can
            // neither linger as a zombie nor take a wake-up meant for its successor.
            kill(m_child, SIGKILL);
            int status = 0;
            while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
            }
            m_child = 0;
            return;
        }
        SleepFor(std::chrono::milliseconds(1));
    }
}

int CFxServer::RunServer()
{
    if (!IsReady())
        return 0;
    if (IsLibrary()) {
        // IsReady loaded the library; the engine is opened with the request's host profile.
        if (!m_engine)
            m_engine = m_openEffect(static_cast<int>(m_hostProfile));
        return m_engine ? 1 : 0;
    }

    // The new instance number goes into the header first: an old child that still runs leaves
    // at the wake-up Terminate gives it.
    ++m_spawnCount;
    SetWord(kHeaderInstance, m_spawnCount);
    Terminate();
    DrainSemaphore();
    SetWord(kHeaderCommand, kCommandPing);
    SetWord(kHeaderRequest, 1);
    SetWord(kHeaderDone, 0);
    m_answered = false;
    m_child = FxSpawnProgram(
        {m_serverPath.str(), m_id.str(), std::to_string(m_segmentSize), std::to_string(m_spawnCount)});
    return m_child ? 1 : 0;
}

int CFxServer::WaitResponse(std::chrono::milliseconds limit, bool slow)
{
    if (m_segmentDescriptor < 0 || !m_segment || !m_semaphore || !m_child)
        return 0;
    // A frame takes milliseconds to draw: after one span the wait sleeps until the server
    // wakes the done word, leaving every processor to the drawing; it wakes on its own only
    // to look at the child and the time limit.
    const std::chrono::microseconds period = slow ? kLivenessPeriod : std::chrono::microseconds(100);
    CFxSpinWait wait = slow ? CFxSpinWait(CFxSpinWait::kSpinSpan) : CFxSpinWait();
    Clock::time_point nextLook = wait.Start() + kLivenessPeriod;
    Clock::time_point nextAsk = wait.Start() + kCancelPeriod;
    for (;;) {
        if (wait.Poll([&] { return Word(kHeaderDone) != 0; }))
            return 1;
        const Clock::time_point now = Clock::now();
        if (now - wait.Start() > limit)
            return 0;
        if (now >= nextLook) {
            if (ChildGone())
                return Word(kHeaderDone) != 0 ? 1 : 0;
            nextLook = now + kLivenessPeriod;
        }
        if (now >= nextAsk) {
            if (FxLinkUserCancelled())
                return 0;
            nextAsk = now + kCancelPeriod;
        }
        // The server wakes the done word; one that does not is looked at again after a period.
        FxWaitWord(m_segment, kHeaderDone, 0, period);
    }
}

bool CFxServer::WaitHandShakeLeaves()
{
    CFxSpinWait wait;
    Clock::time_point nextLook = wait.Start() + kLivenessPeriod;
    Clock::time_point nextAsk = wait.Start() + kCancelPeriod;
    for (;;) {
        if (wait.Poll([&] { return Word(kHeaderTurn) != 1; }))
            return true;
        const Clock::time_point now = Clock::now();
        if (now - wait.Start() > m_limits.chunk)
            return Word(kHeaderTurn) != 1;
        if (now >= nextLook) {
            if (ChildGone())
                return false;
            nextLook = now + kLivenessPeriod;
        }
        if (now >= nextAsk) {
            if (FxLinkUserCancelled())
                return false;
            nextAsk = now + kCancelPeriod;
        }
        FxWaitWord(m_segment, kHeaderTurn, 1, kUnwokenSlice);
    }
}

int CFxServer::MoveChunks(bool toServer)
{
    if (m_segmentDescriptor < 0 || !m_segment || !m_semaphore || !m_child || !m_view || m_requestSize <= kViewHeaderSize ||
        m_segmentSize <= kCommandHeaderSize)
        return 0;
    const uint32_t chunkSize = m_segmentSize - kCommandHeaderSize;
    uint32_t size = m_requestSize - kViewHeaderSize;
    uint8_t* payload = m_view + kViewHeaderSize;
    char* window = m_segment + kCommandHeaderSize;
    // A view in the segment is the window: the request is already where the server reads it,
    // and the result where the server wrote it.
    const bool inPlace = payload == reinterpret_cast<uint8_t*>(window);
    uint64_t wanted = size;
    if (!toServer) {
        // A server that knows it sends only the record and the output plane, and says how much.
        const uint32_t replySize = Word(kHeaderReplySize);
        if (replySize != 0 && replySize < size)
            size = replySize;
        // One that does not sends the whole request back, but only the record and the output
        // plane can have changed: the input planes come back as they went, and the view still
        // holds them. Their chunks are acknowledged without being copied. A request whose
        // planes do not fit is taken back whole.
        if (m_inputs != 0) {
            const uint32_t command = FxRenderCommand(m_inputs, m_pixelSize);
            const uint64_t width = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, Width));
            const uint64_t height = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, Height));
            const uint64_t plane = uint64_t(FxCommandPixelSize(command)) * width * height;
            const uint64_t planes = FxCommandPlaneCount(command);
            if (width <= 0xFFFF && height <= 0xFFFF && kRequestPlanesOffset + planes * plane <= m_requestSize - kViewHeaderSize)
                wanted = std::min<uint64_t>(size, kRequestPlanesOffset + plane);
        }
    }
    // Each side hands the window over with the hand-shake word; the first chunk goes at once
    // unless the window is still the server's.
    bool mustWait = Word(kHeaderTurn) == 1;
    uint32_t index = 0;
    for (uint32_t position = 0; position < size; position += std::min(chunkSize, size - position), ++index) {
        const uint32_t length = std::min(chunkSize, size - position);
        if (toServer && !inPlace)
            FxWarmRead(payload + position, length);
        if (mustWait && !WaitHandShakeLeaves())
            return 0;
        if (!inPlace && toServer)
            std::memcpy(window, payload + position, length);
        else if (!inPlace && position < wanted)
            FxStreamCopy(payload + position, window, static_cast<size_t>(std::min<uint64_t>(length, wanted - position)));
        SetWord(kHeaderChunkIndex, index);
        SetWord(kHeaderTurn, 1);
        mustWait = true;
        // The server is woken once the first chunk (for a request in the segment, all of it)
        // waits in the window: it takes the chunk the moment it runs, instead of going back to
        // sleep until the hand-over.
        if (toServer && index == 0)
            sem_post(Semaphore(m_semaphore));
    }
    return 1;
}

int CFxServer::SendData() { return MoveChunks(true); }

int CFxServer::GetData() { return MoveChunks(false); }

int CFxServer::Process()
{
    // A request of a command the user has cancelled is not started.
    if (!IsReady() || !m_view || m_requestSize <= kViewHeaderSize || FxLinkCommandCancelled())
        return 0;
    if (IsLibrary())
        return ProcessDll();

    const TightTimerSlack slack;
    // A program that cannot be started, or whose child leaves before it ever answers, cannot
    // serve: the request fails, and the library stands in from now on (FallBackToLibrary).
    if (ChildGone() && !RunServer()) {
        MarkProgramFailed(m_serverPath, m_libraryPath);
        return 0;
    }

    SetWord(kHeaderDataSize, m_requestSize - kViewHeaderSize);
    SetWord(kHeaderCommand, kCommandPing);
    SetWord(kHeaderChunkIndex, 0);
    SetWord(kHeaderTurn, 0);
    SetWord(kHeaderRequest, 1);
    SetWord(kHeaderDone, 0);
    sem_post(Semaphore(m_semaphore));
    if (WaitResponse(m_limits.ping, false)) {
        m_answered = true;
        sem_trywait(Semaphore(m_semaphore));
    } else if (FxLinkCommandCancelled()) {
        // The user gave up on a server that does not answer: it is ended, and the next
        // request starts a new one.
        Terminate();
        return 0;
    } else if (!m_child && !m_answered) {
        MarkProgramFailed(m_serverPath, m_libraryPath);
        return 0;
    } else if (!RunServer()) {
        MarkProgramFailed(m_serverPath, m_libraryPath);
        return 0;
    }

    SetWord(kHeaderCommand, FxRenderCommand(m_inputs, m_pixelSize));
    SetWord(kHeaderDataSize, m_requestSize - kViewHeaderSize);
    SetWord(kHeaderReplySize, 0);
    SetWord(kHeaderChunkIndex, 0);
    SetWord(kHeaderTurn, 0);
    SetWord(kHeaderRequest, 1);
    SetWord(kHeaderDone, 0);
    const int result = SendData() && WaitResponse(m_limits.result, true) && GetData() ? 1 : 0;
    sem_trywait(Semaphore(m_semaphore));
    // A request that did not complete leaves the child in an unknown state: it is ended now,
    // and the next request starts a new one.
    if (!result)
        Terminate();
    // A request that came back whole counts only when the server answers in it that it rendered
    // the frame (it writes the answer into every render request it takes).
    constexpr size_t kRenderedWord = kViewHeaderSize + offsetof(tagDSADAPTER64, Rendered);
    return result && m_requestSize >= kRenderedWord + sizeof(uint32_t) && ViewWord(m_view, kRenderedWord) == 1 ? 1 : 0;
}

int CFxServer::ProcessDll()
{
    if (!IsReady() || !m_view || m_viewSize < kViewPlanesOffset)
        return 0;
    m_hostProfile = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, HostCode));
    m_secondId = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, WizardID));
    if (!(m_library && m_engine) && !RunServer())
        return 0;

    const uint32_t command = FxRenderCommand(m_inputs, m_pixelSize);
    PutViewWord(m_view, offsetof(tagFX_VIEW_HEADER, Magic), kViewMagic);
    PutViewWord(m_view, offsetof(tagFX_VIEW_HEADER, Command), command);
    PutViewWord(m_view, offsetof(tagFX_VIEW_HEADER, ViewSize), m_viewSize);

    const uint32_t width = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, Width));
    const uint32_t height = ViewWord(m_view, kViewHeaderSize + offsetof(tagDSADAPTER64, Height));
    if (width == 0 || width > 8192 || height == 0)
        return 0;
    // The planes the request names must lie inside the block.
    const uint64_t plane = uint64_t(FxCommandPixelSize(command)) * width * height;
    const uint32_t inputs = FxCommandInputs(command);
    const uint64_t planes = FxCommandPlaneCount(command);
    if (kViewPlanesOffset + planes * plane > m_viewSize)
        return 0;

    uint8_t* output = m_view + kViewPlanesOffset;
    uint8_t* input1 = inputs ? output + plane : output;
    uint8_t* input2 = inputs == 2 ? input1 + plane : input1;
    tagDSADAPTER record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, m_view + kViewHeaderSize + offsetof(tagDSADAPTER64, FrameHead), kFrameRecordHeadSize);
    record.pInput1 = input1;
    record.pInput2 = input2;
    record.pOutput = output;
    record.WizardID = static_cast<int32_t>(m_secondId);
    record.pInstance = m_view + kViewHeaderSize + offsetof(tagDSADAPTER64, Instance);
    record.pRegion = (record.FilterMode & kFilterModeRegion)
                         ? reinterpret_cast<tagDSREGION*>(m_view + kViewHeaderSize + offsetof(tagDSADAPTER64, Region))
                         : nullptr;
    // The engine's own result: a frame it refused is a failed request.
    return m_processFrame(m_engine, &record, static_cast<int>(m_hostProfile)) == 0 ? 1 : 0;
}

int CFxServer::Idle()
{
    if (m_child)
        ChildGone();
    const int32_t before = m_idle--;
    if (before == 1)
        Free();
    if (m_idle < 0)
        m_idle = 0;
    return 0;
}

void CFxServer::ReleaseFrameMemory()
{
    if (IsLibrary()) {
        DropView();
        if (m_engine && m_releaseFrame)
            m_releaseFrame(m_engine);
        return;
    }
    // A view of its own (a request sent in chunks) goes; one in the segment stays where it is.
    if (!m_viewInSegment)
        DropView();
    if (m_segment && m_segmentDescriptor >= 0 && m_segmentSize > kCommandHeaderSize &&
        fallocate(m_segmentDescriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kCommandHeaderSize,
            off_t(m_segmentSize - kCommandHeaderSize)) == 0)
        m_windowReleased = true;
}

void CFxServer::Free()
{
    if (IsLibrary()) {
        DropView();
        if (m_engine && m_closeEffect)
            m_closeEffect(m_engine, 16);
        if (m_library)
            dlclose(m_library);
        m_library = nullptr;
        m_engine = nullptr;
        m_openEffect = nullptr;
        m_closeEffect = nullptr;
        m_processFrame = nullptr;
        m_releaseFrame = nullptr;
    } else if (m_semaphore && m_segment) {
        DropView();
        SetWord(kHeaderCommand, kCommandQuit);
        sem_post(Semaphore(m_semaphore));
    }
    Terminate();
    CloseObjects();
    m_id.Empty();
}
