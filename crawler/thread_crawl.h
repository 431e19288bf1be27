#pragma once

#include <cstdint>
#include <string>

#include "archive/discard_archive.h"
#include "crawler/transfer_queue.h"
#include "report/destination.h"

/// Downloads every image of one thread into `folder`. Standalone, it scans the folder first,
/// keeps watching the thread when RunOptions.Watch asks (crawler/thread_watch.h: a check of the
/// page after a wait, its new images downloaded, until the thread is gone or the run cancelled)
/// and reports the end of the run; within a board crawl it does none of these. Images that an
/// earlier run into the same folder discarded as copies are skipped, while their kept file is
/// there (archive/discard_archive.h). Its transfers run RunOptions.TransfersAtOnce at a time.
/// Videos (WebM, MP4) are downloaded as images are; a link of a type RunOptions.Filters do not
/// take is never asked for, only counted (RunStats.FilteredOut).
void CrawlThread(const std::string& threadId, const std::string& board, const TDestination& folder,
                 int32_t recursive, int32_t standalone);

/// One look at a thread, its page and images, through the run's transfer queue, without scan,
/// watch or end of run: the board crawl's step for each thread. `archive` may be null.
void CrawlThreadPage(TTransferQueue& queue, const std::string& threadId, const std::string& board,
                     const TDestination& folder, TDiscardArchive* archive);
