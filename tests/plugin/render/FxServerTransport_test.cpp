// The transport against the project's own render server program: chunked requests, the
// child's command line and environment, owner-only objects, the renderer's life through
// effect names, the idle rule and Free, and a server killed in the middle of a frame.
#include "RenderFront.h"
#include "common/ChildProcesses.h"
#include "common/TemporaryRoot.h"
#include "renderlink/FxRenderProtocol.h"
#include "support/WatchedSegment.h"

#include <fcntl.h>
#include <signal.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<ChildProcess> Servers()
{
    std::vector<ChildProcess> servers;
    for (const ChildProcess& child : Children()) {
        if (!child.arguments.empty() && child.arguments[0].ends_with("QivServer"))
            servers.push_back(child);
    }
    return servers;
}

bool HasZombie()
{
    const std::vector<ChildProcess> children = Children();
    return std::any_of(children.begin(), children.end(), [](const ChildProcess& c) { return c.state == 'Z'; });
}

// The segment and semaphore of an IPC id that are in /dev/shm (other programs' come and go).
std::set<std::string> ObjectsOf(const std::string& id)
{
    std::set<std::string> ours;
    for (const std::string& name : SharedObjects()) {
        if (name.find(id) != std::string::npos)
            ours.insert(name);
    }
    return ours;
}

// A server slot in process mode on the built program.
std::unique_ptr<CFxServer> ProcessServer()
{
    auto server = std::make_unique<CFxServer>();
    server->SetServerMode(CFxServer::modeProcess);
    server->SetServer(QIVSERVER_PATH);
    return server;
}

constexpr size_t kAnswerWord = 32 + offsetof(tagDSADAPTER64, Rendered);

// The server's answer in a view: 1 rendered, 0 not.
uint32_t Answer(const uint8_t* view)
{
    uint32_t word;
    std::memcpy(&word, view + kAnswerWord, sizeof word);
    return word;
}

// A request the server takes and sends back as it came, but for its answer: its record names
// no frame, so the server refuses it and answers 0 where the request carries a nonzero word.
void FillUnrenderable(uint8_t* view, uint32_t size, uint32_t seed)
{
    std::mt19937 pattern(seed);
    for (uint32_t i = 0; i < size; ++i)
        view[i] = uint8_t(pattern());
    std::memset(view + 32, 0, 16);
    const uint32_t marker = 0x5A5A5A5A;
    std::memcpy(view + kAnswerWord, &marker, sizeof marker);
}

// The payload of a view as the server sends a refused request back.
std::vector<uint8_t> RefusedPayload(const uint8_t* view, uint32_t payload)
{
    std::vector<uint8_t> back(view + 32, view + 32 + payload);
    std::memset(back.data() + offsetof(tagDSADAPTER64, Rendered), 0, sizeof(uint32_t));
    return back;
}

