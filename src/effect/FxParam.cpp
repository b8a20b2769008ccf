/*
 * Holds one effect parameter: a packed block of keys, a default block, the interface record with
 * its ranges and active key, and one working value. Each key is laid out as value, optional time
 * and optional handle word, and Key yields its address, or null unless the index and the whole
 * layout are valid. UpdateValue carries the active key's value to or from the working value;
 * selecting another key does not refresh it by itself. SetData shows the full order after a change
 * of block: active key, value, state, ranges.
 */
#include "effect/FxParam.h"
#include "effect/FxTimeState.h"

#include <bit>
#include <cmath>
#include <cstring>

// Data blocks are stored little-endian and copied byte for byte.
static_assert(std::endian::native == std::endian::little);

namespace {

// A bound as a whole number: 0.3 toward its sign absorbs a value just short of one (so -1
// stays -1), kept within 64 bits whatever the stored double says.
int64_t WordBound(double bound)
{
    // The cast below cuts toward zero, so 4.8 becomes 5.1 and then 5, while 4.6 becomes 4.9 and
    // then 4.
    const double value = bound + std::copysign(0.3, bound);
    if (!(value == value))
        return 0;
    // The limit lies below the largest 64-bit integer, about 9.22e18, so the cast stays defined.
    if (value >= 9.0e18)
        return INT64_C(9000000000000000000);
    if (value <= -9.0e18)
        return -INT64_C(9000000000000000000);
    return static_cast<int64_t>(value);
}

// Value length of each data type for the explicit Create; 0 where the caller gives it.
int TypeLength(int type)
{
    switch (type) {
    case 1:
    case 3:
    case 4:
        return 8;
    case 2:
    case 5:
    case 6:
        return 4;
    case 7:
    case 8:
        return 2;
    case 9:
    case 10:
        return 1;
    // Types 11 and 12 end here, so their length comes from the caller.
    default:
        return 0;
    }
}

// A refused or null text writes nothing, so the field must be zeroed beforehand.
void CopyName(char* field, const char* text)
{
    // Names of 63 characters or more leave the field empty rather than cut.
    if (text && std::strlen(text) < 63)
        std::strcpy(field, text);
}

} // namespace

// Copying the header out avoids any alignment demand on the block, which must have at least a
// header's worth of readable bytes.
FxDataHeader FxReadDataHeader(const void* block)
{
    FxDataHeader header;
    std::memcpy(&header, block, sizeof(header));
    return header;
}

// A value of 8 bytes with time and handle word gives 8 + 8 + 4 = 20 bytes per key; without both
// flags it is 8.
int FxDataStride(const FxDataHeader& header)
{
    return header.length + ((header.flags & kFxDataKeyed) ? 8 : 0) + ((header.flags & kFxDataBezier) ? 4 : 0);
}

int FxDataBlockSize(const FxDataHeader& header)
{
    // The limits are tested before the multiplication, so a wild count or length from a stored
    // block never enters the product. The 0 result marks an invalid header for the callers.
    if (header.count < 1 || header.count > kFxMaxKeys || header.length < 1 || header.length > kFxMaxValueSize)
        return 0;
    return kFxDataHeaderSize + header.count * FxDataStride(header);
}

// The working pointers refer to blocks inside the object itself.
CFxParam::CFxParam() : m_pData(&m_Data), m_UI(), m_State(0), m_pDefault(&m_Default), m_Data(), m_Default(), m_Value() {}

CFxParam::~CFxParam() = default;

int CFxParam::Stride() const
{
    return FxDataStride(FxDataHeader { m_pData->id, m_pData->flags, m_pData->length, m_pData->count });
}

// Valid means that count and length are within their limits and that the whole block fits
// kFxMaxDataBlock.
bool CFxParam::LayoutValid() const
{
    return GetDataSize() > 0;
}

const unsigned char* CFxParam::Key(int i) const
{
    if (i < 0 || i >= m_pData->count || !LayoutValid())
        return nullptr;
    // With a stride of 20, key 2 starts 40 bytes after the header. The address depends on the
    // current flags and length, so it must be fetched again after either changes.
    return reinterpret_cast<const unsigned char*>(m_pData) + kFxDataHeaderSize + i * Stride();
}

unsigned char* CFxParam::Key(int i)
{
    return const_cast<unsigned char*>(static_cast<const CFxParam*>(this)->Key(i));
}

