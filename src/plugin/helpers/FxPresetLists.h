#pragma once
// Preset pop-ups: the item text of a pop-up listing a preset folder, the way back from a
// chosen item to its preset file, and the display name of a gradient map. The parameter
// definition builds a pop-up with GetPresets; the changed-parameter command resolves choice c
// (1-based) with GetPresetFile at index c - 3.
//
// Items: "----------" (no preset), "(-" (the host's separator), then the presets directly in
// the folder and the presets of each sub-folder whose name holds a '.' ("Set.2 > X"), 128
// items at most. A choice is resolved against the list that was shown: GetPresets remembers
// the files behind its items for the folder, so files added or removed since, or another
// enumeration order, cannot make a choice load a different preset. A '|' (the item separator)
// in a name is shown as '-', so it cannot split an item. Only names ending ".qiva", ".qivt" or
// ".qivs" are presets, and a name is loaded as the file it names, '\' and all: the list shows
// exactly the files its choices load. The folder argument may use '\' separators.
#include "foundation/FxString.h"

// Most items of a pop-up, the two fixed ones included.
constexpr int FX_PRESET_ITEMS_MAX = 128;

// The display name of a preset file name: without its last 5 characters, then one leading
// digit, a second leading digit and a leading space dropped ("01 Soft.qivt" -> "Soft").
std::string FxPresetDisplayName(const std::string& fileName);

// The pop-up item text of the folder; the number of items (1 for an empty folder string).
int GetPresets(const CFxString& folder, CFxString& items);
// Appends the items of the folder's sub-folders to the count so far; the new count.
int GetSubPresets(const CFxString& folder, CFxString& items, int count);
// The preset file of a 0-based index; 1 with the path, else 0 with an empty path.
int GetPresetFile(const CFxString& folder, CFxString& path, int index);
// The sub-folder part of that lookup; `first` is the number of presets directly in the folder.
int GetSubPresetFile(const CFxString& folder, CFxString& path, int index, int first);
// The display name of a gradient-map reference: its file name without the extension, cut to
// 21 characters + ".." from 24 characters on. False (name unchanged) for an empty reference or
// a name without an extension.
bool GetTarleName(const char* reference, CFxString& name);