TEST(ServerTransport, RequestsComeBackWholeInASegmentThatHoldsThem)
{
    // The smallest segment's window holds 0x40000 bytes; one byte more needs a larger segment,
    // in whole MiB, and a server started with it; a request that fits the larger one keeps it.
    struct Case {
        uint32_t payload;
        const char* segment;
        const char* instance;
    };
    const HeldPipe hostPipe;
    ASSERT_FALSE(hostPipe.Target().empty());
    auto server = ProcessServer();
    for (const Case& c : {Case{0x40000u, "266240", "1"}, Case{0x40001u, "1048576", "2"},
                          Case{3 * 0x40000u + 17, "1048576", "2"}}) {
        SCOPED_TRACE(c.payload);
        uint8_t* view = server->GetView(c.payload + 32);
        ASSERT_NE(view, nullptr);
        FillUnrenderable(view, c.payload + 32, c.payload);
        const std::vector<uint8_t> back = RefusedPayload(view, c.payload);
        ASSERT_EQ(server->Process(), 0);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), view + 32));
        const std::vector<ChildProcess> servers = Servers();
        ASSERT_EQ(servers.size(), 1u);
        ASSERT_EQ(servers[0].arguments.size(), 4u);
        EXPECT_EQ(servers[0].arguments[2], c.segment);
        EXPECT_EQ(servers[0].arguments[3], c.instance);
        EXPECT_EQ(std::to_string(server->GetSegmentSize()), c.segment);
    }

    // The child: the program with the IPC id, the segment size and its instance number,
    // nothing of this process's environment but the root and the display variables, and none
    // of its descriptors.
    const std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    const std::vector<std::string>& arguments = servers[0].arguments;
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], QIVSERVER_PATH);
    EXPECT_EQ(arguments[1].size(), 28u);
    EXPECT_EQ(arguments[1].find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos);
    for (const std::string& entry : EnvironmentOf(servers[0].pid)) {
        const std::string name = entry.substr(0, entry.find('='));
        EXPECT_TRUE(name == "VELQUIN_ROOT" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
                    name == "XDG_RUNTIME_DIR" || name == "QT_QPA_PLATFORM")
            << entry;
    }
    EXPECT_EQ(DescriptorTargets(servers[0].pid).count(hostPipe.Target()), 0u);

    // Segment and semaphore are the owner's alone.
    const std::set<std::string> objects = ObjectsOf(arguments[1]);
    EXPECT_EQ(objects, (std::set<std::string>{arguments[1], "sem." + arguments[1] + "0"}));
    for (const std::string& name : objects) {
        struct stat status {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }

    server->Free();
    EXPECT_TRUE(Servers().empty());
    EXPECT_FALSE(HasZombie());
    EXPECT_TRUE(ObjectsOf(arguments[1]).empty());
    server->Free();  // finds nothing to free
    EXPECT_TRUE(Servers().empty());
}

TEST(ServerTransport, TheSameEffectNameKeepsTheServerAnotherQuitsIt)
{
    auto server = ProcessServer();
    server->SetFxName("Fx\\One");
    FillUnrenderable(server->GetView(200000), 200000, 1);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(server->GetView(200000)), 0u);
    const std::vector<ChildProcess> first = Servers();
    ASSERT_EQ(first.size(), 1u);
    server->SetFxName("Fx\\One");
    ASSERT_EQ(Servers().size(), 1u);
    EXPECT_EQ(Servers()[0].pid, first[0].pid);
    server->SetFxName("Fx\\Two");
    EXPECT_TRUE(Servers().empty());
    EXPECT_FALSE(HasZombie());
    EXPECT_EQ(server->GetFxName().str(), "Fx\\Two");
}

TEST(ServerTransport, ARendererUnusedForSixteenRendersIsFreed)
{
    auto server = ProcessServer();
    FillUnrenderable(server->GetView(200000), 200000, 2);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(server->GetView(200000)), 0u);
    ASSERT_EQ(Servers().size(), 1u);
    const std::string id = Servers()[0].arguments.at(1);
    for (int render = 1; render < CFxServer::kIdleRenders; ++render)
        server->Idle();
    EXPECT_EQ(Servers().size(), 1u);
    server->Idle();  // the 16th
    EXPECT_TRUE(Servers().empty());
    EXPECT_TRUE(ObjectsOf(id).empty());
    server->Idle();  // a counter at 0 stays there and frees nothing more
    EXPECT_TRUE(Servers().empty());
    // The next request starts over under a new id.
    FillUnrenderable(server->GetView(200000), 200000, 3);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(server->GetView(200000)), 0u);
    ASSERT_EQ(Servers().size(), 1u);
    EXPECT_NE(Servers()[0].arguments.at(1), id);
}

TEST(ServerTransport, AServerThatLeftByItselfIsCollectedAndReplacedByTheNextRequest)
{
    auto server = ProcessServer();
    FillUnrenderable(server->GetView(200000), 200000, 4);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(server->GetView(200000)), 0u);
    const pid_t first = Servers().at(0).pid;
    kill(first, SIGTERM);
    // Gone, but not yet collected.
    const auto state = [first] {
        for (const ChildProcess& child : Children())
            if (child.pid == first)
                return child.state;
        return '?';
    };
    for (int wait = 0; wait < 2000 && state() != 'Z'; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(state(), 'Z');
    FillUnrenderable(server->GetView(200000), 200000, 4);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(server->GetView(200000)), 0u);
    EXPECT_FALSE(HasZombie());
    const std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_NE(servers[0].pid, first);
    EXPECT_EQ(servers[0].arguments.at(3), "2");
}

