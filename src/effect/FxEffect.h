#pragma once
// CFxEffect is the interface of one effect instance and the state every instance shares: its
// parameter set, the frames of the current render, where it stands in time, tile information,
// host callbacks, key copy buffers and a row of user-interface options. The render engine's
// effect class derives from it and replaces most information, loading and execution
// operations; the library exports and the render server hold engines only through this
// interface. The base never renders and never owns pixels: frames describe buffers that
// belong to the caller.
//
// The noise input that every instance carries lives in the engine class, the only code that
// uses it.
#include "effect/FxData.h"
#include "effect/FxDialogRetryData.h"
#include "effect/FxFrame.h"
#include "effect/FxTimeState.h"
#include "foundation/FxString.h"
#include "foundation/FxTypes.h"
#include "tarle/FxTarle.h"

#include <cstdint>
#include <memory>

struct _FX3DCAPS;

// Set to 1 when a preview callback reports failure (2).
extern int errflag;

// Callbacks that the host registers: (0, active frame, instance, context).
typedef int (*FxFrameCallBack)(int, int, class CFxEffect*, void*);

class CFxEffect {
public:
    CFxEffect();
    CFxEffect(const CFxEffect&) = delete;
    CFxEffect& operator=(const CFxEffect&) = delete;

    // Information (the engine replaces these).
    virtual CFxString GetEffectFileName() const;
    virtual CFxString GetLoadedEffectName() const;
    virtual CFxString GetLoadedEffectFolder() const;
    virtual CFxString GetLoadedEffectPresets() const;
    virtual CFxString GetLoadedEffectHelp() const;
    virtual CFxString GetLoadedEffectInfo() const;
    virtual CFxString GetLoadedEffectCaps() const;
    virtual unsigned long long GetLoadedEffectCapsULL() const;
    virtual int GetLoadedEffectTilingCaps() const;
    virtual CFxString GetParamHelpString(unsigned int) const;
    virtual int CheckPreset(CFxString&, CFxString&);
    virtual int Get3DCaps(_FX3DCAPS&);
    virtual double GetLastRenderTime();
    virtual void ReleaseEffect();
    virtual int IsEffectLoadedOK() const;
    virtual int OnMenuMessage(unsigned long long, long long);
    virtual void SetUIHeight(int);
    virtual void SetTileInfo(CSize frameSize, CSize fullSize, CPoint firstPoint, CPoint tileOffset, unsigned scale);
    virtual void SetNotFound(CFxString);
    virtual void GetNotFound(CFxString& text);
    virtual int GetFieldMode();
    virtual int UseAdvLS();
    virtual int UseKeyframer();
    virtual int GetEffectID();
    virtual int IsWidescreen();
    virtual int SetWidescreen(int on);
    virtual int UseCompletion();
    virtual int GetPreviewMode();
    virtual int AdvDialog(int*, int&, int);
    virtual int UseTarle();
    virtual int UICommand(int, int);
    virtual int GetHelpName(CFxString&, unsigned int, tagPOINT, int);
    virtual int GetParamList(int* ids, int& count, int kind);
    virtual int GetUIState();
    virtual int GetNumParams();
    virtual int SavePreset(const CFxString&);
    virtual int LoadPreset(const CFxString&);
    virtual int LoadDefaultPreset();
    virtual int SectionMenu(int, char***);
    virtual int IsSection(int);
    virtual int ChangedParam(int);
    virtual int IsSupervisor(int);
    virtual bool IsSupportingDefLoad() const;
    virtual int LoadEffect(const CFxString&);
    virtual void Twirl();
    virtual tagDialogRetryData OnDefLoad(char***);
    virtual bool RetryOnLoad(tagDialogRetryData&, void*, int*, int);
    virtual void UpdateBeforeSave();
    virtual int GetUISize(int);
    virtual void RedrawPane();
    virtual void DeleteUI();
    virtual int GetDlgUIState();
    virtual int GetOutputMode();
    virtual int GetAlphaMode();
    virtual void SaveGlobals();
    virtual void SetRedoState(int);
    virtual void SetUndoState(int);
    virtual int LoadFile(const char*, int*, int);
    virtual int LoadDefaults(int*, int);
    virtual int HavePIPUI();
    virtual int GetGraphMode(int);
    virtual char* GetLongName(int id);
    virtual int Execute(int mode);
    virtual intptr_t GetPreview(int mode);

