// Arbitrary bytes as a settings file: reading must neither crash nor read out of bounds, and
// what it loads must survive a save and a second load.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "run/settings.h"
#include "tests/settings_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing_support::ResetSettings();
  ParseSettings(std::string(reinterpret_cast<const char*>(data), size));
  ReadSettingInteger(std::string(reinterpret_cast<const char*>(data), size));

  const std::string folder = SettingFolder, thread = SettingThreadId;
  const int32_t recursive = SettingRecursive;
  ParseSettings(FormatSettings());
  // Values come back trimmed on load, so a loaded value is a fixed point of save and load.
  if (SettingFolder != folder || SettingThreadId != thread || SettingRecursive != recursive)
    std::abort();
  return 0;
}
