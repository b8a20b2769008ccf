/*
 * Reads a random-group text, taking an optional "B" before ReadGroup splits the fields.
 */
#include "controls/FxRandomParser.h"

#include "controls/FxAnnotationFields.h"

int CFxRandomParser::ParseString(std::string text)
{
    static const std::string prefix = "_STOPIC";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t skipped = prefix.size();
    if (text.size() > skipped && text[skipped] == 'B') {
        m_nFlags |= 8;
        ++skipped;
    }
    // "_STOPICB|Noise;Help;TWIRLC4" gives name "Noise", count 4 and flags 8 + 4 + 2 = 14.
    FxAnnotationFields::ReadGroup(FxAnnotationFields::AfterPrefix(text, skipped), true, m_nFlags, m_nBase,
        m_strName, m_strHelp, m_strBase, m_nCount);
    return 1;
}
