#include "shader/DXEffectRender.h"

#include "effect/FxMesh.h"
#include "foundation/FxErrors.h"
#include "shader/MEShaderEffect.h"
#include "shader/gl/FxGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

using Scope = CFxOGLContext::CScope;

// Pixel formats by depth code: inputs, effect textures, the output and the read-back alike.
// Any code other than 2 and 4 is 8-bit.
struct SPixelFormat {
    GLint internalFormat;
    GLenum type;
    size_t bytes;  // a pixel
};

SPixelFormat FormatForDepth(uint32_t depth)
{
    if (depth == FX_DEPTH_16)
        return {GL_RGBA16, GL_UNSIGNED_SHORT, 8};
    if (depth == FX_DEPTH_FLOAT)
        return {GL_RGBA32F_ARB, GL_FLOAT, 16};
    return {GL_RGBA8, GL_UNSIGNED_BYTE, 4};
}

CFxDummyObj g_Device;

// Forgets GL errors raised before, so the next check sees only the call it guards.
void ClearGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// True when a picture of that size fits a texture (and so every size product fits size_t).
bool FitsTexture(uint32_t width, uint32_t height)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    return width <= static_cast<uint32_t>(limit) && height <= static_cast<uint32_t>(limit);
}

// Allocates texture storage and tells whether the driver accepted it. `layout` is the
// channel order of the pixels handed over (GL_BGRA for caller pictures as they come, and for
// what is read back). 8-bit storage is asked for without a size, so that the driver may keep
// the channels in that order: uploads and read-backs are then plain copies, where a sized
// request makes some drivers swap red and blue in every pixel that goes up or comes back.
// A driver that answers with fewer than 8 bits a channel gets the sized request instead.
bool AllocateTexture(const SPixelFormat& format, uint32_t width, uint32_t height, const void* pixels,
    GLenum layout = GL_BGRA)
{
    ClearGLErrors();
    const bool unsized = format.internalFormat == GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, unsized ? GL_RGBA : format.internalFormat, static_cast<GLsizei>(width),
        static_cast<GLsizei>(height), 0, layout, format.type, pixels);
    if (glGetError() != GL_NO_ERROR)
        return false;
    GLint bits[4] = {0, 0, 0, 0};
    if (unsized) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &bits[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &bits[1]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE, &bits[2]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &bits[3]);
    }
    if (unsized && *std::min_element(bits, bits + 4) < 8) {
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, static_cast<GLsizei>(width),
            static_cast<GLsizei>(height), 0, layout, format.type, pixels);
        return glGetError() == GL_NO_ERROR;
    }
    return true;
}

// Input textures of a context with swizzles hold caller pixels byte for byte as R, G, B, A and
// hand them to the shaders as B, G, R, A read back in the right places: the driver then copies
// an upload as it stands instead of reordering every pixel on the caller's thread.
const GLint kBgraSwizzle[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};

// Turns the mesh to its back side and again to its front side: the normals flip and the
// blue byte of the vertex colour is 0 on the back, so a shader can tell the sides apart.
void TurnMesh(FX_CUSTOMVERTEXL* vertices, size_t count, bool back)
{
    for (size_t i = 0; i < count; ++i) {
        FX_CUSTOMVERTEXL& vertex = vertices[i];
        vertex.normal = D3DXVECTOR3(-vertex.normal.x, -vertex.normal.y, -vertex.normal.z);
        vertex.color = (vertex.color & ~0x00FF0000u) | (back ? 0u : 0x00FF0000u);
    }
}

} // namespace

CDXEffectRender::~CDXEffectRender()
{
    {
        Scope scope(m_Context);
        ReleaseOutputBuffer();
        FreeEffect();
    }
    m_Context.Free();
    m_TextureBytes.clear();
}

uint32_t CDXEffectRender::Init(void*)
{
    const bool wasCurrent = m_Context.IsCurrent();
    if (FxFailed(m_Context.Init()))
        return FX_FAIL;
    m_bInitialized = 1;
    SetFixedState();
    m_bSwizzledInputs = FxGLHasExtension("GL_ARB_texture_swizzle") || FxGLHasExtension("GL_EXT_texture_swizzle");
    m_bPackInvert = FxGLHasExtension("GL_MESA_pack_invert");
    if (!wasCurrent)
        m_Context.ReleaseCurrent();
    return FX_OK;
}

void CDXEffectRender::SetFixedState()
{
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
}

