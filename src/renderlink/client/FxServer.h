#pragma once
// CFxServer: the plug-in's connection to one renderer. In process mode it starts the render
// server program as its child and feeds it through one owner-only shared segment (a 4096-byte
// command header and a window) and one named semaphore; in library mode it loads the render
// library into the host process and calls it directly. It owns the view block: the render
// front lays a request into it (a 32-byte client header, the request record, the instance
// block and the pixel planes), Process moves it to the renderer and brings the result planes
// back into the same block.
//
// In process mode the segment is made large enough to hold the whole request (up to the
// largest segment the server takes, its pages reserved when it is made), and the view block
// lies in the segment itself: the request is composed where the server reads it, rendered there
// and answered there, with no copy either way. A request that outgrows the segment gets a new,
// larger one (and a new server); one larger than the largest segment, or a segment whose pages
// cannot be reserved, falls back to the 256 KiB window and chunks.
//
// A renderer that dies or stops answering is ended and reaped before the call returns, so no
// child is left behind, and a superseded child can never take a wake-up meant for the next
// one. Every wait for the server asks the running host command whether the user cancelled
// (FxLinkUserCancelled) and gives the request up when so. One CFxServer is used by one thread at
// a time.
//
// The transport module also carries the IPC name maker SGUID and a few Win32-named helpers
// over POSIX calls for code written against those names.
#include "foundation/FxString.h"
#include "renderlink/FxRenderProtocol.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>

// The 28-character IPC name for a UUID string of 36 characters: hexadecimal digits folded into
// 0-9 and A-V. Any other text (or null) gives "Velquin-" and 20 decimal digits of a random
// number.
CFxString SGUID(const char* text);

// Win32-named helpers over a POSIX semaphore.
// Posts; 1 when posted, 0 for a null semaphore or a failed post.
int SetEvent(void* semaphore);
// Takes one pending post if there is one; 1, or 0 for a null semaphore.
int ResetEvent(void* semaphore);
// Tries to take the semaphore: once for a limit of 0, else up to limit + 1 times 1 ms apart,
// stopping at any failure other than "busy". 0 when taken, 1 otherwise.
unsigned WaitForSingleObject(void* semaphore, unsigned limitMs);
// Does nothing; 1.
int TerminateProcess(void* process, unsigned code);

class CFxServer {
public:
    enum { modeProcess = 0, modeLibrary = 1 };
    // Renders a renderer slot may miss before it is freed.
    static constexpr int kIdleRenders = 16;
    // How long a renderer may take: to answer a ping, to finish a request, to take or hand
    // over one chunk of the window, and to leave when told to.
    static constexpr std::chrono::milliseconds kPingLimit{40000};
    static constexpr std::chrono::milliseconds kResultLimit{80000};
    static constexpr std::chrono::milliseconds kChunkLimit{1000};
    static constexpr std::chrono::milliseconds kExitLimit{2000};
    struct TimeLimits {
        std::chrono::milliseconds ping = kPingLimit;
        std::chrono::milliseconds result = kResultLimit;
        std::chrono::milliseconds chunk = kChunkLimit;
        std::chrono::milliseconds exit = kExitLimit;
    };
    // Other limits than the ones above, so that a test need not wait them out.
    void SetTimeLimits(const TimeLimits& limits) { m_limits = limits; }

    CFxServer();
    ~CFxServer();
    CFxServer(const CFxServer&) = delete;
    CFxServer& operator=(const CFxServer&) = delete;

    int SetServer(const char* path);
    int SetDll(const char* path);
    CFxString GetServer() const { return m_serverPath; }
    CFxString GetDll() const { return m_libraryPath; }
    CFxString GetFxName() const { return m_fxName; }
    // Another name frees the renderer first; 0.
    int SetFxName(const char* name);
    // Another mode (low 2 bits; 0 process, anything else the library) frees the renderer
    // first; 0.
    int SetServerMode(unsigned mode);
    unsigned GetServerMode() const { return m_mode; }
    int SetNumInputs(unsigned count);
    int SetBpp(unsigned pixelSize);

