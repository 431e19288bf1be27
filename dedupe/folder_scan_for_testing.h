// The folder scan as it runs when no thread can be started, for the tests, which could not
// otherwise make that happen.
#pragma once

#include <cstdint>

#include "report/destination.h"

/// ScanFolder with the walk on the calling thread, each batch registered as soon as it is walked.
void ScanFolderOnOneThread(const TDestination& folder, int32_t recursive, int32_t notify);
