#include "engine/FxEngine.h"

#include "effect/FxHostProfile.h"
#include "effect/FxParam.h"
#include "foundation/FxErrors.h"
#include "foundation/FxExchangeFile.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileFind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned FX_COLOR_ACTIVE = 0xFFFF00FF;
constexpr unsigned FX_COLOR_VISIBLE = 0xFF800080;

bool Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

// Writes the collected error text of a load where CFxEngine::ErrorFilePath says; a file that
// cannot be written is skipped, as a load never fails over its diagnostics.
void WriteErrorFile(const CFxString& text)
{
    const CFxString path = CFxEngine::ErrorFilePath();
    if (path.IsEmpty())
        return;
    // The name is replaced, never written through: a link there leads nowhere.
    FxReplaceFile(path, text.str().data(), text.str().size(), FX_EXCHANGE_FILE_MODE);
}

} // namespace

CFxEngine::CFxEngine() { Construct(); }

CFxEngine::CFxEngine(const tagDialogRetryData& retry)
{
    Construct();
    m_bLoadForRetry = true;
    m_nLoaded = 0;
    m_strEffectPath = retry.m_sPath;
}

void CFxEngine::Construct()
{
    ReadUIFlags();
    m_Render.Init(nullptr);
    Init();
    m_bLoadForRetry = false;
    m_bImporting = false;
    m_bInExecute = 0;
    m_fLastRenderTime = 0.0;
    m_bMultiFx = static_cast<unsigned int>(FxHostProfile::g_MFX);
    // Init read the "FullRange" setting; it takes effect from the next Init (the next load
    // or release), as engines always did.
    m_nFullRange = -1;
    m_nLastFieldMode = -1;
    std::memset(&m_Header, 0, sizeof m_Header);
}

CFxEngine::~CFxEngine()
{
    m_Render.FreeEffect();
    if (m_nSetup)
        WriteUIFlags();
    FreeSource();
    DeleteUI();
}

CFxString CFxEngine::ErrorFilePath()
{
    // The engine root folder belongs to whoever installed the system: the folder is made there
    // when it is missing and this user may write it, as the installing user may.
    const CFxString folder = FxHostProfile::docPath + FxHostProfile::lpDataSysFolder;
    std::error_code ignored;
    std::filesystem::create_directories(folder.str(), ignored);
    struct stat status {};
    if (lstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && access(folder, W_OK) == 0)
        return folder + "/err.txt";
    // Every other user finds the file in the user's own exchange folder.
    const std::string own = FxUserExchangeFile("err.txt");
    return own.empty() ? CFxString() : CFxString(own);
}

void CFxEngine::FreeSource()
{
    std::free(m_pSource);
    m_pSource = nullptr;
    m_nSourceSize = 0;
    m_nSourceCheckSum = 0;
    m_nSourceAreaSize = 0;
}

void CFxEngine::FreeRenderer()
{
    m_Render.FreeEffect();
    m_Render.Reset();
}

