/*
 * Holds the shared state of an effect instance and gives neutral answers for operations a derived
 * class does not replace. Parameter, key and curve work goes on to m_Data and to the timeline and
 * Bezier functions, with m_Time saying where the instance stands. SetActiveFrame clamps against
 * the duration, so SetDuration has to come first; SetFrames then supplies the descriptors that
 * CheckFrames and GetPreview test before a host callback runs. Instance data leaves through
 * GetExtData and returns through SetData; both are virtual, so the text form and the in-data
 * buffer carry whatever format the derived class writes.
 */
#include "effect/FxEffect.h"

#include "effect/FxBezier.h"
#include "effect/FxHostProfile.h"
#include "effect/FxTimeline.h"

#include <cstring>
#include <new>
#include <vector>

int errflag = 0;

namespace {

// The largest instance data a writer produces; the text form is sized for it.
constexpr int kInstanceDataSize = 0x10000;
// The id list of every parameter but the generated group markers.
constexpr int kDataParamKinds = 15;

// The pointer is stored untyped, so whatever was registered must really have the FxFrameCallBack
// signature; the cast cannot check it.
int CallBack(void* fn, int frame, CFxEffect* effect, void* context)
{
    return reinterpret_cast<FxFrameCallBack>(fn)(0, frame, effect, context);
}

// A callback and its context are stored together, and only both at once.
int StoreCallBack(void*& fn, void*& context, void* newFn, void* newContext)
{
    // A null in either place keeps the earlier pair, so a registered callback can be replaced but
    // not removed this way.
    if (!newFn || !newContext)
        return 0;
    fn = newFn;
    context = newContext;
    return 1;
}

// A copy of the descriptor, or an empty one (and 0) for none.
int CopyOrEmpty(CFxFrame& frame, const CFxFrame* from)
{
    // Without a source the old descriptor is cleared, so that one from an earlier render does not
    // go on describing a buffer the caller may have released. The 0 reports absence, not failure.
    if (!from) {
        frame.Create(0, 0, 0, nullptr, 0);
        return 0;
    }
    frame = *from;
    return 1;
}

// Takes upper-case digits only, which is what GetTextData writes; a lower-case letter gives -1
// like any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

CFxEffect::CFxEffect() : m_nOptions { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0 } {}

CFxEffect::~CFxEffect() = default;

// Information and user-interface slots: the base has nothing to say.

CFxString CFxEffect::GetEffectFileName() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectName() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectFolder() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectPresets() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectHelp() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectInfo() const { return CFxString(); }
CFxString CFxEffect::GetLoadedEffectCaps() const { return CFxString(); }
unsigned long long CFxEffect::GetLoadedEffectCapsULL() const { return 0; }
int CFxEffect::GetLoadedEffectTilingCaps() const { return 0; }
CFxString CFxEffect::GetParamHelpString(unsigned int) const { return CFxString(); }
int CFxEffect::CheckPreset(CFxString&, CFxString&) { return 0; }
int CFxEffect::Get3DCaps(_FX3DCAPS&) { return 0; }
double CFxEffect::GetLastRenderTime() { return 0.0; }
void CFxEffect::ReleaseEffect() {}
int CFxEffect::IsEffectLoadedOK() const { return m_nLoaded; }
int CFxEffect::OnMenuMessage(unsigned long long, long long) { return 0; }
void CFxEffect::SetUIHeight(int) {}

void CFxEffect::SetTileInfo(CSize frameSize, CSize fullSize, CPoint firstPoint, CPoint tileOffset, unsigned scale)
{
    m_FrameSize = frameSize;
    m_FullSize = fullSize;
    m_FirstPoint = firstPoint;
    m_TileOffset = tileOffset;
    m_nScale = scale;
}

void CFxEffect::SetNotFound(CFxString) {}
void CFxEffect::GetNotFound(CFxString& text) { text.Empty(); }
int CFxEffect::GetFieldMode() { return 0; }
int CFxEffect::UseAdvLS() { return 0; }
int CFxEffect::UseKeyframer() { return 1; }
int CFxEffect::GetEffectID() { return m_nEffectID; }
int CFxEffect::IsWidescreen() { return m_nWidescreen; }

int CFxEffect::SetWidescreen(int on)
{
    const int previous = m_nWidescreen;
    m_nWidescreen = on;
    return previous;
}

int CFxEffect::UseCompletion() { return 0; }
int CFxEffect::GetPreviewMode() { return 0; }
int CFxEffect::AdvDialog(int*, int&, int) { return 0; }
int CFxEffect::UseTarle() { return 0; }
int CFxEffect::UICommand(int, int) { return 0; }
int CFxEffect::GetHelpName(CFxString&, unsigned int, tagPOINT, int) { return 0; }
int CFxEffect::GetParamList(int*, int&, int) { return 0; }
int CFxEffect::GetUIState() { return 0; }
int CFxEffect::GetNumParams() { return m_Data.GetParamCount(); }
int CFxEffect::SavePreset(const CFxString&) { return 0; }
int CFxEffect::LoadPreset(const CFxString&) { return 0; }
int CFxEffect::LoadDefaultPreset() { return 0; }
int CFxEffect::SectionMenu(int, char***) { return 0; }
int CFxEffect::IsSection(int) { return 0; }
int CFxEffect::ChangedParam(int) { return 0; }
int CFxEffect::IsSupervisor(int) { return 0; }
bool CFxEffect::IsSupportingDefLoad() const { return false; }
int CFxEffect::LoadEffect(const CFxString&) { return 0; }
void CFxEffect::Twirl() {}
tagDialogRetryData CFxEffect::OnDefLoad(char***) { return tagDialogRetryData(); }
bool CFxEffect::RetryOnLoad(tagDialogRetryData&, void*, int*, int) { return false; }
void CFxEffect::UpdateBeforeSave() {}
int CFxEffect::GetUISize(int) { return 0; }
void CFxEffect::RedrawPane() {}
void CFxEffect::DeleteUI() {}
int CFxEffect::GetDlgUIState() { return -1; }
int CFxEffect::GetOutputMode() { return 0; }
int CFxEffect::GetAlphaMode() { return 0; }
void CFxEffect::SaveGlobals() {}
void CFxEffect::SetRedoState(int) {}
void CFxEffect::SetUndoState(int) {}
int CFxEffect::LoadFile(const char*, int*, int) { return 0; }
int CFxEffect::LoadDefaults(int*, int) { return 0; }
int CFxEffect::HavePIPUI() { return 0; }
int CFxEffect::GetGraphMode(int) { return FxHostProfile::percent; }
char* CFxEffect::GetLongName(int id) { return m_Data.GetLongName(id); }
int CFxEffect::Execute(int) { return 0; }

// The result has two meanings: what Execute returned, or the address of m_Destination as an
// integer. The second comes only from the callback route, which needs host 1 or 2, option 10
// switched on and a complete second callback pair.
intptr_t CFxEffect::GetPreview(int mode)
{
    if (!((FxHostProfile::g_NLE == 1 || FxHostProfile::g_NLE == 2) && m_nOptions[10]))
        return Execute(mode);
    if (m_Source1 != m_Destination || m_Source2 != m_Destination || !m_Source1.IsReady(mode)
        || !m_Source2.IsReady(mode) || !m_Destination.IsReady(mode))
        return 0;
    if (!m_pCallBack2 || !m_pCallBackData2)
        return Execute(mode);
    // The in-data buffer is refreshed first, so it already holds the current parameters when the
    // callback runs.
    UpdateInData();
    // A failing callback does not change the return value: the destination is still handed back,
    // and only errflag tells the caller.
    if (CallBack(m_pCallBack2, m_Time.activeFrame, this, m_pCallBackData2) == 2)
        errflag = 1;
    m_nLastCallBackFrame = FxHostProfile::g_NLE == 6 ? m_Time.activeFrame : -1;
    return reinterpret_cast<intptr_t>(&m_Destination);
}

// Data exchange.

int CFxEffect::GetExtData(void* out, int* ids, int n) { return GetData(out, ids, n); }
void* CFxEffect::GetFullData(unsigned int&) { return nullptr; }
int CFxEffect::GetVersion() { return 0; }
int CFxEffect::CreateUI(char***, tagPOINT) { return 0; }

void CFxEffect::SetData(void* block, int* ids, int n)
{
    // The interface carries no length, so the full legacy limit is declared readable. A caller
    // with a smaller buffer would defeat the bounds checks that rely on this number. A block whose
    // version is above GetVersion() is not applied; with the base's 0, a version 1 block changes
    // nothing.
    m_Data.ReadLegacyBlock(block, kFxMaxLegacyBlock, GetVersion(), ids, n);
}

void CFxEffect::SetXMLData(void*, int*, int) {}
void CFxEffect::ImportData(void*, int*, int) {}
int CFxEffect::IsDifferentEffect(void*, int*, int) { return 0; }

int CFxEffect::GetData(void* out, int* ids, int n)
{
    return m_Data.WriteLegacyBlock(out, kFxMaxLegacyBlock, GetVersion(), m_nLegacyReserved, m_Time.duration, ids, n);
}

// Values over time.

int CFxEffect::GetIntegralValue(int id, double t, void* out) { return m_Data.GetIntegralValue(id, t, out); }
int CFxEffect::GetIntegralFrame(int id, double t, void* out) { return m_Data.GetIntegralFrame(id, t, out); }

// The captureless lambda serves as a plain function pointer and gets the instance back from the
// context. The call to InterpolateUserParam is virtual, so a derived class's interpolation is
// reached. Type 12 reports 0 even when the hook ran, so 0 alone does not prove that out was left
// unwritten.
int CFxEffect::GetParamValue(int id, double t, void* out)
{
    FxUserInterpolation hook;
    hook.context = this;
    hook.call = [](void* context, int id, double s, void* a, unsigned wordA, void* b, unsigned wordB, void* out) {
        return static_cast<CFxEffect*>(context)->InterpolateUserParam(id, s, a, wordA, b, wordB, out);
    };
    return m_Data.GetParamValue(id, t, out, hook);
}

int CFxEffect::InterpolateUserParam(int, double, void*, unsigned, void*, unsigned, void*) { return 0; }

// Evaluation goes through the virtual GetParamValue, so a newly inserted key gets the value this
// instance would show at that time, opaque types included. The source holds a bare pointer to the
// instance and must not outlive it.
FxValueSource CFxEffect::OwnValues()
{
    FxValueSource source;
    source.context = this;
    source.call = [](void* context, int id, double t, void* out) {
        return static_cast<CFxEffect*>(context)->GetParamValue(id, t, out);
    };
    return source;
}

int CFxEffect::AddParam(tagPARAM_DEF* def, tagPUI_DEF* ui)
{
    if (!def || !ui)
        return 0;
    CFxParam* p = new (std::nothrow) CFxParam;
    if (!p)
        return 0;
    // A parameter that the definition or a full set refuses is not kept anywhere.
    if (!p->Create(def, ui) || !m_Data.AddParam(p)) {
        // AddParam takes ownership only when it returns 1, so on this path the parameter still
        // belongs to this function and is deleted exactly once.
        delete p;
        return 0;
    }
    return 1;
}

int CFxEffect::UpdateState(int select) { return FxUpdateState(m_Data, m_Time, select); }
int CFxEffect::SetParamActiveKey(int id, int key) { return FxSetParamActiveKey(m_Data, m_Time, id, key); }
int CFxEffect::SetKeyPoint(int id, int key, CFxKeyPoint* p) { return FxSetKeyPoint(m_Data, m_Time, id, key, p); }
int CFxEffect::UpdateValue(int id, int direction) { return FxUpdateValue(m_Data, m_Time, id, direction); }
int CFxEffect::InsertKey(int id) { return InsertKey(id, m_Time.time); }
int CFxEffect::InsertKey(int id, double t) { return FxInsertKey(m_Data, m_Time, id, t, OwnValues()); }
int CFxEffect::InsertValueKey(int id, double t) { return FxInsertValueKey(m_Data, m_Time, id, t); }

double CFxEffect::InterpolateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB)
{
    return FxInterpolateBezier(s, y0, wordA, y3, wordB);
}

