#pragma once
// The GL entry points the render code calls, in one place: the legacy (compatibility)
// OpenGL API with every extension prototype, so the shader runtime and the back end call
// GL functions directly. Every call needs the engine's context current on the calling thread
// (see CFxOGLContext); nothing here binds a context.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// True when the current context lists the extension (exact name, e.g.
// "GL_EXT_texture_filter_anisotropic").
bool FxGLHasExtension(const char* name);

// Draws the full-frame quad every full-frame pass uses: corners (-1,-1)..(1,1) at z 0 with
// texture coordinates (0,0)..(1,1), through the legacy immediate mode.
void FxDrawFullFrameQuad();
