#include "renderlink/client/Fx3DServer.h"

#include "foundation/FxFileHeader.h"
#include "renderlink/client/FxCopyPixels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Renderer bundles below the base path: slots 0 and 1 serve renderer kinds 1 and 2, slots 2 to
// 4 kinds 8, 16 and 32.
constexpr const char* kCGServer = "/CG/QivServer.bundle/Contents/MacOS/QivServer";
constexpr const char* kCGLibrary = "/CG/QivServer.bundle/Contents/Frameworks/libQivServer.so";
constexpr const char* kOGLServer = "/OGL/QivServer.bundle/Contents/MacOS/QivServer";
constexpr const char* kOGLLibrary = "/OGL/QivServer.bundle/Contents/Frameworks/libQivServer.so";

constexpr uint32_t kRendererKinds[CFx3DServer::kRendererSlots] = {1, 2, 8, 16, 32};

// Bytes of the view's library-path field, terminating zero included.
constexpr size_t kLibraryPathField = 64;

tagDSADAPTER64* Request(uint8_t* view) { return reinterpret_cast<tagDSADAPTER64*>(view + kViewHeaderSize); }

// The serving renderer's library path into the request's field, cut to fit with its zero.
void PutLibraryPath(const CFxServer& server, tagDSADAPTER64* request)
{
    std::memset(request->RendererName, 0, sizeof request->RendererName);
    const CFxString library = server.GetDll();
    std::memcpy(request->RendererName, library, std::min<size_t>(library.GetLength(), kLibraryPathField - 1));
}

uint8_t* Plane(uint8_t* view, uint64_t planeBytes, int index) { return view + kViewPlanesOffset + planeBytes * uint64_t(index); }

// The effect name of an instance block: the text at +64, at most its 128-byte field.
CFxString EffectName(const void* block)
{
    const char* name = static_cast<const char*>(block) + offsetof(tagFX_FILE_HEADER, effectName);
    return CFxString(std::string(name, strnlen(name, sizeof(tagFX_FILE_HEADER::effectName))));
}

}  // namespace

// One frame as AutoProcess has worked it out.
struct CFx3DServer::Frame {
    tagDSADAPTER* record;
    CFxServer* server;
    uint8_t* view;
    uint32_t width;       // columns
    uint32_t height;      // frame lines, as the caller gives them
    uint32_t rows;        // stored rows
    uint32_t hostPixelSize;
    uint32_t viewPixelSize;
    uint32_t inputs;
    uint32_t layout;      // CopyPixels layout
    uint32_t pixelFlags;  // the view's pixel flags
};

CFx3DServer::CFx3DServer(AlphaRule rule, int effectSlots)
    : m_effectSlots(std::clamp(effectSlots, 0, kEffectSlots)), m_alphaRule(rule)
{
}

CFx3DServer::~CFx3DServer() { Free(); }

int CFx3DServer::SetBasePath(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    const CFxString base(folder);
    for (int slot = 0; slot < kRendererSlots; ++slot) {
        const bool cg = slot < 2;
        m_servers[slot].SetServer(base + (cg ? kCGServer : kOGLServer));
        m_servers[slot].SetDll(base + (cg ? kCGLibrary : kOGLLibrary));
    }
    return 1;
}

int CFx3DServer::SetSettingsPath(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    m_settings.SetSettingsPath(folder);
    return 1;
}

unsigned CFx3DServer::SetMode(unsigned mode)
{
    if (mode >= 2)
        mode = m_settings.GetMode();
    m_mode = mode;
    for (CFxServer& server : m_servers)
        server.SetServerMode(mode);
    return mode;
}

int CFx3DServer::SetID(uint32_t hostProfile, uint32_t secondId)
{
    m_hostProfile = hostProfile;
    m_secondId = secondId;
    return 1;
}

void CFx3DServer::SetHost(uint32_t layout) { m_layout = layout; }

void CFx3DServer::SetTimeLimits(const CFxServer::TimeLimits& limits)
{
    m_limits = limits;
    for (CFxServer& server : m_servers)
        server.SetTimeLimits(limits);
    for (auto& effect : m_effects)
        if (effect)
            effect->SetTimeLimits(limits);
}

unsigned CFx3DServer::CheckFx(unsigned width, unsigned height, unsigned pixelSize, unsigned inputs, const void* block)
{
    return m_settings.CheckFx(width, height, pixelSize, inputs, block);
}

