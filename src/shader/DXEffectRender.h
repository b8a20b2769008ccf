#pragma once
// The OpenGL back end of the renderer: the one concrete renderer the engine holds. Input
// pictures become GL textures, every effect texture becomes a texture that is attached in turn
// to one framebuffer object and drawn into by its process (a full-frame quad, or a two-sided
// mesh), and the picture of the last process drawn is read back with glReadPixels. It owns a
// private headless context; every entry binds it on the calling thread and releases it again
// unless it was already bound there (Prepare binds it for a whole frame).
#include "shader/EffectRenderer.h"
#include "shader/gl/FxOGLContext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The renderer capability record the engine hands over; this back end keeps none.
struct _FX3DCAPS {
};

class CDXEffectRender : public CEffectRenderer {
public:
    CDXEffectRender() = default;
    ~CDXEffectRender() override;

    // Creates the context and sets the fixed GL state: 0, or 0x80004005 without a context.
    uint32_t Init(void* unused = nullptr);
    // Frees the effect, the output buffer and the context, then starts again from Init.
    uint32_t Reset();
    bool IsInitialized() const { return m_bInitialized != 0; }

    CFxDummyObj* GetDevice() override;
    int IsOutputBufferOk() override;
    uint32_t ResetOutputBuffer() override;
    uint32_t SetInputStream(uint32_t index, SInputStreamInfo* slot, uint32_t pitch, const void* data) override;
    uint32_t ReleaseInputStream(uint32_t index, SInputStreamInfo* slot) override;
    uint32_t CreateOutputStream(SEffectTexture* texture, uint32_t width, uint32_t height) override;
    uint32_t GetOutputBuffer(uint32_t width, uint32_t height, uint32_t pitch, void* buffer) override;
    uint32_t ReleaseOutputStream(SEffectTexture* texture) override;
    void FreeEffect() override;
    uint32_t LoadEffect(const char* text, uint32_t length) override;
    uint32_t Render() override;
    uint32_t Prepare() override;
    uint32_t OnRender() override;
    uint32_t OnRenderSingleProcess(SEffectTexture* texture, SProcessInfo* process) override;
    virtual uint32_t Get3DCaps(_FX3DCAPS* caps);
    virtual void ReleaseOutputBuffer();
    virtual uint32_t GetEffectOutputTexture(SEffectTexture* texture, uint32_t width, uint32_t height, uint32_t pitch,
        void* buffer);

    uint32_t RenderDefaultProcess(SProcessInfo* process);
    uint32_t RenderMesh1(SProcessInfo* process);
    uint32_t RenderParticle1(SProcessInfo* process);

    // Gives back what only a frame needs: the frame inputs, every effect texture that no kept
    // process draws into, the output buffer and the staging rows. The compiled effect, kept
    // pictures and generated maps stay; the next frame makes the rest again.
    void ReleaseFrameMemory();
    // Gives back the frame's input textures (gradient maps too, the small noise picture
    // stays) and every texture put aside: for a frame drawn and not to be drawn again, before
    // its picture is read back. The picture drawn stays; a next frame uploads its inputs again.
    void ReleaseDrawnInputs();
    // The GL textures this renderer holds now, and the bytes of their pixels.
    size_t GetLiveTextures() const { return m_TextureBytes.size(); }
    uint64_t GetLiveTextureBytes() const;
    // Texture storages allocated since the renderer was made (a texture taken again from those
    // put aside is not counted).
    uint64_t GetTexturesMade() const { return m_nTexturesMade; }

    CFxOGLContext& Context() { return m_Context; }
    // Passes drawn since the renderer was made (a process kept from an earlier frame draws none).
    uint64_t GetPassesDrawn() const { return m_nPassesDrawn; }

    // The longest a frame may draw: as long as a render client waits for a render server's
    // frame. A pass is drawn in bands of rows, and no band starts after the limit: a frame
    // whose shaders run on (an endless loop that only the driver's own loop limits end) fails
    // there instead of holding its caller for as long as the driver takes.
    static constexpr std::chrono::milliseconds kFrameLimit{80000};
    // Another limit, so that a test need not wait it out.
    void SetFrameLimit(std::chrono::milliseconds limit) { m_FrameLimit = limit; }

private:
    // The storage a slot's GL texture was allocated with, so an unchanged size is only
    // overwritten.
    struct SInputStorage {
        uint32_t hTexture = 0;
        uint32_t nWidth = 0;
        uint32_t nHeight = 0;
        uint32_t nDepth = 0;
    };

