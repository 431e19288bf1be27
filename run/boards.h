// The fixed list of boards the control panel offers.
#pragma once

#include <string>
#include <vector>

/// Board keys, the path segment that names a board on the board host.
extern std::vector<std::string> BoardKeys;
/// Display titles in the same order: "/" + key + "/ - " + name.
extern std::vector<std::string> BoardTitles;

/// Fills both tables; called once at start-up.
void BuildBoardTable();
