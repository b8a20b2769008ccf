/*
 * Reads a section text field by field, stopping early where the text ends.
 */
#include "controls/FxSectionParser.h"

#include "controls/FxAnnotationFields.h"

int CFxSectionParser::ParseString(std::string text)
{
    static const std::string prefix = "_SECTION";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return 1;
    std::string rest = FxAnnotationFields::AfterPrefix(text, prefix.size());
    // The title is stored even when no ';' follows it; the text then ends here.
    if (rest.empty() || !FxAnnotationFields::ReadField(rest, m_strName) || rest.empty())
        return 1;

    // The button tests are independent: "BUTTONC" is a button (2) and a closed one (4).
    std::string field;
    FxAnnotationFields::ReadField(rest, field);
    static const struct {
        const char* start;
        uint32_t flag;
    } buttons[] = {{"BUTTON", 2}, {"BUTTONC", 4}, {"BUTTONI", 0x10}, {"BUTTONM", 8}};
    for (const auto& button : buttons) {
        if (field.compare(0, std::char_traits<char>::length(button.start), button.start) == 0)
            m_nFlags |= button.flag;
    }
    if (rest.empty())
        return 1;

    // A last field is read twice: in "_SECTION|Look;[BASE]Film" the second field matches no
    // button, stays in place and is read again as base "Film".
    FxAnnotationFields::ReadField(rest, field);
    if (FxAnnotationFields::ReadBase(field, m_strBase)) {
        m_nFlags |= 1;
        m_nBase = 1;
    }
    return 1;
}