int CFxParam::Create(const tagPARAM_DEF* def, const tagPUI_DEF* ui)
{
    if (!def || !ui)
        return 0;
    const FxDataHeader header = FxReadDataHeader(def);
    if (header.id == 0 || header.length > kFxMaxValueSize)
        return 0;
    // The UI record is taken before the block is checked: a refused block leaves it set.
    std::memcpy(&m_UI, ui, sizeof(m_UI));
    // The slider range as delivered is kept apart, because the graph and slider setters change the
    // working one later.
    m_UI.defSliderMin = m_UI.sliderMin;
    m_UI.defSliderMax = m_UI.sliderMax;
    const int size = FxDataBlockSize(header);
    if (size == 0 || size > kFxMaxDataBlock)
        return 0;
    std::memcpy(m_pData, def, static_cast<size_t>(size));
    std::memcpy(m_pDefault, def, static_cast<size_t>(size));
    // Needs both records in place: it reads the active key and the bounds from the interface
    // record and the value from the block.
    UpdateValue(1);
    return 1;
}

int CFxParam::Create(int id, int group, int control, int type, const char* name, const char* longName,
    unsigned colorActive, unsigned colorVisible, int dataFlags, int paramFlags, const void* value, int length)
{
    if (!value || type < 1 || type > 12)
        return 0;
    // For types 1 to 10 the length argument is ignored, so value must supply the type's own size.
    int valueLength = TypeLength(type);
    if (valueLength == 0) {
        if (length < 1 || length > kFxMaxValueSize)
            return 0;
        valueLength = length;
    }
    std::memset(m_pData, 0, kFxDataHeaderSize);
    std::memset(m_pDefault, 0, 4);
    std::memset(&m_UI, 0, sizeof(m_UI));
    m_pData->id = id;
    m_pData->flags = static_cast<uint32_t>(dataFlags);
    m_pData->length = valueLength;
    m_pData->count = 1;
    m_UI.groupId = static_cast<uint32_t>(group);
    m_UI.dataType = static_cast<uint32_t>(type);
    m_UI.paramFlags = static_cast<uint32_t>(paramFlags);
    m_UI.colorActive = colorActive;
    m_UI.colorVisible = colorVisible;
    m_UI.controlId = static_cast<uint32_t>(control);
    CopyName(m_UI.name, name);
    CopyName(m_UI.longName, longName);

    // Writes the single key in stride order: a 4-byte value with both flags takes bytes 0 to 3,
    // its time 4 to 11 and its handle word 12 to 15.
    unsigned char* key = m_pData->keys;
    std::memcpy(key, value, static_cast<size_t>(valueLength));
    int offset = valueLength;
    if (m_pData->flags & kFxDataKeyed) {
        const double zero = 0.0;
        std::memcpy(key + offset, &zero, sizeof(zero));
        offset += 8;
    }
    if (m_pData->flags & kFxDataBezier) {
        const unsigned word = 0x3F3F3F3F;
        std::memcpy(key + offset, &word, sizeof(word));
    }
    return 1;
}

void CFxParam::SetData(const void* record)
{
    if (!record)
        return;
    const FxDataHeader header = FxReadDataHeader(record);
    const int size = FxDataBlockSize(header);
    // The value length must match the current one, while flags and key count may differ and are
    // taken from the record. A refused record changes nothing.
    if (header.length != m_pData->length || size == 0 || size > kFxMaxDataBlock)
        return;
    std::memcpy(m_pData, record, static_cast<size_t>(size));
    // The new block may have fewer keys. The index has to be corrected first, because UpdateValue
    // finds its key through it.
    if (m_UI.activeKey >= m_pData->count)
        m_UI.activeKey = m_pData->count - 1;
    UpdateValue(1);
    // A frame count of 0 refreshes the keyed and active bits without selecting a key.
    UpdateState(0, 0, 1);
    AutoExpandRange();
}

// The destination must hold GetDataSize() bytes; an invalid layout copies nothing and returns 0.
int CFxParam::GetData(void* dst) const
{
    const int size = GetDataSize();
    if (!dst || size == 0)
        return 0;
    std::memcpy(dst, m_pData, static_cast<size_t>(size));
    return 1;
}

