#pragma once
// Helpers shared by the fuzzing harnesses: the input as text, as a file below a scratch root,
// and a quiet standard output (parsers print their errors there, which would only slow the
// run down).
#include <cstddef>
#include <cstdint>
#include <string>

// The input bytes as a text (zero bytes kept; c_str() ends at the first one).
inline std::string FuzzText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Points VELQUIN_ROOT at a fresh scratch folder whose name holds "Velquin", sends standard
// output to /dev/null, and returns the folder. Called once from LLVMFuzzerInitialize.
const std::string& FuzzScratchRoot();

// Writes the bytes to a file of that name in the scratch folder and returns its path.
std::string FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);
