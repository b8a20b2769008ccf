#pragma once
// Splits a random-group annotation ("_STOPIC" text) of an effect parameter into the same
// fields as a topic: title, help, parameter count, closed state and base folder. A "B" right
// after the prefix marks the "B" form (flag 8). Construct one parser per text.
#include <cstdint>
#include <string>

class CFxRandomParser {
public:
    // 1 when the text begins with "_STOPIC" (its fields are then read), else 0.
    int ParseString(std::string text);

    uint32_t m_nFlags = 0;     // 1 base with a nonzero count, 2 group requested, 4 starts closed, 8 "B" form
    uint32_t m_nBase = 0;      // 1 when a base field was read
    std::string m_strName;
    std::string m_strHelp;
    std::string m_strBase;
    int32_t m_nCount = 0;      // 0 none, 128 for a bare "TWIRL", else the number given
};
