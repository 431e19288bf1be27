#pragma once

#include <cstdint>
#include <string>

/// Downloads every image of one thread into `folder`. Standalone, it scans the folder first and
/// reports the end of the run; within a board crawl it does neither.
void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone);
