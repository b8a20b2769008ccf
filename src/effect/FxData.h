#pragma once
// The parameter set of one effect instance: up to 128 parameters in the order they were
// added, looked up by id (the first match wins). Key operations on one parameter reach its
// whole group (equal group id, table order). The set also reads and writes the legacy
// parameter block that older instance data and presets carry: a 20-byte header (version,
// reserved word, duration, data size, count; 32-bit little-endian) followed by parameter data
// blocks back to back, 32768 bytes at most. Those blocks come from files: every count and
// length in them is checked against the bytes the caller says it holds.
#include "effect/FxParam.h"
#include "effect/FxTimeState.h"
#include "foundation/FxBlock.h"

#include <string>

constexpr int kFxMaxParams = 128;
constexpr int kFxMaxLegacyBlock = 32768;

// The effect instance's hook for type-12 values (opaque blocks it interpolates itself).
struct FxUserInterpolation {
    int (*call)(void* context, int id, double s, void* valueA, unsigned wordA, void* valueB, unsigned wordB,
        void* out) = nullptr;
    void* context = nullptr;
};

// A parameter's value at a time, as the caller evaluates it; writes at most 1024 bytes.
struct FxValueSource {
    int (*call)(void* context, int id, double t, void* out) = nullptr;
    void* context = nullptr;
};

// How InsertKeyAt places keys. The set's own InsertKey(id, t) takes the defaults: times as
// they are, the named parameter only, values from this set's curves. The effect instance
// snaps times to its frame grid, keys the whole group and evaluates through its own hooks.
struct FxKeyInsertion {
    const FxTimeState* grid = nullptr; // snap the time and the key times; null: as they are
    bool wholeGroup = false;
    bool fromValueBuffer = false; // the new key takes the parameter's value buffer
    FxValueSource valueAt; // the curve's value at the new key; no call: this set's GetParamValue
};

class CFxData {
public:
    CFxData();
    CFxData(const CFxData&) = delete;
    CFxData& operator=(const CFxData&) = delete;
    virtual ~CFxData();

    // Table management. AddParam takes ownership and returns 1 when the parameter is stored;
    // a full set (or a null pointer) stores nothing and returns 0, the caller keeps it.
    int AddParam(CFxParam* p);
    void FreeData();
    CFxParam* GetParam(int id) const;
    CFxParam* GetParamAtIndex(int index) const; // table position 0..count - 1, else null
    int GetParamCount() const { return m_Count; }
    int GetParamID(int index) const;
    int GetActiveParamID() const;
    int GetActiveParamIndex() const;
    int SetActiveParam(int id);

    // Group-wide operations.
    int SetParamActiveKey(int id, int key);
    int SetKeyPoint(int id, int key, CFxKeyPoint* p);
    int DeleteActiveKey(int id);
    int UpdateValue(int id, int direction);
    int SetKeysState(int id, int state);

    // Whole-set operations. An id list is used only when it is non-null and holds 1..127 ids;
    // otherwise every parameter takes part.
    int UpdateState(int frame, int frames, int select);
    int SetDefault(int id);
    int GetDataSize(const int* ids, int n) const;
    // Writes the selected parameters' data blocks back to back into dst, which holds at
    // least GetDataSize(ids, n) bytes; returns that size, 0 on failure.
    int GetData(void* dst, int& written, const int* ids, int n) const;
    // Applies the records of a legacy block of `held` readable bytes to the parameters with
    // their ids; stops at the first malformed record.
    void SetData(const void* block, int held, const int* ids, int n);
    // Rebuilds the whole set from a legacy block of `held` readable bytes.
    void SetDataCL(const void* block, int held);
    int ConvertToLC(int firstId, int components);

    // A whole legacy block for the selected parameters into out (capacity bytes): returns
    // 20 + data size, or 0 (with 20 zero bytes written when a record cannot be copied).
    int WriteLegacyBlock(void* out, int capacity, int version, int reserved, int duration, const int* ids,
        int n) const;
    // Applies a legacy block of `held` bytes unless its version (signed) is above `version`.
    void ReadLegacyBlock(const void* block, int held, int version, const int* ids, int n);

