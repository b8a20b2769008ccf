#pragma once
// The command header of a running render server's segment, mapped read-only by a test, and a
// signal sent to the server while it holds a render command.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

class WatchedSegment {
public:
    // The segment named `id`, or the one a running server was started for (its first argument).
    explicit WatchedSegment(const std::string& id);
    explicit WatchedSegment(pid_t server);
    ~WatchedSegment();
    WatchedSegment(const WatchedSegment&) = delete;
    WatchedSegment& operator=(const WatchedSegment&) = delete;

    bool IsOpen() const { return m_header != nullptr; }
    uint32_t Word(unsigned offset) const;
    // A render command has been handed to the server and it has not answered yet.
    bool RenderUnderWay() const;
    // Where the tile of the request in the window starts across the frame.
    uint32_t RequestTileX() const;

    // Watches until a render command is under way (of the tile that starts `tileX` pixels across
    // when that is not negative), stops the server there and sends it `signal` when the stopped
    // server still holds the command; a server that answered in the meantime goes on and the
    // watch with it. False when `finished` answers true first: the frame was done before the
    // server could be caught in it.
    bool SignalDuringRenderCommand(pid_t server, int signal, const std::function<bool()>& finished,
                                   int64_t tileX = -1) const;

private:
    void Map(const std::string& id);
    bool Held(int64_t tileX) const;

    uint32_t* m_header = nullptr;
};
