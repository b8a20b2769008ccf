/*
 * Keeps the ordered set of an effect's parameters and carries out work that spans more than one of
 * them. Callers address a parameter by id, which GetParam resolves with a linear search; edits of
 * keys and key states then run over the parameter's whole group, so grouped parameters stay in
 * step. Values over time come from Evaluate, GetGraphValue and Integrate, which pick the segment
 * around a time and leave the curve arithmetic to the FxBezier functions. The same set is written
 * to and read from a legacy block, a header of five 32-bit words followed by one record per
 * parameter. The set owns its parameters, and m_Linear is a shared switch that changes how plain
 * evaluation treats Bezier segments.
 */
#include "effect/FxData.h"

#include "effect/FxBezier.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// "%.3f" with a '.' whatever the process locale says.
std::string FixedText(double value)
{
    // The largest finite double has 309 digits before the point; with a sign, the point and three
    // decimals that is 314 characters, so 400 is enough for any value.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 3);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

std::string UnsignedText(uint32_t value)
{
    // A 32-bit value has at most ten digits (4294967295), which is why the conversion result needs
    // no error check here.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// The shift counts bits, not bytes: 0, 8, 16 or 24. A byte of 0x3F becomes 63 / 255, printed as
// "0.247".
std::string ByteText(unsigned word, int shift)
{
    return FixedText(static_cast<double>((word >> shift) & 0xFF) / 255.0);
}

void SetZero(std::string* out)
{
    // Null is accepted, so callers can reset an output before they check whether it was given.
    if (out)
        *out = "0";
}

// The texts a key is described by: value, time and the four handle bytes.
struct KeyTexts {
    std::string* value;
    std::string* time;
    // Index i receives byte i of the handle word, lowest byte first.
    std::string* handles[4];
};

// Sets every given text to "0"; a key is written only when all of them are given.
bool StartKeyTexts(const KeyTexts& texts)
{
    bool all = texts.value && texts.time;
    SetZero(texts.value);
    SetZero(texts.time);
    // The loop does not stop at a missing text, so those after it are still reset to "0".
    for (std::string* handle : texts.handles) {
        SetZero(handle);
        all = all && handle;
    }
    return all;
}

// Writes through all six pointers without checking them, so call it only after StartKeyTexts has
// returned true for the same texts.
void PutKeyTexts(const KeyTexts& texts, std::string value, std::string time, unsigned word)
{
    *texts.value = std::move(value);
    *texts.time = std::move(time);
    for (int i = 0; i < 4; ++i)
        *texts.handles[i] = ByteText(word, 8 * i);
}

// Copies the bytes instead of casting the pointer, so the address needs no alignment. The word is
// taken in the machine's own byte order, as WriteWord stores it.
int32_t ReadWord(const unsigned char* at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteWord(unsigned char* at, int32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

// Up to the first four bytes of a value, as the 32-bit word a colour is stored in.
uint32_t ColourWord(const CFxParam& p, int key)
{
    // With no value for the key the result is 0, and a value shorter than four bytes leaves the
    // remaining bytes 0 because the word starts cleared.
    const unsigned char* value = p.GetDataPtr(key);
    uint32_t word = 0;
    if (value)
        std::memcpy(&word, value, static_cast<size_t>(p.GetValueSize() < 4 ? p.GetValueSize() : 4));
    return word;
}

// Channels 1, 2 and 3 give shifts of 8, 16 and 24. Every other number, negative ones included,
// falls back to the lowest byte.
int ChannelShift(int channel)
{
    return channel >= 1 && channel <= 3 ? 8 * channel : 0;
}

} // namespace

CFxData::CFxData() : m_Params(), m_Count(0), m_Linear(0) {}

CFxData::~CFxData()
{
    FreeData();
}

// On 1 the set owns the parameter and will delete it; on 0 the caller still owns it, as SetDataCL
// relies on. The same pointer must not be added twice, since FreeData deletes each slot. Ids are
// not compared, so a second parameter with an id already in the set is accepted but GetParam keeps
// finding the first.
int CFxData::AddParam(CFxParam* p)
{
    if (!p || m_Count >= kFxMaxParams)
        return 0;
    m_Params[m_Count++] = p;
    return 1;
}

// Every parameter pointer handed out earlier is dangling after this call. Slots are cleared and
// the count reset, so the destructor may run it again on an emptied set.
void CFxData::FreeData()
{
    for (int i = 0; i < m_Count; ++i) {
        delete m_Params[i];
        m_Params[i] = nullptr;
    }
    m_Count = 0;
}

CFxParam* CFxData::GetParam(int id) const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Params[i]->GetID() == id)
            return m_Params[i];
    return nullptr;
}

CFxParam* CFxData::GetParamAtIndex(int index) const
{
    return index >= 0 && index < m_Count ? m_Params[index] : nullptr;
}

// Adds the offset to the id, not to the position in the set. The sum is formed in 64 bits because
// firstId = INT_MAX with offset 1 would overflow an int; a sum outside the int range finds
// nothing.
CFxParam* CFxData::GetParamOffset(int firstId, int offset) const
{
    const long long id = static_cast<long long>(firstId) + offset;
    if (id < INT_MIN || id > INT_MAX)
        return nullptr;
    return GetParam(static_cast<int>(id));
}

// A bad index gives 0, which cannot be told apart from a parameter whose id is 0.
int CFxData::GetParamID(int index) const
{
    return index >= 0 && index < m_Count ? m_Params[index]->GetID() : 0;
}

int CFxData::GetActiveParamID() const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Params[i]->IsActive())
            return m_Params[i]->GetID();
    return 0;
}

