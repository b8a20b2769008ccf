#pragma once
// The script language's numeric library: Math.abs ... Math.sqrt and the global sin and cos.
// Registered once per interpreter, after the general built-ins, into the same "Math" object.
// Kept for stored effects: Math.round truncates to 32 bits (1e10 gives -2147483648.0) and
// Math.sqrt works in single precision.
class CTinyJS;

void registerMathFunctions(CTinyJS* tinyJS);