uint32_t CDXEffectRender::Reset()
{
    {
        Scope scope(m_Context);
        FreeEffect();
        ReleaseOutputBuffer();
    }
    m_Context.Free();
    m_TextureBytes.clear();
    m_Serials.clear();
    m_bInitialized = 0;
    return Init();
}

// Tells whether the context can be bound on the calling thread. Like every entry it leaves
// the context as it found it: a frame binds it in each entry it makes, so the next frame may
// come from another thread.
uint32_t CDXEffectRender::Prepare()
{
    Scope scope(m_Context);
    return scope.Bound() ? FX_OK : FX_FAIL;
}

CFxDummyObj* CDXEffectRender::GetDevice()
{
    return &g_Device;
}

int CDXEffectRender::IsOutputBufferOk()
{
    return m_hFramebuffer != 0 ? 1 : 0;
}

void CDXEffectRender::ReleaseOutputBuffer()
{
    if (!m_bInitialized)
        return;
    Scope scope(m_Context);
    if (!scope.Bound())
        return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    DeleteTexture(m_hOutputTexture);
    if (m_hFramebuffer)
        glDeleteFramebuffersEXT(1, &m_hFramebuffer);
    m_hOutputTexture = 0;
    m_hFramebuffer = 0;
    m_hAttached = 0;
}

void CDXEffectRender::LetGoOfDrawingState()
{
    if (!m_bInitialized)
        return;
    // The driver's drawing state still refers to the textures the last frame read and drew
    // into: a deleted texture's pixels are freed only once that state lets go of it. One
    // pixel drawn with no program and no texture bound replaces it.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    for (GLint unit = 0; unit < std::min(units, 32); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    GLuint pixel = 0, framebuffer = 0;
    glGenTextures(1, &pixel);
    glBindTexture(GL_TEXTURE_2D, pixel);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, pixel, 0);
    glViewport(0, 0, 1, 1);
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
        FxDrawFullFrameQuad();
    glFinish();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &pixel);
}

void CDXEffectRender::DeleteTexture(uint32_t texture)
{
    if (!texture)
        return;
    glDeleteTextures(1, &texture);
    m_TextureBytes.erase(texture);
    m_Serials.erase(texture);
}

uint32_t CDXEffectRender::ResetOutputBuffer()
{
    Scope scope(m_Context);
    if (!scope.Bound())
        return FX_FAIL;
    ReleaseOutputBuffer();
    if (!m_bInitialized || !FitsTexture(m_nOutputWidth, m_nOutputHeight))
        return FX_FAIL;
    if (m_nOutputWidth != m_nShapeWidth || m_nOutputHeight != m_nShapeHeight || m_nOutputDepth != m_nShapeDepth) {
        ++m_nShape;
        m_nShapeWidth = m_nOutputWidth;
        m_nShapeHeight = m_nOutputHeight;
        m_nShapeDepth = m_nOutputDepth;
    }
    // The framebuffer object only: the output texture is read back only when no process has
    // drawn since, so it is made then (a full-size texture that most frames never touch).
    glGenFramebuffersEXT(1, &m_hFramebuffer);
    if (!m_hFramebuffer)
        return FX_FAIL;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_hFramebuffer);
    glViewport(0, 0, static_cast<GLsizei>(m_nOutputWidth), static_cast<GLsizei>(m_nOutputHeight));
    return FX_OK;
}

bool CDXEffectRender::MakeOutputTexture()
{
    if (!m_hOutputTexture) {
        if (!FitsTexture(m_nOutputWidth, m_nOutputHeight))
            return false;
        glGenTextures(1, &m_hOutputTexture);
        if (!m_hOutputTexture)
            return false;
        glBindTexture(GL_TEXTURE_2D, m_hOutputTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (!AllocateTexture(FormatForDepth(m_nOutputDepth), m_nOutputWidth, m_nOutputHeight, nullptr)) {
            DeleteTexture(m_hOutputTexture);
            m_hOutputTexture = 0;
            return false;
        }
        ++m_nTexturesMade;
        m_TextureBytes[m_hOutputTexture] =
            uint64_t(m_nOutputWidth) * m_nOutputHeight * FormatForDepth(m_nOutputDepth).bytes;
    }
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_hOutputTexture, 0);
    m_hAttached = m_hOutputTexture;
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void CDXEffectRender::Park(uint32_t texture, bool input, uint32_t width, uint32_t height, uint32_t depth)
{
    if (texture == m_hAttached) {
        // A texture put aside no longer holds this frame's picture.
        if (m_hFramebuffer) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_hFramebuffer);
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        }
        m_hAttached = 0;
    }
    m_Parked.push_back({texture, input, width, height, depth, m_nFrameShape});
}