// Returns 0 both when the first parameter is active and when none is, so the result alone does not
// prove that something is active.
int CFxData::GetActiveParamIndex() const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Params[i]->IsActive())
            return i;
    return 0;
}

// Visits every parameter, switching off those that do not match. An unknown id therefore leaves no
// parameter active and returns 0.
int CFxData::SetActiveParam(int id)
{
    int matched = 0;
    for (int i = 0; i < m_Count; ++i) {
        const bool on = m_Params[i]->GetID() == id;
        m_Params[i]->SetActive(on ? 1 : 0);
        matched |= on ? 1 : 0;
    }
    return matched;
}

// The key index goes to every member of the named parameter's group, which presumes that the
// members' keys correspond by index.
int CFxData::SetParamActiveKey(int id, int key)
{
    const CFxParam* named = GetParam(id);
    if (!named)
        return 0;
    const int group = named->GetGroupID();
    ForGroup(group, [key](CFxParam& member) { member.SetActiveKey(key); });
    return 1;
}

int CFxData::SetKeyPoint(int id, int key, CFxKeyPoint* p)
{
    CFxParam* named = GetParam(id);
    if (!named || !p)
        return 0;
    // Only the named parameter takes the whole point. The other members receive just its time, so
    // key number `key` sits at one time throughout the group while each member keeps its own
    // value.
    named->SetKeyPoint(key, p);
    const int group = named->GetGroupID();
    ForGroup(group, [key, p](CFxParam& member) { member.SetTime(key, p->m_Time); });
    return 1;
}

int CFxData::DeleteActiveKey(int id)
{
    const CFxParam* named = GetParam(id);
    if (!named)
        return 0;
    const int group = named->GetGroupID();
    // Each member overwrites the result, so the caller learns the outcome of the last member
    // visited, not a total.
    int result = 0;
    ForGroup(group, [&result](CFxParam& member) { result = member.DeleteActiveKey(); });
    return result;
}

int CFxData::UpdateValue(int id, int direction)
{
    const CFxParam* named = GetParam(id);
    if (!named)
        return 0;
    const int group = named->GetGroupID();
    ForGroup(group, [direction](CFxParam& member) { member.UpdateValue(direction); });
    return 1;
}

int CFxData::SetKeysState(int id, int state)
{
    const CFxParam* named = GetParam(id);
    if (!named)
        return 0;
    // The active parameter is settled before the state reaches the group. State 3 makes the named
    // parameter the active one; state 4 on an active parameter passes activity to the parameter
    // with id 1.
    if (state == 4 && named->IsActive())
        SetActiveParam(1);
    else if (state == 3)
        SetActiveParam(id);
    const int group = named->GetGroupID();
    ForGroup(group, [state](CFxParam& member) { member.SetKeysState(state); });
    return 1;
}

int CFxData::UpdateState(int frame, int frames, int select)
{
    for (int i = 0; i < m_Count; ++i)
        m_Params[i]->UpdateState(frame, frames, select);
    return m_Count;
}

// Id 0 means the whole set and returns the number of parameters; any other id returns what that
// one parameter reports, or 0 when it is unknown.
int CFxData::SetDefault(int id)
{
    if (id != 0) {
        CFxParam* p = GetParam(id);
        return p ? p->SetDefault() : 0;
    }
    for (int i = 0; i < m_Count; ++i)
        m_Params[i]->SetDefault();
    return m_Count;
}

