#pragma once
// One animated effect parameter. It keeps its keys in a packed data block (the same bytes
// that instance data and presets store, so the layout is fixed), a copy of that block as it
// was defined, a working value buffer that edits go through, and its user-interface
// description. All storage is inline: no key operation allocates. The parameter set owns
// parameters; the engine fills a scratch parameter with the explicit Create and hands its
// data block and UI record to the effect instance, which creates the real one from them.
#include "effect/FxKeyPoint.h"

#include <cstdint>

constexpr int kFxMaxKeys = 128;
constexpr int kFxMaxValueSize = 1024;
constexpr int kFxMaxDataBlock = 8192;
constexpr int kFxDataHeaderSize = 16;

// Data block flags (tagPARAM_DEF::flags).
constexpr uint32_t kFxDataBezier = 1; // each key carries a handle word
constexpr uint32_t kFxDataKeyed = 2; // each key carries its time: the parameter is animated
constexpr uint32_t kFxDataInterpolate = 4; // values are interpolated between keys

// Parameter flags (tagPUI_DEF::paramFlags).
constexpr uint32_t kFxParamBounded = 4;
constexpr uint32_t kFxParamNN = 8; // key points report the key index parity as their value

// UI flags (tagPUI_DEF::flags).
constexpr uint32_t kFxParamActive = 1;
constexpr uint32_t kFxParamVisible = 2;

// A parameter's data block: a 16-byte header of 32-bit little-endian words, then `count`
// key records of stride = length + 8 (keyed: the time as a double) + 4 (Bezier: the handle
// word) bytes each. A block never exceeds 8192 bytes. Blocks read from stored data may lie at
// any address: read them with memcpy, never through this type's fields.
struct tagPARAM_DEF {
    int32_t id;
    uint32_t flags;
    int32_t length; // bytes of one value, 1..1024
    int32_t count; // keys, 1..128
    unsigned char keys[kFxMaxDataBlock - kFxDataHeaderSize];
};
static_assert(sizeof(tagPARAM_DEF) == kFxMaxDataBlock);

// The header of a data block as read from any address, and the derived sizes. A header is
// well formed when its length is 1..1024 and its count 1..128; FxDataBlockSize is then
// 16 + count x stride (which may exceed the 8192 bytes a parameter holds), else 0.
struct FxDataHeader {
    int32_t id;
    uint32_t flags;
    int32_t length;
    int32_t count;
};
FxDataHeader FxReadDataHeader(const void* block);
int FxDataStride(const FxDataHeader& header);
int FxDataBlockSize(const FxDataHeader& header);

// The parameter's description, copied whole into and out of the parameter.
struct tagPUI_DEF {
    uint32_t groupId; // parameters with equal group id are keyed together
    uint32_t controlId;
    uint32_t dataType; // 1..12, see CFxParam
    uint32_t paramFlags;
    int32_t activeKey;
    uint32_t colorActive; // ARGB
    uint32_t colorVisible; // ARGB
    uint32_t flags; // kFxParamActive, kFxParamVisible
    double graphMin, graphMax;
    double sliderMin, sliderMax;
    double defSliderMin, defSliderMax;
    char name[64];
    char longName[64];
    double boundMin, boundMax;
    double rBoundMin, rBoundMax;
};

struct FX_DATA_BOUND {
    double boundMin;
    double boundMax;
    double rBoundMin;
    double rBoundMax;
};

// Data types: 1 a double (bounded, interpolated, integrated); 2, 6 four bytes, 3, 4 eight
// bytes, 7, 8 two bytes, 9, 10 one byte (stored and copied only); 5 an unsigned 32-bit word,
// also read as a colour; 11 text of the given length; 12 an opaque block that the effect
// interpolates itself.
class CFxParam {
public:
    CFxParam();
    CFxParam(const CFxParam&) = delete;
    CFxParam& operator=(const CFxParam&) = delete;
    virtual ~CFxParam();

    // Creation and whole-block transfer.
    int Create(const tagPARAM_DEF* def, const tagPUI_DEF* ui);
    int Create(int id, int group, int control, int type, const char* name, const char* longName,
        unsigned colorActive, unsigned colorVisible, int dataFlags, int paramFlags, const void* value, int length);
    void SetData(const void* record);
    int GetData(void* dst) const;
    int GetDataSize() const;
    int SetDefault();
    int IsDefault() const;

