#pragma once
// The vocabulary of an effect parameter's description: the names of the annotations a
// parameter carries (the child elements of its variable in an effect file and of its element
// in a description), the control words of "UIType" and the few value words the readers test.
// The effect compiler, the engine's description writer and the plug-in's parameter readers all
// name them from here, so a word is spelt in one place.

namespace FxAnnotation {
inline constexpr const char* ID = "ID";
inline constexpr const char* Name = "Name";
inline constexpr const char* UIName = "UIName";
inline constexpr const char* LongName = "LongName";
inline constexpr const char* UIType = "UIType";
inline constexpr const char* UIWidget = "UIWidget";
inline constexpr const char* UIControl = "UIControl";
inline constexpr const char* UISubType = "UISubType";
inline constexpr const char* UIFlags = "UIFlags";
inline constexpr const char* UIHelp = "UIHelp";
inline constexpr const char* UITopic = "UITopic";
inline constexpr const char* UISubTopic = "UISubTopic";
inline constexpr const char* UISection = "UISection";
inline constexpr const char* UICondition = "UICondition";
inline constexpr const char* UIHost = "UIHost";
inline constexpr const char* UIRange = "UIRange";
inline constexpr const char* UIMin = "UIMin";
inline constexpr const char* UIMax = "UIMax";
inline constexpr const char* Bounds = "Bounds";
inline constexpr const char* UIItems = "UIItems";
inline constexpr const char* Interpolation = "Interpolation";

// The one "Interpolation" value: the parameter is integrated over time.
inline constexpr const char* integrate = "integrate";
} // namespace FxAnnotation

// The control words of "UIType". An "auto_random" control is any word that begins with it.
namespace FxControlWord {
inline constexpr const char* slider = "slider";
inline constexpr const char* angle = "angle";
inline constexpr const char* color = "color";
inline constexpr const char* menu = "menu";
inline constexpr const char* option = "option";
inline constexpr const char* tarle = "tarle";
inline constexpr const char* ctarle = "ctarle";
inline constexpr const char* starle = "starle";
inline constexpr const char* random = "random";
inline constexpr const char* autoRandom = "auto_random";
} // namespace FxControlWord