    // Data exchange. The base writes and reads the legacy parameter block; out buffers hold
    // 65536 bytes and a block handed to SetData lies in a buffer of at least 32768 bytes,
    // the most a legacy block can take.
    virtual int GetExtData(void* out, int* ids, int n);
    virtual void* GetFullData(unsigned int& size);
    virtual int GetVersion();
    virtual int CreateUI(char***, tagPOINT);
    virtual void SetData(void* block, int* ids, int n);
    virtual void SetXMLData(void*, int*, int);
    virtual void ImportData(void*, int*, int);
    virtual int IsDifferentEffect(void*, int*, int);

    // Values over time.
    virtual int GetIntegralValue(int id, double t, void* out);
    virtual int GetIntegralFrame(int id, double t, void* out);
    virtual int GetParamValue(int id, double t, void* out);
    virtual ~CFxEffect();
    // The hook through which a derived effect interpolates opaque (type 12) values; the
    // base writes nothing and returns 0.
    virtual int InterpolateUserParam(int id, double s, void* valueA, unsigned wordA, void* valueB, unsigned wordB,
        void* out);
    // A parameter from a definition block and UI record: 1 when it joined the set. A block
    // the parameter refuses, or a full set, deletes the new parameter and gives 0.
    virtual int AddParam(tagPARAM_DEF* def, tagPUI_DEF* ui);

    // Driven by the frame entry and the engine class.
    void SetNLEVersion(int version) { m_nHostVersion = version; }
    void SetAspect(double aspect);
    double GetAspect() const { return m_fAspect; }
    void SetDuration(int frames);
    int SetActiveFrame(int frame);
    int SetFPS(int fps);
    int GetFPS() const { return m_nFPS; }
    int SetCallBack(void* fn, void* context);
    int SetCallBack2(void* fn, void* context);
    int SetCallBack3(void* fn, void* context);
    void* GetVEData() const { return m_pCallBackData; }
    int Setup(int word);
    void SetFilterMode(int mode) { m_nFilterMode = mode; }
    int GetFilterMode() const { return m_nFilterMode; }
    void SetBkColor(unsigned index);
    unsigned GetBkColor() const { return m_nBkColorIndex; }
    unsigned GetBkColorValue() const { return m_nBkColor; }
    int SetFrames(CFxFrame* source1, CFxFrame* source2, CFxFrame* destination, int frame);
    int SetFrameAlpha(CFxFrame* frame);
    int SetFrameTarle(CFxFrame* frame);
    CFxFrame* GetFrame(int which);
    int CheckFrames(int mode);
    void SetInData(void* destination) { m_pInData = destination; }
    int UpdateInData();
    int SetUpdateFlag(int flag);
    int IsUpdated() const { return m_Time.updated; }
    void SetSyncState(int state) { m_Time.syncState = state; }
    int GetSyncState() const { return m_Time.syncState; }
    void SetEditState(int state) { m_Time.editState = state; }
    int GetEditState() const { return m_Time.editState; }
    void SetDlgPreviewUpdate(int on) { m_nDlgPreviewUpdate = on; }
    int GetDlgPreviewUpdate() const { return m_nDlgPreviewUpdate; }
    void SetDlgUIUpdate(int on) { m_nDlgUIUpdate = on; }
    int GetDlgUIUpdate() const { return m_nDlgUIUpdate; }
    const char* GetEffectName() const { return m_lpEffectName; }
    const char* GetEffectVersion() const { return m_lpEffectVersion; }
    int GetActiveFrame() const { return m_Time.activeFrame; }
    int GetFrames() const { return m_Time.duration; }
    int ReadUIFlags();
    int WriteUIFlags();
    int UpdateUIFlags();
    void UpdateUI();
    int UpdateUI(int);

