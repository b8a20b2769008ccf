/*
 * Drives a render server process through one shared memory segment and one named semaphore. The
 * first 4096 bytes hold the header words, the rest is a window through which payloads pass in
 * chunks. A request goes out as header words, a post and then payload chunks that change hands
 * through the hand-shake word; once the done word is set, the result comes back through the same
 * window. Free functions build request buffers and run a program once, with its output kept in
 * temporary files.
 */
#include "common/RenderClient.h"

#include "common/TemporaryRoot.h"
#include "renderlink/FxStreamCopy.h"
#include "renderlink/FxSpinWait.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Only VELQUIN_ROOT and the display variables reach a child.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    for (const char* name : {"VELQUIN_ROOT", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

// The process id separates programs running at once, the counter separates calls within one, and
// the random part covers a reused process id.
std::string FreshName(const char* what)
{
    static std::atomic<unsigned> counter{0};
    static std::mt19937 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "Velquin-%s-%d-%u-%08x", what, static_cast<int>(getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return name;
}

std::string TemporaryFile(const char* what)
{
    return (std::filesystem::temp_directory_path() / FreshName(what)).string();
}

// Returns 0 on failure, so callers can test the result as a truth value. Both outputs go to files,
// so a child that writes a lot does not block on a full pipe while the parent only polls for its
// exit.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputPath,
            const std::string& errorPath)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0] ? argv[0] : "", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

// Waits for the child; kills it when it is still running after `limit` and `kill` is set.
ProgramExit WaitChild(pid_t pid, std::chrono::milliseconds limit, bool kill, const std::string& outputPath,
                      const std::string& errorPath)
{
    ProgramExit result;
    const Clock::time_point deadline = Clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done == 0 && kill) {
        ::kill(pid, SIGKILL);
        // Collects the killed child so that no zombie stays. `done` remains 0, so the result still
        // says not exited and carries no output.
        waitpid(pid, &status, 0);
    }
    if (done == pid) {
        result.exited = true;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = ReadWholeFile(outputPath);
        result.errors = ReadWholeFile(errorPath);
    }
    return result;
}

// The time must stay below one second, since nanosleep rejects a nanosecond field of 1000000000 or
// more.
void SleepMicroseconds(long microseconds)
{
    timespec request{0, microseconds * 1000};
    nanosleep(&request, nullptr);
}

}  // namespace

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The low four bits hold the input count, and the pixel size in units of four bytes sits above
// them: 2 inputs at 16 bytes give 0x01000000 | 4 << 4 | 2 = 0x01000042.
uint32_t RenderCommand(int inputs, int pixelSize)
{
    return 0x01000000u | static_cast<uint32_t>(pixelSize / 4) << 4 | static_cast<uint32_t>(inputs);
}

std::vector<uint8_t> MakeRenderRequest(int width, int height, int inputs, int pixelSize, uint32_t seed)
{
    // The output plane counts too: 2 inputs need three planes, so 4 x 2 pixels of 4 bytes give
    // 131312 + 3 * 32 = 131408 bytes.
    const size_t planes = inputs == 0 ? 1 : inputs == 2 ? 3 : 2;
    std::vector<uint8_t> request(131312 + planes * size_t(width) * size_t(height) * size_t(pixelSize));
    std::mt19937 pattern(seed);
    for (uint8_t& byte : request)
        byte = static_cast<uint8_t>(pattern());
    // The pattern has filled the whole buffer, so the head is cleared before its fields are
    // written; a field not set below then reads as zero, not as noise.
    std::memset(request.data(), 0, 240);
    PutWord(request, 4, 2);        // host code
    PutWord(request, 8, static_cast<uint32_t>(width));
    PutWord(request, 12, static_cast<uint32_t>(height));
    const size_t record = 24;      // the frame record's head
    PutWord(request, record + 0, inputs == 2 ? 0x10008 : 0x10001);
    PutWord(request, record + 4, 30);
    PutWord(request, record + 8, 30);
    PutWord(request, record + 20, 3 | (pixelSize == 16 ? 0xA00 : pixelSize == 8 ? 0x100 : 0));
    PutWord(request, record + 44, static_cast<uint32_t>(width));
    PutWord(request, record + 48, static_cast<uint32_t>(height));
    for (size_t pitch : {52, 56, 60})
        PutWord(request, record + pitch, static_cast<uint32_t>(width));
    const double aspect = 1.0;
    std::memcpy(request.data() + record + 80, &aspect, sizeof aspect);
    return request;
}

