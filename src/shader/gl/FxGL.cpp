/*
 * Looks up extensions in the current context's list and draws a full-frame quad.
 */
#include "shader/gl/FxGL.h"

#include <cstring>

bool FxGLHasExtension(const char* name)
{
    if (!name || !*name)
        return false;
    // The compatibility profile keeps the single extension string at every version.
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer name is skipped and the search goes on behind it, since the exact name
    // may still follow.
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

void FxDrawFullFrameQuad()
{
    // Each texture coordinate must precede its vertex, because glVertex3f takes the current one.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
}