    // Per-parameter forwarding; an unknown id gives 0, 0.0 or null.
    int GetGroupID(int id) const;
    int GetKeyCount(int id) const;
    double GetKeyTime(int id, int key) const;
    unsigned GetKeyBezier(int id, int key) const;
    int SetKeyBezier(int id, int key, unsigned word);
    int GetKeyPoint(int id, int key, CFxKeyPoint* p) const;
    int InsertKey(int id, int index, double time, void* value, unsigned word);
    unsigned char* GetDataPtr(int id, int key);
    unsigned char* GetValuePtr(int id);
    int GetValueSize(int id) const;
    int HaveKeys(int id) const;
    int IsBezier(int id) const;
    int IsInterpolate(int id) const;
    int IsNN(int id) const;
    int GetActiveKey(int id) const;
    int IsParamActive(int id) const;
    int IsParamVisible(int id) const;
    int GetParamLineMode(int id) const;
    unsigned GetColorActive(int id) const;
    unsigned GetColorVisible(int id) const;
    int GetControlID(int id) const;
    char* GetName(int id);
    char* GetLongName(int id);
    unsigned* GetStatePtr(int id);
    unsigned GetKeyState(int id) const;
    int GetParamRange(int id, double& min, double& max) const;
    int GetParamBounds(int id, double& min, double& max) const;
    int GetParamRBounds(int id, double& min, double& max) const;
    int GetGraphRange(int id, double& min, double& max) const;
    int GetGraphSliderRange(int id, double& min, double& max) const;
    int GetDefaultSliderRange(int id, double& min, double& max) const;
    int SetGraphRange(int id, double min, double max);
    int SetGraphSliderRange(int id, double min, double max);
    int GetParameterDataKeysState(int firstId, int offset) const;
    int GetParameterDataKeysNum(int firstId, int offset) const;

    // Values over time. GetParamValue writes value-length bytes (a double for type 1). The
    // form with a hook is the effect instance's: type 12 goes to the hook (and reports 0),
    // and the linear flag does not apply. Without it type 12 fails and, while the linear
    // flag is set, Bezier segments are read as straight lines.
    int GetParamValue(int id, double t, void* out) const;
    int GetParamValue(int id, double t, void* out, const FxUserInterpolation& user) const;
    int GetGraphValue(int id, double t, double& out) const;
    int GetIntegralValue(int id, double t, void* out) const;
    int GetIntegralFrame(int id, double t, void* out) const;
    int InsertKey(int id, double t);
    int InsertKeyAt(int id, double t, const FxKeyInsertion& how);
    static double InterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB);
    static unsigned InterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB);

    // Text outputs; numbers are written with '.' whatever the process locale.
    int GetParameterData(int firstId, int offset, std::string* out) const;
    int GetParameterDataKey(int firstId, int offset, int key, std::string* value, std::string* time,
        std::string* h0, std::string* h1, std::string* h2, std::string* h3) const;
    int GetParameterColor(int id, int channel, std::string* out) const;
    int GetParameterColorKey(int id, int channel, int key, std::string* value, std::string* time,
        std::string* h0, std::string* h1, std::string* h2, std::string* h3) const;

private:
    // Visits every parameter of the group, in table order.
    template <class Visit>
    void ForGroup(int group, Visit visit)
    {
        for (int i = 0; i < m_Count; ++i)
            if (m_Params[i]->GetGroupID() == group)
                visit(*m_Params[i]);
    }
    bool Selected(int id, const int* ids, int n) const;
    int Evaluate(int id, double t, void* out, const FxUserInterpolation* user) const;
    int Integrate(int id, double t, void* out, bool frames) const;
    CFxParam* GetParamOffset(int firstId, int offset) const;

    CFxParam* m_Params[kFxMaxParams];
    int m_Count;
    int m_Linear; // while set, GetParamValue reads Bezier segments as straight lines
};
