#pragma once
// Splits a topic annotation ("_TOPIC" text) of an effect parameter into its fields: the
// group's title and help, how many parameters the group covers, whether it starts closed,
// and the folder of its base presets. The engine and the plug-in shell build parameter
// groups from it. Construct one parser per text: parsing only adds to the fields.
#include <cstdint>
#include <string>

class CFxTopicParser {
public:
    // 1 when the text begins with "_TOPIC" (its fields are then read), else 0.
    int ParseString(std::string text);

    uint32_t m_nFlags = 0;     // 1 base with a nonzero count, 2 group requested, 4 starts closed
    uint32_t m_nBase = 0;      // 1 when a base field was read
    std::string m_strName;     // the group's title
    std::string m_strHelp;     // the group's help text
    std::string m_strBase;     // the base folder, without "[BASE]"
    int32_t m_nCount = 0;      // 0 none, 128 for a bare "TWIRL", else the number given
};
