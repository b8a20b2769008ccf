/*
 * Parse splits a pattern into the text before and after its number field, plus a padding width,
 * and Name joins those around a number, so Name needs an earlier Parse that returned true.
 */
#include "pictures/FxFramePattern.h"

#include <string>

bool FxFramePattern::Parse(const std::string& name)
{
    std::string text[2];
    int fields = 0;
    int width = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            text[fields > 0 ? 1 : 0] += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text[fields > 0 ? 1 : 0] += '%';
            ++i;
            continue;
        }
        size_t at = i + 1;
        int digits = 0;
        if (at < name.size() && name[at] == '0') {
            ++at;
            if (at < name.size() && name[at] >= '1' && name[at] <= '9')
                digits = name[at++] - '0';
            else
                return false;
        }
        // A second field fails here, as does a '%' at the end of the name.
        if (at >= name.size() || name[at] != 'd' || ++fields > 1)
            return false;
        width = digits;
        i = at;
    }
    if (fields != 1)
        return false;
    // Members change only on success; a failed Parse keeps the previous pattern.
    m_before = text[0];
    m_after = text[1];
    m_width = width;
    return true;
}

std::string FxFramePattern::Name(int number) const
{
    std::string digits = std::to_string(number < 0 ? -number : number);
    // Zeros pad the digits alone, before the sign is added: width 3 turns 7 into "007" and -7 into
    // "-007", while 1234 stays whole.
    if (digits.size() < size_t(m_width))
        digits.insert(0, size_t(m_width) - digits.size(), '0');
    return m_before + (number < 0 ? "-" : "") + digits + m_after;
}