// A filter that is null, empty or longer than 127 entries counts as no filter and selects
// everything. A list of 128 ids thus selects all parameters, not just those listed.
bool CFxData::Selected(int id, const int* ids, int n) const
{
    if (!ids || n < 1 || n > 127)
        return true;
    for (int i = 0; i < n; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// Applies the same filter as GetData, so the size matches the bytes GetData writes for the same
// ids.
int CFxData::GetDataSize(const int* ids, int n) const
{
    int size = 0;
    for (int i = 0; i < m_Count; ++i)
        if (Selected(m_Params[i]->GetID(), ids, n))
            size += m_Params[i]->GetDataSize();
    return size;
}

// The destination must hold GetDataSize(ids, n) bytes; its capacity is not passed in. `written` is
// incremented, not set, so the caller starts it at 0. If a parameter fails partway the result is
// 0, but earlier records are already in the buffer and counted.
int CFxData::GetData(void* dst, int& written, const int* ids, int n) const
{
    const int size = GetDataSize(ids, n);
    if (!dst || size == 0 || size > kFxMaxLegacyBlock - kFxLegacyHeaderSize)
        return 0;
    unsigned char* at = static_cast<unsigned char*>(dst);
    for (int i = 0; i < m_Count; ++i) {
        const CFxParam* p = m_Params[i];
        if (!Selected(p->GetID(), ids, n))
            continue;
        if (!p->GetData(at))
            return 0;
        at += p->GetDataSize();
        ++written;
    }
    return size;
}

namespace {

// Walks the records of a legacy block of `held` bytes and hands each well-formed one to
// `take`. Reading stops at a record whose length or key count is out of range, and never
// touches a byte beyond what the caller holds or beyond the format's 32768 bytes; a record
// may end exactly at that limit (the writer produces such blocks).
template <class Take>
void WalkLegacyRecords(const void* block, int held, Take take)
{
    if (!block || held < kFxLegacyHeaderSize)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    // The record count is the fifth header word. A negative count passes the upper check and
    // simply makes the loop run zero times.
    const int count = ReadWord(bytes + 16);
    if (count > kFxMaxParams)
        return;
    const int limit = held < kFxMaxLegacyBlock ? held : kFxMaxLegacyBlock;
    int offset = kFxLegacyHeaderSize;
    for (int r = 0; r < count; ++r) {
        // Makes sure a whole record header can be read before it is parsed. The offset never
        // passes the limit, because each record's size is checked against the remaining bytes
        // before it is added.
        if (limit - offset < kFxDataHeaderSize)
            return;
        const FxDataHeader header = FxReadDataHeader(bytes + offset);
        const int size = FxDataBlockSize(header);
        if (size == 0 || size > limit - offset)
            return;
        // The callback gets the parsed header and a pointer to the start of the raw record, header
        // included. Records taken before a malformed one stay in effect, since the walk just ends
        // there.
        take(header, bytes + offset);
        offset += size;
    }
}

} // namespace

// Updates parameters that already exist. Records with an unknown or unselected id are passed over,
// and parameters for which the block has no record are not touched.
void CFxData::SetData(const void* block, int held, const int* ids, int n)
{
    WalkLegacyRecords(block, held, [&](const FxDataHeader& header, const unsigned char* record) {
        CFxParam* p = GetParam(header.id);
        // A record whose value length differs from the parameter's is refused there and
        // the reading goes on.
        if (p && Selected(header.id, ids, n))
            p->SetData(record);
    });
}

void CFxData::SetDataCL(const void* block, int held)
{
    // Repeats the walker's opening checks because FreeData comes next: a block rejected here
    // leaves the current set intact. A bad record further on only shortens the rebuilt set.
    if (!block || held < kFxLegacyHeaderSize || ReadWord(static_cast<const unsigned char*>(block) + 16) > kFxMaxParams)
        return;
    FreeData();
    WalkLegacyRecords(block, held, [&](const FxDataHeader& header, const unsigned char* record) {
        tagPUI_DEF ui {};
        // The record carries no data type, so one is derived. A length of 129 or more becomes type
        // 11, which GetParameterData reads as text. Shorter values become type 1 if the
        // interpolate flag is set, otherwise 5; a length of 8 with the flag gives 1.
        ui.dataType = header.length >= 129 ? 11 : (header.flags & kFxDataInterpolate) ? 1 : 5;
        CFxParam* p = new CFxParam;
        // The parameter joins the set even when it refuses the record.
        p->Create(reinterpret_cast<const tagPARAM_DEF*>(record), &ui);
        // The set takes ownership only on success, so a refused parameter has to be deleted here.
        if (!AddParam(p))
            delete p;
    });
}

// Returns the total number of bytes written, header included, or 0. An empty selection also gives
// 0, so a block without records is never produced.
int CFxData::WriteLegacyBlock(void* out, int capacity, int version, int reserved, int duration, const int* ids,
    int n) const
{
    if (!out)
        return 0;
    const int size = GetDataSize(ids, n);
    // The size is bounded before the header length is added to it, which keeps the sum small when
    // it is compared with the capacity.
    if (size == 0 || size > kFxMaxLegacyBlock - kFxLegacyHeaderSize || kFxLegacyHeaderSize + size > capacity)
        return 0;
    unsigned char* bytes = static_cast<unsigned char*>(out);
    int written = 0;
    // The records go in first because the header needs their count. If one fails, the header is
    // zeroed so that the block announces no records to a reader.
    if (!GetData(bytes + kFxLegacyHeaderSize, written, ids, n)) {
        std::memset(bytes, 0, kFxLegacyHeaderSize);
        return 0;
    }
    // Header layout, one 32-bit word each: version, reserved, duration, bytes of records, number
    // of records. WalkLegacyRecords takes the count from byte 16, so the order must stay.
    WriteWord(bytes, version);
    WriteWord(bytes + 4, reserved);
    WriteWord(bytes + 8, duration);
    WriteWord(bytes + 12, size);
    WriteWord(bytes + 16, written);
    return kFxLegacyHeaderSize + size;
}

void CFxData::ReadLegacyBlock(const void* block, int held, int version, const int* ids, int n)
{
    if (!block || held < kFxLegacyHeaderSize)
        return;
    // The first word is the block's version. Blocks of the given version or older are read; a
    // newer one is ignored and leaves the parameters as they are.
    if (ReadWord(static_cast<const unsigned char*>(block)) > version)
        return;
    SetData(block, held, ids, n);
}

// Adds keys wherever a segment bends noticeably, so that straight lines between the keys come
// close to the curve. The first parameter's keys define the segments for all components, whose ids
// run on from firstId. A return of 1 means the segments were examined, not that a key was added.
int CFxData::ConvertToLC(int firstId, int components)
{
    const CFxParam* first = GetParam(firstId);
    if (!first || !first->HaveKeys() || first->GetKeyCount() < 2)
        return 0;
    // Keeps firstId + c within int. With firstId two below INT_MAX and five components, the count
    // drops to 2.
    if (static_cast<long long>(firstId) + components > INT_MAX)
        components = static_cast<int>(INT_MAX - static_cast<long long>(firstId));
    auto valueAt = [this](int id, double t) {
        unsigned char buffer[kFxMaxValueSize] = {};
        GetParamValue(id, t, buffer);
        double value;
        std::memcpy(&value, buffer, sizeof(value));
        return value;
    };
    static constexpr double kFractions[3] = { 0.5, 0.25, 0.75 };
    // Runs from the last segment to the first, because inserted keys shift the indices of
    // everything after them; the segments still to be visited keep theirs.
    for (int segment = first->GetKeyCount() - 1; segment >= 1; --segment) {
        const double t0 = first->GetTime(segment - 1);
        const double t1 = first->GetTime(segment);
        // Skips segments of zero length. Written as a negation, the test also skips times that are
        // not comparable numbers.
        if (!(t1 > t0))
            continue;
        const double delta = t1 - t0;
        bool marked[3] = {};
        for (int f = 0; f < 3; ++f) {
            for (int c = 0; c < components; ++c) {
                const double span = std::fabs(valueAt(firstId + c, t1) - valueAt(firstId + c, t0));
                // A component with equal end values has no span to measure against, so it is
                // passed over before the division below and cannot request a key.
                if (span == 0.0)
                    continue;
                const double at = t0 + kFractions[f] * delta;
                const int linear = m_Linear;
                // Evaluate then blends the end values in a straight line even for a Bezier
                // parameter. The old setting is restored before the real curve is read. For values
                // 0 to 10, the straight value at the middle is 5; if the curve gives 3.8, the
                // deviation is 1.2 / 10 = 0.12, above 0.1, and the middle is marked.
                m_Linear = 1;
                const double straight = valueAt(firstId + c, at);
                m_Linear = linear;
                if (std::fabs(straight - valueAt(firstId + c, at)) / span > 0.1)
                    marked[f] = true;
            }
        }
        // One bent component is enough for every component to get the key, which keeps their keys
        // aligned. All marks were made before the first insertion. The indices follow kFractions,
        // so marked[2] stands for 0.75: a segment from 0.2 to 0.6 can gain keys at 0.5, 0.4 and
        // 0.3, in that order.
        for (int c = 0; c < components; ++c) {
            if (marked[2])
                InsertKey(firstId + c, t0 + 0.75 * delta);
            if (marked[0])
                InsertKey(firstId + c, t0 + 0.5 * delta);
            if (marked[1])
                InsertKey(firstId + c, t0 + 0.25 * delta);
        }
    }
    return 1;
}

// Forwarders.

int CFxData::GetGroupID(int id) const
{
    // Like the forwarders after it, this answers 0 (or null for pointers) when the id is unknown,
    // so a 0 can also be a genuine answer. Where that matters, test the id with GetParam first.
    const CFxParam* p = GetParam(id);
    return p ? p->GetGroupID() : 0;
}

int CFxData::GetKeyCount(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetKeyCount() : 0;
}

double CFxData::GetKeyTime(int id, int key) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetTime(key) : 0.0;
}

unsigned CFxData::GetKeyBezier(int id, int key) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetBezier(key) : 0;
}