CFxServer* CFx3DServer::GetSrv(const void* block, unsigned width, unsigned height, unsigned pixelSize)
{
    if (!block)
        return nullptr;
    const unsigned kind = m_settings.GetSrvr(block, width, height, pixelSize);
    for (int slot = 0; slot < kRendererSlots; ++slot) {
        if (kRendererKinds[slot] == kind)
            return &m_servers[slot];
    }
    return nullptr;
}

CFxServer* CFx3DServer::GetSrvr(const void* block, unsigned width, unsigned height, unsigned pixelSize)
{
    if (!block || FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, magic)) != kFxFileMagic)
        return nullptr;
    CFxServer* slot = GetSrv(block, width, height, pixelSize);
    if (!slot)
        return nullptr;
    const CFxString name = EffectName(block);
    if (name.IsEmpty())
        return nullptr;
    if (slot->GetFxName().IsEmpty()) {
        slot->SetFxName(name);
        return slot;
    }
    if (slot->GetFxName() == name)
        return slot;
    const CFxString serverPath = slot->GetServer();
    ++m_useClock;
    for (int i = 0; i < m_effectSlots; ++i) {
        const std::unique_ptr<CFxServer>& effect = m_effects[i];
        if (effect && effect->GetFxName() == name && effect->GetServer() == serverPath) {
            m_lastUse[i] = m_useClock;
            return effect.get();
        }
    }
    int chosen = -1;
    for (int i = 0; i < m_effectSlots && chosen < 0; ++i)
        if (!m_effects[i])
            chosen = i;
    // A front with fewer slots than the plug-in's gives the least recently used one to the new
    // effect: the renderer slot would keep its own effect and refuse the other's block.
    if (chosen < 0 && m_effectSlots > 0 && m_effectSlots < kEffectSlots)
        chosen = int(std::min_element(m_lastUse, m_lastUse + m_effectSlots) - m_lastUse);
    if (chosen < 0)
        return slot;
    std::unique_ptr<CFxServer>& effect = m_effects[chosen];
    effect.reset();
    effect = std::make_unique<CFxServer>();
    effect->SetServerMode(m_mode);
    effect->SetTimeLimits(m_limits);
    effect->SetServer(serverPath);
    effect->SetDll(slot->GetDll());
    effect->SetFxName(name);
    m_lastUse[chosen] = m_useClock;
    return effect.get();
}

void CFx3DServer::ForgetView()
{
    m_view = nullptr;
    m_viewServer = nullptr;
    m_width = 0;
    m_height = 0;
    m_pixelSize = 0;
    m_inputs = 0;
}

void CFx3DServer::Free()
{
    for (CFxServer& server : m_servers)
        server.Free();
    for (std::unique_ptr<CFxServer>& effect : m_effects)
        effect.reset();
    m_view = nullptr;
    m_viewServer = nullptr;
}

void CFx3DServer::ReleaseFrameMemory()
{
    ForgetView();
    for (CFxServer& server : m_servers)
        server.ReleaseFrameMemory();
    for (std::unique_ptr<CFxServer>& effect : m_effects)
        if (effect)
            effect->ReleaseFrameMemory();
}

bool CFx3DServer::ClearsAlpha(const tagDSADAPTER& record) const
{
    if (!record.ClearAlpha2 || record.pInput2 != record.pInput1)
        return false;
    return m_hostProfile == 2 || (m_hostProfile == 1 && m_alphaRule == alphaRuleTransition);
}

