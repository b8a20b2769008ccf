#pragma once
// CFx3DServer: the render front. Its caller describes one frame in a tagDSADAPTER (sizes,
// depth, one or two input buffers, the output buffer, the effect's instance block); the front
// asks the render settings which renderer serves the effect and whether the frame goes whole
// or in overlapping square tiles, fills the view block of that renderer's CFxServer with the
// request and the converted pixels, runs it, and copies the result into the caller's output in
// the caller's layout. It owns one CFxServer per renderer kind (five slots) and up to 32 more,
// one per further effect name, so alternating effects keep warm renderers. A front may be made
// with fewer effect slots: each warm renderer holds its engine's compiled programs, textures,
// gradient maps and view, so a caller that visits many effects (the browser's thumbnails)
// bounds its memory that way; such a front hands the least recently used effect slot to a new
// effect once all are taken.
//
// A frame that is not rendered leaves the caller's output as it was: a refused frame, a
// renderer that cannot be had, a failed request, a frame the renderer refused. A tiled frame
// reaches the output only when all its tiles have rendered. The front takes no lock: the
// plug-in holds its render lock (FxCriticalSection) around every use of its global front.
//
// The caller's record: filter mode (bit 0x8 two inputs), frame rate, duration, current frame,
// pixel flags (bits 0-1 field mode, 0x100 16-bit, 0x200 float, 0x100000 OFX channel order),
// bottom-up flag, set-up word, width, height in frame lines, the three row pitches in bytes,
// host version, widescreen flag, renderer flags (the word at 72), pixel aspect, the three
// buffers, ClearAlpha2 (input 1 stands in for input 2 and its alpha is to be cleared) and the
// instance block ("EFX", at most 64 KiB).
#include "foundation/Fx3DSettings.h"
#include "renderlink/client/FxServer.h"
#include "renderlink/FxAdapter.h"

#include <cstdint>
#include <memory>

class CFx3DServer {
public:
    // Which host profiles have input 2's alpha cleared when input 1 stands in for it: the
    // transition, 3D and transitions-browser builds clear it for profiles 1 and 2, the effect
    // builds, the effects-browser build and the browser application for profile 2 only.
    enum AlphaRule { alphaRuleTransition = 0, alphaRuleEffect = 1 };

    static constexpr int kRendererSlots = 5;
    static constexpr int kEffectSlots = 32;
    // Margin each inner tile side drops when it is written back.
    static constexpr uint32_t kTileOverlap = CFx3DSettings::kTileOverlap;
    // Longest side either renderer draws in one request.
    static constexpr uint32_t kRendererLimit = 8192;

    // `effectSlots`: how many effect slots this front may fill (0 to kEffectSlots).
    explicit CFx3DServer(AlphaRule rule = alphaRuleTransition, int effectSlots = kEffectSlots);
    ~CFx3DServer();
    CFx3DServer(const CFx3DServer&) = delete;
    CFx3DServer& operator=(const CFx3DServer&) = delete;

    // Renderer programs and libraries below the folder; 0 for a null or empty folder.
    int SetBasePath(const char* folder);
    // Reads the render settings from the folder's "lm.reg"; 0 for a null or empty folder.
    int SetSettingsPath(const char* folder);
    // 0 render server program, 1 render library, 2 or more the mode the settings name; given
    // to the five renderer slots. The mode used.
    unsigned SetMode(unsigned mode);
    // Host profile word and second id word of every request; 1.
    int SetID(uint32_t hostProfile, uint32_t secondId);
    // Caller's channel order: 0 Premiere, 1 After Effects.
    void SetHost(uint32_t layout);
    // How long each renderer of this front may take (CFxServer::TimeLimits), for the slots
    // there are and the effect slots made later. A server program that overruns them is ended
    // and the next request starts a new one.
    void SetTimeLimits(const CFxServer::TimeLimits& limits);
    // The render settings' capability bits for the frame (CFx3DSettings::CheckFx).
    unsigned CheckFx(unsigned width, unsigned height, unsigned pixelSize, unsigned inputs, const void* block);

