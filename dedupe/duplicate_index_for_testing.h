// A seam through which tests pause the removal of a duplicate, to race two processes that remove
// one pair of files at once; the program never sets it.
#pragma once

#include <string>

/// The steps of removing a duplicate at which the seam is called.
enum class TRemovalStep {
  kCompared,  // judged a duplicate, before any lock is taken
  kLocked,    // both locks held and both files checked, before the file is removed
};

/// Called, when set, at each step with the path of the duplicate.
extern void (*RemovalStepHook)(TRemovalStep step, const std::string& duplicate);