uint32_t CDXEffectRender::TakeParked(bool input, uint32_t width, uint32_t height, uint32_t depth)
{
    for (auto parked = m_Parked.begin(); parked != m_Parked.end(); ++parked) {
        if (parked->bInput == input && parked->nWidth == width && parked->nHeight == height &&
            parked->nDepth == depth) {
            const uint32_t texture = parked->hTexture;
            m_Parked.erase(parked);
            return texture;
        }
    }
    return 0;
}

void CDXEffectRender::DropParked(bool all)
{
    Scope scope(m_Context);
    const bool bound = m_bInitialized && scope.Bound();
    std::vector<SParkedTexture> kept;
    for (const SParkedTexture& parked : m_Parked) {
        if (!all && parked.nShape >= m_nPreviousFrameShape) {
            kept.push_back(parked);
        } else if (bound) {
            DeleteTexture(parked.hTexture);
        } else {
            m_TextureBytes.erase(parked.hTexture);
            m_Serials.erase(parked.hTexture);
        }
    }
    m_Parked = std::move(kept);
}

uint32_t CDXEffectRender::SetInputStream(uint32_t index, SInputStreamInfo* slot, uint32_t pitch, const void* data)
{
    Scope scope(m_Context);
    if (!m_bInitialized || !scope.Bound())
        return FX_FAIL;
    if (!slot || !data || index >= kMaxInputs)
        return FX_BADARG;
    const uint32_t width = slot->nTexWidth;
    const uint32_t height = slot->nTexHeight;
    if (!FitsTexture(width, height))
        return FX_FAIL;
    const SPixelFormat format = FormatForDepth(slot->nDepth);
    if (!slot->hTexture) {
        // A texture of this size and depth put aside when the frames changed is written again.
        slot->hTexture = TakeParked(true, width, height, slot->nDepth);
        if (slot->hTexture)
            m_InputStorage[index] = SInputStorage{slot->hTexture, width, height, slot->nDepth};
        else
            glGenTextures(1, &slot->hTexture);
        if (!slot->hTexture)
            return FX_FAIL;
    }
    glBindTexture(GL_TEXTURE_2D, slot->hTexture);

    const size_t rowBytes = size_t(width) * format.bytes;
    const size_t imageRows = std::min(slot->nHeight, height);
    const void* pixels = data;
    GLint rowLength = 0;
    // The caller's rows can be read in place when GL can step over them: it skips the padding
    // after each row. Top-down rows that fill the texture go up one by one, each into its
    // turned-over place, with no copy of our own.
    const bool inPlace = pitch >= rowBytes && pitch % format.bytes == 0;
    const bool rowByRow = m_nOrientation && inPlace && imageRows == height;
    if (inPlace && (!m_nOrientation || rowByRow)) {
        if (pitch != rowBytes)
            rowLength = static_cast<GLint>(pitch / format.bytes);
    } else {
        uint8_t* staging = Staging(rowBytes * height);
        if (!staging)
            return FX_FAIL;
        const size_t copied = std::min<size_t>(pitch, rowBytes);
        for (size_t r = 0; r < imageRows; ++r) {
            uint8_t* row = staging + (m_nOrientation ? imageRows - 1 - r : r) * rowBytes;
            std::memcpy(row, static_cast<const uint8_t*>(data) + r * pitch, copied);
            // Rows shorter than the texture are completed with zeros, never old memory.
            std::memset(row + copied, 0, rowBytes - copied);
        }
        if (imageRows < height)
            std::memset(staging + imageRows * rowBytes, 0, (height - imageRows) * rowBytes);
        pixels = staging;
    }

    const GLenum layout = m_bSwizzledInputs ? GL_RGBA : GL_BGRA;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    SInputStorage& storage = m_InputStorage[index];
    bool stored = true;
    if (storage.hTexture != slot->hTexture || storage.nWidth != width || storage.nHeight != height ||
        storage.nDepth != slot->nDepth) {
        stored = AllocateTexture(format, width, height, rowByRow ? nullptr : pixels, layout);
        if (stored && m_bSwizzledInputs)
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kBgraSwizzle);
        storage = stored ? SInputStorage{slot->hTexture, width, height, slot->nDepth} : SInputStorage();
        if (stored) {
            m_TextureBytes[slot->hTexture] = uint64_t(rowBytes) * height;
            ++m_nTexturesMade;
        }
        if (!rowByRow)
            pixels = nullptr;  // uploaded with the storage
    }
    if (stored && rowByRow) {
        for (size_t r = 0; r < imageRows; ++r)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(height - 1 - r), static_cast<GLsizei>(width), 1,
                layout, format.type, static_cast<const uint8_t*>(data) + r * pitch);
    } else if (stored && pixels) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), layout,
            format.type, pixels);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!stored)
        return FX_FAIL;

    Touch(slot->hTexture);
    if (CMEShaderEffect* effect = GetEffect())
        effect->SetTexture({slot->name.str(), slot->hTexture, reinterpret_cast<XFX3DTEXTURE*>(slot->hParam)});
    return FX_OK;
}

