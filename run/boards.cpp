/*
 * Holds the board list as two parallel tables, filled together from one array so that an index
 * means the same board in both.
 */
#include "run/boards.h"

#include <utility>

std::vector<std::string> BoardKeys;
std::vector<std::string> BoardTitles;

void BuildBoardTable() {
  static const std::pair<const char*, const char*> kBoards[] = {
      {"nat", "Nature"},       {"arch", "Architecture"},  {"art", "Artwork"},
      {"auto", "Automobiles"}, {"anim", "Animals"},       {"astro", "Astronomy"},
      {"food", "Food"},        {"flora", "Plants"},       {"maps", "Maps"},
      {"sea", "Seascapes"},    {"sky", "Skies"},          {"city", "Cityscapes"},
      {"mech", "Machines"},    {"rail", "Railways"},      {"craft", "Handicraft"},
      {"paper", "Wallpapers"}, {"retro", "Retro design"}, {"misc", "Miscellaneous"},
  };
  // Clearing first makes a second call rebuild the tables instead of doubling them.
  BoardKeys.clear();
  BoardTitles.clear();
  for (const auto& [key, name] : kBoards) {
    BoardKeys.push_back(key);
    // The pair "nat", "Nature" becomes "/nat/ - Nature".
    std::string title = "/";
    title.append(key).append("/ - ").append(name);
    BoardTitles.push_back(std::move(title));
  }
}
