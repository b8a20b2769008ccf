#pragma once
// CFxEngine is the one concrete effect instance: the object the render library's exports
// create and destroy and the render server keeps for its whole life. It owns the OpenGL
// renderer (which compiles an effect file and owns its parameter table) and ties the compiled
// effect to the animated parameter model of CFxEffect: it locates and reads effect files,
// defines its parameters from the effect's table, keeps the instance block header and the
// effect's own source packed in source slots, exchanges instance blocks and presets, and
// renders frames. One thread drives an engine at a time; nothing here locks.
//
// Parameters 1 and 2 belong to the engine for every effect: the effect path and the source
// checksum. Group markers take IDs from 0xFF00 (topics) and 0xFE00 (random groups).
#include "effect/FxDialogRetryData.h"
#include "effect/FxEffect.h"
#include "engine/FxNoise.h"
#include "foundation/FxBlockReader.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxString.h"
#include "shader/DXEffectRender.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFxXML;

// Parameter IDs the engine defines for every effect.
constexpr int FX_PARAM_EFFECT_FILE = 1;  // byte block: the effect path
constexpr int FX_PARAM_CHECKSUM = 2;     // integer: the source checksum
constexpr int FX_EFFECT_PATH_FIELD = 262; // bytes of parameter 1, zero byte included

// First IDs of the group markers that DefineParams adds before an entry's parameters.
constexpr int FX_TOPIC_MARKER_FIRST = 0xFF00;
constexpr int FX_RANDOM_MARKER_FIRST = 0xFE00;
constexpr int FX_MARKER_TEXT_SIZE = 80;   // "C;" or "O;" followed by zeros
constexpr int FX_TARLE_TEXT_SIZE = 520;   // gradient-map file values

// The engine's own version: the highest host version a block may carry.
constexpr int FX_ENGINE_VERSION = 0x40000000;

// Result word for a null text or a zero length.
constexpr uint32_t FX_E_NO_TEXT = 0x8000FFFF;

class CFxEngine : public CFxEffect {
public:
    CFxEngine();
    // For a retried load: as the default constructor, then marks the retry and takes the
    // record's effect path.
    explicit CFxEngine(const tagDialogRetryData& retry);
    ~CFxEngine() override;

    // ---- Information ------------------------------------------------------------------
    CFxString GetEffectFileName() const override;
    CFxString GetLoadedEffectName() const override;
    CFxString GetLoadedEffectFolder() const override;
    CFxString GetLoadedEffectPresets() const override;
    CFxString GetLoadedEffectHelp() const override;
    CFxString GetLoadedEffectInfo() const override;
    CFxString GetLoadedEffectCaps() const override;
    unsigned long long GetLoadedEffectCapsULL() const override;
    int GetLoadedEffectTilingCaps() const override;
    CFxString GetParamHelpString(unsigned int id) const override;
    int CheckPreset(CFxString& path, CFxString& message) override;
    int Get3DCaps(_FX3DCAPS& caps) override;
    double GetLastRenderTime() override;
    void ReleaseEffect() override;
    int IsEffectLoadedOK() const override;
    int OnMenuMessage(unsigned long long, long long) override;
    void SetUIHeight(int) override;
    int UseAdvLS() override;
    int UseKeyframer() override;
    int AdvDialog(int*, int&, int) override;
    int GetHelpName(CFxString& name, unsigned int topic, tagPOINT, int) override;
    int GetParamList(int* ids, int& count, int kinds) override;
    int SavePreset(const CFxString& path) override;
    int LoadPreset(const CFxString& path) override;
    int LoadDefaultPreset() override;
    int SectionMenu(int, char***) override;
    bool IsSupportingDefLoad() const override;
    int LoadEffect(const CFxString& path) override;
    void Twirl() override;
    tagDialogRetryData OnDefLoad(char***) override;
    bool RetryOnLoad(tagDialogRetryData& retry, void* block, int* ids, int n) override;
    int GetUISize(int kind) override;
    void DeleteUI() override;
    void SaveGlobals() override;
    int LoadDefaults(int* ids, int n) override;
    int GetGraphMode(int id) override;
    // One frame or tile: 0 when it was drawn, 0x80004005 when not (the destination then keeps
    // its contents, or shows source 1 when the effect failed to draw).
    int Execute(int field) override;
    // A caller that draws this one frame and no other (a one-shot render) lets the engine give
    // back, as soon as they are used, what only a next frame would reuse: the gradient map's
    // buffers once its texture is made, and the frame's input textures once drawn. A next
    // frame still draws, making them again. Off by default. `sourcesUploaded`, when given, is
    // called once the source pictures are in their textures and nothing reads them any more:
    // the caller may let them go then, and a frame that fails to draw leaves the destination
    // as it was instead of showing source 1.
    void SetSingleFrame(bool single, std::function<void()> sourcesUploaded = {})
    {
        m_bSingleFrame = single;
        m_SourcesUploaded = std::move(sourcesUploaded);
    }

