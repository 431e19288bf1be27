#pragma once

#include <cstdint>
#include <string>

#include "report/destination.h"

/// Crawls every thread linked from the board's catalog page, in page order, then reports the end
/// of the run.
void CrawlBoard(const std::string& board, const TDestination& folder, int32_t recursive);
