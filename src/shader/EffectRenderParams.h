#pragma once
// The description of a loaded effect, and the renderer's frame-side state. After an effect
// file compiled, ParseEffectParams reads its variables and annotations into: the engine
// definition block (identity and capabilities), eight input-stream slots, the effect textures
// (render targets of the techniques), one process per technique and the parameter table.
// Per frame the engine feeds inputs, the output size and a mesh or particle request through
// this class and reads the picture back through it. It owns the compiled effect and the
// parameter table; all GL work is left to the pure virtual operations of the back end.
#include "effect/FxGeometry.h"
#include "foundation/FxString.h"
#include "shader/FX3DEffect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CMEShaderEffect;
class CEffectParams;

// Result words of SetGeometry.
constexpr uint32_t FX_GEOMETRY_BAD_REQUEST = 13;
constexpr uint32_t FX_GEOMETRY_NO_MEMORY = 14;

// Bytes per colour channel of the four-channel BGRA pixels exchanged with the engine.
constexpr uint32_t FX_DEPTH_8 = 1;
constexpr uint32_t FX_DEPTH_16 = 2;
constexpr uint32_t FX_DEPTH_FLOAT = 4;

class CEffectRenderParams {
public:
    // One input slot, declared by a texture variable whose semantic is "INPUTSTREAM<n>".
    struct SInputStreamInfo {
        XFX3DPARAM* hParam = nullptr;  // null: slot not declared; also the slot's XFX3DTEXTURE*
        uint32_t hTexture = 0;         // GL texture, managed by the back end
        uint32_t nWidth = 0;
        uint32_t nHeight = 0;
        uint32_t nTexWidth = 0;        // always equal to the image size
        uint32_t nTexHeight = 0;
        uint32_t nType = 0;            // 0 plain frame, 1 noise, 2 gradient map, 3 second gradient map
        uint32_t nDepth = 1;
        CFxString name;                // the texture variable the picture is handed to
        CFxString format;              // "format" annotation, kept as written
    };

    // One effect texture: a render target that processes draw into.
    struct SEffectTexture {
        XFX3DTEXTURE* hHandle = nullptr;
        uint32_t hTexture = 0;         // GL texture; 0 until created
        uint32_t nWidth = 0;           // 0: the output size when created
        uint32_t nHeight = 0;
        uint32_t nDepth = 1;           // effective depth, set at creation
        uint32_t nDeclaredDepth = 0;   // from "format"; 0 when it names none
        uint32_t nReduceAcross = 1;    // from "Reduce": the output's width and height divided by
        uint32_t nReduceDown = 1;      // these, rounded up
        bool bCleared = false;         // set while a process draws into the texture
        CFxString name;
        CFxString format;
    };

    // One process: one technique drawn into its output texture.
    struct SProcessInfo {
        XFX3DTECHNIQUE* hTechnique = nullptr;
        XFX3DTEXTURE* hOutput = nullptr;  // null when the technique names no usable output
        int bFinal = 0;                   // set by the render loop, never cleared
        CFxString geometry;               // "FXGeometry"; empty for a full-frame process
        // "redraw" of "changes": the picture is kept from frame to frame and drawn again only
        // when something its passes read has changed (see the back end). What it was last
        // drawn from, and the content serial its output got from that drawing.
        bool bKeep = false;
        std::vector<uint32_t> drawnFrom;
        uint64_t nDrawnSerial = 0;
    };

    using EffectTextureMap = std::map<XFX3DTEXTURE*, std::unique_ptr<SEffectTexture>>;

    static constexpr uint32_t kMaxInputs = 8;

    CEffectRenderParams();
    virtual ~CEffectRenderParams();
    CEffectRenderParams(const CEffectRenderParams&) = delete;
    CEffectRenderParams& operator=(const CEffectRenderParams&) = delete;