int CFx3DServer::AutoProcess(tagDSADAPTER* record)
{
    if (!record)
        return 0;
    if (record->Width <= 0 || record->Height <= 0 || !record->pInstance) {
        ForgetView();
        return 0;
    }
    for (CFxServer& server : m_servers)
        server.Idle();

    Frame frame{};
    frame.record = record;
    frame.width = uint32_t(record->Width);
    frame.height = uint32_t(record->Height);
    frame.rows = uint32_t(FxFormatRows(record->PixelFormat, frame.height));
    frame.hostPixelSize = FxFormatPixelSize(record->PixelFormat);
    frame.inputs = (record->FilterMode & 0x8) ? 2 : 1;
    const void* block = record->pInstance;

    const unsigned bits = CheckFx(frame.width, frame.rows, frame.hostPixelSize, frame.inputs, block);
    if (!CFx3DSettings::Renderable(bits))
        return 0;
    if (frame.hostPixelSize == 16)
        frame.viewPixelSize = (bits & CFx3DSettings::kCheckDepth) ? 16 : (bits & CFx3DSettings::kCheckHalfDepth) ? 8 : 4;
    else if (frame.hostPixelSize == 8)
        frame.viewPixelSize = (bits & CFx3DSettings::kCheckDepth) ? 8 : 4;
    else
        frame.viewPixelSize = 4;
    m_tileEdge = m_settings.GetTileSize(frame.viewPixelSize);

    // Nothing goes out that the renderer cannot take: buffers to read and write, a whole frame
    // within its limit, a tile edge that leaves a step beside the overlaps, a view block whose
    // 32-bit size does not wrap.
    if (!record->pInput1 || !record->pOutput || (frame.inputs == 2 && !record->pInput2) || frame.rows == 0)
        return 0;
    const bool tiled = (bits & CFx3DSettings::kCheckTiled) != 0;
    if (tiled ? m_tileEdge <= 2 * m_tileOverlap || m_tileEdge > kRendererLimit
              : frame.width > kRendererLimit || frame.rows > kRendererLimit)
        return 0;
    const uint64_t area = tiled ? uint64_t(m_tileEdge) * m_tileEdge : uint64_t(frame.width) * frame.rows;
    const uint64_t viewSize = uint64_t(frame.inputs + 1) * frame.viewPixelSize * area + kViewPlanesOffset;
    if (viewSize > UINT32_MAX)
        return 0;

    frame.server = GetSrvr(block, frame.width, frame.rows, frame.hostPixelSize);
    if (!frame.server)
        return 0;
    frame.view = frame.server->GetView(uint32_t(viewSize));
    if (!frame.view)
        return 0;
    m_view = frame.view;
    m_viewServer = frame.server;
    m_width = tiled ? m_tileEdge : frame.width;
    m_height = tiled ? m_tileEdge : frame.rows;
    m_pixelSize = frame.viewPixelSize;
    m_inputs = frame.inputs;

    FillRequest(*frame.server, frame.view, block, m_hostProfile);
    frame.server->SetNumInputs(frame.inputs);
    frame.server->SetBpp(frame.viewPixelSize);

    frame.layout = m_layout + ((record->PixelFormat & 0x100000) ? kCopyLayoutOFX : 0);
    frame.pixelFlags = (record->PixelFormat & ~kFormatPixelBits) | FxPixelSizeFormat(frame.viewPixelSize);
    return tiled ? ProcessTiles(frame) : ProcessWhole(frame);
}

void CFx3DServer::FillRequest(CFxServer& server, uint8_t* view, const void* block, uint32_t hostWord)
{
    std::memset(view + kViewHeaderSize, 0, kViewPlanesOffset - kViewHeaderSize);
    tagDSADAPTER64* request = Request(view);
    request->WizardID = int32_t(m_secondId);
    request->HostCode = hostWord;
    request->Width = int32_t(m_width);
    request->Height = int32_t(m_height);
    if (FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, magic)) == kFxFileMagic) {
        // The block's own length, never more than its slot: the caller's buffer may end there.
        const uint32_t total = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize));
        const size_t length = std::clamp<size_t>(total, sizeof(tagFX_FILE_HEADER), kInstanceBlockSize);
        std::memcpy(request->Instance, block, length);
    }
    PutLibraryPath(server, request);
}

int CFx3DServer::SetFx(unsigned width, unsigned height, unsigned pixelSize, unsigned inputs, const void* block)
{
    ForgetView();
    if (width == 0 || height == 0 || (pixelSize != 4 && pixelSize != 8 && pixelSize != 16) || inputs > 2 || !block)
        return 0;
    for (CFxServer& server : m_servers)
        server.Idle();
    CFxServer* server = GetSrvr(block, width, height, pixelSize);
    // Planes the renderers take, in a view whose 32-bit size does not wrap.
    const uint64_t viewSize = uint64_t(inputs + 1) * pixelSize * uint64_t(width) * height + kViewPlanesOffset;
    if (!server || width > kRendererLimit || height > kRendererLimit || viewSize > UINT32_MAX)
        return 0;
    uint8_t* view = server->GetView(uint32_t(viewSize));
    if (!view)
        return 0;
    m_view = view;
    m_viewServer = server;
    m_width = width;
    m_height = height;
    m_pixelSize = pixelSize;
    m_inputs = inputs;
    FillRequest(*server, view, block, m_hostProfile | m_buildWord);
    return 1;
}