    // Instance data as text: two upper-case hexadecimal digits a byte.
    int GetTextData(CFxString& out, int* ids, int n);
    int SetTextData(CFxString text, int* ids, int n);

    // A value written through the parameter's value buffer into key `key` of its group.
    int SetValue(int id, int key, double value);
    int SetValue(int id, int key, unsigned int value);
    int SetValue(int id, int key, char* text);
    int UpdateControlValues();
    int GetParamDataType(int id) const;
    int GetParamLineMode(int id) const;

    // The legacy parameter block of the selected parameters (at most 32768 bytes).
    int GetData(void* out, int* ids, int n);

    // Forwarders to the parameter set.
    int GetParamCount() const { return m_Data.GetParamCount(); }
    int GetParamID(int index) const { return m_Data.GetParamID(index); }
    int GetKeyCount(int id) const { return m_Data.GetKeyCount(id); }
    int GetKeyPoint(int id, int key, CFxKeyPoint* p) const { return m_Data.GetKeyPoint(id, key, p); }
    unsigned GetColorActive(int id) const { return m_Data.GetColorActive(id); }
    unsigned GetColorVisible(int id) const { return m_Data.GetColorVisible(id); }
    int GetActiveKey(int id) const { return m_Data.GetActiveKey(id); }
    int IsParamActive(int id) const { return m_Data.IsParamActive(id); }
    int IsParamVisible(int id) const { return m_Data.IsParamVisible(id); }
    int DeleteParamActiveKey(int id) { return m_Data.DeleteActiveKey(id); }
    int GetActiveParamID() const { return m_Data.GetActiveParamID(); }
    int SetActiveParam(int id) { return m_Data.SetActiveParam(id); }
    char* GetName(int id) { return m_Data.GetName(id); }
    int SetKeysState(int id, int state) { return m_Data.SetKeysState(id, state); }
    int GetGraphRange(int id, double& min, double& max) const { return m_Data.GetGraphRange(id, min, max); }
    int GetGraphSliderRange(int id, double& min, double& max) const
    {
        return m_Data.GetGraphSliderRange(id, min, max);
    }
    int GetDefaultSliderRange(int id, double& min, double& max) const
    {
        return m_Data.GetDefaultSliderRange(id, min, max);
    }
    int SetGraphRange(int id, double min, double max) { return m_Data.SetGraphRange(id, min, max); }
    int SetGraphSliderRange(int id, double min, double max) { return m_Data.SetGraphSliderRange(id, min, max); }
    int GetParamRange(int id, double& min, double& max) const { return m_Data.GetParamRange(id, min, max); }
    int IsInterpolate(int id) const { return m_Data.IsInterpolate(id); }
    int IsNN(int id) const { return m_Data.IsNN(id); }
    unsigned char* GetValuePtr(int id) { return m_Data.GetValuePtr(id); }
    unsigned* GetStatePtr(int id) { return m_Data.GetStatePtr(id); }
    int GetParamBounds(int id, double& min, double& max) const { return m_Data.GetParamBounds(id, min, max); }
    int GetParamRBounds(int id, double& min, double& max) const { return m_Data.GetParamRBounds(id, min, max); }
    int HaveKeys(int id) const { return m_Data.HaveKeys(id); }
    int SetDefault(int id) { return m_Data.SetDefault(id); }

