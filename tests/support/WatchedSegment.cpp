/*
 * Reads the command header of another process's shared memory segment and times a signal by it.
 * The constructors map the segment read-only, and when it cannot be found or mapped they leave the
 * header null instead of failing. SignalDuringRenderCommand tests for that itself; the word
 * readers do not, so a caller checks IsOpen before using them.
 */
#include "WatchedSegment.h"

#include "common/ChildProcesses.h"
#include "renderlink/FxRenderProtocol.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// The command header and the page of the window that holds the request's head.
constexpr size_t kMapped = kCommandHeaderSize + 4096;

using Clock = std::chrono::steady_clock;

} // namespace

WatchedSegment::WatchedSegment(const std::string& id)
{
    Map(id);
}

WatchedSegment::WatchedSegment(pid_t server)
{
    // "/proc/<pid>/cmdline": the arguments, each ended by a zero byte.
    std::ifstream file("/proc/" + std::to_string(server) + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // For "server\0seg\0", first is 6 and end is 10, so the three characters from 7 on, "seg",
    // name the segment. A server that is gone or has no argument leaves the segment unopened.
    const size_t first = line.find('\0');
    if (first == std::string::npos)
        return;
    const size_t end = line.find('\0', first + 1);
    if (end != std::string::npos)
        Map(line.substr(first + 1, end - first - 1));
}

WatchedSegment::~WatchedSegment()
{
    if (m_header)
        munmap(m_header, kMapped);
}

void WatchedSegment::Map(const std::string& id)
{
    const int descriptor = shm_open(("/" + id).c_str(), O_RDONLY, 0);
    if (descriptor < 0)
        return;
    void* mapped = mmap(nullptr, kMapped, PROT_READ, MAP_SHARED, descriptor, 0);
    // The mapping stays valid without its descriptor.
    close(descriptor);
    m_header = mapped == MAP_FAILED ? nullptr : static_cast<uint32_t*>(mapped);
}

uint32_t WatchedSegment::Word(unsigned offset) const
{
    // The offset counts bytes and must be a multiple of 4: 8 reads m_header[2].
    return std::atomic_ref<uint32_t>(m_header[offset / 4]).load(std::memory_order_acquire);
}

bool WatchedSegment::RenderUnderWay() const
{
    return (Word(kHeaderCommand) >> 24) == 1 && Word(kHeaderDone) == 0;
}

uint32_t WatchedSegment::RequestTileX() const
{
    return Word(kCommandHeaderSize + offsetof(tagDSADAPTER64, Region) + offsetof(tagDSREGION, TileX));
}

bool WatchedSegment::Held(int64_t tileX) const
{
    return RenderUnderWay() && (tileX < 0 || RequestTileX() == tileX);
}

bool WatchedSegment::SignalDuringRenderCommand(pid_t server, int signal, const std::function<bool()>& finished,
                                               int64_t tileX) const
{
    if (!m_header)
        return false;
    // Ends a hang only: the frame being watched finishes long before.
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(2);
    while (!finished() && Clock::now() < limit) {
        if (Held(tileX)) {
            // The stop takes effect a little later, so the server may still answer; hence the wait
            // and the second look at the header.
            if (kill(server, SIGSTOP) != 0)
                return false;
            // Stopped, the server can no longer answer: what the header shows now stays.
            while (ProcessState(server) != 'T' && ProcessState(server) != '?' && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            // On success the server is left stopped: SIGKILL acts at once, other signals wait
            // until it is continued.
            if (ProcessState(server) == 'T' && Held(tileX))
                return kill(server, signal) == 0;
            kill(server, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
}
