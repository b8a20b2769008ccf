#include "script/ScriptNumbers.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

std::string ScriptFormatInt(int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string ScriptFormatFixed(double value)
{
    // The longest fixed text of a double is 309 integer digits, a sign, a point and six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

double ScriptStrtod(const char* text, char** end)
{
    const locale_t classic = ClassicLocale();
    if (!classic)
        return std::strtod(text, end);
    return strtod_l(text, end, classic);
}

double ScriptAtof(const char* text)
{
    return ScriptStrtod(text, nullptr);
}

int ScriptAtoi(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

int32_t ScriptDoubleToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float ScriptNarrowToFloat(double value)
{
    // Halfway between the largest float and 2^128 rounds up (to even), so that is where the
    // infinities begin.
    constexpr double kOverflow = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (value >= kOverflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
