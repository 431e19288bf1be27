// What every run does once it has begun, whoever started it: the window's click on "Run!" and the
// command-line program run the same dispatch, so that they log and do the same.
#pragma once

#include <cstdint>
#include <string>

#include "report/destination.h"
#include "report/run_summary.h"

/// Runs a run of this kind to its end, once BeginRun and ResetIndexes have started it: logs the
/// line that announces it, then cleans `folder` of duplicates (a clean-up), downloads thread
/// `thread_id` of `board` into it, or every thread of `board`'s catalog. `board` is a key of the
/// board table; it and `thread_id` go unused where the kind needs neither. The run ends with one
/// call of OnFinished, made by the clean-up or the crawl.
void DispatchRun(TRunKind kind, const std::string& board, const std::string& thread_id,
                 const TDestination& folder, int32_t recursive);