int CFxData::SetKeyBezier(int id, int key, unsigned word)
{
    CFxParam* p = GetParam(id);
    return p ? p->SetBezier(key, word) : 0;
}

int CFxData::GetKeyPoint(int id, int key, CFxKeyPoint* point) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetKeyPoint(key, point) : 0;
}

// Inserts a ready-made key into this one parameter at a given index. Unlike InsertKeyAt it neither
// reaches the group nor adjusts the neighbouring handles.
int CFxData::InsertKey(int id, int index, double time, void* value, unsigned word)
{
    CFxParam* p = GetParam(id);
    return p ? p->InsertKey(index, time, value, word) : 0;
}

unsigned char* CFxData::GetDataPtr(int id, int key)
{
    CFxParam* p = GetParam(id);
    return p ? p->GetDataPtr(key) : nullptr;
}

unsigned char* CFxData::GetValuePtr(int id)
{
    CFxParam* p = GetParam(id);
    return p ? p->GetValuePtr() : nullptr;
}

int CFxData::GetValueSize(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetValueSize() : 0;
}

int CFxData::HaveKeys(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->HaveKeys() : 0;
}

int CFxData::IsBezier(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->IsBezier() : 0;
}

int CFxData::IsInterpolate(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->IsInterpolate() : 0;
}

