#pragma once

#include <cstdint>
#include <string>

#include "report/destination.h"

/// Registers every file of the folder (and its subfolders when `recursive`), deleting duplicates;
/// calls OnFinished at the end when `notify`. The files are named from `folder.Path`. Stops before
/// the next file, with AbortRequested raised, once RunOptions.ScanShouldStop (when set) answers
/// true; it still notifies.
void ScanFolder(const TDestination& folder, int32_t recursive, int32_t notify);

/// Registers the file at `path` as a scan registers what it finds (a copy of a kept file goes to
/// the trash), unless the index already holds that very file (the same device and inode, under
/// any path): for a file that appeared in the folder after its scan, so that a later copy of it
/// is found. Anything but a regular file is left alone. Reads at most the file's sample to know.
void RegisterIfNew(const std::string& path);
