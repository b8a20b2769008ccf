/*
 * Loads an effect's globals, inputs, textures and techniques into members and then manages the
 * textures and the geometry buffer its frames need. ParseEffectParams sorts the effect's
 * parameters by semantic and type into the parameter table, the input slots and m_Textures, and
 * lists the techniques in m_Processes. Input pixels are accepted for slots declared that way, and
 * SetOutputDimensions has to fix the size before MakeProcessTextures creates what one technique
 * draws into or reads. ReleaseFrameTextures gives frame textures back but keeps the declarations;
 * FreeEffect drops both, together with the effect.
 */
#include "shader/EffectRenderParams.h"

#include "effect/FxHostProfile.h"
#include "effect/FxMesh.h"
#include "effect/FxParticle.h"
#include "foundation/FxErrors.h"
#include "shader/EffectNumbers.h"
#include "shader/EffectParams.h"
#include "shader/MEShaderEffect.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The compiled effect never holds more techniques than this; later ones are ignored.
constexpr uint32_t kMaxTechniques = 128;
// The largest texture side CalcMinTextureSize hands out.
constexpr uint32_t kMaxTextureSide = 2048;
constexpr uint32_t kDefaultHostVersion = 100;
constexpr uint32_t kMaxHostVersion = 0x40000000;
constexpr uint32_t kDefaultShaderVersion = 0x3000400;

void Report(const CFxString& line)
{
    CErrorsContainer::GetInstance().AddError(line);
}

struct WordValue {
    const char* word;
    uint32_t value;
};