void CFxEngine::Init()
{
    CErrorsContainer::GetInstance().ClearErrors();

    m_lpEffectName = "Qivra";
    m_lpSignature = "Qivra Setings V1.0";
    m_lpExtension = "qivs";
    m_lpFilter = "Qivra Settings |*.qiv?||";
    m_lpDefaultFolder = "/System/Default Settings";
    m_lpDefaultFile = "DefaultQIVSettings.qivs";
    m_lpKeyPath = FxHostProfile::lpSubKey;
    m_lpText10 = "";
    m_lpText11 = "";
    switch (FxHostProfile::g_NLE) {
    case 1:
        m_lpRecentPresets = "QIV_MRU_PresetList_P";
        m_lpRecentTarles = "QIV_MRU_TarleList_P";
        break;
    case 6:
        m_lpRecentPresets = "QIV_MRU_PresetList_V";
        m_lpRecentTarles = "QIV_MRU_TarleList_V";
        break;
    case 4:
        m_lpRecentPresets = "QIV_MRU_PresetList_PS";
        m_lpRecentTarles = "QIV_MRU_TarleList_PS";
        break;
    default:
        m_lpRecentPresets = "QIV_MRU_PresetList_";
        m_lpRecentTarles = "QIV_MRU_TarleList_";
        break;
    }

    DeleteUI();
    m_Data.FreeData();

    CFxParam scratch;
    const unsigned char emptyPath[FX_EFFECT_PATH_FIELD] = {};
    if (scratch.Create(FX_PARAM_EFFECT_FILE, 1, 0, 11, "FXFile", "FX Effect File", FX_COLOR_ACTIVE,
            FX_COLOR_VISIBLE, 0, 0, emptyPath, FX_EFFECT_PATH_FIELD))
        AddParam(const_cast<tagPARAM_DEF*>(scratch.GetDataBlock()), const_cast<tagPUI_DEF*>(scratch.GetUIRecord()));
    const unsigned char zero[8] = {};
    if (scratch.Create(FX_PARAM_CHECKSUM, 2, 0, 4, "FXCheckSum", "FX Effect Check Sum", FX_COLOR_ACTIVE,
            FX_COLOR_VISIBLE, 0, 0, zero, 0))
        AddParam(const_cast<tagPARAM_DEF*>(scratch.GetDataBlock()), const_cast<tagPUI_DEF*>(scratch.GetUIRecord()));

    uint32_t fullRange = 0;
    if (m_lpKeyPath && FxHostProfile::FxReg.ReadDWORDLM(m_lpKeyPath, "FullRange", fullRange))
        m_nFullRange = static_cast<int>(fullRange & 1);
}

CFxString CFxEngine::LocateEffectFile(const CFxString& path)
{
    CFxFileFind find;
    if (path.IsEmpty() || !find.FindFile(path))
        return CFxString();
    CFxString located = path;
    const int dot = located.ReverseFind('.');
    if (dot >= 1)
        located = located.Left(dot);
    return located.GetLength() > 3 ? located : CFxString();
}

void CFxEngine::StoreEffectIdentity(const CFxString& path, unsigned int checkSum)
{
    char text[FX_EFFECT_PATH_FIELD] = {};
    std::memcpy(text, path.str().data(), std::min<size_t>(path.str().size(), FX_EFFECT_PATH_FIELD - 1));
    SetValue(FX_PARAM_EFFECT_FILE, 0, text);
    // Parameter 2 holds an 8-byte integer value of which the first 4 bytes carry the checksum.
    const uint64_t word = checkSum;
    double bytes;
    std::memcpy(&bytes, &word, sizeof bytes);
    SetValue(FX_PARAM_CHECKSUM, 0, bytes);
}

int CFxEngine::LoadEffect(const CFxString& path)
{
    // Whatever fails below leaves the engine without an effect: no path, no header and no
    // source of an earlier effect remain to be written into blocks under the new request.
    const CFxString located = path.IsEmpty() ? CFxString() : LocateEffectFile(path);
    m_strEffectPath = CFxString();
    m_strLoadErrors.Empty();
    std::string text;
    bool read = false;
    if (!located.IsEmpty()) {
        // Read once from one descriptor, and only from a regular file: an effect path may name
        // a file of another user, who could put a pipe or a link in its place.
        read = FxReadRegularFile(path, 0x7FFFFFFF, text) && !text.empty() && text.size() < 0x7FFFFFFF;
    }
    if (!read) {
        ReleaseEffect();
        return 0;
    }

    const long result = LoadEffectFromMemory(text.data(), static_cast<unsigned int>(text.size()));
    m_nLoaded = Failed(static_cast<uint32_t>(result)) ? 0 : 1;
    if (!m_nLoaded) {
        ReleaseEffect();
        return 0;
    }
    m_strEffectPath = located;
    FillFileHeader(&m_Header);

    FxSourceSlot slots[FX_SOURCE_SLOTS];
    FxPackSourceSlot(text.data(), static_cast<unsigned int>(text.size()), slots[0]);
    FreeSource();
    m_Header.sourceChecksum = 0;
    m_Header.sourceAreaSize = 0;
    const uint32_t areaSize = FxSourceAreaSize(slots);
    if (areaSize) {
        m_pSource = static_cast<unsigned char*>(std::malloc(areaSize));
        if (m_pSource) {
            FxWriteSourceArea(slots, m_pSource, &m_Header);
            m_nSourceAreaSize = areaSize;
        }
    }
    StoreEffectIdentity(m_strEffectPath, m_Header.sourceChecksum);
    return m_nLoaded;
}

