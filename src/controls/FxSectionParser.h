#pragma once
// Splits a section annotation ("_SECTION" text) into the section's title, the kind of button
// it shows and the folder of its base presets. Only the plug-in shell lays out sections; the
// engine carries the parser so both read the text alike. Construct one parser per text.
#include <cstdint>
#include <string>

class CFxSectionParser {
public:
    // Always 1; the fields are read only when the text begins with "_SECTION".
    int ParseString(std::string text);

    // 1 base given; 2 button field begins "BUTTON", 4 "BUTTONC", 8 "BUTTONM" (preset pop-up),
    // 0x10 "BUTTONI"
    uint32_t m_nFlags = 0;
    uint32_t m_nBase = 0;      // 1 when a base field was read
    std::string m_strName;
    std::string m_strBase;     // the base folder, without "[BASE]"
};