    // ---- Instance data ----------------------------------------------------------------
    int GetExtData(void* out, int* ids, int n) override;
    void* GetFullData(unsigned int& size) override;
    int GetVersion() override;
    int CreateUI(char***, tagPOINT) override;
    void SetData(void* block, int* ids, int n) override;
    void SetXMLData(void* text, int* ids, int n) override;
    void ImportData(void* block, int* ids, int n) override;
    int IsDifferentEffect(void* block, int* ids, int n) override;
    // The short-form reader and its writer.
    virtual int SetDataCL(void* block, int* ids, int n);
    virtual int GetExtDataCL(void* out, int* ids, int n);
    // The readers for a block of which `held` bytes are readable (a request or a file): every
    // size in the block is checked against them. True when the block's values were applied.
    // The forms above take a block without its size to lie in a 64 KB slot and read nothing
    // beyond it (a larger compiled block must come with its size).
    bool SetData(const void* block, size_t held, int* ids, int n);
    bool SetDataCL(const void* block, size_t held, int* ids, int n);

    // ---- Loading ----------------------------------------------------------------------
    void Init();
    // The path without its extension when the file exists and that leaves more than three
    // characters; else empty.
    CFxString LocateEffectFile(const CFxString& path);
    // Compiles an effect text; the result word of the renderer's load (negative on
    // failure), FX_E_NO_TEXT for a null text or a zero length.
    long LoadEffectFromMemory(char* text, unsigned int length);
    // The same, keeping the text itself as the engine's source.
    int LoadEffectFromMemoryCL(char* text, unsigned int length);
    // Full-form header of the loaded effect; 0 for a null pointer.
    int FillFileHeader(tagFX_FILE_HEADER* header);
    // Header without name, hash or effect ID, source mask 1; 0 for a null pointer.
    int FillFileHeaderCL(tagFX_FILE_HEADER* header);
    void DefineParams();

    static unsigned int GetFileNameHash(const CFxString& path) { return ::GetFileNameHash(path); }
    static unsigned int CalcEffectCheckSum(const void* bytes, unsigned int length)
    {
        return ::CalcEffectCheckSum(bytes, length);
    }

    // Number of input streams the effect declares, and its process outputs + 1.
    int GetInputCount() const;
    int GetOutputCount() const;

    // ---- Instance data helpers --------------------------------------------------------
    int GetEffectXML(CFxXML& document, int* ids, int n);
    unsigned int GetFullSrcSize() const { return m_nSourceAreaSize; }
    void* GetExtSrc(void* block);
    void* GetUSrc(void* block, unsigned int& size);
    void SaveExtSrc();

    // ---- Per-frame work ---------------------------------------------------------------
    void UpdateVariables(int width, int height, int field);
    void UpdateInputs(int width, int height, unsigned int bytesPerChannel, double completion, int field);
    // Frame arrays (at least two sources and one destination): their first frames are passed
    // on; 1, or 0 with nothing registered. While arrays are registered no frame is drawn. The
    // base's form with three single frames stays available beside it.
    using CFxEffect::SetFrames;
    int SetFrames(CFxFrame** sources, unsigned long long sourceCount, CFxFrame** destinations,
        unsigned long long destinationCount, int frame);
    void SetOutputConnectStatus(bool* connected, unsigned long long count);
    void UpdateParams(double completion);
    int FxTrm(int field);
    int Fx3M(int field);
    int Fx3P(int field);
    int Fx3T(int field);