int CFxParam::GetDataSize() const
{
    const int size = FxDataBlockSize(FxDataHeader { m_pData->id, m_pData->flags, m_pData->length, m_pData->count });
    return size > kFxMaxDataBlock ? 0 : size;
}

int CFxParam::SetDefault()
{
    // Copies the whole structure, so key count, flags and times return along with the value; the
    // ranges in the interface record stay.
    std::memcpy(m_pData, m_pDefault, sizeof(tagPARAM_DEF));
    UpdateValue(1);
    return 1;
}

int CFxParam::IsDefault() const
{
    size_t n = static_cast<size_t>(GetDataSize());
    if (m_UI.dataType == 11 && n > 0) {
        // Text compares up to and including its terminator; bytes after it do not count.
        const size_t text = strnlen(reinterpret_cast<const char*>(m_pData->keys), static_cast<size_t>(m_pData->length));
        // The text "ab" in a 64-byte value compares the header and 3 bytes. Text without a
        // terminator compares the whole block.
        if (kFxDataHeaderSize + text + 1 < n)
            n = kFxDataHeaderSize + text + 1;
    }
    return std::memcmp(m_pData, m_pDefault, n) == 0 ? 1 : 0;
}

// An index below 1 means the first key; one past the last key yields null.
unsigned char* CFxParam::GetDataPtr(int i)
{
    return Key(i < 1 ? 0 : i);
}

const unsigned char* CFxParam::GetDataPtr(int i) const
{
    return Key(i < 1 ? 0 : i);
}

// Reads 0.0 for a parameter without keys as well as for a bad index, so the result alone does not
// tell them apart.
double CFxParam::GetTime(int i) const
{
    const unsigned char* key = Key(i);
    if (!key || !HaveKeys())
        return 0.0;
    double t;
    std::memcpy(&t, key + m_pData->length, sizeof(t));
    return t;
}

int CFxParam::SetTime(int i, double t)
{
    unsigned char* key = Key(i);
    if (!key || !HaveKeys())
        return 0;
    // The first key is pinned to time 0. Order against the neighbours is not checked here;
    // SetKeyPoint and InsertKey do that themselves.
    t = i == 0 ? 0.0 : FxClampTime(t);
    std::memcpy(key + m_pData->length, &t, sizeof(t));
    return 1;
}

unsigned CFxParam::GetBezier(int i) const
{
    const unsigned char* key = Key(i);
    if (!key || !IsBezier() || !HaveKeys())
        return 0;
    unsigned word;
    std::memcpy(&word, key + m_pData->length + 8, sizeof(word));
    return word;
}

int CFxParam::SetBezier(int i, unsigned word)
{
    unsigned char* key = Key(i);
    if (!key || !IsBezier() || !HaveKeys())
        return 0;
    std::memcpy(key + m_pData->length + 8, &word, sizeof(word));
    return 1;
}

double CFxParam::GetDouble(int i) const
{
    const unsigned char* key = Key(i);
    double value = 0.0;
    if (key && HoldsDouble())
        std::memcpy(&value, key, sizeof(value));
    return value;
}

// The segment is named by the key that ends it. With key times 0, 0.4 and 1, s = 0.55 gives
// segment 2 and position 0.15 / 0.6 = 0.25; s = 0.4 gives segment 2 at position 0. At or after the
// last key nothing is found, nor without keys, where each time reads 0.
bool CFxParam::FindSegment(double s, int& segment, double& position) const
{
    if (!LayoutValid())
        return false;
    const bool keyed = HaveKeys();
    const int stride = Stride();
    const unsigned char* time = m_pData->keys + m_pData->length;
    double previous = 0.0;
    bool found = false;
    for (int i = 0; i < m_pData->count; ++i, time += stride) {
        double t = 0.0;
        if (keyed)
            std::memcpy(&t, time, sizeof(t));
        if (i >= 1 && t > s && previous <= s) {
            segment = i;
            position = t == previous ? 1.0 : (s - previous) / (t - previous);
            found = true;
        }
        previous = t;
    }
    return found;
}