ProgramExit RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds limit)
{
    const std::string outputPath = TemporaryFile("out");
    const std::string errorPath = TemporaryFile("err");
    ProgramExit result;
    if (pid_t pid = Spawn(arguments, outputPath, errorPath))
        result = WaitChild(pid, limit, true, outputPath, errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    return result;
}

RenderClient::RenderClient()
{
    // The client polls the hand-shake every 10 us: without this each sleep lasts 60 us.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const std::string id = FreshName("rc");
    const std::string segmentName = "/" + id;
    m_descriptor = shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (m_descriptor < 0)
        return;
    void* mapped = MAP_FAILED;
    if (ftruncate(m_descriptor, kSegmentSize) == 0)
        mapped = mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_descriptor, 0);
    sem_t* semaphore = mapped == MAP_FAILED ? SEM_FAILED : sem_open((id + "0").c_str(), O_CREAT | O_EXCL, 0600, 1);
    // m_segment stays null on this path, which makes IsReady false and the destructor return
    // early, so whatever was created must be undone here.
    if (semaphore == SEM_FAILED) {
        if (mapped != MAP_FAILED)
            munmap(mapped, kSegmentSize);
        close(m_descriptor);
        shm_unlink(segmentName.c_str());
        m_descriptor = -1;
        return;
    }
    m_id = id;
    m_segment = static_cast<char*>(mapped);
    m_semaphore = semaphore;
    // The creation header: a pending ping, nothing done yet.
    SetWord(kCommand, 1);
    SetWord(kDataSize, 0);
    SetWord(kChunkIndex, 0);
    SetWord(kHandShake, 0);
    SetWord(kPending, 1);
    SetWord(kDone, 0);
    // The semaphore was created with a count of 1; taking it leaves 0, so the next post is the
    // first one a waiter can see.
    sem_trywait(semaphore);
    m_outputPath = TemporaryFile("out");
    m_errorPath = TemporaryFile("err");
}

RenderClient::~RenderClient()
{
    if (!m_segment)
        return;
    if (m_child) {
        // Asks the server to leave and gives it two seconds before it is killed.
        Quit();
        WaitChild(m_child, std::chrono::seconds(2), true, m_outputPath, m_errorPath);
        m_child = 0;
    }
    sem_close(static_cast<sem_t*>(m_semaphore));
    sem_unlink((m_id + "0").c_str());
    munmap(m_segment, kSegmentSize);
    close(m_descriptor);
    shm_unlink(("/" + m_id).c_str());
    std::remove(m_outputPath.c_str());
    std::remove(m_errorPath.c_str());
}

// Acquire pairs with the release in SetWord: whoever sees a new word also sees what was written
// before it, window bytes included. Offsets must be multiples of 4, as the atomic access needs
// alignment.
uint32_t RenderClient::Word(unsigned offset) const
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_segment + offset)).load(std::memory_order_acquire);
}

void RenderClient::SetWord(unsigned offset, uint32_t value)
{
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_segment + offset)).store(value, std::memory_order_release);
}

bool RenderClient::Post()
{
    return sem_post(static_cast<sem_t*>(m_semaphore)) == 0;
}

bool RenderClient::Start(const std::string& program)
{
    if (!IsReady())
        return false;
    Reap();
    ++m_instance;
    SetWord(kInstance, m_instance);
    SetWord(kCommand, 1);
    SetWord(kPending, 1);
    SetWord(kDone, 0);
    // 266240 is kSegmentSize in decimal. A true result says only that the process was created;
    // Ping tells whether it answers.
    m_child = Spawn({program, m_id, "266240", std::to_string(m_instance)}, m_outputPath, m_errorPath);
    return m_child != 0;
}

bool RenderClient::ServerRunning()
{
    if (!m_child)
        return false;
    int status = 0;
    // This collects the exit status and drops it, so a later WaitExit returns an empty result. Use
    // ServerAlive where the exit code still matters.
    if (waitpid(m_child, &status, WNOHANG) == 0)
        return true;
    m_child = 0;
    return false;
}

void RenderClient::Reap()
{
    // A superseded server leaves on the next command that carries the new instance number; it
    // is not waited for here, only collected once it has gone.
    if (m_child && !ServerRunning())
        m_child = 0;
}

ProgramExit RenderClient::WaitExit(std::chrono::milliseconds limit)
{
    if (!m_child)
        return {};
    ProgramExit result = WaitChild(m_child, limit, false, m_outputPath, m_errorPath);
    if (result.exited)
        m_child = 0;
    return result;
}