int CFxData::IsNN(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->IsNN() : 0;
}

int CFxData::GetActiveKey(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetActiveKey() : 0;
}

int CFxData::IsParamActive(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->IsActive() : 0;
}

int CFxData::IsParamVisible(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->IsVisible() : 0;
}

int CFxData::GetParamLineMode(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetLineMode() : 0;
}

unsigned CFxData::GetColorActive(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetColorActive() : 0;
}

unsigned CFxData::GetColorVisible(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetColorVisible() : 0;
}

int CFxData::GetControlID(int id) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetControlID() : 0;
}

char* CFxData::GetName(int id)
{
    CFxParam* p = GetParam(id);
    return p ? p->GetName() : nullptr;
}

char* CFxData::GetLongName(int id)
{
    CFxParam* p = GetParam(id);
    return p ? p->GetLongName() : nullptr;
}

unsigned* CFxData::GetStatePtr(int id)
{
    CFxParam* p = GetParam(id);
    return p ? p->GetStatePtr() : nullptr;
}

unsigned CFxData::GetKeyState(int id) const
{
    // The state belongs to the parameter as a whole; no key index is involved.
    const CFxParam* p = GetParam(id);
    return p ? p->GetState() : 0;
}

int CFxData::GetParamRange(int id, double& min, double& max) const
{
    // For an unknown id, min and max are left as the caller set them; the same holds for the other
    // range getters below.
    const CFxParam* p = GetParam(id);
    return p ? p->GetRange(min, max) : 0;
}

int CFxData::GetParamBounds(int id, double& min, double& max) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetBounds(0, min, max) : 0;
}

int CFxData::GetParamRBounds(int id, double& min, double& max) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetRBounds(0, min, max) : 0;
}

int CFxData::GetGraphRange(int id, double& min, double& max) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetGraphRange(min, max) : 0;
}

int CFxData::GetGraphSliderRange(int id, double& min, double& max) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetGraphSliderRange(min, max) : 0;
}

int CFxData::GetDefaultSliderRange(int id, double& min, double& max) const
{
    const CFxParam* p = GetParam(id);
    return p ? p->GetDefaultSliderRange(min, max) : 0;
}

int CFxData::SetGraphRange(int id, double min, double max)
{
    CFxParam* p = GetParam(id);
    return p ? p->SetGraphRange(min, max) : 0;
}

int CFxData::SetGraphSliderRange(int id, double min, double max)
{
    CFxParam* p = GetParam(id);
    return p ? p->SetGraphSliderRange(min, max) : 0;
}

int CFxData::GetParameterDataKeysState(int firstId, int offset) const
{
    const CFxParam* p = GetParamOffset(firstId, offset);
    return p ? p->HaveKeys() : 0;
}