    // Renders one frame. 1 when the result is in the caller's output; 0 when the frame was not
    // rendered.
    int AutoProcess(tagDSADAPTER* record);

    // The renderer for the instance block: the renderer slot the settings choose, or the
    // effect slot that serves its effect name (all taken: the renderer slot, or in a front with
    // fewer slots the least recently used one, renewed); null without a block, a renderer or a
    // name.
    CFxServer* GetSrvr(const void* block, unsigned width, unsigned height, unsigned pixelSize);
    // The renderer slot of the kind the settings choose, or null.
    CFxServer* GetSrv(const void* block, unsigned width, unsigned height, unsigned pixelSize);
    // Frees every renderer slot and deletes the effect slots.
    void Free();
    // Gives back every renderer's frame memory (CFxServer::ReleaseFrameMemory) and forgets a
    // prepared request; the renderers and their compiled effects stay.
    void ReleaseFrameMemory();

    // A request prepared by the caller, without tiling: SetFx picks the renderer for the block
    // and lays out its view for a width x height frame of `pixelSize`-byte pixels with `inputs`
    // inputs; GetDSA64 is the request record (view + 32) and GetView the output plane, which the
    // caller fills with the input planes behind it ((inputs + 1) planes, rows packed, in the
    // renderers' own B, G, R, A order); Process sends the frame description with it.
    // SetFx: 1 when the view is ready, 0 (nothing prepared) for a size of 0, no block or no
    // renderer.
    int SetFx(unsigned width, unsigned height, unsigned pixelSize, unsigned inputs, const void* block);
    // The request record of the prepared view; null without one.
    tagDSADAPTER64* GetDSA64();
    // The output plane when `size` is the bytes of all the prepared planes; else null.
    uint8_t* GetView(uint64_t size);
    // Sends the prepared request with the first 88 bytes of the frame description (its sizes
    // and pitches those of the planes). 1 when the output plane holds the rendered frame.
    int Process(const tagDSADAPTER* frame);
    // The per-build word a prepared request carries with the host profile word.
    void SetBuildWord(uint32_t word) { m_buildWord = word; }

    // Plane width and height, view pixel size and input count of the last request.
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetPixelSize() const { return m_pixelSize; }
    uint32_t GetInputs() const { return m_inputs; }

private:
    struct Frame;
    int ProcessWhole(const Frame& frame);
    int ProcessTiles(const Frame& frame);
    bool ClearsAlpha(const tagDSADAPTER& record) const;
    void ForgetView();
    // Lays out a view for the request: clears it up to the planes, writes the plane size, the
    // id words and the instance block (zeros without the magic) and the renderer's library.
    void FillRequest(CFxServer& server, uint8_t* view, const void* block, uint32_t hostWord);

    uint32_t m_regionWord = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_pixelSize = 0;
    uint32_t m_inputs = 0;
    uint32_t m_tileEdge = 1024;
    uint32_t m_tileOverlap = kTileOverlap;
    uint32_t m_hostProfile = 0;
    uint32_t m_secondId = 0;
    uint32_t m_layout = 0;
    uint32_t m_mode = CFxServer::modeLibrary;
    uint8_t* m_view = nullptr;
    CFxServer* m_viewServer = nullptr;  // the renderer whose view a prepared request fills
    uint32_t m_buildWord = 0;
    CFxServer m_servers[kRendererSlots];
    std::unique_ptr<CFxServer> m_effects[kEffectSlots];
    int m_effectSlots = kEffectSlots;
    // When each effect slot last served, on a clock that counts the front's choices.
    uint64_t m_lastUse[kEffectSlots] = {};
    uint64_t m_useClock = 0;
    CFx3DSettings m_settings;
    AlphaRule m_alphaRule;
    CFxServer::TimeLimits m_limits;
};