// A host that dies leaves no segment and no semaphore in /dev/shm: its server removes them and
// leaves, whether the host died before the server could look at it (its server then has
// another parent from its first instruction) or after a request.
TEST(ServerTransport, AServerWhoseHostDiedRemovesSegmentAndSemaphore)
{
    const std::string state = std::string(std::getenv("VELQUIN_ROOT")) + "/dying-host";
    std::filesystem::create_directories(state);
    // Notes the IPC id and its pid, ends its host when asked and waits until it has another
    // parent, then becomes the render server itself.
    const std::string program = state + "/QivServer";
    ASSERT_TRUE(WriteWholeFile(program,
        "#!/bin/sh\n"
        "echo \"$1\" > \"" + state + "/id\"\n"
        "echo $$ > \"" + state + "/pid\"\n"
        "host=$PPID\n"
        "if [ -f \"" + state + "/kill-host\" ]; then\n"
        "    kill -KILL $host\n"
        "    i=0\n"
        "    while [ \"$(cut -d' ' -f4 /proc/$$/stat)\" = \"$host\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
        "fi\n"
        "exec \"" QIVSERVER_PATH "\" \"$@\"\n"));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);

    for (const bool diesAtStart : {true, false}) {
        std::filesystem::remove(state + "/id");
        std::filesystem::remove(state + "/pid");
        if (diesAtStart)
            ASSERT_TRUE(WriteWholeFile(state + "/kill-host", "1"));
        else
            std::filesystem::remove(state + "/kill-host");
        const pid_t host = fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            CFxServer server;
            server.SetServerMode(CFxServer::modeProcess);
            server.SetServer(program.c_str());
            if (uint8_t* view = server.GetView(200000)) {
                FillUnrenderable(view, 200000, 4);
                server.Process();
            }
            // Dies without a word to its server.
            raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(host, &status, 0), host);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << diesAtStart;
        const std::string id = ReadWholeFile(state + "/id").substr(0, 28);
        const std::string pidText = ReadWholeFile(state + "/pid");
        ASSERT_EQ(id.size(), 28u) << diesAtStart;
        ASSERT_FALSE(pidText.empty()) << diesAtStart;
        const pid_t server = static_cast<pid_t>(std::stol(pidText));
        // Far beyond the server's idle time: a server that watches nobody waits that out.
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
        while (ProcessState(server) != '?' && ProcessState(server) != 'Z' && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const char left = ProcessState(server);
        EXPECT_TRUE(left == '?' || left == 'Z') << diesAtStart << " " << left;
        EXPECT_EQ(ObjectsOf(id), std::set<std::string>{}) << diesAtStart;
        // Nothing is left for the next case, whatever happened.
        kill(server, SIGKILL);
        shm_unlink(("/" + id).c_str());
        sem_unlink((id + "0").c_str());
    }
}

// Renders the frame on a thread and sends the server the signal while it holds a render
// command; of the tile that starts `tileX` pixels across when that is not negative. A busy
// machine can let the server answer the whole frame before the watch sees the command: the
// frame then renders, and it is rendered again, after `restore` has put the host's output back
// as it was (five tries). The last try's result, and in `signalled` whether the signal went out
// before the frame was done.
int RenderSignalled(CFx3DServer& front, tagDSADAPTER& record, const WatchedSegment& segment, pid_t server,
                    int signal, bool& signalled, const std::function<void()>& restore, int64_t tileX = -1)
{
    int result = -1;
    signalled = false;
    for (int attempt = 0; attempt < 5 && !signalled; ++attempt) {
        if (attempt > 0)
            restore();
        std::atomic<int> rendered{-1};
        std::thread render([&] { rendered = front.AutoProcess(&record); });
        signalled = segment.SignalDuringRenderCommand(server, signal, [&] { return rendered != -1; }, tileX);
        render.join();
        result = rendered;
    }
    return result;
}