tagDSADAPTER64* CFx3DServer::GetDSA64() { return m_view ? Request(m_view) : nullptr; }

uint8_t* CFx3DServer::GetView(uint64_t size)
{
    if (!m_view || size != uint64_t(m_inputs + 1) * m_pixelSize * m_width * m_height)
        return nullptr;
    return m_view + kViewPlanesOffset;
}

int CFx3DServer::Process(const tagDSADAPTER* frame)
{
    if (!m_view || !frame)
        return 0;
    // The description is the planes' own: their size, pitches and depth. The renderer walks the
    // planes by it, the render library inside this process.
    const uint32_t pixelSize = FxFormatPixelSize(frame->PixelFormat);
    const int64_t rows = FxFormatRows(frame->PixelFormat, frame->Height);
    for (const int32_t pitch : {frame->Width, frame->Input1Pitch, frame->Input2Pitch, frame->OutputPitch})
        if (pitch != int64_t(m_width))
            return 0;
    if (rows != int64_t(m_height) || pixelSize != m_pixelSize)
        return 0;
    tagDSADAPTER64* request = Request(m_view);
    std::memcpy(request->FrameHead, frame, kFrameRecordHeadSize);
    // The renderer that serves the view's block now; its view must still be this one.
    CFxServer* server = GetSrvr(request->Instance, m_width, m_height, m_pixelSize);
    if (!server || server != m_viewServer)
        return 0;
    PutLibraryPath(*server, request);
    server->SetNumInputs(m_inputs);
    server->SetBpp(m_pixelSize);
    return server->Process();
}

int CFx3DServer::ProcessWhole(const Frame& frame)
{
    const tagDSADAPTER& record = *frame.record;
    const int width = int(frame.width);
    const int rows = int(frame.rows);
    const int planePitch = width * int(frame.viewPixelSize);
    const uint64_t planeBytes = uint64_t(planePitch) * frame.rows;
    uint8_t* output = Plane(frame.view, planeBytes, 0);
    uint8_t* input1 = Plane(frame.view, planeBytes, 1);
    uint8_t* input2 = Plane(frame.view, planeBytes, 2);
    const int viewSize = int(frame.viewPixelSize);
    const int hostSize = int(frame.hostPixelSize);

    CopyPixels(input1, 0, 0, planePitch, viewSize, 0, 0, record.pInput1, 0, 0, record.Input1Pitch, hostSize, 0, 0,
               width, rows, frame.layout, 0);
    if (frame.inputs == 2) {
        if (record.pInput2 == record.pInput1) {
            std::memcpy(input2, input1, planeBytes);
            if (ClearsAlpha(record))
                ZAlpha(input2, width, rows, planePitch, viewSize, 0, 0);
        } else {
            CopyPixels(input2, 0, 0, planePitch, viewSize, 0, 0, record.pInput2, 0, 0, record.Input2Pitch, hostSize, 0,
                       0, width, rows, frame.layout, 0);
        }
    }

    tagDSADAPTER64* request = Request(frame.view);
    tagDSADAPTER head;
    std::memcpy(&head, &record, kFrameRecordHeadSize);
    head.PixelFormat = frame.pixelFlags;
    head.Input1Pitch = head.Input2Pitch = head.OutputPitch = width;
    if (m_hostProfile == 4) {
        head.FilterMode |= kFilterModeRegion;
        request->Region = tagDSREGION{width, rows, width, rows, 0, 0, 0, 0, int32_t(m_regionWord)};
    }
    std::memcpy(request->FrameHead, &head, kFrameRecordHeadSize);

    if (!frame.server->Process())
        return 0;
    CopyPixels(record.pOutput, 0, 0, record.OutputPitch, hostSize, 0, 0, output, 0, 0, planePitch, viewSize, 0, 0,
               width, rows, frame.layout, 1);
    return 1;
}