int CFxData::GetParameterDataKeysNum(int firstId, int offset) const
{
    const CFxParam* p = GetParamOffset(firstId, offset);
    return p ? p->GetKeyCount() : 0;
}

// Values over time.

int CFxData::GetParamValue(int id, double t, void* out) const
{
    return Evaluate(id, t, out, nullptr);
}

int CFxData::GetParamValue(int id, double t, void* out, const FxUserInterpolation& user) const
{
    return Evaluate(id, t, out, &user);
}

// Writes the parameter's value at time t as GetValueSize() raw bytes, so `out` must have room for
// that many. The cases run from cheapest to dearest: first key, last key, held key, then
// interpolation of doubles or a callback for type 12.
int CFxData::Evaluate(int id, double t, void* out, const FxUserInterpolation* user) const
{
    CFxParam* p = GetParam(id);
    if (!out || !p || p->GetValueSize() < 1 || p->GetValueSize() > kFxMaxValueSize || p->GetKeyCount() < 1)
        return 0;
    const size_t length = static_cast<size_t>(p->GetValueSize());
    const int last = p->GetKeyCount() - 1;
    const double s = FxClampTime(t);
    auto copyKey = [&](int key) {
        const unsigned char* value = p->GetDataPtr(key);
        if (!value)
            return 0;
        std::memcpy(out, value, length);
        return 1;
    };
    if (s == 0.0 || last == 0)
        return copyKey(0);
    // Compares the unclamped t, so times beyond the end also take the last key.
    if (t >= p->GetTime(last))
        return copyKey(last);
    int i = 0;
    double position = 0.0;
    // On success i is the key after the time, so i - 1 is the key before it, and position is the
    // fraction of the way between the two.
    if (!p->FindSegment(s, i, position))
        return copyKey(last);
    // Parameters that do not interpolate hold the earlier key's value until the next key is
    // reached.
    if (!p->IsInterpolate())
        return copyKey(i - 1);
    if (p->HoldsDouble()) {
        const double v0 = p->GetDouble(i - 1);
        const double v1 = p->GetDouble(i);
        double value;
        // m_Linear straightens the curve only for calls without a user interpolation; a call that
        // brings one still gets the Bezier value. In the straight case, keys of 2 and 6 at
        // position 0.25 give 2 * 0.75 + 6 * 0.25 = 3.
        if (p->IsBezier() && !(m_Linear && !user))
            value = FxInterpolateBezier(position, v0, p->GetBezier(i - 1), v1, p->GetBezier(i));
        else
            value = v0 * (1.0 - position) + v1 * position;
        std::memcpy(out, &value, sizeof(value));
        return 1;
    }
    // The callback receives the position inside the segment, not the time t, along with both keys'
    // raw values and handle words, and writes the blended value to `out` itself.
    if (p->GetDataType() == 12 && user && user->call) {
        user->call(user->context, id, position, p->GetDataPtr(i - 1), p->GetBezier(i - 1), p->GetDataPtr(i),
            p->GetBezier(i), out);
    }
    return 0;
}

// Follows the same order of cases as Evaluate but yields one double, taken from the key points,
// whatever the stored type. It does not consult m_Linear, so a Bezier parameter is plotted as a
// curve even while that switch is on.
int CFxData::GetGraphValue(int id, double t, double& out) const
{
    const CFxParam* p = GetParam(id);
    if (!p || p->GetValueSize() > kFxMaxValueSize || p->GetKeyCount() < 1)
        return 0;
    auto keyValue = [p](int key) {
        CFxKeyPoint point;
        // Set beforehand so that a key the parameter refuses to describe counts as 0.
        point.m_Value = 0.0;
        p->GetKeyPoint(key, &point);
        return point.m_Value;
    };
    const int last = p->GetKeyCount() - 1;
    const double s = FxClampTime(t);
    int i = 0;
    double position = 0.0;
    if (s == 0.0 || last == 0)
        out = keyValue(0);
    else if (t >= p->GetTime(last) || !p->FindSegment(s, i, position))
        out = keyValue(last);
    else if (!p->IsInterpolate())
        out = keyValue(i - 1);
    else if (p->IsBezier())
        out = FxInterpolateBezier(position, keyValue(i - 1), p->GetBezier(i - 1), keyValue(i), p->GetBezier(i));
    else
        out = keyValue(i - 1) * (1.0 - position) + keyValue(i) * position;
    return 1;
}

int CFxData::GetIntegralValue(int id, double t, void* out) const
{
    return Integrate(id, t, out, false);
}

int CFxData::GetIntegralFrame(int id, double t, void* out) const
{
    return Integrate(id, t, out, true);
}