unsigned CFxEffect::InterpolateBezierPoints(double s, unsigned& wordA, unsigned& wordB)
{
    return FxInterpolateBezierPoints(s, wordA, wordB);
}

double CFxEffect::IntegrateBezier(double s, double y0, unsigned wordA, double y3, unsigned wordB)
{
    return FxIntegrateBezier(s, y0, wordA, y3, wordB);
}

// Setters driven per render.

void CFxEffect::SetAspect(double aspect)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // 0.1. The result lies in 0.1 to 10: 0 becomes 0.1 and 25 becomes 10.
    if (!(aspect >= 0.1))
        aspect = 0.1;
    if (aspect > 10.0)
        aspect = 10.0;
    m_fAspect = aspect;
}

void CFxEffect::SetDuration(int frames)
{
    if (frames < 0)
        return;
    m_Time.duration = frames;
    // Time is a fraction of the duration, so the current one is set again once the frame count has
    // changed.
    FxSetTime(m_Time, m_Time.time);
}

int CFxEffect::SetActiveFrame(int frame)
{
    if (frame < 0) {
        m_Time.activeFrame = 0;
        m_Time.time = 0.0;
        return 0;
    }
    // With a duration of 0 or less, every frame that gets here passes this test, so the empty case
    // needs checking only inside. Otherwise the frame is clamped: 150 in a duration of 100 becomes
    // 99.
    if (frame > m_Time.duration - 1) {
        if (m_Time.duration <= 0) {
            m_Time.activeFrame = 0;
            m_Time.time = 0.0;
            return 0;
        }
        frame = m_Time.duration - 1;
    }
    m_Time.activeFrame = frame;
    // The last frame maps to 1.0, hence the division by duration - 1: frame 25 of 101 gives 0.25
    // before snapping. A single frame would divide by zero and takes 0.
    m_Time.time = m_Time.duration >= 2
        ? FxDiscretizeTime(m_Time, static_cast<double>(frame) / (m_Time.duration - 1))
        : 0.0;
    // Runs after both frame and time are stored, because the update reads them from m_Time. The
    // early returns above skip it.
    if (m_nDlgUIUpdate)
        UpdateState(1);
    return 1;
}

