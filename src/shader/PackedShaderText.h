#pragma once
// Shader text stored packed in an effect file: the zlib stream of the text, each byte
// written as two capital letters, low nibble first ("A" is 0, "P" is 15), with the
// "S_SRC" attribute "S<length>" giving the unpacked length.
#include <cstddef>
#include <string>

// Largest unpacked shader text accepted (a bound against hostile declared lengths).
constexpr size_t FX_MAX_SHADER_TEXT = 16u << 20;

// Unpacks the letters when sSrc marks them as packed ("S" and a length above 0). Returns true
// and the text when that worked; false (text untouched) when the text is not packed, the
// letters do not decompress, or the real text is longer than the declared length.
bool FxUnpackShaderText(const std::string& letters, const std::string& sSrc, std::string& text);