int CFxParam::GetKeyPoint(int i, CFxKeyPoint* p) const
{
    const unsigned char* key = Key(i);
    if (!key || !p)
        return 0;
    // Filled locally, so p stays untouched when the value type is refused below.
    CFxKeyPoint point;
    if (HaveKeys())
        point.m_Time = GetTime(i);
    if (IsBezier())
        point.m_Bezier = GetBezier(i);
    // Such a parameter reports no stored value: its keys alternate between 0 and 1 by index. This
    // test has to come before the ones that read the value.
    if (IsNN()) {
        point.m_Value = static_cast<double>(i & 1);
    } else if (HoldsDouble()) {
        std::memcpy(&point.m_Value, key, sizeof(double));
    } else if (HoldsWord()) {
        uint32_t word;
        std::memcpy(&word, key, sizeof(word));
        // The word is read as unsigned, so 0xFFFFFFFF becomes 4294967295.0.
        point.m_Value = static_cast<double>(word);
    } else {
        return 0;
    }
    *p = point;
    return 1;
}

// Time and handle word are written before the value type is tested, so a 0 for a type without
// doubles still leaves those two changed.
int CFxParam::SetKeyPoint(int i, CFxKeyPoint* p)
{
    unsigned char* key = Key(i);
    if (!key || !p)
        return 0;
    if (HaveKeys()) {
        // The point's time is kept between its neighbours and written back into the point.
        const double earliest = i == 0 ? 0.0 : GetTime(i - 1);
        const double latest = i == m_pData->count - 1 ? 1.0 : GetTime(i + 1);
        if (p->m_Time < earliest)
            p->m_Time = earliest;
        if (p->m_Time > latest)
            p->m_Time = latest;
        SetTime(i, p->m_Time);
    }
    if (IsBezier())
        SetBezier(i, p->m_Bezier);
    if (!HoldsDouble())
        return 0;
    // Bounding works on a copy, so the caller's point keeps its own value.
    double value = p->m_Value;
    Bound(&value);
    std::memcpy(key, &value, sizeof(value));
    return 1;
}

int CFxParam::InsertKey(int i, double t, void* value, unsigned word)
{
    const int count = m_pData->count;
    if (count + 1 > kFxMaxKeys || !HaveKeys() || !LayoutValid())
        return 0;
    // Written as a negated range so that a NaN time is refused too. Index 0 is refused because the
    // first key stays at time 0.
    if (!(t > 0.0 && t <= 1.0) || i < 1)
        return 0;
    if (i > count || !value)
        return 0;
    // The new time must lie strictly between its neighbours, which keeps key times ascending
    // without duplicates.
    if (!(t > GetTime(i - 1)) || (i < count && !(t < GetTime(i))))
        return 0;
    const int stride = Stride();
    // One slot more than the insertion needs must stay free: the last slot of a full block
    // is never filled by insertion.
    if (kFxDataHeaderSize + (count + 2) * stride > kFxMaxDataBlock)
        return 0;
    unsigned char* first = m_pData->keys + i * stride;
    // The ranges overlap, hence memmove. Inserting at 2 into 4 keys moves keys 2 and 3 to 3 and 4.
    std::memmove(first + stride, first, static_cast<size_t>((count - i) * stride));
    // This bounds the caller's buffer in place, not a copy.
    if (m_UI.dataType == 1)
        Bound(value);
    std::memcpy(first, value, static_cast<size_t>(m_pData->length));
    std::memcpy(first + m_pData->length, &t, sizeof(t));
    if (IsBezier())
        std::memcpy(first + m_pData->length + 8, &word, sizeof(word));
    m_pData->count = count + 1;
    m_UI.activeKey = i;
    return 1;
}

int CFxParam::DeleteActiveKey()
{
    const int count = m_pData->count;
    const int active = m_UI.activeKey;
    // The first key cannot be deleted, so at least one key with a value remains.
    if (count <= 1 || !HaveKeys() || !LayoutValid() || active <= 0 || active >= count)
        return 0;
    if (active < count - 1) {
        const int stride = Stride();
        unsigned char* gone = m_pData->keys + active * stride;
        // Deleting key 2 of 5 moves keys 3 and 4 down one slot; deleting the last key needs no
        // move.
        std::memmove(gone, gone + stride, static_cast<size_t>((count - 1 - active) * stride));
    }
    m_pData->count = count - 1;
    m_UI.activeKey = active - 1;
    return 1;
}

