#pragma once

#include <cstdint>
#include <string>

/// Registers every file of the folder (and its subfolders when `recursive`), deleting duplicates;
/// calls OnFinished at the end when `notify`. Stops before the next file, with AbortRequested
/// raised, once RunOptions.ScanShouldStop (when set) answers true; it still notifies.
void ScanFolder(const std::string& folder, int32_t recursive, int32_t notify);
