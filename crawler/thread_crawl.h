#pragma once

#include <cstdint>
#include <string>

#include "crawler/transfer_queue.h"

/// Downloads every image of one thread into `folder`. Standalone, it scans the folder first and
/// reports the end of the run; within a board crawl it does neither. Its transfers run
/// RunOptions.TransfersAtOnce at a time.
void CrawlThread(const std::string& threadId, const std::string& board, const std::string& folder,
                 int32_t recursive, int32_t standalone);

/// The crawl of one thread's page and images through the run's transfer queue, without scan or
/// end of run: the board crawl's step for each thread.
void CrawlThreadPage(TTransferQueue& queue, const std::string& threadId, const std::string& board,
                     const std::string& folder);