int CFxEffect::SetFPS(int fps)
{
    m_nFPS = fps;
    return 1;
}

int CFxEffect::SetCallBack(void* fn, void* context)
{
    return StoreCallBack(m_pCallBack, m_pCallBackData, fn, context);
}

int CFxEffect::SetCallBack2(void* fn, void* context)
{
    return StoreCallBack(m_pCallBack2, m_pCallBackData2, fn, context);
}

int CFxEffect::SetCallBack3(void* fn, void* context)
{
    return StoreCallBack(m_pCallBack3, m_pCallBackData3, fn, context);
}

int CFxEffect::Setup(int word)
{
    const int previous = m_nSetup;
    m_nSetup = word;
    return previous;
}

// An index above 3 is recorded but leaves the colour value as it was.
void CFxEffect::SetBkColor(unsigned index)
{
    m_nBkColorIndex = index;
    if (index <= 1)
        m_nBkColor = 0;
    else if (index == 2)
        m_nBkColor = 0xFF808080;
    else if (index == 3)
        m_nBkColor = 0xFFFFFFFF;
}

// All three descriptors are needed, otherwise nothing changes. The frame number steers
// CheckFrames: passing the active frame keeps its callback from running, while -1 lets it run
// once.
int CFxEffect::SetFrames(CFxFrame* source1, CFxFrame* source2, CFxFrame* destination, int frame)
{
    if (!source1 || !source2 || !destination)
        return 0;
    m_Source1 = *source1;
    m_Source2 = *source2;
    m_Destination = *destination;
    m_nLastCallBackFrame = frame;
    return 1;
}

