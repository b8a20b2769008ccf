#pragma once
// Number text of effect files, read the way the files were always read (atoi, atof) but
// without the traps: integers saturate instead of overflowing, and a decimal point is a
// point whatever locale the host process runs under.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace FxEffectNumbers {

inline int ToInt(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

inline double ToDouble(const std::string& text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

inline float ToFloat(const std::string& text)
{
    return static_cast<float>(ToDouble(text));
}

} // namespace FxEffectNumbers