    // ---- Read access for the frame entry and tests ------------------------------------
    const tagFX_FILE_HEADER& GetHeader() const { return m_Header; }
    const unsigned char* GetSource() const { return m_pSource; }
    unsigned int GetSourceSize() const { return m_nSourceSize; }
    unsigned int GetSourceCheckSum() const { return m_nSourceCheckSum; }
    unsigned int GetSourceAreaSize() const { return m_nSourceAreaSize; }
    CDXEffectRender& GetRenderer() { return m_Render; }
    const CDXEffectRender& GetRenderer() const { return m_Render; }
    int GetFullRange() const { return m_nFullRange; }
    unsigned int IsMultiFx() const { return m_bMultiFx; }

    // Where the engine writes the error text of an effect that did not load cleanly: the
    // file "err.txt" in the ".System" folder under the engine root folder when the running user
    // may write that folder (the user who installed the system), else "err.txt" in the user's
    // own exchange folder (FxUserExchangeFolder); "" when neither can be had.
    static CFxString ErrorFilePath();
    // The error text of this engine's last compilation, as written to the error file: a
    // caller shows its own load's problems, not what another engine wrote there meanwhile.
    const CFxString& GetLoadErrors() const { return m_strLoadErrors; }

protected:
    CFxString m_strEffectPath;
    CFxString m_strPendingEffect;
    CFxString m_strPresetInfo;
    CFxString m_strLoadErrors;
    tagFX_FILE_HEADER m_Header{};
    CDXEffectRender m_Render;
    unsigned char* m_pSource = nullptr;  // malloc
    unsigned int m_nSourceSize = 0;
    unsigned int m_nSourceCheckSum = 0;
    unsigned int m_nSourceAreaSize = 0;
    CFxFrame** m_arrSourceFrames = nullptr;
    unsigned long long m_nSourceFrames = 0;
    CFxFrame** m_arrDestFrames = nullptr;
    unsigned long long m_nDestFrames = 0;
    bool* m_pOutputConnected = nullptr;
    unsigned long long m_nOutputConnected = 0;
    int m_bInExecute = 0;
    double m_fLastRenderTime = 0.0;
    unsigned int m_bMultiFx = 0;
    int m_nFullRange = -1;
    int m_nLastFieldMode = -1;
    // The fingerprint of the code the engine compiled last (CodeFingerprint), 0 when none.
    uint64_t m_nCodeFingerprint = 0;
    // The picture behind noise inputs.
    CFxNoise m_Noise;

private:
    // Which gradient-map region an input texture holds: the map's rendering (its region
    // serial), the row order it was uploaded in and the rows taken. A texture that holds the
    // region a frame needs is not uploaded again.
    struct STarleUpload {
        uint64_t serial = 0;
        int orientation = -1;
        int64_t start = -1, step = -1;
        bool operator==(const STarleUpload&) const = default;
    };
    STarleUpload m_TarleUploads[CEffectRenderParams::kMaxInputs];
    bool m_bSingleFrame = false;
    std::function<void()> m_SourcesUploaded;

    void Construct();
    void FreeSource();
    // Sets parameter 1 to the effect path and parameter 2 to the header's source checksum.
    void StoreEffectIdentity(const CFxString& path, unsigned int checkSum);
    void FreeRenderer();
    // Frees the loaded effect and compiles the text; sets the effect-loaded word and keeps the
    // fingerprint of the text's code.
    uint32_t CompileText(const char* text, unsigned int length);
    // A hash of the code of an effect text (its functions and techniques, not its values); 0
    // for a text without code.
    static uint64_t CodeFingerprint(const char* text, size_t length);
    // Whether a checked block carries code (in its description or its source area) other than
    // the code the engine compiled last.
    bool CarriesOtherCode(const FxBlockView& view) const;
    // A fresh header with the effect's type, media and tiling capabilities and host version.
    void FillCapabilities(tagFX_FILE_HEADER* header) const;

    // Instance data.
    static size_t AssumedBlockSize(const void* block);
    // The checked block of the external compiled-effect file of the effect a header names;
    // `view` points into `bytes`.
    bool ReadExternalSource(const tagFX_FILE_HEADER& asking, std::vector<unsigned char>& bytes, FxBlockView& view);
    // Whether a path a block names lies inside the engine's effect folder.
    static bool IsEffectFolderPath(const CFxString& path);
    int IsDifferentBlock(const FxBlockView& view);
    // A text parameter's value at time 0, and a text written into a text parameter's value.
    std::string TextValueAt0(int id);
    int SetTextValue(int id, const std::string& text);
    void ApplyDocumentParameter(CFxXML& document, void* element, int* ids, int n, bool listApplies);
};
