#pragma once
// How much of the calling thread's stack is left. Hosts run the render library on threads with
// small stacks (512 KB is common), so every recursion of the interpreter (nested statements and
// expressions, calls, copies, JSON text, listings) stops with a script error while a reserve
// is still free, whatever its own level count allows.

// True when less than the reserve is left below the caller's frame.
bool ScriptStackShort();
