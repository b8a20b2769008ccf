#pragma once
// The engine's private OpenGL context: a compatibility-profile desktop GL context without a
// drawable, on the machine's graphics card through the EGL device platform (a hardware device
// before a software one), or on the surfaceless platform where no device serves; everything
// renders into framebuffer objects. One engine owns one context. A context can be current on only one
// thread at a time, so every renderer entry binds it on entry and releases it on exit
// (CScope does both); the engine can then be driven from different threads one at a time.
#include <cstdint>
#include <string>

class CFxOGLContext {
public:
    CFxOGLContext() = default;
    ~CFxOGLContext();
    CFxOGLContext(const CFxOGLContext&) = delete;
    CFxOGLContext& operator=(const CFxOGLContext&) = delete;

    // Creates the context and makes it current on the calling thread: 0, or 0x80004005 when
    // any step fails (then no context remains). An existing context is bound first and kept.
    uint32_t Init(void* unused = nullptr);
    // 0 when there is no context or it cannot be bound here (it is current on another thread);
    // else 1, with the context current on the calling thread.
    int MakeCurrent();
    // Releases the context from the calling thread when it is current here; always 1.
    int ReleaseCurrent();
    // Releases and destroys the context; always 1. The display goes with the last context that
    // uses it: terminated, unless another part of the process had initialised it first.
    int Free();

    bool HasContext() const { return m_hContext != nullptr; }
    // True when this context is current on the calling thread.
    bool IsCurrent() const;
    // The GL renderer that draws, with the EGL platform it was reached through, such as
    // "llvmpipe (LLVM 15.0.6, 256 bits) (EGL device)"; empty unless the context is current here.
    std::string Renderer() const;

    // Binds the context for one renderer entry and, on leaving, releases it again unless it
    // was already current on this thread when the scope began (nested entries stay bound).
    class CScope {
    public:
        explicit CScope(CFxOGLContext& context);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
        // The result of the bind: 1 current, 0 not (see MakeCurrent).
        int Bound() const { return m_bound; }

    private:
        CFxOGLContext& m_context;
        bool m_wasCurrent;
        int m_bound;
    };

private:
    void* m_hContext = nullptr;  // EGLContext
    void* m_hDisplay = nullptr;  // EGLDisplay the context lives on, held while it lives
    const char* m_platform = "";
};
