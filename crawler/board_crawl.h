#pragma once

#include <cstdint>
#include <string>

/// Crawls every thread linked from the board's catalog page, in page order, then reports the end
/// of the run.
void CrawlBoard(const std::string& board, const std::string& folder, int32_t recursive);
