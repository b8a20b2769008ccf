/*
 * Reads a topic text through ReadGroup in its non-random form, where only a "C" after "TWIRL"
 * closes the group.
 */
#include "controls/FxTopicParser.h"

#include "controls/FxAnnotationFields.h"

int CFxTopicParser::ParseString(std::string text)
{
    static const std::string prefix = "_TOPIC";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return 0;
    FxAnnotationFields::ReadGroup(FxAnnotationFields::AfterPrefix(text, prefix.size()), false, m_nFlags,
        m_nBase, m_strName, m_strHelp, m_strBase, m_nCount);
    return 1;
}