uint32_t CDXEffectRender::ReleaseInputStream(uint32_t index, SInputStreamInfo* slot)
{
    if (!slot)
        return FX_BADARG;
    Scope scope(m_Context);
    const bool bound = m_bInitialized && scope.Bound();
    const SInputStorage storage = index < kMaxInputs ? m_InputStorage[index] : SInputStorage();
    if (slot->hTexture && bound && storage.hTexture == slot->hTexture) {
        Park(slot->hTexture, true, storage.nWidth, storage.nHeight, storage.nDepth);
    } else if (slot->hTexture && bound) {
        DeleteTexture(slot->hTexture);
    } else {
        m_Serials.erase(slot->hTexture);
        m_TextureBytes.erase(slot->hTexture);
    }
    slot->hTexture = 0;
    if (index < kMaxInputs)
        m_InputStorage[index] = SInputStorage();
    return FX_OK;
}

uint32_t CDXEffectRender::CreateOutputStream(SEffectTexture* texture, uint32_t width, uint32_t height)
{
    Scope scope(m_Context);
    if (!m_bInitialized || !scope.Bound())
        return FX_FAIL;
    if (!texture)
        return FX_BADARG;
    // A texture is created once per size: the caller releases it first.
    if (texture->hTexture)
        return FX_FAIL;
    if (!texture->nWidth)
        texture->nWidth = width;
    if (!texture->nHeight)
        texture->nHeight = height;
    if (!FitsTexture(texture->nWidth, texture->nHeight))
        return FX_FAIL;
    texture->hTexture = TakeParked(false, texture->nWidth, texture->nHeight, texture->nDepth);
    if (!texture->hTexture) {
        glGenTextures(1, &texture->hTexture);
        if (!texture->hTexture)
            return FX_FAIL;
        glBindTexture(GL_TEXTURE_2D, texture->hTexture);
        if (!AllocateTexture(FormatForDepth(texture->nDepth), texture->nWidth, texture->nHeight, nullptr)) {
            glDeleteTextures(1, &texture->hTexture);
            texture->hTexture = 0;
            return FX_FAIL;
        }
        ++m_nTexturesMade;
        m_TextureBytes[texture->hTexture] =
            uint64_t(texture->nWidth) * texture->nHeight * FormatForDepth(texture->nDepth).bytes;
    }
    Touch(texture->hTexture);
    if (CMEShaderEffect* effect = GetEffect())
        effect->SetTexture({texture->name.str(), texture->hTexture, texture->hHandle});
    return FX_OK;
}

uint32_t CDXEffectRender::ReleaseOutputStream(SEffectTexture* texture)
{
    if (!texture)
        return FX_BADARG;
    Scope scope(m_Context);
    texture->bCleared = false;
    if (texture->hTexture && m_bInitialized && scope.Bound()) {
        Park(texture->hTexture, false, texture->nWidth, texture->nHeight, texture->nDepth);
    } else {
        m_Serials.erase(texture->hTexture);
        m_TextureBytes.erase(texture->hTexture);
    }
    texture->nWidth = texture->nHeight = 0;
    texture->hTexture = 0;
    return FX_OK;
}