// Adds up the segments from the first key to time t, so any stretch before the first key
// contributes nothing when there are several keys. Only interpolating parameters that hold doubles
// qualify.
int CFxData::Integrate(int id, double t, void* out, bool frames) const
{
    const CFxParam* p = GetParam(id);
    if (!out || !p || !p->IsInterpolate() || !p->HoldsDouble() || p->GetKeyCount() < 1)
        return 0;
    // The frame integral sums 1 / (1 + v) in place of the value v.
    auto value = [p, frames](int key) {
        // The reciprocal is taken at the keys and the curve then runs between those results; it is
        // not the reciprocal of the interpolated value. A key value of 1 contributes 0.5.
        const double v = p->GetDouble(key);
        return frames ? 1.0 / (1.0 + v) : v;
    };
    const double x = FxClampTime(t);
    const int count = p->GetKeyCount();
    double sum = 0.0;
    if (count == 1) {
        // A lone key is constant over time: value 3 up to t = 0.5 gives 1.5.
        sum = value(0) * x;
    } else {
        for (int i = 1; i < count; ++i) {
            const double a = p->GetTime(i - 1);
            const double b = p->GetTime(i);
            const unsigned wordA = p->GetBezier(i - 1);
            const unsigned wordB = p->GetBezier(i);
            // The segment containing x counts up to x, those before it count in full, later ones
            // not at all. With keys at 0, 0.5 and 1 and x = 0.75, the first is taken to 1 and the
            // second to 0.25 / 0.5 = 0.5. Multiplying by b - a scales the unit segment to its
            // length. When a equals b the first test fails, so there is no division by zero.
            if (a <= x && x < b)
                sum += FxIntegrateBezier((x - a) / (b - a), value(i - 1), wordA, value(i), wordB) * (b - a);
            else if (x >= b)
                sum += FxIntegrateBezier(1.0, value(i - 1), wordA, value(i), wordB) * (b - a);
        }
        const double lastTime = p->GetTime(count - 1);
        // Beyond the last key its value stays constant: a value of 2 with the last key at 0.8 and
        // x = 1 adds about 2 * 0.2 = 0.4.
        if (x > lastTime) {
            const double v = value(count - 1);
            sum += FxIntegrateBezier(1.0, v, kFxStraightBezier, v, kFxStraightBezier) * (x - lastTime);
        }
    }
    std::memcpy(out, &sum, sizeof(sum));
    return 1;
}

int CFxData::InsertKey(int id, double t)
{
    return InsertKeyAt(id, t, FxKeyInsertion());
}

// Inserts a key at time t without changing the shape of the curve, in the named parameter or in
// its whole group as `how` asks. Key times must be ascending. Returns the outcome of the last
// insertion tried, and 0 if none was, for example because a key already sits at that time.
int CFxData::InsertKeyAt(int id, double t, const FxKeyInsertion& how)
{
    // An id that no parameter has changes nothing (rather than keying every parameter of
    // group 0).
    const CFxParam* named = GetParam(id);
    if (t == 0.0 || !named)
        return 0;
    auto snap = [&how](double time) { return how.grid ? FxDiscretizeTime(*how.grid, time) : time; };
    // Key times are snapped the same way below, so the new time and the existing ones are compared
    // on one grid.
    const double at = snap(t);
    const int group = named->GetGroupID();
    int result = 0;
    for (int m = 0; m < m_Count; ++m) {
        CFxParam* p = m_Params[m];
        if (how.wholeGroup ? p->GetGroupID() != group : p != named)
            continue;
        const size_t length = static_cast<size_t>(p->GetValueSize());
        if (length < 1 || length > kFxMaxValueSize)
            continue;
        // The count is read once, before inserting. After an insertion at j the loop goes on over
        // shifted keys, but `previous` is then already later than `at`, so a parameter gets no
        // second key.
        const int keys = p->GetKeyCount();
        double previous = 0.0;
        for (int j = 0; j < keys; ++j) {
            const double time = snap(p->GetTime(j));
            unsigned char value[kFxMaxValueSize];
            if (at > previous && time > at && j > 0) {
                // With keys at 0, 0.4 and 1 and a new key at 0.7, this is reached at j = 2 with s
                // = 0.3 / 0.6 = 0.5.
                const double s = time == previous ? 1.0 : (at - previous) / (time - previous);
                if (how.fromValueBuffer) {
                    std::memcpy(value, p->GetValuePtr(), length);
                } else {
                    // The value of the curve before it is split; a type the curve cannot
                    // evaluate keeps the value of the key before.
                    std::memcpy(value, p->GetDataPtr(j - 1), length);
                    // The buffer already holds the earlier key's value when either evaluator runs,
                    // so one that writes nothing leaves that value in place.
                    if (how.valueAt.call)
                        how.valueAt.call(how.valueAt.context, p->GetID(), at, value);
                    else
                        GetParamValue(p->GetID(), at, value);
                }
                // Works on copies of the two words, since the split rewrites them and the
                // parameter must not see that until the insertion succeeds.
                unsigned wordA = p->GetBezier(j - 1);
                unsigned wordB = p->GetBezier(j);
                const unsigned word = FxInterpolateBezierPoints(s, wordA, wordB);
                result = p->InsertKey(j, at, value, word);
                // The neighbours' handles change only with an inserted key, so a refused
                // insertion leaves the curve as it was.
                if (result) {
                    p->SetBezier(j - 1, wordA);
                    // The new key took index j, so the key that used to be there is now at j + 1.
                    p->SetBezier(j + 1, wordB);
                }
                SetParamActiveKey(p->GetID(), j);
            }
            previous = time;
            // Past the last key there is no segment to split. The key is appended with the last
            // key's value, or the value buffer's, and straight handles, and the active key is left
            // alone.
            if (j == keys - 1 && time < at) {
                std::memcpy(value, how.fromValueBuffer ? p->GetValuePtr() : p->GetDataPtr(keys - 1), length);
                result = p->InsertKey(keys, at, value, kFxStraightBezier);
            }
        }
    }
    return result;
}

