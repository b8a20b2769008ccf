#pragma once
// The paths a recent-list file holds, as the plug-in and the menu helper read them back.
#include <string>
#include <vector>

// The paths of a recent list file's section ("MRU_<library>"), most recent first.
std::vector<std::string> RecentList(const std::string& file, const std::string& section);