    // The graphics side, implemented by the back end.
    virtual CFxDummyObj* GetDevice() = 0;
    virtual int IsOutputBufferOk() = 0;
    virtual uint32_t ResetOutputBuffer() = 0;
    virtual uint32_t SetInputStream(uint32_t index, SInputStreamInfo* slot, uint32_t pitch, const void* data) = 0;
    virtual uint32_t ReleaseInputStream(uint32_t index, SInputStreamInfo* slot) = 0;
    virtual uint32_t CreateOutputStream(SEffectTexture* texture, uint32_t width, uint32_t height) = 0;
    virtual uint32_t GetOutputBuffer(uint32_t width, uint32_t height, uint32_t pitch, void* buffer) = 0;
    virtual uint32_t ReleaseOutputStream(SEffectTexture* texture) = 0;

    // Loading side: builds the description from the compiled effect. Problems go to the error
    // list as one line each and never stop the load.
    virtual uint32_t ParseEffectParams();
    virtual void ParseEngineDefBlock(XFX3DPARAM* block, _FX3DXPARAMETER_DESC description);
    void GetEffectModule(XFX3DPARAM* block, const _FX3DXPARAMETER_DESC& description);
    void GetEffectTexture(XFX3DTEXTURE* handle);
    void GetEffectProcesses();
    // Releases the loaded effect and everything derived from it; back to the defaults.
    virtual void FreeEffect();

    // The description.
    uint32_t GetEffectVersionMajor() const { return m_nVersionMajor; }
    uint32_t GetEffectVersionMinor() const { return m_nVersionMinor; }
    uint32_t GetEffectVersionRevision() const { return m_nVersionRevision; }
    uint32_t GetEffectType() const { return m_nEffectType; }
    uint32_t GetEffectTilingCaps() const { return m_nTilingCaps; }
    uint32_t GetEffectMediaCaps() const { return m_nMediaCaps; }
    uint32_t GetEffectHostVersion() const { return m_nHostVersion; }
    uint32_t GetEffectShaderVersion() const { return m_nShaderVersion; }
    uint32_t GetEffectID() const { return m_nEffectID; }
    uint32_t GetEffectGeometry() const { return m_nGeometry; }
    const CFxString& GetEffectFlags() const { return m_strFlags; }
    const CFxString& GetEffectFolder() const { return m_strEffectFolder; }
    const CFxString& GetPresetsFolder() const { return m_strPresetsFolder; }
    const CFxString& GetTarlesFolder() const { return m_strTarlesFolder; }
    const CFxString& GetEffectName() const { return m_strEffectName; }
    const CFxString& GetEffectPack() const { return m_strPackage; }
    const CFxString& GetEffectHelpFile() const { return m_strHelpFile; }
    const CFxString& GetEffectAuthor() const { return m_strAuthor; }
    const CFxString& GetEffectSource() const { return m_strSource; }
    const CFxString& GetEffectAuthoringSoftware() const { return m_strAuthoringSoftware; }
    const CFxString& GetEffectCategory() const { return m_strCategory; }
    const CFxString& GetEffectCompany() const { return m_strCompany; }
    const CFxString& GetEffectDescription() const { return m_strDescription; }
    const CFxString& GetEffectHelp() const { return m_strHelp; }
    const CFxString& GetEffectRevision() const { return m_strRevision; }
    CEffectParams* GetEffectParameters() const { return m_pParameters; }
    uint32_t GetProcessOutputsCount() const { return static_cast<uint32_t>(m_Processes.size()); }
    uint32_t GetMaxInputsCount() const { return kMaxInputs; }
    uint32_t GetAvailableInputsCount() const;
    int IsInputAvailable(uint32_t index) const;
    uint32_t GetInputType(uint32_t index) const;
    int GetFrameOrientation() const { return static_cast<int>(m_nOrientation); }

    // Read-only views for the engine and for tests.
    CMEShaderEffect* GetEffect() const { return m_pEffect; }
    const std::vector<SProcessInfo>& GetProcesses() const { return m_Processes; }
    const SInputStreamInfo& GetInputStream(uint32_t index) const { return m_Inputs[index % kMaxInputs]; }
    const EffectTextureMap& GetEffectTextures() const { return m_Textures; }
    const SGeometry& GetGeometryRequest() const { return m_Geometry; }
    uint32_t GetOutputWidth() const { return m_nOutputWidth; }
    uint32_t GetOutputHeight() const { return m_nOutputHeight; }
    uint32_t GetOutputDepth() const { return m_nOutputDepth; }