double CFxData::InterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB)
{
    return FxInterpolateBezier(s, y0, wordA, y3, wordB);
}

unsigned CFxData::InterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB)
{
    return FxInterpolateBezierPoints(s, wordA, wordB);
}

// Text outputs.

int CFxData::GetParameterData(int firstId, int offset, std::string* out) const
{
    // Resets the text before any check, so it reads "0" on every failure.
    SetZero(out);
    // The first id must exist too, even when the offset leads to another parameter.
    if (!out || !GetParam(firstId))
        return 0;
    const CFxParam* p = GetParamOffset(firstId, offset);
    if (!p || !p->GetDataPtr(0))
        return 0;
    const unsigned char* value = p->GetDataPtr(0);
    if (p->GetDataType() == 11) {
        // Text may fill the value without a terminator, so its length is capped at the value size.
        const char* text = reinterpret_cast<const char*>(value);
        *out = std::string(text, strnlen(text, static_cast<size_t>(p->GetValueSize())));
        return 1;
    }
    if (p->HoldsDouble()) {
        *out = FixedText(p->GetDouble(0));
        return 1;
    }
    if (p->HoldsWord()) {
        *out = UnsignedText(ColourWord(*p, 0));
        return 1;
    }
    return 0;
}

int CFxData::GetParameterDataKey(int firstId, int offset, int key, std::string* value, std::string* time,
    std::string* h0, std::string* h1, std::string* h2, std::string* h3) const
{
    const KeyTexts texts { value, time, { h0, h1, h2, h3 } };
    const CFxParam* p = GetParamOffset(firstId, offset);
    CFxKeyPoint point;
    // StartKeyTexts comes first in the test so that the texts are reset even when the parameter or
    // key turns out to be missing.
    if (!StartKeyTexts(texts) || !p || !p->GetKeyPoint(key, &point))
        return 0;
    PutKeyTexts(texts, FixedText(point.m_Value), FixedText(point.m_Time), point.m_Bezier);
    return 1;
}

// Gives one byte of the first key's colour word as a fraction of 255. For the word 0x00FF8040,
// channel 0 reads 0x40 and gives "0.251", channel 1 reads 0x80 and gives "0.502".
int CFxData::GetParameterColor(int id, int channel, std::string* out) const
{
    SetZero(out);
    const CFxParam* p = GetParam(id);
    if (!out || !p)
        return 0;
    *out = ByteText(ColourWord(*p, 0), ChannelShift(channel));
    return 1;
}

int CFxData::GetParameterColorKey(int id, int channel, int key, std::string* value, std::string* time,
    std::string* h0, std::string* h1, std::string* h2, std::string* h3) const
{
    const KeyTexts texts { value, time, { h0, h1, h2, h3 } };
    const CFxParam* p = GetParam(id);
    CFxKeyPoint point;
    // The key point serves only to confirm that the key exists. The value comes from the colour
    // word instead, because a single channel is wanted.
    if (!StartKeyTexts(texts) || !p || !p->GetKeyPoint(key, &point))
        return 0;
    // A colour without handles reports the straight word of a new key point.
    const unsigned word = p->IsBezier() ? p->GetBezier(key) : 0x7F7F7F7F;
    PutKeyTexts(texts, ByteText(ColourWord(*p, key), ChannelShift(channel)), FixedText(p->GetTime(key)), word);
    return 1;
}
