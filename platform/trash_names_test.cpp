// The trash folders told by their names, the same rules on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/trash.h"

TEST(Trash, TellsTheTrashFoldersOfAVolumeByName) {
  const std::pair<const char*, bool> cases[] = {
      {".Trash", true},
      {".Trash-0", true},
      {".Trash-1000", true},
      {".Trash-", false},
      {".Trash-x", false},
      {".Trash-10x", false},
      {"Trash", false},
      {".trash-1000", false},
      {".Trash.1", false},
      {"x.Trash-1000", false},
      // Windows' Recycle Bin, whose names have no case.
      {"$RECYCLE.BIN", true},
      {"$Recycle.Bin", true},
      {"RECYCLE.BIN", false},
      {"$RECYCLE.BIN.old", false},
  };
  for (const auto& [name, trash] : cases) EXPECT_EQ(fs::IsVolumeTrashName(name), trash) << name;
}

TEST(Trash, TellsATrashFolderByItsNameAndShape) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // the folders it holds
    bool trash;
  };
  const Case cases[] = {
      // A home's trash, whoever's and wherever: "Trash" with both of its folders.
      {"Trash", {"files", "info"}, true},
      {"Trash", {"files", "info", "expunged"}, true},
      {"Trash", {"files"}, false},
      {"Trash", {"info"}, false},
      {"Trash", {}, false},
      {"trash", {"files", "info"}, false},
      {"Trash-old", {"files", "info"}, false},
      {"Pictures", {"files", "info"}, false},
      // A volume's, by its name alone, made or not.
      {".Trash", {}, true},
      {".Trash-1234", {}, true},
      {".Trash-1234", {"files", "info"}, true},
      {".Trash-me", {"files", "info"}, false},
      {"$RECYCLE.BIN", {}, true},
  };
  for (const Case& c : cases) {
    const auto holds = [&](const std::string& name) {
      return std::find(c.folders.begin(), c.folders.end(), name) != c.folders.end();
    };
    EXPECT_EQ(fs::IsTrashFolder(c.name, holds), c.trash) << c.name << " " << c.folders.size();
  }
}
