#pragma once
// The render server process: command line, the shared segment and its 4096-byte command
// header, the semaphore, the command loop and the chunked transfer through the segment's
// window. A client creates segment and semaphore, starts the server, posts the semaphore once
// per command and polls the header; the server renders each request through iProcessFrame
// (server/FxFrameEntry.h) and sends the whole buffer back. Everything in a request is outside
// input: no size from it is used before it has been checked against the buffer it came in.
#include "renderlink/FxRenderProtocol.h"

#include <semaphore.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>

// Idle time after which the server leaves.
inline constexpr int kIdleTimeoutMs = 20000;
// How long one chunk may wait for the client. Receiving waits for a client that is still
// filling the window; sending for a client that is reading the result (a host busy elsewhere
// may take a while to come back for the next chunk).
inline constexpr std::chrono::milliseconds kReceiveChunkTimeout{100000};
inline constexpr std::chrono::milliseconds kSendChunkTimeout{10000};
// How often a waiting server looks whether its client is still alive.
inline constexpr std::chrono::milliseconds kClientCheckPeriod{250};

// Takes the semaphore, giving up after timeoutMs milliseconds (0: no limit). The wait blocks
// in the kernel until a post or the deadline (no polling), so a command is taken the moment it
// is posted. 0 taken; -1 with errno ETIMEDOUT or the error.
int sem_mywait(sem_t* semaphore, int timeoutMs);

// The process whose death ends the server (its client, the parent that started it); 0, the
// default, watches nothing. A server whose parent has gone has been handed to another process.
void SetWatchedClient(pid_t client);
// False once the watched client has gone.
bool ClientAlive();

// Receives size bytes through the window of the segment into buffer; 1 done, 0 failed. A
// buffer that is the window itself (a request that fits it whole) is handed over without a copy.
int GetData(char* buffer, unsigned int size, char* segment, unsigned int segmentSize);
// Sends size bytes of buffer through the window of the segment; 1 done, 0 failed. A buffer
// that is the window itself is handed over without a copy.
int SendData(char* segment, unsigned int segmentSize, char* buffer, unsigned int size);

// Where the planes of a render request lie in its buffer.
struct tagRENDER_PLANES {
    unsigned int* pInput1;
    unsigned int* pInput2;
    unsigned int* pOutput;
};

// Locates the planes of a render request of dataSize bytes and checks, in 64-bit arithmetic,
// that the planes and every plane the frame record describes (pitch, rows, pixel size) lie
// inside the buffer. False: the request must go back unchanged.
bool LocateRenderPlanes(char* request, uint64_t dataSize, uint32_t command, tagRENDER_PLANES& planes);

// Fills the frame record for a request (record head, plane pointers, instance block, region).
void BuildFrameRecord(tagDSADAPTER& record, const tagRENDER_PLANES& planes, tagDSADAPTER64* request);

// Builds the frame record of a request and hands it to the engine; nothing is rendered unless
// width and height are within 1 to 8192. 0 when the output plane holds the rendered frame
// (the frame entry's result), else FX_FAIL or the engine's failure.
int ProcessExt(int width, int height, unsigned int* input1, unsigned int* input2, unsigned int* output,
               tagDSADAPTER64* request);

// The whole program: arguments base name, segment size, instance number. A server whose client
// has died removes the client's segment and semaphore as it leaves. Always 0.
int QivServerMain(int argc, char* argv[]);
