#pragma once
// A render client for tests and benchmarks: it speaks the render server's protocol from the
// client's side, written from the client's own description of the header words, the order of
// the hand-shake and its poll limits, so it checks the server rather than mirroring its code.
// Its waits spin briefly before each short sleep, as the server's do, and end at once when the
// server has died.
// It owns one shared segment (0x41000 bytes) and one semaphore, both owner-only, under a fresh
// name, starts the server program as its child and removes everything when destroyed.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A render request buffer as a client lays it out: host code 2, plane and frame size
// width x height, rows packed (pitches = width), `inputs` input planes behind the output plane,
// 4, 8 or 16 bytes per pixel, a whole frame; every other byte (pixels, instance block, unused
// areas) a pattern drawn from `seed`. Its size is exactly what the planes need.
std::vector<uint8_t> MakeRenderRequest(int width, int height, int inputs, int pixelSize, uint32_t seed);
// The render command word for that request.
uint32_t RenderCommand(int inputs, int pixelSize);
// Little-endian 32-bit word access inside a request buffer.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset);

// How a child program ended, with what it wrote.
struct ProgramExit {
    bool exited = false;   // false: still running when the wait ended
    int code = -1;         // exit code; -1 when it did not exit normally
    std::string output;    // standard output
    std::string errors;    // standard error
};

// Runs a program with the given arguments (argument 0 included) in an environment holding only
// VELQUIN_ROOT and the display variables, and waits at most `limit` for it; a program still
// running then is killed.
ProgramExit RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

class RenderClient {
public:
    static constexpr uint32_t kSegmentSize = 0x41000;
    static constexpr uint32_t kWindowSize = kSegmentSize - 4096;

    // Header words (byte offsets into the segment).
    static constexpr unsigned kInstance = 4;
    static constexpr unsigned kCommand = 8;
    static constexpr unsigned kDataSize = 12;
    static constexpr unsigned kChunkIndex = 16;
    static constexpr unsigned kHandShake = 20;
    static constexpr unsigned kPending = 24;
    static constexpr unsigned kDone = 28;

    RenderClient();
    ~RenderClient();
    RenderClient(const RenderClient&) = delete;
    RenderClient& operator=(const RenderClient&) = delete;

    // Segment and semaphore exist.
    bool IsReady() const { return m_segment != nullptr; }
    const std::string& Id() const { return m_id; }

    // Starts the server with [program, id, "266240", instance] after raising the instance number
    // and writing it with a pending ping into the header. Output goes to files read by WaitExit.
    bool Start(const std::string& program);
    // One whole request as the client makes it: restart a server that has gone, ping, restart
    // once more when the ping stays unanswered, then Render.
    bool Process(const std::string& program, uint32_t command, std::vector<uint8_t>& payload);

    // Ping: pending ping in the header, one post, then wait for the done word.
    bool Ping(std::chrono::milliseconds limit = std::chrono::seconds(40));
    // Render command with the payload as the request buffer; the result replaces the payload.
    // Unlike a product client, false also when the result did not arrive whole.
    bool Render(uint32_t command, std::vector<uint8_t>& payload);
    // Writes a command into the header (index and hand-shake cleared, done cleared) and posts.
    void PostCommand(uint32_t command, uint32_t dataSize, bool pending);
    // Any command word with a data size and request flag; waits for the done word.
    bool Command(uint32_t command, uint32_t dataSize, bool pending,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Sends the payload through the window as the render command's request does (no wait).
    bool SendPayload(const std::vector<uint8_t>& payload);
    // The quit command; the server leaves.
    void Quit();
    // Waits for the done word, polling `period` apart; false after `limit`, or at once when
    // the server has died without setting it.
    bool WaitDone(std::chrono::milliseconds limit, std::chrono::microseconds period);
    // Takes the result of a render command through the window into the payload.
    bool ReceivePayload(std::vector<uint8_t>& payload);
    // Takes one post of the semaphore that nobody has taken; false when there is none.
    bool TakePost();

    // Waits at most `limit` for the server to exit.
    ProgramExit WaitExit(std::chrono::milliseconds limit);
    bool ServerRunning();
    // True while the started server has not exited (its exit is left for WaitExit).
    bool ServerAlive() const;

    uint32_t Word(unsigned offset) const;
    void SetWord(unsigned offset, uint32_t value);
    char* Window() { return m_segment + 4096; }
    uint32_t InstanceNumber() const { return m_instance; }
    // The process of the server started last; 0 when none.
    pid_t ServerProcess() const { return m_child; }
    bool Post();

private:
    // Polls a header word until `ready` holds, at most `polls` times `period` apart; false at
    // once when the server has died without it.
    bool AwaitWord(unsigned offset, bool (*ready)(uint32_t), std::chrono::microseconds period, long polls);
    bool WaitHandShakeLeaves(long polls);
    void Reap();

    std::string m_id;
    char* m_segment = nullptr;
    int m_descriptor = -1;
    void* m_semaphore = nullptr;
    uint32_t m_instance = 0;
    pid_t m_child = 0;
    std::string m_outputPath;
    std::string m_errorPath;
};
