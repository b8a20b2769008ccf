#pragma once
// The one point where the render server hands a frame to the engine. ProcessExt builds the
// frame record (tagDSADAPTER) of every checked request and calls iProcessFrame with the
// server's engine and the request's host code; the output plane then holds the result.
//
// The frame entry over CFxEngine (ProcessFrame and its tiling) is built beside the engine.
// Until it is, QivServer links the stand-in target fx_server_standin, which has no engine:
// ServerEngine() is null and iProcessFrame leaves the planes as they are, which is also what
// the frame entry does with a null engine, so every request goes back unchanged.
// To replace it: define ServerEngine() (address of the process-wide engine gEng) and
// iProcessFrame (calling ProcessFrame) in this folder, and drop fx_server_standin.

// The process-wide engine gEng of the render server, untyped; null while there is none.
void* ServerEngine();

// Renders one frame record (a tagDSADAPTER*) with the engine; host is the host code.
void iProcessFrame(void* engine, void* record, int host);