uint32_t CDXEffectRender::GetOutputBuffer(uint32_t width, uint32_t height, uint32_t pitch, void* buffer)
{
    Scope scope(m_Context);
    if (!m_bInitialized || !scope.Bound() || !buffer || !m_hFramebuffer)
        return FX_FAIL;
    const SPixelFormat format = FormatForDepth(m_nOutputDepth);
    const size_t rowBytes = size_t(width) * format.bytes;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_hFramebuffer);
    if (!m_hAttached && !MakeOutputTexture())
        return FX_FAIL;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if ((!m_nOrientation || m_bPackInvert) && pitch >= rowBytes && pitch % format.bytes == 0) {
        // Straight into the caller's rows, no copy of our own; top-down rows are turned over
        // by the driver as it reads.
        glPixelStorei(GL_PACK_ROW_LENGTH, pitch != rowBytes ? static_cast<GLint>(pitch / format.bytes) : 0);
        if (m_nOrientation)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, format.type, buffer);
        if (m_nOrientation)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return FX_OK;
    }
    if (!FitsTexture(width, height))
        return FX_FAIL;
    uint8_t* staging = Staging(rowBytes * height);
    if (!staging)
        return FX_FAIL;
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, format.type, staging);
    const size_t copied = std::min<size_t>(pitch, rowBytes);
    for (size_t i = 0; i < height; ++i) {
        const size_t source = m_nOrientation ? height - 1 - i : i;
        std::memcpy(static_cast<uint8_t*>(buffer) + i * size_t(pitch), staging + source * rowBytes, copied);
    }
    return FX_OK;
}

void CDXEffectRender::ReleaseFrameMemory()
{
    Scope scope(m_Context);
    ReleaseFrameTextures();
    DropParked(true);
    ReleaseOutputBuffer();
    LetGoOfDrawingState();
    m_pStaging.reset();
    m_nStagingSize = 0;
}

void CDXEffectRender::ReleaseDrawnInputs()
{
    Scope scope(m_Context);
    ReleaseFrameInputs();
    DropParked(true);
}

uint64_t CDXEffectRender::GetLiveTextureBytes() const
{
    uint64_t bytes = 0;
    for (const auto& [texture, size] : m_TextureBytes)
        bytes += size;
    return bytes;
}

uint8_t* CDXEffectRender::Staging(size_t bytes)
{
    if (!m_pStaging || bytes > m_nStagingSize) {
        m_pStaging.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]);
        m_nStagingSize = m_pStaging ? bytes : 0;
    }
    return m_pStaging.get();
}

uint32_t CDXEffectRender::LoadEffect(const char* text, uint32_t length)
{
    Scope scope(m_Context);
    if (!scope.Bound()) {
        FreeEffect();
        return FX_FAIL;
    }
    return CEffectRenderer::LoadEffect(text, length);
}

uint32_t CDXEffectRender::Render()
{
    Scope scope(m_Context);
    if (!scope.Bound())
        return FX_FAIL;
    m_FrameDeadline = std::chrono::steady_clock::now() + m_FrameLimit;
    m_bOutOfTime = false;
    const uint32_t result = CEffectRenderer::Render();
    if (m_nShape != m_nFrameShape) {
        m_nPreviousFrameShape = m_nFrameShape;
        m_nFrameShape = m_nShape;
    }
    DropParked(false);
    if (!m_bOutOfTime)
        return result;
    const CFxString line = CErrorsContainer::MakeString("Effect '%s': its frame ran past the limit of %lld s",
        GetEffectName().str().c_str(), static_cast<long long>(m_FrameLimit.count() / 1000));
    std::printf("%s\n", line.str().c_str());
    CErrorsContainer::GetInstance().AddError(line);
    return FX_FAIL;
}

void CDXEffectRender::FreeEffect()
{
    Scope scope(m_Context);
    CEffectRenderer::FreeEffect();
    DropParked(true);
}

uint32_t CDXEffectRender::OnRender()
{
    CMEShaderEffect* effect = GetEffect();
    if (!m_bInitialized || !effect)
        return FX_FAIL;
    glViewport(0, 0, static_cast<GLsizei>(m_nOutputWidth), static_cast<GLsizei>(m_nOutputHeight));
    effect->BeginRender();
    return FX_OK;
}

