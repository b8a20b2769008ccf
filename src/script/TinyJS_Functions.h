#pragma once
// The general built-ins of the script language: exec/eval/trace, Object.dump/clone, the random
// functions, the string, integer, JSON and array functions. Registered once per interpreter,
// right after it is built; random numbers come from the engine's per-thread generator, never
// seeded here.
class CTinyJS;

void registerFunctions(CTinyJS* tinyJS);