    // The view block of at least `size` bytes (reused, contents kept, while large enough);
    // null when the renderer cannot be made ready or the block cannot be had. Resets the idle
    // counter. The next request sends the first `size` bytes of the block. In process mode a
    // request larger than the segment's window replaces the segment (and its server) with one
    // that holds it, when it can be had.
    uint8_t* GetView(unsigned size);
    unsigned GetViewSize() const { return m_viewSize; }
    // The size of the current shared segment (0 when there is none).
    uint32_t GetSegmentSize() const { return m_segmentSize; }
    // How the pages of a new segment are reserved (posix_fallocate's arguments and result); a
    // segment whose pages cannot be had falls back to the smallest one. Tests make it fail.
    using ReserveProc = int (*)(int descriptor, off_t offset, off_t length);
    static void SetReserve(ReserveProc reserve);
    // One request in the current mode: 1 when the renderer rendered the frame and its output
    // plane is in the view block; 0 when the request failed or the renderer refused the frame
    // (the planes then hold nothing that may be used).
    int Process();
    // One render of the front that this renderer did not serve; the 16th in a row frees it.
    // Also collects a child that has ended by itself. 0.
    int Idle();
    // Releases the renderer: the child told to quit and reaped, segment and semaphore removed,
    // the library closed, the view block freed. Paths, effect name and counters stay.
    void Free();
    // Gives back what only a frame needs while the renderer waits for the next one, keeping
    // the renderer and its engine's compiled effect and kept pictures: in library mode the view
    // block and the engine's frame memory (the library's ReleaseFrameMemory); in process mode
    // the pages of the segment's window, which the next request reserves again (the server
    // gives back its own frame memory when it is left waiting). The caller renders nothing
    // through this renderer meanwhile.
    void ReleaseFrameMemory();

    // A render server program that cannot serve (missing, not executable, or gone before it
    // answered its first ping) fails the request that found out. For the rest of the process
    // every renderer of that program renders through its render library instead, where the
    // library is installed. Once per program and process, the first caller that asks is told
    // its path, and whether its library stands in.
    static bool TakeUntoldFailure(CFxString& program, bool& libraryStandsIn);

private:
    bool IsLibrary() const { return m_mode != modeProcess; }
    // Process mode: segment and semaphore made. Library mode: the library loaded.
    bool IsReady();
    // Loads the render library and finds its entry points; false when it cannot be had.
    bool LoadLibrary();
    int Init();
    int RunServer();
    int WaitResponse(std::chrono::milliseconds limit, bool slow);
    int SendData();
    int GetData();
    int MoveChunks(bool toServer);
    int ProcessDll();
    void Terminate();
    bool ChildGone();
    bool WaitHandShakeLeaves();
    void DrainSemaphore();
    uint32_t Word(unsigned offset) const;
    void SetWord(unsigned offset, uint32_t value);
    // Removes semaphore and segment.
    void CloseObjects();
    // Points the view at the segment's window for a request of `size` bytes when it fits there.
    bool ViewInSegment(unsigned size);
    void DropView();
    // Turns a renderer of a program that cannot serve into a library one, when the library is
    // installed.
    void FallBackToLibrary();

    using OpenEffectProc = void* (*)(int);
    using CloseEffectProc = void (*)(void*, int);
    using ProcessFrameProc = int (*)(void*, void*, int);
    using ReleaseFrameProc = void (*)(void*);

    TimeLimits m_limits;
    uint32_t m_inputs = 1;
    uint32_t m_pixelSize = 4;
    uint32_t m_mode = modeLibrary;
    int32_t m_idle = kIdleRenders;
    uint32_t m_spawnCount = 0;
    void* m_semaphore = nullptr;
    OpenEffectProc m_openEffect = nullptr;
    CloseEffectProc m_closeEffect = nullptr;
    ProcessFrameProc m_processFrame = nullptr;
    ReleaseFrameProc m_releaseFrame = nullptr;
    void* m_library = nullptr;
    void* m_engine = nullptr;
    uint32_t m_hostProfile = 0;
    uint32_t m_secondId = 0;
    int m_segmentDescriptor = -1;
    pid_t m_child = 0;
    uint8_t* m_view = nullptr;
    char* m_segment = nullptr;
    uint32_t m_viewSize = 0;
    // The bytes of the view the current request fills: the size last asked of GetView. Only
    // these cross to the server and back, however large the block has grown.
    uint32_t m_requestSize = 0;
    uint32_t m_segmentSize = 0;
    // The segment the next Init makes, and the smallest size whose pages could not be reserved.
    uint32_t m_nextSegmentSize = kServerSegmentSize;
    uint64_t m_reserveFailed = UINT64_MAX;
    // The view lies in the segment (not to be freed).
    bool m_viewInSegment = false;
    // The pages of the segment's window were given back: the next request reserves them again.
    bool m_windowReleased = false;
    // The current child has answered a ping.
    bool m_answered = false;
    CFxString m_id;
    CFxString m_segmentName;
    CFxString m_serverPath;
    CFxString m_libraryPath;
    CFxString m_semaphoreName;
    CFxString m_semaphoreName2;
    CFxString m_fxName;
};
