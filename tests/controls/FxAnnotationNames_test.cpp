// The description's vocabulary is the words stored effect files and descriptions carry: each
// name is spelt as they spell it, and no two names share a word.
#include "controls/FxAnnotationNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Pairs each vocabulary constant with its literal spelling in one table, checks them entry by
// entry, and gathers the constants in a set to show that they are all different.
TEST(AnnotationNames, AreTheWordsStoredEffectsCarry)
{
    const struct {
        const char* name;
        const char* word;
    } cases[] = {
        {FxAnnotation::ID, "ID"}, {FxAnnotation::Name, "Name"}, {FxAnnotation::UIName, "UIName"},
        {FxAnnotation::LongName, "LongName"}, {FxAnnotation::UIType, "UIType"},
        {FxAnnotation::UIWidget, "UIWidget"}, {FxAnnotation::UIControl, "UIControl"},
        {FxAnnotation::UISubType, "UISubType"}, {FxAnnotation::UIFlags, "UIFlags"},
        {FxAnnotation::UIHelp, "UIHelp"}, {FxAnnotation::UITopic, "UITopic"},
        {FxAnnotation::UISubTopic, "UISubTopic"}, {FxAnnotation::UISection, "UISection"},
        {FxAnnotation::UICondition, "UICondition"}, {FxAnnotation::UIHost, "UIHost"},
        {FxAnnotation::UIRange, "UIRange"}, {FxAnnotation::UIMin, "UIMin"}, {FxAnnotation::UIMax, "UIMax"},
        {FxAnnotation::Bounds, "Bounds"}, {FxAnnotation::UIItems, "UIItems"},
        {FxAnnotation::Interpolation, "Interpolation"}, {FxAnnotation::integrate, "integrate"},
        {FxControlWord::slider, "slider"}, {FxControlWord::angle, "angle"}, {FxControlWord::color, "color"},
        {FxControlWord::menu, "menu"}, {FxControlWord::option, "option"}, {FxControlWord::tarle, "tarle"},
        {FxControlWord::ctarle, "ctarle"}, {FxControlWord::starle, "starle"},
        {FxControlWord::random, "random"}, {FxControlWord::autoRandom, "auto_random"},
    };
    // Holds std::string values, so equal spellings collapse into one entry even when they come
    // from separate constants.
    std::set<std::string> words;
    for (const auto& c : cases) {
        // Compares characters, not pointers, and minds upper and lower case. A constant's
        // identifier may differ from its word: autoRandom has to read "auto_random".
        EXPECT_STREQ(c.name, c.word);
        words.insert(c.name);
    }
    // A shared word is stored once and leaves the set smaller than the table: with 32 entries, two
    // that both read "menu" would give 31.
    EXPECT_EQ(words.size(), std::size(cases));
}

} // namespace