    // Time and values over time.
    double DiscretizeTime(double t) const { return FxDiscretizeTime(m_Time, t); }
    void SetTime(double t) { FxSetTime(m_Time, t); }
    double GetTime() const { return m_Time.time; }
    int UpdateState(int select);
    int SetParamActiveKey(int id, int key);
    int SetKeyPoint(int id, int key, CFxKeyPoint* p);
    int UpdateValue(int id, int direction);
    int InsertKey(int id);
    int InsertKey(int id, double t);
    int InsertValueKey(int id, double t);
    int GetGraphValue(int id, double t, double& out) const { return m_Data.GetGraphValue(id, t, out); }
    static double InterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB);
    static unsigned InterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB);
    static double IntegrateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB);

    // Key and key-line editing on the active parameter.
    int CopyKey();
    int HaveKeyCopy(int id);
    int PasteKey();
    int CopyKeyLine();
    int HaveKeyLineCopy(int id);
    int PasteKeyLine();
    int FlipKeyLineH(int id);
    int FlipKeyLines();

protected:
    int m_nOptions[19];
    int m_nHostVersion = 0;
    CPoint m_PaneOrigin { 244, 16 };
    CSize m_PaneSize { 310, 207 };
    int m_nPaneWords[2] = { 0, 0 }; // the second is tested by the engine's preset loading
    unsigned m_nSelection = 0;

    // Texts the engine class points at its constant strings.
    const char* m_lpEffectName = nullptr;
    const char* m_lpEffectVersion = nullptr;
    const char* m_lpKeyPath = nullptr;
    const char* m_lpSignature = nullptr;
    const char* m_lpExtension = nullptr;
    const char* m_lpFilter = nullptr;
    const char* m_lpDefaultFolder = nullptr;
    const char* m_lpDefaultFile = nullptr;
    const char* m_lpRecentPresets = nullptr;
    const char* m_lpRecentTarles = nullptr;
    const char* m_lpText10 = nullptr;
    const char* m_lpText11 = nullptr;

    CFxFrame m_Source1, m_Source2, m_Destination, m_Alpha, m_TarleFrame;
    // Gradient maps the engine class renders from: one on its own, four in a row.
    CFxTarle m_Tarle;
    CFxTarle m_Tarles[4];
    CFxString m_sString;

    void* m_pCallBack = nullptr;
    void* m_pCallBack2 = nullptr;
    void* m_pCallBack3 = nullptr;
    void* m_pCallBackData = nullptr;
    void* m_pCallBackData2 = nullptr;
    void* m_pCallBackData3 = nullptr;
    void* m_pInData = nullptr;

    FxTimeState m_Time; // discretise flag, duration, active frame, time, sync and edit states
    double m_fAspect = 1.0;
    int m_nEngineFlags = 0;
    int m_nLoaded = 0;
    // Set by the engine class while it loads for a retry or imports data.
    bool m_bLoadForRetry = false;
    bool m_bImporting = false;
    int m_nEffectID = -1;
    int m_nWidescreen = 0;
    int m_nDlgPreviewUpdate = 1;
    int m_nDlgUIUpdate = 1;
    int m_nXMLApplied = 1;
    int m_nFPS = 30;
    int m_nLastCallBackFrame = -1;

    CFxData m_Data;
    int m_nLegacyReserved = 0; // written at offset 4 of every legacy block

    CSize m_FrameSize, m_FullSize;
    CPoint m_FirstPoint, m_TileOffset;
    unsigned m_nScale = 1;

    unsigned char m_KeyCopyValue[kFxMaxValueSize] = {};
    int m_nKeyCopyID = 0;
    unsigned m_nKeyCopyWord = 0;
    CFxKeyPoint m_KeyCopyPoint;
    // The copied key line: members x keys points, member after member; the member count
    // bounds every read of it.
    std::unique_ptr<CFxKeyPoint[]> m_pLineCopy;
    int m_nLineCopyID = 0;
    int m_nLineCopyKeys = 0;
    int m_nLineCopyMembers = 0;

    int m_nFilterMode = 0;
    int m_nSetup = 0;
    unsigned m_nBkColorIndex = 0;
    unsigned m_nBkColor = 0;
    int m_nWriterWords[2] = { 0, 0 };

private:
    int SetFixedValue(int id, int key, const void* value, int length);
    void ReleaseLineCopy();
    void RebuildLine(int target, int base);
    int GroupSize(int group) const;
    FxValueSource OwnValues();
};