// The render front's tiling: the render settings' tile edge (the renderer's limit for this
// pixel size) and a fixed overlap of kTileOverlap, one request per tile, each carrying its
// region. The frame entry (server/FxFrameEntry.cpp) tiles too, at another level: a record
// too large for one pass of the engine, with an overlap of an eighth of its own tile edge.
// The two are kept apart on purpose: either overlap changed would change the pictures its
// side draws.
int CFx3DServer::ProcessTiles(const Frame& frame)
{
    const tagDSADAPTER& record = *frame.record;
    const uint32_t edge = m_tileEdge;
    const uint32_t overlap = m_tileOverlap;
    const uint32_t step = edge - 2 * overlap;
    const uint32_t width = frame.width;
    const uint32_t fields = (frame.pixelFlags & kFormatFieldMode) == kFormatWholeFrame ? 1 : 2;
    const uint32_t height = frame.height / fields;
    const int viewSize = int(frame.viewPixelSize);
    const int hostSize = int(frame.hostPixelSize);
    const uint64_t planeBytes = uint64_t(edge) * edge * frame.viewPixelSize;
    uint8_t* output = Plane(frame.view, planeBytes, 0);
    uint8_t* input1 = Plane(frame.view, planeBytes, 1);
    uint8_t* input2 = Plane(frame.view, planeBytes, 2);
    const bool clearAlpha = ClearsAlpha(record);
    // The tiles are written back into a frame of the caller's layout beside the output, which
    // takes them only when every tile has rendered: a failed tile leaves the output as it was.
    // Tiles read no output they wrote either, where the output also serves as input 2.
    const size_t stagedPitch = size_t(width) * size_t(hostSize);
    std::unique_ptr<uint8_t[]> staged(new (std::nothrow) uint8_t[stagedPitch * height]);
    if (!staged)
        return 0;

    tagDSADAPTER64* request = Request(frame.view);
    request->Region = tagDSREGION{int32_t(width), int32_t(frame.height), int32_t(width), int32_t(frame.height), 0, 0,
                                  0, 0, int32_t(m_regionWord)};
    for (uint32_t y0 = 0;; y0 += step) {
        const uint32_t y1 = std::min(y0 + edge, height);
        const int th = int(y1 - y0);
        for (uint32_t x0 = 0;; x0 += step) {
            const uint32_t x1 = std::min(x0 + edge, width);
            const int tw = int(x1 - x0);
            const int planePitch = tw * viewSize;
            CopyPixels(input1, 0, 0, planePitch, viewSize, 0, 0, record.pInput1, 0, 0, record.Input1Pitch, hostSize,
                       int(x0), int(y0), tw, th, frame.layout, 0);
            if (frame.inputs == 2) {
                CopyPixels(input2, 0, 0, planePitch, viewSize, 0, 0, record.pInput2, 0, 0, record.Input2Pitch, hostSize,
                           int(x0), int(y0), tw, th, frame.layout, 0);
                if (clearAlpha)
                    ZAlpha(input2, tw, th, planePitch, viewSize, 0, 0);
            }
            request->Region.TileX = int32_t(x0);
            request->Region.TileY = int32_t(fields * (record.TopDown ? height - y1 : y0));

            tagDSADAPTER head;
            std::memcpy(&head, &record, kFrameRecordHeadSize);
            head.FilterMode |= kFilterModeRegion;
            head.PixelFormat = frame.pixelFlags;
            head.Width = tw;
            head.Height = th * int(fields);
            head.Input1Pitch = head.Input2Pitch = head.OutputPitch = tw;
            std::memcpy(request->FrameHead, &head, kFrameRecordHeadSize);

            if (!frame.server->Process())
                return 0;

            // Inner sides drop their overlap; the frame's own border is kept.
            uint32_t ox0 = x0 > 0 ? x0 + overlap : x0;
            uint32_t ox1 = x0 + edge < width ? x1 - overlap : x1;
            uint32_t oy0 = y0 > 0 ? y0 + overlap : y0;
            uint32_t oy1 = y0 + edge < height ? y1 - overlap : y1;
            if (ox1 <= ox0 || oy1 <= oy0) {
                ox0 = x0;
                ox1 = x1;
                oy0 = y0;
                oy1 = y1;
            }
            CopyPixels(staged.get(), 0, 0, int(stagedPitch), hostSize, int(ox0), int(oy0), output, 0, 0, planePitch,
                       viewSize, int(ox0 - x0), int(oy0 - y0), int(ox1 - ox0), int(oy1 - oy0), frame.layout, 1);
            if (x0 + edge >= width)
                break;
        }
        if (y0 + edge >= height)
            break;
    }
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(static_cast<uint8_t*>(record.pOutput) + size_t(row) * size_t(record.OutputPitch),
                    staged.get() + size_t(row) * stagedPitch, stagedPitch);
    return 1;
}
