#pragma once

#include <cstdint>
#include <string>

/// Registers every file of the folder (and its subfolders when `recursive`), deleting duplicates;
/// calls OnFinished at the end when `notify`.
void ScanFolder(const std::string& folder, int32_t recursive, int32_t notify);