// Looks an annotation's word up in a table (exact, case-sensitive); true when found.
template <size_t N>
bool LookUpWord(const CFxString& text, const WordValue (&table)[N], uint32_t& value)
{
    // The value is written on a match and otherwise left alone, so a caller can preset a fallback,
    // report the unknown word and go on.
    for (const WordValue& entry : table) {
        if (text.str() == entry.word) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

const WordValue kTilingWords[] = {{"any", 1}, {"overlap", 128}, {"none", 0}};
const WordValue kTypeWords[] = {{"filter", 1}, {"filter2i", 2}, {"filter3i", 3}, {"filter4i", 4},
    {"transition", 16}, {"generator", 32}};
const WordValue kMediaWords[] = {{"any", 3}, {"video", 1}};
constexpr uint32_t kInputNoise = 1;
const WordValue kInputTypeWords[] = {{"noise", kInputNoise}, {"tarle", 2}, {"starle", 3}};
const WordValue kTextureFormats[] = {{"A8R8G8B8", 1}, {"A16B16G16R16", 2}, {"A32B32G32R32F", 4}};
const WordValue kGeometryWords[] = {{"auto_mesh1", 1}, {"auto_particle1", 2}, {"auto_particle2", 3}};

// The words a table takes, for a line naming a word it does not: "a, b, c".
template <size_t N>
std::string WordsOf(const WordValue (&table)[N])
{
    std::string words;
    for (const WordValue& entry : table)
        words += (words.empty() ? "" : ", ") + std::string(entry.word);
    return words;
}

// Names a word that is not taken where it stands, with the words that are.
void ReportUnknownWord(const std::string& place, const std::string& word, const std::string& words)
{
    Report(CFxString(place + " \"" + word + "\" is unknown; one of: " + words));
}

// A divisor of a texture's size: a whole number from 1 to 64, written plainly ("4", not "04"
// or "+4").
bool ReadDivisor(const std::string& text, uint32_t& divisor)
{
    // Printing the number back and comparing catches what ToInt lets through: "8px" reads as 8 but
    // prints as "8". An empty text reads as 0 and fails the range test, and a huge number
    // saturates and fails it too.
    const int value = FxEffectNumbers::ToInt(text);
    if (value < 1 || value > 64 || std::to_string(value) != text)
        return false;
    divisor = static_cast<uint32_t>(value);
    return true;
}

// A "Reduce" annotation: "N" for both sides, "AxD" across and down; false for any other text,
// which leaves both divisors as they were.
bool ReadReduction(const std::string& text, uint32_t& across, uint32_t& down)
{
    // Both sides go into locals first, so "2xq" does not leave a half-changed pair. "2x4" gives 2
    // across and 4 down; "2x4x8" is split at the first x, and "4x8" then fails as a divisor.
    const size_t x = text.find('x');
    uint32_t a = 1;
    uint32_t d = 1;
    if (x == std::string::npos ? !ReadDivisor(text, a) || !ReadDivisor(text, d)
                               : !ReadDivisor(text.substr(0, x), a) || !ReadDivisor(text.substr(x + 1), d))
        return false;
    across = a;
    down = d;
    return true;
}

XFX3DTEXTURE* AsTexture(XFX3DPARAM* param)
{
    return reinterpret_cast<XFX3DTEXTURE*>(param);
}

} // namespace

CEffectRenderParams::CEffectRenderParams() = default;

// The back end frees the effect while its context is still there; what is left here owns
// no GL objects.
CEffectRenderParams::~CEffectRenderParams()
{
    // The table holds a pointer to the effect, so it goes first.
    delete m_pParameters;
    delete m_pEffect;
    FreeGeometry();
}

// FreeEffect relies on this to clear what the last effect declared. A new text member has to be
// added to the list below, or its content would carry over to the next effect.
void CEffectRenderParams::SetDefaults()
{
    m_nVersionMajor = m_nVersionMinor = m_nVersionRevision = 0;
    for (CFxString* text : {&m_strAuthor, &m_strSource, &m_strAuthoringSoftware, &m_strCategory, &m_strCompany,
             &m_strDescription, &m_strHelp, &m_strRevision, &m_strHelpFile, &m_strEffectName, &m_strEffectFolder,
             &m_strPresetsFolder, &m_strTarlesFolder, &m_strPackage, &m_strFlags})
        text->Empty();
    m_bEngineDefValid = 0;
    m_nEffectType = 0;
    m_nHostVersion = kDefaultHostVersion;
    m_nEffectID = 100;
    m_nTilingCaps = m_nMediaCaps = m_nGeometry = 0;
    m_nShaderVersion = kDefaultShaderVersion;
}

// The pointer is cleared after the free because this can run again, first from FreeEffect and
// later from the destructor, and because SetGeometry takes a null pointer as the sign to allocate.
void CEffectRenderParams::FreeGeometry()
{
    std::free(m_Geometry.pBuffer);
    m_Geometry.pBuffer = nullptr;
    m_Geometry.nColumns = m_Geometry.nRows = m_Geometry.nKind = 0;
    m_Geometry.nUFlip = m_Geometry.nVOrder = 0;
}

void CEffectRenderParams::FreeEffect()
{
    // Streams and textures are given back while the effect still exists. Each slot is then reset
    // as a whole, because its hParam points at a variable of the effect that is about to go.
    for (uint32_t n = 0; n < kMaxInputs; ++n) {
        ReleaseInputStream(n, &m_Inputs[n]);
        m_Inputs[n] = SInputStreamInfo();
    }
    m_Processes.clear();
    for (auto& [handle, texture] : m_Textures)
        ReleaseOutputStream(texture.get());
    m_Textures.clear();
    m_bOutputStreamsOk = false;
    delete m_pParameters;
    m_pParameters = nullptr;
    if (m_pEffect) {
        m_pEffect->Release();
        delete m_pEffect;
        m_pEffect = nullptr;
    }
    SetDefaults();
    FreeGeometry();
}

// ---- Loading --------------------------------------------------------------------------------

uint32_t CEffectRenderParams::ParseEffectParams()
{
    if (!m_pEffect)
        return FX_FAIL;
    delete m_pParameters;
    m_pParameters = new CEffectParams(m_pEffect);

    _FX3DXEFFECT_DESC effect;
    if (!FxFailed(m_pEffect->GetDesc(&effect))) {
        for (uint32_t i = 0; i < effect.Parameters; ++i) {
            XFX3DPARAM* param = m_pEffect->GetParameter(nullptr, i);
            _FX3DXPARAMETER_DESC description;
            if (!param || FxFailed(m_pEffect->GetParameterDesc(param, &description)))
                continue;
            if (description.Semantic == "SasGlobal" || description.Semantic == "SASGLOBAL")
                ParseEngineDefBlock(param, description);
            else if (description.Semantic == "PARAM")
                m_pParameters->AddParameter(param);
            else if (description.Type == FX_TYPE_TEXTURE) {
                // rfind with position 0 tests for a prefix. What follows it is the slot number, so
                // "INPUTSTREAM1" declares slot 1; textures without the prefix are entered in
                // m_Textures instead.
                if (description.Semantic.rfind("INPUTSTREAM", 0) == 0)
                    DeclareInputStream(param, description);
                else
                    GetEffectTexture(AsTexture(param));
            }
        }
    }
    // A repeated parse rebuilds the parameter table above but keeps a technique list that is
    // already there, instead of appending the same techniques again.
    if (m_Processes.empty())
        GetEffectProcesses();
    if (!m_bEngineDefValid)
        Report("Bad or missing SasGlobal block.");
    if (CFxDummyObj* device = GetDevice())
        device->Release();
    return FX_OK;
}

void CEffectRenderParams::DeclareInputStream(XFX3DPARAM* handle, const _FX3DXPARAMETER_DESC& description)
{
    // A bare "INPUTSTREAM" leaves an empty text, which reads as 0 and declares slot 0. A number
    // too large for int saturates and is caught by the range test below. If two variables name the
    // same number, the later one takes the slot.
    const int index = FxEffectNumbers::ToInt(description.Semantic.substr(std::strlen("INPUTSTREAM")));
    CFxString type;
    CFxString format;
    m_pEffect->GetAnnotationStringByName(AsTexture(handle), "type", type);
    m_pEffect->GetAnnotationStringByName(AsTexture(handle), "format", format);
    if (index < 0 || index >= static_cast<int>(kMaxInputs)) {
        Report(CErrorsContainer::MakeString("Bad input stream id=%d", index));
        return;
    }
    SInputStreamInfo& slot = m_Inputs[index];
    slot.hParam = handle;
    // Cleared first because LookUpWord leaves the field alone for an unknown word: such an input
    // is reported, is still declared, and has type 0.
    slot.nType = 0;
    if (!type.IsEmpty() && !LookUpWord(type, kInputTypeWords, slot.nType))
        ReportUnknownWord("Texture " + description.Name + ": type", type.str(), WordsOf(kInputTypeWords));
    slot.name = description.Name;
    slot.format = format;
}

// Fills the effect's globals from the annotations of one block. Four of them, TilingCaps,
// HostVersion, Type and MediaCaps, decide whether the block counts as valid; the others are
// optional and either take a fallback or stay as they were.
void CEffectRenderParams::ParseEngineDefBlock(XFX3DPARAM* block, _FX3DXPARAMETER_DESC description)
{
    CMEShaderEffect& effect = *m_pEffect;
    auto annotation = [&](const char* name) { return effect.GetAnnotationByName(block, name); };
    // Reads a text annotation into the field; an absent one leaves the field as it was.
    auto readText = [&](const char* name, CFxString& field) {
        if (XFX3DANNOTATION* found = annotation(name))
            effect.GetEffectParamString(found, field);
    };
    // Each of the four words the block must name acceptably says what is wrong with it; the
    // block's one summary line follows them.
    auto readWord = [&](const char* name, const auto& table, uint32_t& field) {
        XFX3DANNOTATION* found = annotation(name);
        CFxString word;
        // The table arrives as const auto&, which keeps it an array, so LookUpWord and WordsOf can
        // deduce its length. An annotation that exists but cannot be read as text is reported as
        // an unknown word, not as a missing one.
        if (found && !FxFailed(effect.GetEffectParamString(found, word)) && LookUpWord(word, table, field))
            return true;
        if (found)
            ReportUnknownWord(std::string("Globals: ") + name, word.str(), WordsOf(table));
        else
            Report(CFxString(std::string("Globals: no ") + name + "; one of: " + WordsOf(table)));
        return false;
    };

    int counted = 0;
    counted += readWord("TilingCaps", kTilingWords, m_nTilingCaps);
    const std::string hostVersions = "a whole number from 1 to " + std::to_string(kMaxHostVersion);
    if (XFX3DANNOTATION* found = annotation("HostVersion")) {
        int value = 0;
        // 0 stands for a failed read. A negative number wraps to a large unsigned one, -1 to
        // 0xFFFFFFFF, so the upper limit rejects it as well.
        const uint32_t version =
            FxFailed(effect.GetInt(found, &value)) ? 0 : static_cast<uint32_t>(value);
        if (version >= 1 && version <= kMaxHostVersion) {
            m_nHostVersion = version;
            ++counted;
        } else {
            m_nHostVersion = kDefaultHostVersion;
            CFxString text;
            effect.GetEffectParamString(found, text);
            Report(CFxString("Globals: HostVersion \"" + text.str() + "\" is not " + hostVersions));
        }
    } else {
        Report(CFxString("Globals: no HostVersion; " + hostVersions));
    }
    counted += readWord("Type", kTypeWords, m_nEffectType);
    counted += readWord("MediaCaps", kMediaWords, m_nMediaCaps);
    m_bEngineDefValid = counted == 4 ? 1 : 0;

    if (XFX3DANNOTATION* found = annotation("EffectID")) {
        int value = 0;
        effect.GetInt(found, &value);
        m_nEffectID = static_cast<uint32_t>(value);
    }
    // Every effect folder lies below the system effect folder: one that does not begin with
    // "[sys]" (in any case) is replaced by the default one.
    m_strEffectFolder.Empty();
    readText("EffectFolder", m_strEffectFolder);
    // Five characters are the length of "[sys]". Case is folded in a copy, so an accepted
    // "[SYS]Blur" keeps its spelling.
    CFxString prefix = m_strEffectFolder.Left(5);
    prefix.MakeLower();
    if (m_strEffectFolder.IsEmpty() || prefix.str() != "[sys]")
        m_strEffectFolder = FxHostProfile::lpDefaultFXSysFolder;
    readText("EffectHelp", m_strHelpFile);
    readText("EffectName", m_strEffectName);
    readText("EffectPackage", m_strPackage);
    // Emptied first because readText leaves a field alone when the annotation is absent; otherwise
    // a text from an earlier block would hide the fallback. The fallback is the effect name, so
    // EffectName has to be read before this point.
    m_strPresetsFolder.Empty();
    readText("PresetsFolder", m_strPresetsFolder);
    if (m_strPresetsFolder.IsEmpty())
        m_strPresetsFolder = m_strEffectName;
    m_strTarlesFolder.Empty();
    readText("TarlesFolder", m_strTarlesFolder);
    if (m_strTarlesFolder.IsEmpty())
        m_strTarlesFolder = m_strEffectName;
    m_strFlags.Empty();
    readText("Flags", m_strFlags);
    if (XFX3DANNOTATION* found = annotation("SasVersion")) {
        int version[3] = {0, 0, 0};
        if (!FxFailed(effect.GetIntArray(found, version, 3))) {
            m_nVersionMajor = static_cast<uint32_t>(version[0]);
            m_nVersionMinor = static_cast<uint32_t>(version[1]);
            m_nVersionRevision = static_cast<uint32_t>(version[2]);
        }
    }
    readText("SasEffectAuthoring", m_strAuthor);
    readText("SasEffectSource", m_strSource);
    readText("SasEffectAuthoringSoftware", m_strAuthoringSoftware);
    readText("SasEffectCategory", m_strCategory);
    readText("SasEffectCompany", m_strCompany);
    readText("SasEffectDescription", m_strDescription);
    readText("SasEffectHelp", m_strHelp);
    readText("SasEffectRevision", m_strRevision);
    GetEffectModule(block, description);
}

void CEffectRenderParams::GetEffectModule(XFX3DPARAM*, const _FX3DXPARAMETER_DESC&) {}

// Enters the texture under its handle without creating it; MakeEffectTexture does that once the
// output size is known. A bad format or reduction is reported, and the texture is entered all the
// same.
void CEffectRenderParams::GetEffectTexture(XFX3DTEXTURE* handle)
{
    auto texture = std::make_unique<SEffectTexture>();
    texture->hHandle = handle;
    _FX3DXPARAMETER_DESC description;
    m_pEffect->GetParameterDesc(handle, &description);
    texture->name = description.Name;
    m_pEffect->GetAnnotationStringByName(handle, "format", texture->format);
    if (!texture->format.IsEmpty() && !LookUpWord(texture->format, kTextureFormats, texture->nDeclaredDepth)) {
        Report(CErrorsContainer::MakeString("Bad texture format. (%s) paramName=%s; one of: %s",
            texture->format.str().c_str(), texture->name.str().c_str(), WordsOf(kTextureFormats).c_str()));
    }
    // A texture drawn smaller than the output, for passes that work on a reduced picture (a
    // wide blur): "N" divides both sides by N, "AxD" the width by A and the height by D (a blur
    // along one axis). Any other text, or a divisor outside 1 to 64, keeps the output size.
    CFxString reduce;
    if (!FxFailed(m_pEffect->GetAnnotationStringByName(handle, "Reduce", reduce)) && !reduce.IsEmpty()) {
        if (!ReadReduction(reduce.str(), texture->nReduceAcross, texture->nReduceDown))
            Report(CErrorsContainer::MakeString(
                "Bad texture reduction. (%s) paramName=%s; N or AxD, whole numbers from 1 to 64",
                reduce.str().c_str(), texture->name.str().c_str()));
    }
    m_Textures[handle] = std::move(texture);
}

void CEffectRenderParams::GetEffectProcesses()
{
    CMEShaderEffect& effect = *m_pEffect;
    uint32_t maxima[4] = {0, 0, 0, 0};
    // A missing index is skipped and the search goes on up to the limit, while a technique whose
    // description cannot be read ends it.
    for (uint32_t t = 0; t < kMaxTechniques; ++t) {
        XFX3DTECHNIQUE* technique = effect.GetTechniqueByIndex(t);
        if (!technique)
            continue;
        _FX3DXTECHNIQUE_DESC description;
        if (FxFailed(effect.GetTechniqueDesc(technique, &description)))
            break;

        SProcessInfo process;
        process.hTechnique = technique;
        CFxString output;
        // A technique without an "output" annotation draws into the variable named "output". One
        // whose target is missing or is not a texture is reported below but still listed.
        if (FxFailed(effect.GetAnnotationStringByName(technique, "output", output)) || output.IsEmpty())
            output = "output";
        if (XFX3DPARAM* target = effect.GetParameterByName(nullptr, output)) {
            _FX3DXPARAMETER_DESC targetDescription;
            effect.GetParameterDesc(target, &targetDescription);
            if (targetDescription.Type == FX_TYPE_TEXTURE)
                process.hOutput = AsTexture(target);
            else
                Report(CErrorsContainer::MakeString(
                    "Bad process output stream type specified (expected texture) Param Name=%s",
                    targetDescription.Name.c_str()));
        } else {
            Report(CErrorsContainer::MakeString("'output' not specified for technique=%s",
                description.Name ? description.Name : ""));
        }

        const std::string techniqueName = description.Name ? description.Name : "";
        CFxString redraw;
        process.bKeep = !FxFailed(effect.GetAnnotationStringByName(technique, "redraw", redraw)) && redraw == "changes";
        if (!process.bKeep && !redraw.IsEmpty())
            ReportUnknownWord("Technique " + techniqueName + ": redraw", redraw.str(), "changes");

        CFxString geometry;
        if (!FxFailed(effect.GetAnnotationStringByName(technique, "FXGeometry", geometry)) && !geometry.IsEmpty()) {
            process.geometry = geometry;
            if (!LookUpWord(geometry, kGeometryWords, m_nGeometry))
                ReportUnknownWord("Technique " + techniqueName + ": FXGeometry", geometry.str(), WordsOf(kGeometryWords));
        }

        for (uint32_t p = 0; p < description.Passes; ++p) {
            _FX3DXPASS_DESC pass;
            XFX3DPASS* handle = effect.GetPass(technique, p);
            if (!handle || FxFailed(effect.GetPassDesc(handle, &pass)))
                continue;
            // Two bytes are taken from each version number, the higher one first: 0x0300 splits
            // into 3 and 0.
            const uint32_t bytes[4] = {(pass.VSVersion >> 8) & 0xFF, pass.VSVersion & 0xFF,
                (pass.PSVersion >> 8) & 0xFF, pass.PSVersion & 0xFF};
            for (int b = 0; b < 4; ++b)
                maxima[b] = std::max(maxima[b], bytes[b]);
        }
        // Packs the highest bytes found so far, the vertex pair first: 3, 0, 3, 0 gives
        // 0x03000300. The maxima are kept outside the technique loop, so the last value written
        // covers the techniques before it too.
        m_nShaderVersion = maxima[0] << 24 | maxima[1] << 16 | maxima[2] << 8 | maxima[3];
        m_Processes.push_back(process);
    }
}

// ---- Getters --------------------------------------------------------------------------------

uint32_t CEffectRenderParams::GetAvailableInputsCount() const
{
    // Counts up to the first undeclared slot: with slots 0 and 2 declared the answer is 1,
    // although IsInputAvailable accepts index 2.
    uint32_t count = 0;
    while (count < kMaxInputs && m_Inputs[count].hParam)
        ++count;
    return count;
}

int CEffectRenderParams::IsInputAvailable(uint32_t index) const
{
    return index < kMaxInputs && m_Inputs[index].hParam ? 1 : 0;
}

uint32_t CEffectRenderParams::GetInputType(uint32_t index) const
{
    return index < kMaxInputs ? m_Inputs[index].nType : 0;
}

// ---- Frame side -----------------------------------------------------------------------------

uint32_t CEffectRenderParams::SetInput(uint32_t index, uint32_t width, uint32_t height, uint32_t pitch,
    const void* data, uint32_t depth)
{
    return SetStaticInput(index, width, height, pitch, data, 1, depth);
}

uint32_t CEffectRenderParams::SetStaticInput(uint32_t index, uint32_t width, uint32_t height, uint32_t pitch,
    const void* data, int force, uint32_t depth)
{
    SInputStreamInfo* slot = InputSlot(index);
    if (!slot || !data || !slot->hParam)
        return FX_FAIL;
    bool changed = false;
    // A texture of another size or depth cannot be reused. It is released before the slot takes
    // the new numbers, while the slot still describes the old texture.
    if (width != slot->nWidth || height != slot->nHeight || depth != slot->nDepth) {
        ReleaseInputStream(index, slot);
        slot->nWidth = slot->nTexWidth = width;
        slot->nHeight = slot->nTexHeight = height;
        slot->nDepth = depth;
        changed = true;
    }
    // Without force, a slot that already has a texture of this size and depth is left alone, even
    // if data points at other pixels. A caller whose picture changes has to pass force or use
    // SetInput, which does so.
    if (!changed && slot->hTexture && !force)
        return FX_OK;
    return SetInputStream(index, slot, pitch, data);
}

uint32_t CEffectRenderParams::SetOutputDimensions(uint32_t width, uint32_t height, uint32_t depth)
{
    if (!m_pEffect)
        return FX_FAIL;
    const bool sameSize = m_bOutputStreamsOk && width == m_nOutputWidth && height == m_nOutputHeight &&
        depth == m_nOutputDepth;
    if (IsOutputBufferOk() && sameSize)
        return FX_OK;
    m_nOutputWidth = width;
    m_nOutputHeight = height;
    m_nOutputDepth = depth;
    // Lowered before the attempt, so that after a failure the same dimensions are not taken as
    // already set up and the next call tries again.
    m_bOutputStreamsOk = false;
    const uint32_t result = ResetOutputBuffer();
    if (FxFailed(result))
        return result;
    // Effect textures are made when a process first draws into one or reads it, at the size
    // set then; those of another size are given back now. An output buffer made again at the
    // same size (after the frame memory was given back) keeps the textures that are left.
    if (!sameSize) {
        for (auto& [handle, texture] : m_Textures)
            ReleaseOutputStream(texture.get());
    }
    m_bOutputStreamsOk = true;
    return FX_OK;
}

uint32_t CEffectRenderParams::GetOutput(uint32_t width, uint32_t height, uint32_t pitch, void* buffer)
{
    return GetOutputBuffer(width, height, pitch, buffer);
}

uint32_t CEffectRenderParams::MakeEffectTexture(SEffectTexture* texture)
{
    if (!texture || !texture->hHandle)
        return FX_FAIL;
    if (texture->hTexture)
        return FX_OK;
    texture->nDepth = texture->nDeclaredDepth ? texture->nDeclaredDepth : m_nOutputDepth;
    const uint32_t across = texture->nReduceAcross;
    const uint32_t down = texture->nReduceDown;
    // Rounds up, so a remainder is not cut off and a small side does not fall to 0: 1921 divided
    // by 2 gives 961, and 3 divided by 64 gives 1.
    if (FxFailed(CreateOutputStream(texture, (m_nOutputWidth + across - 1) / across,
            (m_nOutputHeight + down - 1) / down))) {
        _FX3DXPARAMETER_DESC description;
        if (m_pEffect)
            m_pEffect->GetParameterDesc(texture->hHandle, &description);
        Report(CErrorsContainer::MakeString("Cannot create output texture! variable name=%s",
            description.Name.c_str()));
        return FX_FAIL;
    }
    return FX_OK;
}

uint32_t CEffectRenderParams::MakeProcessTextures(const SProcessInfo& process)
{
    // The target must be an entry of m_Textures. An input stream is not one, so a technique that
    // names it as output fails here before a texture is created.
    auto output = m_Textures.find(process.hOutput);
    if (output == m_Textures.end() || FxFailed(MakeEffectTexture(output->second.get())))
        return FX_FAIL;
    if (!m_pEffect)
        return FX_OK;
    uint32_t result = FX_OK;
    // Textures are matched by variable name. A failure is remembered and the loop goes on, so the
    // remaining ones are still made and the caller gets FX_FAIL at the end.
    for (const std::string& name : m_pEffect->TexturesRead(process.hTechnique)) {
        for (auto& [handle, texture] : m_Textures) {
            if (!texture->hTexture && texture->name.str() == name && FxFailed(MakeEffectTexture(texture.get())))
                result = FX_FAIL;
        }
    }
    return result;
}

void CEffectRenderParams::ReleaseFrameInputs()
{
    for (uint32_t n = 0; n < kMaxInputs; ++n) {
        if (m_Inputs[n].hTexture && m_Inputs[n].nType != kInputNoise)
            ReleaseInputStream(n, &m_Inputs[n]);
    }
}

void CEffectRenderParams::ReleaseFrameTextures()
{
    ReleaseFrameInputs();
    for (auto& [handle, texture] : m_Textures) {
        // A kept picture stays: it is what the next frame draws from again.
        bool kept = false;
        for (const SProcessInfo& process : m_Processes)
            kept = kept || (process.bKeep && process.hOutput == handle);
        if (!kept && texture->hTexture)
            ReleaseOutputStream(texture.get());
    }
}

uint32_t CEffectRenderParams::SetGeometry(uint32_t columns, uint32_t rows, uint32_t kind, const FX_POINT_3D* points,
    uint32_t uFlip, uint32_t vOrder, float v1, uint32_t i1, uint32_t i2, float v2, float v3, float v4)
{
    // A bad request also drops the geometry of the previous call, so no old points remain behind
    // the error code.
    if (!points || columns == 0 || rows == 0 || kind == 0 || kind > FX_GEOMETRY_PARTICLES) {
        FreeGeometry();
        return FX_GEOMETRY_BAD_REQUEST;
    }
    if (columns != m_Geometry.nColumns || rows != m_Geometry.nRows || kind != m_Geometry.nKind)
        FreeGeometry();
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
    const uint64_t points64 = uint64_t(columns) * rows;
    if (!m_Geometry.pBuffer) {
        // A grid too large to address is a request no allocation can serve.
        if (points64 > SIZE_MAX / FX_GEOMETRY_BYTES_PER_POINT)
            return FX_GEOMETRY_NO_MEMORY;
        // The product cannot wrap, because the count was compared with SIZE_MAX divided by the
        // same factor.
        m_Geometry.pBuffer = std::malloc(static_cast<size_t>(points64) * FX_GEOMETRY_BYTES_PER_POINT);
        if (!m_Geometry.pBuffer) {
            FreeGeometry();
            return FX_GEOMETRY_NO_MEMORY;
        }
    }
    m_Geometry.nColumns = columns;
    m_Geometry.nRows = rows;
    m_Geometry.nKind = kind;
    m_Geometry.nUFlip = uFlip;
    m_Geometry.nVOrder = vOrder;
    m_Geometry.fV1 = v1;
    m_Geometry.nI1 = i1;
    m_Geometry.nI2 = i2;
    m_Geometry.fV2 = v2;
    m_Geometry.fV3 = v3;
    m_Geometry.fV4 = v4;
    // Two FX_POINT_3D are copied for each grid point, so a grid of 3 by 2 needs 12 of them at
    // points. FX_GEOMETRY_BYTES_PER_POINT must not be smaller than two such structures, or the
    // copy would run past the buffer.
    std::memcpy(m_Geometry.pBuffer, points, static_cast<size_t>(points64) * 2 * sizeof(FX_POINT_3D));
    if (kind == FX_GEOMETRY_MESH)
        Mesh1(m_Geometry);
    else
        Particle1(m_Geometry);
    return FX_OK;
}

// Finds the smallest power of two that holds the size: 300 gives 512 and 0 gives 1. Anything above
// 2048 gives 0, which the caller has to treat as no usable size.
uint32_t CEffectRenderParams::CalcMinTextureSize(uint32_t size)
{
    for (uint32_t side = 1; side <= kMaxTextureSide; side <<= 1) {
        if (side >= size)
            return side;
    }
    return 0;
}

// Clearing hParam marks the slots as undeclared: SetStaticInput refuses them and
// GetAvailableInputsCount returns 0 until DeclareInputStream fills them again.
void CEffectRenderParams::ReleaseInputStreams()
{
    for (SInputStreamInfo& slot : m_Inputs)
        slot.hParam = nullptr;
}

// Removes the entries themselves, unlike a change of size, so MakeProcessTextures fails until the
// textures are entered again. The lowered flag makes the next SetOutputDimensions do its full
// work.
void CEffectRenderParams::ReleaseOutputStreams()
{
    m_Textures.clear();
    m_bOutputStreamsOk = false;
}
