#pragma once
// Number <-> text conversions shared by the script values, the interpreter and the effect
// bridge. Scripts see numbers only as text ("%d", "%ld" and six-decimal "%f" forms) and read
// text back with the C library's strtol/strtod/atoi/atof rules; these helpers give exactly
// those forms whatever locale the host process runs under, so "0.500000" never becomes
// "0,500000" and "0.5" always reads as one half.
#include <cstdint>
#include <string>

// "%ld" / "%d" text of an integer.
std::string ScriptFormatInt(int64_t value);
// "%f" text of a double (six decimals, "inf", "-inf", "nan", "-nan" as the C library prints them).
std::string ScriptFormatFixed(double value);
// strtod in the "C" locale (leading blanks, sign, hexadecimal floats, inf and nan accepted).
double ScriptStrtod(const char* text, char** end);
// atof in the "C" locale.
double ScriptAtof(const char* text);
// atoi: the C library's (int)strtol(text, 0, 10), wrapping to 32 bits without undefined behaviour.
int ScriptAtoi(const char* text);
// A double truncated toward zero to 32 bits; NaN and values outside the 32-bit range give
// -2147483648 (the processor's "integer indefinite" value that stored effects rely on).
int32_t ScriptDoubleToInt(double value);
// A double narrowed to float as the processor rounds it, values beyond the float range giving
// an infinity, without the undefined behaviour of an out-of-range conversion.
float ScriptNarrowToFloat(double value);
