// Where tests keep the archive: in a folder of each test's own, never in the user's data folder,
// whose place the desktop's trash shares.
#pragma once

#include <string>

/// From now on DiscardArchivePath() answers `path` instead of the place of the environment; an
/// empty path goes back to that.
void SetDiscardArchivePathForTesting(const std::string& path);