int CFxEffect::SetFrameAlpha(CFxFrame* frame)
{
    return CopyOrEmpty(m_Alpha, frame);
}

int CFxEffect::SetFrameTarle(CFxFrame* frame)
{
    return CopyOrEmpty(m_TarleFrame, frame);
}

// The pointer leads to the instance's own descriptor, so a change made through it affects the next
// frame check.
CFxFrame* CFxEffect::GetFrame(int which)
{
    switch (which) {
    case 0:
        return &m_Source1;
    case 1:
        return &m_Source2;
    case 2:
        return &m_Destination;
    case 3:
        return &m_Alpha;
    default:
        return nullptr;
    }
}

// Calls the first callback at most once in a row for the same active frame. After SetFrames with
// -1 and active frame 7, the first check calls back and records 7, and a second one skips the
// call. The callback's result is ignored here, unlike in GetPreview.
int CFxEffect::CheckFrames(int mode)
{
    if (m_Source1 != m_Destination || m_Source2 != m_Destination || !m_Source1.IsReady(mode)
        || !m_Source2.IsReady(mode) || !m_Destination.IsReady(mode))
        return 0;
    if (m_nLastCallBackFrame != m_Time.activeFrame && m_pCallBack && m_pCallBackData && m_nDlgPreviewUpdate) {
        CallBack(m_pCallBack, m_Time.activeFrame, this, m_pCallBackData);
        m_nLastCallBackFrame = m_Time.activeFrame;
    }
    return 1;
}