uint32_t CDXEffectRender::OnRenderSingleProcess(SEffectTexture* texture, SProcessInfo* process)
{
    if (!m_bInitialized || !texture || !texture->hTexture || !process)
        return FX_FAIL;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->hTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The target must not stay bound for sampling while it is drawn into.
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture->hTexture, 0);
    m_hAttached = texture->hTexture;
    // A target that cannot be drawn into is a failed process, not an empty one.
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
        return FX_FAIL;
    // Every target is drawn whole, at its own size.
    glViewport(0, 0, static_cast<GLsizei>(texture->nWidth), static_cast<GLsizei>(texture->nHeight));
    m_nTargetWidth = texture->nWidth;
    m_nTargetHeight = texture->nHeight;
    // A kept full-frame process whose texture holds what it drew last, from the same values
    // and the same texture contents, is not drawn again. It stays attached all the same: the
    // last process's texture is the frame's picture.
    std::vector<uint32_t> drawnFrom;
    if (process->bKeep && process->geometry.IsEmpty()) {
        drawnFrom = DrawnFrom(process);
        const auto held = m_Serials.find(texture->hTexture);
        if (process->nDrawnSerial && held != m_Serials.end() && held->second == process->nDrawnSerial &&
            drawnFrom == process->drawnFrom)
            return FX_OK;
    }
    if (!texture->bCleared) {
        glClear(GL_COLOR_BUFFER_BIT);
        texture->bCleared = true;
    }
    // A geometry word this renderer cannot draw leaves the target empty: a failed process.
    uint32_t result = FX_FAIL;
    if (process->geometry.IsEmpty())
        result = RenderDefaultProcess(process);
    else if (process->geometry == "auto_mesh1")
        result = RenderMesh1(process);
    else if (process->geometry == "auto_particle1")
        result = RenderParticle1(process);
    texture->bCleared = false;
    const uint64_t serial = Touch(texture->hTexture);
    const bool kept = process->bKeep && !FxFailed(result);
    process->drawnFrom = kept ? std::move(drawnFrom) : std::vector<uint32_t>();
    process->nDrawnSerial = kept ? serial : 0;
    return result;
}

uint64_t CDXEffectRender::Touch(uint32_t texture)
{
    return m_Serials[texture] = ++m_nSerial;
}

std::vector<uint32_t> CDXEffectRender::DrawnFrom(SProcessInfo* process)
{
    std::vector<uint32_t> from;
    CMEShaderEffect* effect = GetEffect();
    uint32_t passes = 0;
    if (!effect || FxFailed(effect->SetTechnique(process->hTechnique)) || FxFailed(effect->Begin(&passes, 0)))
        return from;
    for (uint32_t i = 0; i < passes; ++i) {
        if (!effect->CheckCondition(nullptr, effect->GetPass(process->hTechnique, i)) || FxFailed(effect->BeginPass(i)))
            continue;
        from.push_back(i);
        from.insert(from.end(), effect->PassValues().begin(), effect->PassValues().end());
        for (uint32_t texture : effect->PassTextures()) {
            const auto held = m_Serials.find(texture);
            const uint64_t serial = held == m_Serials.end() ? 0 : held->second;
            from.push_back(static_cast<uint32_t>(serial));
            from.push_back(static_cast<uint32_t>(serial >> 32));
        }
        from.push_back(0xFFFFFFFFu);
        effect->EndPass();
    }
    effect->End();
    return from;
}

// Selects the process's technique and draws every pass whose condition holds, each between
// BeginPass and EndPass. The result is that of Begin, or a failure when a pass could not
// begin (it is not drawn: it would have drawn with whatever program was current) or when no
// pass was drawn at all (the target holds no picture of this frame).
uint32_t CDXEffectRender::DrawPasses(SProcessInfo* process, const std::function<void()>& draw)
{
    CMEShaderEffect* effect = GetEffect();
    _FX3DXTECHNIQUE_DESC description;
    uint32_t result = effect->GetTechniqueDesc(process->hTechnique, &description);
    if (FxFailed(result))
        return result;
    effect->SetTechnique(process->hTechnique);
    uint32_t passes = 0;
    result = effect->Begin(&passes, 0);
    if (FxFailed(result))
        return result;
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < passes; ++i) {
        if (!effect->CheckCondition(nullptr, effect->GetPass(process->hTechnique, i)))
            continue;
        if (FxFailed(effect->BeginPass(i))) {
            result = FX_FAIL;
            continue;
        }
        const bool whole = DrawInBands(draw);
        effect->EndPass();
        if (!whole) {
            // Out of time: nothing more of this frame is drawn.
            effect->End();
            return FX_FAIL;
        }
        ++drawn;
        ++m_nPassesDrawn;
    }
    effect->End();
    return drawn ? result : FX_FAIL;
}

