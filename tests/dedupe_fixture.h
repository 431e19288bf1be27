// The starting point of every test of the duplicate index: fresh indexes, a temporary folder and
// a recorder of what the index reports.
#pragma once

#include <gtest/gtest.h>

#include "dedupe/duplicate_index.h"
#include "dedupe/image_entry.h"
#include "report/run_options.h"
#include "tests/testing.h"

namespace testing_support {

class DedupeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDuplicateDetection();
    ResetIndexes();
    RunOptions = TRunOptions();
  }
  void TearDown() override { RunOptions = TRunOptions(); }
  ScopedTempDir dir;
  HookRecorder hooks;
};

}  // namespace testing_support