int CFxParam::SetKeysState(int s)
{
    if (s == 3) {
        // The flags change the stride, but the first key's value starts right after the header
        // either way and survives. Flags and count come first because SetTime and SetBezier refuse
        // a parameter without them.
        m_pData->flags |= kFxDataKeyed | kFxDataBezier;
        m_pData->count = 1;
        m_UI.activeKey = 0;
        SetTime(0, 0.0);
        SetBezier(0, 0x3F3F3F3F);
        return 1;
    }
    if (s == 4) {
        m_pData->flags &= ~(kFxDataKeyed | kFxDataBezier);
        m_pData->count = 1;
        m_UI.activeKey = 0;
        m_UI.flags &= ~kFxParamActive;
        return 1;
    }
    return 0;
}

// An index outside the current keys reads as 0 without being corrected in the record.
int CFxParam::GetActiveKey() const
{
    const int active = m_UI.activeKey;
    return active >= 0 && active < m_pData->count ? active : 0;
}

// The working value still belongs to the former key until UpdateValue(1) runs.
int CFxParam::SetActiveKey(int i)
{
    if (i < 0 || i >= m_pData->count)
        return 0;
    m_UI.activeKey = i;
    return 1;
}

int CFxParam::GetNearestKey(double t) const
{
    t = FxClampTime(t);
    double best = 1.0;
    double reference = GetTime(GetActiveKey());
    int nearest = 0;
    for (int i = 0; i < m_pData->count && Key(i); ++i) {
        const double time = GetTime(i);
        const double distance = std::fabs(time - t);
        // An equally near key is taken only when t is not before the last one taken: on a
        // tie around t the later key wins.
        if (distance < best || (distance == best && t >= reference)) {
            nearest = i;
            best = distance;
            reference = time;
        }
    }
    return nearest;
}

int CFxParam::SetActive(int on)
{
    const int previous = IsActive();
    if (on)
        m_UI.flags |= kFxParamActive;
    else
        m_UI.flags &= ~kFxParamActive;
    // Refreshes the active bit; with no frame count given, it also clears the on-key bit.
    UpdateState(0, 0, 0);
    return previous;
}

// Direction 1 loads the working value from the active key; other directions store it there. Both
// copies are bounded afterwards, so a load can also change the block.
int CFxParam::UpdateValue(int direction)
{
    unsigned char* key = GetDataPtr(m_UI.activeKey);
    if (!key)
        return 0;
    const size_t length = static_cast<size_t>(m_pData->length);
    if (direction == 1)
        std::memcpy(m_Value, key, length);
    else
        std::memcpy(key, m_Value, length);
    Bound(key);
    Bound(m_Value);
    return 1;
}

int CFxParam::UpdateState(int frame, int frames, int select)
{
    m_State = 0;
    if (HaveKeys()) {
        m_State |= 1;
        if (IsActive())
            m_State |= 2;
    }
    // Two frames at least, since the division is by frames - 1.
    if (frames >= 2) {
        const int k = GetNearestKey(static_cast<double>(frame) / (frames - 1));
        if (select)
            SetActiveKey(k);
        // A key time read from an old block may be anything (NaN, huge): only a frame number
        // that an int holds is compared.
        const double keyFrame = GetTime(k) * (frames - 1) + 0.5;
        if (keyFrame > -2147483649.0 && keyFrame < 2147483648.0 && frame == static_cast<int>(keyFrame))
            m_State |= 4;
    }
    return 1;
}

int CFxParam::Bound(void* value) const
{
    if (!value || m_UI.dataType < 1 || m_UI.dataType > 12)
        return 0;
    // An unbounded parameter counts as success with the value unchanged; 0 is kept for a null
    // value or an unknown type.
    if (!(m_UI.paramFlags & kFxParamBounded))
        return 1;
    if (HoldsDouble()) {
        double v;
        std::memcpy(&v, value, sizeof(v));
        if (v < m_UI.boundMin)
            v = m_UI.boundMin;
        if (v > m_UI.boundMax)
            v = m_UI.boundMax;
        std::memcpy(value, &v, sizeof(v));
    } else if (HoldsWord()) {
        uint32_t word;
        std::memcpy(&word, value, sizeof(word));
        // Widened to 64 bits so that an unsigned word compares correctly with a negative bound: a
        // minimum of -1 raises nothing, and 300 with a maximum of 255 becomes 255.
        int64_t v = word;
        const int64_t low = WordBound(m_UI.boundMin);
        const int64_t high = WordBound(m_UI.boundMax);
        if (v < low)
            v = low;
        if (v > high)
            v = high;
        word = static_cast<uint32_t>(v);
        std::memcpy(value, &word, sizeof(word));
    }
    return 1;
}

