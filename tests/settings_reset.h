// Returns the settings to their start values, as if no settings file had been read.
#pragma once

#include "run/settings.h"

namespace testing_support {

inline void ResetSettings() {
  SettingFolder.clear();
  SettingThreadId.clear();
  SettingRecursive = 0;
  SettingSelections.clear();
  SettingFilters = TImageFilters();
  SettingKeep = TKeepRule::kOldest;
  SettingFolderPerThread = false;
}

}  // namespace testing_support