    // Frame side.
    void SetFrameOrientation(int orientation) { m_nOrientation = static_cast<uint32_t>(orientation); }
    uint32_t SetInput(uint32_t index, uint32_t width, uint32_t height, uint32_t pitch, const void* data,
        uint32_t depth);
    uint32_t SetStaticInput(uint32_t index, uint32_t width, uint32_t height, uint32_t pitch, const void* data,
        int force, uint32_t depth);
    uint32_t SetOutputDimensions(uint32_t width, uint32_t height, uint32_t depth);
    uint32_t GetOutput(uint32_t width, uint32_t height, uint32_t pitch, void* buffer);
    // Makes an effect texture at the output size now set (reduced as it declares), unless it
    // exists; a failure is reported in the error list.
    uint32_t MakeEffectTexture(SEffectTexture* texture);
    // Makes the output texture of a process and every effect texture its passes read.
    uint32_t MakeProcessTextures(const SProcessInfo& process);
    // Gives back the textures a frame needs only while it draws: the frame inputs and every
    // effect texture that no kept process draws into. They are made again when next needed.
    void ReleaseFrameTextures();
    // Gives back the frame inputs' textures, gradient maps too; the small noise picture stays.
    // A map whose texture is gone is uploaded again from the copy its caller hands over.
    void ReleaseFrameInputs();
    uint32_t SetGeometry(uint32_t columns, uint32_t rows, uint32_t kind, const FX_POINT_3D* points, uint32_t uFlip,
        uint32_t vOrder, float v1, uint32_t i1, uint32_t i2, float v2, float v3, float v4);
    static uint32_t CalcMinTextureSize(uint32_t size);
    void FreeOutput() {}
    void ReleaseInputStreams();
    void ReleaseOutputStreams();

protected:
    void SetDefaults();
    void DeclareInputStream(XFX3DPARAM* handle, const _FX3DXPARAMETER_DESC& description);
    void FreeGeometry();
    // Takes over a compiled effect (the loader's result).
    void SetEffect(CMEShaderEffect* effect) { m_pEffect = effect; }
    SInputStreamInfo* InputSlot(uint32_t index) { return index < kMaxInputs ? &m_Inputs[index] : nullptr; }
    EffectTextureMap& EffectTextures() { return m_Textures; }
    std::vector<SProcessInfo>& Processes() { return m_Processes; }

    CMEShaderEffect* m_pEffect = nullptr;
    uint32_t m_nVersionMajor = 0;
    uint32_t m_nVersionMinor = 0;
    uint32_t m_nVersionRevision = 0;
    CFxString m_strAuthor;
    CFxString m_strSource;
    CFxString m_strAuthoringSoftware;
    CFxString m_strCategory;
    CFxString m_strCompany;
    CFxString m_strDescription;
    CFxString m_strHelp;
    CFxString m_strRevision;
    CFxString m_strHelpFile;
    CFxString m_strEffectName;
    CFxString m_strEffectFolder;
    CFxString m_strPresetsFolder;
    CFxString m_strTarlesFolder;
    CFxString m_strPackage;
    CFxString m_strFlags;
    uint32_t m_bEngineDefValid = 0;
    uint32_t m_nEffectType = 0;
    uint32_t m_nHostVersion = 100;
    uint32_t m_nEffectID = 100;
    uint32_t m_nTilingCaps = 0;
    uint32_t m_nMediaCaps = 0;
    uint32_t m_nGeometry = 0;
    uint32_t m_nShaderVersion = 0x3000400;
    CEffectParams* m_pParameters = nullptr;
    SInputStreamInfo m_Inputs[kMaxInputs];
    uint32_t m_nOutputWidth = 0;
    uint32_t m_nOutputHeight = 0;
    uint32_t m_nOutputDepth = 0;
    uint32_t m_nOrientation = 0;
    SGeometry m_Geometry;
    std::vector<SProcessInfo> m_Processes;
    EffectTextureMap m_Textures;
    // False after a failed creation of the effect textures, so the next frame tries again
    // instead of drawing into targets that do not exist.
    bool m_bOutputStreamsOk = false;
};