    // Key access.
    unsigned char* GetDataPtr(int i);
    const unsigned char* GetDataPtr(int i) const;
    double GetTime(int i) const;
    int SetTime(int i, double t);
    unsigned GetBezier(int i) const;
    int SetBezier(int i, unsigned word);
    int GetKeyPoint(int i, CFxKeyPoint* p) const;
    int SetKeyPoint(int i, CFxKeyPoint* p);
    int InsertKey(int i, double t, void* value, unsigned word);
    int DeleteActiveKey();
    int GetKeyCount() const { return m_pData->count; }
    int GetValueSize() const { return m_pData->length; }
    int GetID() const { return m_pData->id; }
    int IsBezier() const { return (m_pData->flags & kFxDataBezier) ? 1 : 0; }
    int HaveKeys() const { return (m_pData->flags & kFxDataKeyed) ? 1 : 0; }
    int IsInterpolate() const { return (m_pData->flags & kFxDataInterpolate) ? 1 : 0; }
    int GetLineMode() const { return IsBezier() ? 2 : 1; }
    int SetKeysState(int s);

    // Active key and selection.
    int GetActiveKey() const;
    int SetActiveKey(int i);
    int GetNearestKey(double t) const;
    int SetActive(int on);
    int IsActive() const { return (m_UI.flags & kFxParamActive) ? 1 : 0; }
    int IsVisible() const { return (m_UI.flags & kFxParamVisible) ? 1 : 0; }
    int IsNN() const { return (m_UI.paramFlags & kFxParamNN) ? 1 : 0; }

    // Working value, state and ranges.
    int UpdateValue(int direction);
    int UpdateState(int frame, int frames, int select);
    unsigned GetState() const { return m_State; }
    unsigned* GetStatePtr() { return &m_State; }
    int Bound(void* value) const;
    int SetBounds(FX_DATA_BOUND b);
    int GetBounds(int, double& min, double& max) const;
    int GetRBounds(int, double& min, double& max) const;
    int GetRange(double& min, double& max) const;
    int GetGraphRange(double& min, double& max) const;
    int SetGraphRange(double min, double max);
    int GetGraphSliderRange(double& min, double& max) const;
    int SetGraphSliderRange(double min, double max);
    int GetDefaultSliderRange(double& min, double& max) const;
    int AutoExpandRange();

    char* GetName() { return m_UI.name; }
    char* GetLongName() { return m_UI.longName; }
    unsigned char* GetValuePtr() { return m_Value; }
    int GetGroupID() const { return static_cast<int>(m_UI.groupId); }
    int GetControlID() const { return static_cast<int>(m_UI.controlId); }
    int GetDataType() const { return static_cast<int>(m_UI.dataType); }
    unsigned GetColorActive() const { return m_UI.colorActive; }
    unsigned GetColorVisible() const { return m_UI.colorVisible; }

    // The records a scratch parameter hands on to the effect instance's AddParam.
    const tagPARAM_DEF* GetDataBlock() const { return m_pData; }
    const tagPUI_DEF* GetUIRecord() const { return &m_UI; }

    // Typed views that the interpolation code relies on: a double is a type-1 value of 8
    // bytes, a word a type-5 value of 4 bytes. A block from stored data may declare another
    // length for these types; such a parameter is then only stored and copied, never read
    // or written as a number.
    bool HoldsDouble() const { return m_UI.dataType == 1 && m_pData->length == 8; }
    bool HoldsWord() const { return m_UI.dataType == 5 && m_pData->length == 4; }
    double GetDouble(int i) const; // key i's value as a double (0 when not a double)
    // The segment (i - 1, i) that holds time s: the last key i >= 1 later than s whose
    // predecessor is not later than s, and s's position in it. False when there is none.
    bool FindSegment(double s, int& segment, double& position) const;

private:
    int ReportBounds(double low, double high, double& min, double& max) const;
    int Stride() const;
    bool LayoutValid() const;
    unsigned char* Key(int i);
    const unsigned char* Key(int i) const;

    tagPARAM_DEF* m_pData;
    tagPUI_DEF m_UI;
    unsigned m_State;
    tagPARAM_DEF* m_pDefault;
    tagPARAM_DEF m_Data;
    tagPARAM_DEF m_Default;
    unsigned char m_Value[kFxMaxValueSize];
};
