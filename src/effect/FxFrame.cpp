#include "effect/FxFrame.h"

#include <limits>

int CFxFrame::Create(int width, int height, int rowSize, void* data, int flags)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nRowSize = rowSize;
    m_pData = data;
    m_nFlags = uint32_t(flags);
    return 1;
}

int CFxFrame::IsReady(int request) const
{
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nRowSize == 0 || !m_pData)
        return 0;
    const uint32_t wanted = uint32_t(request);
    return (m_nFlags & wanted) == wanted ? 1 : 0;
}

int CFxFrame::GetField(int request, int& width, int& height, int& rowSize, void*& data) const
{
    if (!IsReady(request))
        return 0;
    const uint32_t mode = uint32_t(request) & FX_FRAME_FIELD_MASK;
    const uint32_t ownMode = m_nFlags & FX_FRAME_FIELD_MASK;

    if (mode == FX_FRAME_WHOLE) {
        width = m_nWidth;
        height = m_nHeight;
        rowSize = m_nRowSize;
        data = m_pData;
        return 1;
    }
    if (mode == ownMode) {
        // The buffer holds just this field.
        width = m_nWidth;
        height = m_nHeight / 2;
        rowSize = m_nRowSize;
        data = m_pData;
        return 1;
    }
    if (ownMode == FX_FRAME_WHOLE && (mode == 1 || mode == 2)) {
        // Every other stored row. Field 1 is the lines 1, 3, 5 ... counted from the top of
        // the picture and field 2 the lines 0, 2, 4 ..., whatever the row order; so field 1
        // starts at the second stored row of a top-down frame and field 2 at the second
        // stored row of a bottom-up one.
        const int64_t doubled = int64_t(m_nRowSize) * 2;
        if (doubled > std::numeric_limits<int>::max() || doubled < std::numeric_limits<int>::min())
            return 0;  // a pitch that cannot be stepped in 32 bits
        const bool secondRow = IsTopD() ? mode == 1 : mode == 2;
        width = m_nWidth;
        height = m_nHeight / 2;
        rowSize = int(doubled);
        data = secondRow ? static_cast<char*>(m_pData) + m_nRowSize : m_pData;
        return 1;
    }
    // A single-field buffer asked for the other field, or a request without a field.
    return 0;
}

bool CFxFrame::operator!=(const CFxFrame& other) const
{
    return m_nHeight != other.m_nHeight || m_nWidth != other.m_nWidth || m_nRowSize != other.m_nRowSize ||
           m_nFlags != other.m_nFlags;
}