bool CDXEffectRender::DrawInBands(const std::function<void()>& draw)
{
    using Clock = std::chrono::steady_clock;
    // The first band is an eighth of the target (32 rows at least); each next one is sized to
    // take about a quarter of a second at the pace of the last, and is at most sixteen times
    // as tall. A fast pass thus takes two bands; a slow one is looked at every quarter of a
    // second or so.
    constexpr GLint kFirstBand = 32;
    constexpr GLint kGrowth = 16;
    constexpr auto kBandTime = std::chrono::milliseconds(250);
    if (m_bOutOfTime || Clock::now() >= m_FrameDeadline)
        return !(m_bOutOfTime = true);
    const GLint rows = static_cast<GLint>(m_nTargetHeight);
    const GLsizei width = static_cast<GLsizei>(m_nTargetWidth);
    if (rows <= kFirstBand) {
        draw();
        return true;
    }
    glEnable(GL_SCISSOR_TEST);
    GLint band = std::max(kFirstBand, rows / 8);
    for (GLint y = 0; y < rows;) {
        const GLint height = std::min(band, rows - y);
        const Clock::time_point start = Clock::now();
        glScissor(0, y, width, height);
        draw();
        y += height;
        if (y >= rows)
            break;
        glFinish();
        const Clock::time_point now = Clock::now();
        if (now >= m_FrameDeadline) {
            m_bOutOfTime = true;
            break;
        }
        const double perRow = std::chrono::duration<double>(now - start).count() / height;
        const double fits = perRow > 0 ? std::chrono::duration<double>(kBandTime).count() / perRow : double(rows);
        band = static_cast<GLint>(std::clamp(fits, double(kFirstBand), double(band) * kGrowth));
    }
    glDisable(GL_SCISSOR_TEST);
    return !m_bOutOfTime;
}

uint32_t CDXEffectRender::RenderDefaultProcess(SProcessInfo* process)
{
    if (!process || !process->hTechnique || !m_bInitialized || !GetEffect())
        return FX_FAIL;
    return DrawPasses(process, FxDrawFullFrameQuad);
}

uint32_t CDXEffectRender::RenderMesh1(SProcessInfo* process)
{
    if (!process || !process->hTechnique || !m_bInitialized || !GetEffect())
        return FX_FAIL;
    // Only a mesh request the builder accepted holds vertices and indices to draw.
    const SGeometry& geometry = m_Geometry;
    if (!geometry.pBuffer || geometry.nKind != FX_GEOMETRY_MESH || geometry.nColumns < 2 ||
        geometry.nColumns > FX_GEOMETRY_MAX_COLUMNS || geometry.nRows < 2 || geometry.nRows > FX_GEOMETRY_MAX_ROWS)
        return FX_FAIL;
    const size_t points = size_t(geometry.nColumns) * geometry.nRows;
    const GLsizei indices = static_cast<GLsizei>(6 * (geometry.nColumns - 1) * (geometry.nRows - 1));
    FX_CUSTOMVERTEXL* vertices = GeometryVertices(geometry);
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(points * sizeof(FX_CUSTOMVERTEXL));

    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.004f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_LIGHTING);

    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(points * 6 * sizeof(int32_t)),
        GeometryIndices(geometry), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(FX_CUSTOMVERTEXL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(FX_CUSTOMVERTEXL, position)));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(FX_CUSTOMVERTEXL, normal)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(FX_CUSTOMVERTEXL, color)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(FX_CUSTOMVERTEXL, tu)));

    // Front side with clockwise front faces, then the back side with counter-clockwise ones;
    // every pass ends on the front side again.
    const uint32_t result = DrawPasses(process, [&] {
        glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
        TurnMesh(vertices, points, true);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices);
        glFrontFace(GL_CCW);
        glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
        TurnMesh(vertices, points, false);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices);
        glFrontFace(GL_CW);
    });

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    return result;
}

// Particle requests are carried for the effect's own use; the process draws as a full frame.
uint32_t CDXEffectRender::RenderParticle1(SProcessInfo* process)
{
    return RenderDefaultProcess(process);
}

uint32_t CDXEffectRender::Get3DCaps(_FX3DCAPS*)
{
    return FX_OK;
}

uint32_t CDXEffectRender::GetEffectOutputTexture(SEffectTexture*, uint32_t, uint32_t, uint32_t, void*)
{
    return FX_FAIL;
}