// Stored values are not adjusted here; they meet the new limits when Bound next runs on them.
int CFxParam::SetBounds(FX_DATA_BOUND b)
{
    m_UI.boundMin = b.boundMin;
    m_UI.boundMax = b.boundMax;
    m_UI.rBoundMin = b.rBoundMin;
    m_UI.rBoundMax = b.rBoundMax;
    return 1;
}

int CFxParam::ReportBounds(double low, double high, double& min, double& max) const
{
    // Only bounded doubles report bounds; everything else reads as 0..0.
    const bool bounded = (m_UI.paramFlags & kFxParamBounded) && m_UI.dataType == 1;
    min = bounded ? low : 0.0;
    max = bounded ? high : 0.0;
    return bounded ? 1 : 0;
}

int CFxParam::GetBounds(int, double& min, double& max) const
{
    return ReportBounds(m_UI.boundMin, m_UI.boundMax, min, max);
}

int CFxParam::GetRBounds(int, double& min, double& max) const
{
    return ReportBounds(m_UI.rBoundMin, m_UI.rBoundMax, min, max);
}

// The range is written even for a single key, where min equals max and the return is 0. Values 3,
// -1 and 5 give -1 to 5.
int CFxParam::GetRange(double& min, double& max) const
{
    CFxKeyPoint point;
    GetKeyPoint(0, &point);
    min = max = point.m_Value;
    for (int i = 1; i < m_pData->count; ++i) {
        if (!GetKeyPoint(i, &point))
            continue;
        if (point.m_Value < min)
            min = point.m_Value;
        if (point.m_Value > max)
            max = point.m_Value;
    }
    return m_pData->count >= 2 ? 1 : 0;
}

int CFxParam::GetGraphRange(double& min, double& max) const
{
    min = m_UI.graphMin;
    max = m_UI.graphMax;
    return 1;
}

int CFxParam::SetGraphRange(double min, double max)
{
    m_UI.graphMin = min;
    m_UI.graphMax = max;
    // The slider range is cut when the graph narrows and kept when it widens: 0 to 100 becomes 20
    // to 80 under a graph of 20 to 80, but stays under -50 to 150.
    if (m_UI.sliderMin <= min)
        m_UI.sliderMin = min;
    if (m_UI.sliderMax >= max)
        m_UI.sliderMax = max;
    return 1;
}

int CFxParam::GetGraphSliderRange(double& min, double& max) const
{
    min = std::fmax(m_UI.sliderMin, m_UI.graphMin);
    max = std::fmin(m_UI.sliderMax, m_UI.graphMax);
    return 1;
}

// The request is cut to the graph range, so a wider slider needs SetGraphRange first.
int CFxParam::SetGraphSliderRange(double min, double max)
{
    m_UI.sliderMin = std::fmax(min, m_UI.graphMin);
    m_UI.sliderMax = std::fmin(max, m_UI.graphMax);
    return 1;
}

int CFxParam::GetDefaultSliderRange(double& min, double& max) const
{
    min = m_UI.defSliderMin;
    max = m_UI.defSliderMax;
    return 1;
}

// Only widens the ranges, and returns 1 when it did. With graph and slider at 0 to 110 and keys
// from 20 to 112, the margin is 5, so both upper ends move to 117 and the lower ends stay at 0.
int CFxParam::AutoExpandRange()
{
    double min, max, gmin, gmax, smin, smax;
    GetRange(min, max);
    GetGraphRange(gmin, gmax);
    GetGraphSliderRange(smin, smax);
    const double margin = (gmax - gmin) / 1.1 * 0.05;
    bool changed = false;
    if (smin > min - margin) {
        smin = min - margin;
        changed = true;
    }
    if (smax < max + margin) {
        smax = max + margin;
        changed = true;
    }
    if (smin < gmin) {
        gmin = smin;
        changed = true;
    }
    if (smax > gmax) {
        gmax = smax;
        changed = true;
    }
    if (!changed)
        return 0;
    // The graph goes first, because SetGraphSliderRange would cut the wider slider back to the old
    // graph range.
    SetGraphRange(gmin, gmax);
    SetGraphSliderRange(smin, smax);
    return 1;
}
