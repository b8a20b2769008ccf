#pragma once
// CFxFrame describes a block of pixels that somebody else owns: where its first stored row
// starts, its width, its height in frame lines, the bytes from one stored row to the next,
// and flags for the pixel format, the row order and the field layout. The engine keeps its
// inputs and output as frames and asks them for one field of an interlaced picture or the
// whole of it. A frame never allocates, copies or frees pixels.
#include <cstdint>

// Field mode (flags AND 3): 3 a whole frame; 1 or 2 the buffer holds that one field only.
constexpr unsigned FX_FRAME_FIELD_MASK = 0x3;
constexpr unsigned FX_FRAME_WHOLE = 0x3;
constexpr unsigned FX_FRAME_8_BYTES = 0x100;     // 16-bit channels
constexpr unsigned FX_FRAME_16_BYTES = 0x200;    // 16 bytes a pixel
constexpr unsigned FX_FRAME_FLOAT = 0x800;       // float channels (with 0x200)
constexpr unsigned FX_FRAME_TOP_DOWN = 0x10000;  // the first stored row is the top line
constexpr unsigned FX_FRAME_H_FLIPPED = 0x20000;

class CFxFrame {
public:
    CFxFrame() = default;
    CFxFrame(const CFxFrame&) = default;
    virtual ~CFxFrame() = default;

    // Width, height (frame lines), row size (bytes, may be negative), data and flags; returns 1.
    int Create(int width, int height, int rowSize, void* data, int flags);
    // 1 when the sizes and the data are usable and every bit of the request is in the flags.
    int IsReady(int request) const;
    // The field that the request's low two bits name (3: the whole frame) as width, height,
    // row size and first row; 1 on success, 0 with the outputs untouched otherwise.
    int GetField(int request, int& width, int& height, int& rowSize, void*& data) const;

    int IsTopD() const { return int((m_nFlags >> 16) & 1); }
    int IsHFliped() const { return int((m_nFlags >> 17) & 1); }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    unsigned GetFlags() const { return m_nFlags; }
    void* GetData() const { return m_pData; }
    int GetRowSize() const { return m_nRowSize; }

    // Copies every member, the data pointer included.
    CFxFrame& operator=(const CFxFrame&) = default;
    // Compares sizes and flags only: two frames over different buffers of the same shape
    // are equal.
    bool operator!=(const CFxFrame& other) const;

private:
    void* m_pData = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nRowSize = 0;
    uint32_t m_nFlags = 0;
    int32_t m_nReserved[4] = {0, 0, 0, 0};  // carried along, read by nothing
};