// The destination must have room for whatever GetExtData writes, up to 65536 bytes. A result of 1
// says only that a destination was set; the size written is not looked at.
int CFxEffect::UpdateInData()
{
    if (!m_pInData)
        return 0;
    int ids[kFxMaxParams] = {};
    int count = 0;
    // The base GetParamList leaves the count at 0, and the parameter set takes an empty list to
    // mean every parameter.
    GetParamList(ids, count, kDataParamKinds);
    GetExtData(m_pInData, ids, count);
    return 1;
}

int CFxEffect::SetUpdateFlag(int flag)
{
    const int previous = m_Time.updated;
    m_Time.updated = flag;
    return previous;
}

int CFxEffect::ReadUIFlags() { return 1; }

int CFxEffect::WriteUIFlags()
{
    if (FxHostProfile::g_NLE == 4 && m_lpKeyPath)
        FxHostProfile::FxReg.WriteDWORDCU(m_lpKeyPath, "PSSelection", m_nSelection);
    return 1;
}

int CFxEffect::UpdateUIFlags() { return 1; }
void CFxEffect::UpdateUI() {}
int CFxEffect::UpdateUI(int) { return 0; }

// The caller's id list is not used; GetParamList makes the selection. The result is the text
// length, two characters per byte, so a bare 20-byte header gives 40. When no data is produced,
// out is left empty and the result is 0.
int CFxEffect::GetTextData(CFxString& out, int*, int)
{
    // Sized for the largest instance data any writer produces, so every block has a text.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kInstanceDataSize]());
    if (!buffer)
        return 0;
    out.Empty();
    int ids[kFxMaxParams] = {};
    int count = 0;
    GetParamList(ids, count, kDataParamKinds);
    const int size = GetExtData(buffer.get(), ids, count);
    if (size <= 0 || size > kInstanceDataSize)
        return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(size) * 2);
    for (int i = 0; i < size; ++i) {
        text += kDigits[buffer[i] >> 4];
        text += kDigits[buffer[i] & 15];
    }
    out = CFxString(std::move(text));
    return out.GetLength();
}