TEST(ServerTransport, ARequestInALargerViewSendsOnlyItsOwnBytes)
{
    auto server = ProcessServer();
    const uint32_t large = 3 * 0x40000u;
    uint8_t* view = server->GetView(large + 32);
    ASSERT_NE(view, nullptr);
    FillUnrenderable(view, large + 32, 5);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(view), 0u);

    // The block that held the large request is kept; the smaller one goes and comes back whole.
    const uint32_t payload = 0x40000u + 17;
    ASSERT_EQ(server->GetView(payload + 32), view);
    FillUnrenderable(view, payload + 32, 6);
    const std::vector<uint8_t> back = RefusedPayload(view, payload);
    ASSERT_EQ(server->Process(), 0);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), view + 32));
    const std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    WatchedSegment segment(servers[0].arguments.at(1));
    ASSERT_TRUE(segment.IsOpen());
    EXPECT_EQ(segment.Word(kHeaderDataSize), payload);
}

TEST(ServerTransport, TheRequestIsComposedInTheSegmentTheServerReads)
{
    auto server = ProcessServer();
    const uint32_t payload = 2 * 0x40000u + 5;
    uint8_t* view = server->GetView(payload + 32);
    ASSERT_NE(view, nullptr);
    FillUnrenderable(view, payload + 32, 7);
    ASSERT_EQ(server->Process(), 0);
    ASSERT_EQ(Answer(view), 0u);
    const std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);

    // The window of the server's segment holds the request record where the view has it.
    const int descriptor = shm_open(("/" + servers[0].arguments.at(1)).c_str(), O_RDONLY, 0);
    ASSERT_GE(descriptor, 0);
    const size_t size = server->GetSegmentSize();
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    close(descriptor);
    ASSERT_NE(mapped, MAP_FAILED);
    FillUnrenderable(view, payload + 32, 8);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(mapped) + 4096, view + 32, payload), 0);
    munmap(mapped, size);
}

TEST_F(RenderFrontTest, AServerKilledInTheMiddleOfAFrameFailsThatFrameOnly)
{
    auto front = Front(CFxServer::modeProcess, 2);
    HostFrame small(64, 32, 4, 1, 1);
    tagDSADAPTER record = small.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);

    // A large frame, once whole: its segment holds it, under a server started for it.
    HostFrame large(3000, 2000, 16, 1, 2);
    const std::vector<uint8_t> untouched = large.output;
    tagDSADAPTER largeRecord = large.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&largeRecord), 1);
    large.output = untouched;
    largeRecord = large.Record(InvertBlock());
    std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    const ChildProcess first = servers[0];
    ASSERT_EQ(first.arguments.at(3), "2");
    WatchedSegment segment(first.arguments.at(1));
    ASSERT_TRUE(segment.IsOpen());

    // Once more; the server dies once the render command is under way.
    bool killed = false;
    const int result = RenderSignalled(*front, largeRecord, segment, first.pid, SIGKILL, killed,
                                       [&] { std::copy(untouched.begin(), untouched.end(), large.output.begin()); });
    ASSERT_TRUE(killed);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(large.output == untouched);
    EXPECT_TRUE(Servers().empty());
    EXPECT_FALSE(HasZombie());

    // The next frame renders on the next instance.
    std::fill(small.output.begin(), small.output.end(), 0xCD);
    record = small.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);
    EXPECT_EQ(small.output[0], 255 - small.input1[0]);
    servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].arguments.at(3), "3");
    EXPECT_EQ(servers[0].arguments.at(1), first.arguments.at(1));

    front->Free();
    EXPECT_TRUE(Servers().empty());
    EXPECT_FALSE(HasZombie());
    EXPECT_TRUE(ObjectsOf(first.arguments.at(1)).empty());
}

