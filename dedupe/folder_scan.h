#pragma once

#include <cstdint>

#include "report/destination.h"

/// Registers every file of the folder (and its subfolders when `recursive`), deleting duplicates;
/// calls OnFinished at the end when `notify`. The files are named from `folder.Path`.
void ScanFolder(const TDestination& folder, int32_t recursive, int32_t notify);