bool RenderClient::ServerAlive() const
{
    if (!m_child)
        return false;
    // Looks without collecting the exit, which WaitExit reports.
    siginfo_t info{};
    if (waitid(P_PID, m_child, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

// The limit is a number of polls, not a clock reading, so spinning and late wake-ups stretch it.
// The death check costs a system call and runs only on every 64th poll; the word is read once more
// after it because the server may have set it just before exiting.
bool RenderClient::AwaitWord(unsigned offset, bool (*ready)(uint32_t), std::chrono::microseconds period, long polls)
{
    CFxSpinWait wait;
    for (long poll = 0; poll <= polls; ++poll) {
        if (wait.Poll([&] { return ready(Word(offset)); }))
            return true;
        // A server that has died answers nothing: no need to wait out the limit.
        if (poll % 64 == 63 && m_child && !ServerAlive())
            return ready(Word(offset));
        SleepMicroseconds(static_cast<long>(period.count()));
    }
    return false;
}

bool RenderClient::WaitDone(std::chrono::milliseconds limit, std::chrono::microseconds period)
{
    // The division gives the number of polls, 80 s / 100 us = 800000, so `period` must not be
    // zero; a limit shorter than the period still leaves one poll.
    return AwaitWord(kDone, [](uint32_t done) { return done != 0; }, period, static_cast<long>(limit / period));
}

bool RenderClient::Ping(std::chrono::milliseconds limit)
{
    if (!IsReady())
        return false;
    SetWord(kCommand, 1);
    SetWord(kChunkIndex, 0);
    SetWord(kHandShake, 0);
    SetWord(kPending, 1);
    SetWord(kDone, 0);
    Post();
    const bool answered = WaitDone(limit, std::chrono::microseconds(100));
    if (answered)
        sem_trywait(static_cast<sem_t*>(m_semaphore));  // drops a surplus post
    return answered;
}

// The post comes last, so a server woken by it finds the whole header in place. The cleared
// hand-shake word lets SendPayload write its first chunk without waiting.
void RenderClient::PostCommand(uint32_t command, uint32_t dataSize, bool pending)
{
    SetWord(kCommand, command);
    SetWord(kDataSize, dataSize);
    SetWord(kChunkIndex, 0);
    SetWord(kHandShake, 0);
    SetWord(kPending, pending ? 1 : 0);
    SetWord(kDone, 0);
    Post();
}

bool RenderClient::Command(uint32_t command, uint32_t dataSize, bool pending, std::chrono::milliseconds limit)
{
    PostCommand(command, dataSize, pending);
    return WaitDone(limit, std::chrono::milliseconds(1));
}

bool RenderClient::TakePost()
{
    return sem_trywait(static_cast<sem_t*>(m_semaphore)) == 0;
}

void RenderClient::Quit()
{
    SetWord(kCommand, 0);
    Post();
}

bool RenderClient::WaitHandShakeLeaves(long polls)
{
    return AwaitWord(kHandShake, [](uint32_t turn) { return turn != 1; }, std::chrono::microseconds(10), polls);
}

bool RenderClient::SendPayload(const std::vector<uint8_t>& payload)
{
    bool mustWait = Word(kHandShake) == 1;
    uint32_t index = 0;
    // With a window of 262144 bytes, a payload of 300000 goes out as chunk 0 with 262144 bytes and
    // chunk 1 with 37856. The last chunk is not waited for.
    for (size_t position = 0; position < payload.size(); position += kWindowSize, ++index) {
        const size_t length = std::min<size_t>(kWindowSize, payload.size() - position);
        FxWarmRead(payload.data() + position, length);
        if (mustWait && !WaitHandShakeLeaves(100000))
            return false;
        std::memcpy(Window(), payload.data() + position, length);
        SetWord(kChunkIndex, index);
        // Stored last: a reader that sees 1 is sure to see the chunk and its index too.
        SetWord(kHandShake, 1);
        mustWait = true;
    }
    return true;
}

// Here 1 hands the window back after a chunk has been copied out. The payload's size sets how many
// bytes are taken, so the result must be as long as the request; a failure midway leaves a mix of
// both.
bool RenderClient::ReceivePayload(std::vector<uint8_t>& payload)
{
    bool mustWait = Word(kHandShake) == 1;
    uint32_t index = 0;
    for (size_t position = 0; position < payload.size(); position += kWindowSize, ++index) {
        if (mustWait && !WaitHandShakeLeaves(10000))
            return false;
        FxStreamCopy(payload.data() + position, Window(), std::min<size_t>(kWindowSize, payload.size() - position));
        SetWord(kChunkIndex, index);
        SetWord(kHandShake, 1);
        mustWait = true;
    }
    return true;
}

bool RenderClient::Render(uint32_t command, std::vector<uint8_t>& payload)
{
    if (!IsReady() || payload.empty())
        return false;
    PostCommand(command, static_cast<uint32_t>(payload.size()), true);
    bool result = false;
    if (SendPayload(payload) && WaitDone(std::chrono::seconds(80), std::chrono::microseconds(100)))
        result = ReceivePayload(payload);
    // Runs after a failure too, so that a post nobody took does not carry over to the next
    // command.
    sem_trywait(static_cast<sem_t*>(m_semaphore));
    return result;
}

bool RenderClient::Process(const std::string& program, uint32_t command, std::vector<uint8_t>& payload)
{
    if (!ServerRunning())
        Start(program);
    // The second start raises the instance number, which tells an unresponsive older server to
    // leave; the request then goes out without another ping.
    if (!Ping() && !Start(program))
        return false;
    return Render(command, payload);
}