int CFxEffect::SetTextData(CFxString text, int*, int)
{
    // Every text GetTextData produces is accepted back: up to two digits per byte of the
    // largest instance data.
    const int length = text.GetLength();
    if (length == 0 || length > 2 * kInstanceDataSize)
        return 0;
    // The buffer is zero-filled at full size because SetData treats 32768 bytes as readable
    // however short the text was.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kInstanceDataSize]());
    if (!buffer)
        return 0;
    const char* digits = text;
    // Digits are taken in pairs, high half first, so "3C" gives 0x3C. An unpaired last character
    // is ignored.
    for (int i = 0; i + 1 < length; i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        // Leaving here happens before SetData, so a text with a bad digit changes no parameter.
        if (high < 0 || low < 0)
            return 0;
        buffer[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
    // The null list applies every record in the block. The 1 that follows means the text was
    // decoded, not that the block was accepted.
    SetData(buffer.get(), nullptr, 0);
    return 1;
}

// The length must equal the parameter's value size, so a double is refused by a parameter with a
// four-byte value, and nothing changes.
int CFxEffect::SetFixedValue(int id, int key, const void* value, int length)
{
    unsigned char* buffer = m_Data.GetValuePtr(id);
    if (!buffer || m_Data.GetValueSize(id) != length)
        return 0;
    // UpdateValue is given no key, so the target key has to be made active before the buffer is
    // stored.
    m_Data.SetParamActiveKey(id, key);
    std::memcpy(buffer, value, static_cast<size_t>(length));
    m_Data.UpdateValue(id, 0);
    return 1;
}

int CFxEffect::SetValue(int id, int key, double value)
{
    return SetFixedValue(id, key, &value, sizeof(value));
}

int CFxEffect::SetValue(int id, int key, unsigned int value)
{
    return SetFixedValue(id, key, &value, sizeof(value));
}

int CFxEffect::SetValue(int id, int key, char* text)
{
    unsigned char* buffer = m_Data.GetValuePtr(id);
    const int size = m_Data.GetValueSize(id);
    // The bounded scan reads 1153 characters at most, so an unterminated text is refused without
    // reading further; 1152 characters are still accepted.
    if (!buffer || !text || strnlen(text, 1153) > 1152 || size < 256)
        return 0;
    m_Data.SetParamActiveKey(id, key);
    // Longer text is cut to leave room for the terminator: with a 256-byte value, 300 characters
    // become 255 plus the zero, and the result is still 1.
    const size_t copied = strnlen(text, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, copied);
    buffer[copied] = 0;
    m_Data.UpdateValue(id, 0);
    return 1;
}

// Brings the value buffers of keyed parameters to the current time. Parameters without keys keep
// their buffer, which is their only value. The result is the table count, not the number
// refreshed.
int CFxEffect::UpdateControlValues()
{
    const int count = m_Data.GetParamCount();
    for (int i = 0; i < count; ++i) {
        const int id = m_Data.GetParamID(i);
        if (id != 0 && m_Data.HaveKeys(id))
            GetParamValue(id, m_Time.time, m_Data.GetValuePtr(id));
    }
    return count;
}

int CFxEffect::GetParamDataType(int id) const
{
    const CFxParam* p = m_Data.GetParam(id);
    return p ? p->GetDataType() : 0;
}

int CFxEffect::GetParamLineMode(int id) const
{
    const int mode = m_Data.GetParamLineMode(id);
    // Only the reported mode differs for host 2; the parameter itself keeps mode 2.
    return FxHostProfile::g_NLE == 2 && mode == 2 ? 1 : mode;
}
