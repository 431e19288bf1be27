// A test of the settings file, run in a temporary folder of its own, where "Config.ini" resolves
// (a writable folder of no system: the settings of a portable copy).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "tests/settings_reset.h"
#include "tests/testing.h"

namespace testing_support {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    previous_ = fs::CurrentDirectory();
    ASSERT_TRUE(fs::SetCurrentDirectory(dir.path()));
  }
  void TearDown() override { fs::SetCurrentDirectory(previous_); }
  ScopedTempDir dir;

 private:
  std::string previous_;
};

}  // namespace testing_support