uint32_t CFxEngine::CompileText(const char* text, unsigned int length)
{
    FreeRenderer();
    const uint32_t result = m_Render.LoadEffect(text, length);
    m_nLoaded = Failed(result) ? 0 : 1;
    m_nCodeFingerprint = m_nLoaded ? CodeFingerprint(text, length) : 0;
    return result;
}

long CFxEngine::LoadEffectFromMemory(char* text, unsigned int length)
{
    if (!text || length == 0)
        return static_cast<int32_t>(FX_E_NO_TEXT);
    const uint32_t result = CompileText(text, length);
    // Init empties the error list; the lines of parameters that could not be defined come
    // after it and join the compiler's in the file.
    const CFxString compileErrors = CErrorsContainer::GetInstance().GetString();
    Init();
    DefineParams();
    const CFxString errors = compileErrors + CErrorsContainer::GetInstance().GetString();
    m_strLoadErrors = errors;
    if (!errors.IsEmpty())
        WriteErrorFile(errors);
    return static_cast<int32_t>(result);
}

int CFxEngine::LoadEffectFromMemoryCL(char* text, unsigned int length)
{
    if (!text || length == 0)
        return static_cast<int32_t>(FX_E_NO_TEXT);
    const uint32_t result = CompileText(text, length);
    CErrorsContainer::GetInstance().ShowErrors(nullptr);
    if (m_nLoaded) {
        FreeSource();
        m_pSource = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (m_pSource) {
            m_nSourceSize = length;
            m_nSourceCheckSum = CalcEffectCheckSum(text, length);
            std::memcpy(m_pSource, text, length);
            m_pSource[length] = 0;
        }
    }
    Init();
    DefineParams();
    return static_cast<int32_t>(result);
}

void CFxEngine::FillCapabilities(tagFX_FILE_HEADER* header) const
{
    FxInitBlockHeader(header);
    header->effectType = m_Render.GetEffectType();
    header->mediaCaps = m_Render.GetEffectMediaCaps();
    header->tilingCaps = m_Render.GetEffectTilingCaps();
    // The host version word also tells the block's layout: the full form that the engine
    // writes says at least 3, or its readers would take it for the short form (and ignore
    // it). An effect declaring "HostVersion" 1 or 2 therefore writes 3.
    header->hostVersion = std::max(m_Render.GetEffectHostVersion(), FX_BLOCK_SHORT_HOST_VERSION + 1);
}

int CFxEngine::FillFileHeader(tagFX_FILE_HEADER* header)
{
    if (!header)
        return 0;
    FillCapabilities(header);
    if (m_Render.GetEffectFlags().Find(CFxString("multi_fx")) >= 0) {
        header->flags |= FX_BLOCK_MULTI_FX;
        m_bMultiFx = 1;
    }
    header->nameHash = GetFileNameHash(m_strEffectPath);
    header->effectId = m_Render.GetEffectID();
    FxSetEffectName(header, m_Render.GetEffectFolder(), m_strEffectPath);
    return 1;
}

int CFxEngine::FillFileHeaderCL(tagFX_FILE_HEADER* header)
{
    if (!header)
        return 0;
    FillCapabilities(header);
    header->sourceMask = 1;
    return 1;
}

void CFxEngine::ReleaseEffect()
{
    // A released engine holds no effect, so it no longer reports one as loaded.
    m_nLoaded = 0;
    m_nCodeFingerprint = 0;
    FreeRenderer();
    FreeSource();
    m_strEffectPath = CFxString();
    std::memset(&m_Header, 0, sizeof m_Header);
    Init();
    DefineParams();
}

int CFxEngine::IsEffectLoadedOK() const { return m_nLoaded; }