    // A texture given back while the frame's size or depth changed, put aside for the next
    // frame that asks for one of its kind, size and depth code.
    struct SParkedTexture {
        uint32_t hTexture = 0;
        bool bInput = false;
        uint32_t nWidth = 0;
        uint32_t nHeight = 0;
        uint32_t nDepth = 0;
        uint64_t nShape = 0;  // the shape of the last frame drawn before it was put aside
    };

    void SetFixedState();
    // Puts a texture aside, or takes one put aside of that kind, size and depth code (0: none).
    void Park(uint32_t texture, bool input, uint32_t width, uint32_t height, uint32_t depth);
    uint32_t TakeParked(bool input, uint32_t width, uint32_t height, uint32_t depth);
    // Deletes the textures put aside from shapes older than the one drawn before this one, or all.
    void DropParked(bool all);
    void DeleteTexture(uint32_t texture);
    // Makes the driver let go of the textures the last frame was drawn with.
    void LetGoOfDrawingState();
    // Makes the output texture and attaches it, for a read-back that finds nothing drawn.
    bool MakeOutputTexture();
    uint32_t DrawPasses(SProcessInfo* process, const std::function<void()>& draw);
    // Draws one pass into the target in bands of rows, each made to take a moment at the pace
    // of the band before it; false when the frame's limit passed before the pass was whole.
    bool DrawInBands(const std::function<void()>& draw);
    // Content serials: an upload into an input texture, the creation of an effect texture and
    // every drawing into one give that GL texture a new number, so that a kept process can tell
    // whether a texture it reads has changed since it was drawn.
    uint64_t Touch(uint32_t texture);
    // What a full-frame process would draw from now: the passes whose conditions hold, the
    // values each sets and the content serials of the textures each reads.
    std::vector<uint32_t> DrawnFrom(SProcessInfo* process);
    // Room for `bytes` of staging rows, kept from frame to frame (so that a large frame does
    // not fault in fresh pages every time); null when it cannot be had.
    uint8_t* Staging(size_t bytes);

    CFxOGLContext m_Context;
    uint32_t m_bInitialized = 0;
    _FX3DCAPS* m_pCaps = nullptr;
    _FX3DCAPS m_Caps;
    uint32_t m_hFramebuffer = 0;
    uint32_t m_hOutputTexture = 0;
    SInputStorage m_InputStorage[kMaxInputs];
    // What the context offers: input textures read back their channels through a swizzle
    // (so caller pixels upload in the driver's own channel order, without a conversion), and
    // read-back turns the rows over itself.
    bool m_bSwizzledInputs = false;
    bool m_bPackInvert = false;
    std::unique_ptr<uint8_t[]> m_pStaging;
    size_t m_nStagingSize = 0;
    uint64_t m_nSerial = 0;
    std::map<uint32_t, uint64_t> m_Serials;
    uint64_t m_nPassesDrawn = 0;
    // The frame's limit, the time it ends at, and whether a pass was cut off by it.
    std::chrono::milliseconds m_FrameLimit = kFrameLimit;
    std::chrono::steady_clock::time_point m_FrameDeadline;
    bool m_bOutOfTime = false;
    // The size of the target being drawn.
    uint32_t m_nTargetWidth = 0;
    uint32_t m_nTargetHeight = 0;
    // The pixel bytes of every GL texture made here, by name.
    std::map<uint32_t, uint64_t> m_TextureBytes;
    uint64_t m_nTexturesMade = 0;
    // The texture attached to the framebuffer object now (0: none, the framebuffer is new).
    uint32_t m_hAttached = 0;
    // Frame shapes (output size and depth) in the order they came, and the last one; the shape
    // of the last frame drawn and of the one drawn before it. Textures of the shape left are
    // put aside rather than deleted and are drawn into again when that shape comes back (a
    // host switching between two depths); those of older shapes are deleted once a frame of
    // the new shape is drawn, so at most two shapes' textures are held.
    uint64_t m_nShape = 0;
    uint64_t m_nFrameShape = 0;
    uint64_t m_nPreviousFrameShape = 0;
    uint32_t m_nShapeWidth = 0;
    uint32_t m_nShapeHeight = 0;
    uint32_t m_nShapeDepth = 0;
    std::vector<SParkedTexture> m_Parked;
};