// A render server that hangs (stopped, not killed) fails the frame it holds within the client's
// limits, shortened here (a sound server on a busy machine stays far within them); the output
// keeps what it held, never the previous frame that the view still carries; the hung server is
// ended and a new one draws the next frame. A server that hangs between frames leaves its ping
// unanswered and is replaced before the frame.
TEST_F(RenderFrontTest, AHungServerFailsItsFrameWithoutStaleOutputAndIsReplaced)
{
    using namespace std::chrono_literals;
    auto front = Front(CFxServer::modeProcess, 2);
    // The limits of the front's server for the next frame.
    auto limit = [&](const CFxServer::TimeLimits& limits) {
        CFxServer* slot = front->GetSrvr(InvertBlock().data(), 1500, 1000, 4);
        ASSERT_NE(slot, nullptr);
        slot->SetTimeLimits(limits);
    };
    HostFrame before(1500, 1000, 4, 1, 1);
    tagDSADAPTER record = before.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);
    std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    WatchedSegment segment(servers[0].arguments.at(1));
    ASSERT_TRUE(segment.IsOpen());

    // The next frame of the same size; the server stops once its render command is under way.
    const CFxServer::TimeLimits hungFrame{CFxServer::kPingLimit, 15s, 15s, 2s};
    limit(hungFrame);
    HostFrame hung(1500, 1000, 4, 1, 2);
    const std::vector<uint8_t> untouched = hung.output;
    record = hung.Record(InvertBlock());
    const Clock::time_point start = Clock::now();
    bool stopped = false;
    const int result = RenderSignalled(*front, record, segment, servers[0].pid, SIGSTOP, stopped,
                                       [&] { std::copy(untouched.begin(), untouched.end(), hung.output.begin()); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(result, 0);
    // Ended at its limit, not at the built-in one.
    EXPECT_LT(Clock::now() - start, CFxServer::kResultLimit - 5s);
    EXPECT_TRUE(hung.output == untouched);
    EXPECT_TRUE(Servers().empty());
    EXPECT_FALSE(HasZombie());

    // The next frame renders on the next instance.
    limit({});
    record = hung.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);
    EXPECT_EQ(hung.output[5], 255 - hung.input1[5]);
    servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].arguments.at(3), "2");

    // Hung between frames: the ping goes unanswered and a third instance draws the frame.
    limit({5s, CFxServer::kResultLimit, CFxServer::kChunkLimit * 10, CFxServer::kExitLimit});
    ASSERT_EQ(kill(servers[0].pid, SIGSTOP), 0);
    HostFrame after(1500, 1000, 4, 1, 3);
    record = after.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);
    EXPECT_EQ(after.output[5], 255 - after.input1[5]);
    servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].arguments.at(3), "3");
    EXPECT_FALSE(HasZombie());
}

TEST_F(RenderFrontTest, ATiledFrameWhoseSecondTileFailsLeavesTheWholeOutputAsItWas)
{
    // Whole frames up to 600 pixels, tiles of 1024: a 2000 x 600 frame goes in three tiles.
    settings = WriteRenderSettings({{"D3D9MaxTexSize", 600}, {"CGMaxTexSize", 600}, {"D3D10MaxTexSize", 600},
                                    {"TileSize8", 1024}});
    auto front = Front(CFxServer::modeProcess, 2);
    HostFrame first(2000, 600, 4, 1, 1);
    tagDSADAPTER record = first.Record(InvertBlock());
    ASSERT_EQ(front->AutoProcess(&record), 1);
    const std::vector<ChildProcess> servers = Servers();
    ASSERT_EQ(servers.size(), 1u);
    WatchedSegment segment(servers[0].arguments.at(1));
    ASSERT_TRUE(segment.IsOpen());

    // The next frame; the server dies once its second tile's render command is under way.
    HostFrame large(2000, 600, 4, 1, 2);
    const std::vector<uint8_t> untouched = large.output;
    tagDSADAPTER largeRecord = large.Record(InvertBlock());
    bool killed = false;
    // Tiles step 512 pixels across (1024 less their overlaps): the second starts at 512.
    const int result = RenderSignalled(*front, largeRecord, segment, servers[0].pid, SIGKILL, killed,
                                       [&] { std::copy(untouched.begin(), untouched.end(), large.output.begin()); }, 512);
    ASSERT_TRUE(killed);
    EXPECT_EQ(front->GetWidth(), 1024u);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(large.output == untouched);
    EXPECT_FALSE(HasZombie());

    // The same frame renders whole on the next server.
    ASSERT_EQ(front->AutoProcess(&largeRecord), 1);
    EXPECT_EQ(large.output[0], 255 - large.input1[0]);
    EXPECT_EQ(large.output[size_t(large.pitch) * 599 + 1999 * 4], 255 - large.input1[size_t(large.pitch) * 599 + 1999 * 4]);
}

}  // namespace
