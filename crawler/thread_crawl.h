#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/discard_archive.h"
#include "crawler/link_ledger.h"
#include "crawler/transfer_queue.h"
#include "report/destination.h"

/// A thread to crawl: the key of its board and its number.
struct TThreadTarget {
  std::string Board;
  std::string Id;
  bool operator==(const TThreadTarget&) const = default;
};

/// What the threads crawled in one run share.
struct TThreadsOfARun {
  /// The run's transfer queue: its connections serve every thread in turn.
  TTransferQueue& Queue;
  /// The archive of discarded copies; may be null.
  TDiscardArchive* Archive;
  /// The run's folder. With RunOptions.FolderPerThread each thread's images go into
  /// DEST/BOARD/THREAD_ID instead (crawler/thread_folder.h).
  TDestination Destination;
  /// The scans look into subfolders: duplicates are looked for across the whole destination.
  /// Without, a thread's own folder is the world of its duplicates.
  int32_t Recursive = 0;
  /// What the run's threads fetched, so that no image is fetched twice by two of them; null when
  /// no other thread can have fetched it (each thread's folder holds what it fetched).
  TRunImages* Images = nullptr;
};

/// Downloads every image of one thread into `folder` (into its folder of its own there with
/// RunOptions.FolderPerThread). Standalone, it is CrawlThreads with this one thread. Within a
/// board crawl it only looks at the thread once, without scan, watch or end of run. Images that
/// an earlier run into the same folder discarded as copies are skipped, while their kept file is
/// there (archive/discard_archive.h). Its transfers run RunOptions.TransfersAtOnce at a time.
/// Videos (WebM, MP4) are downloaded as images are; a link of a type RunOptions.Filters do not
/// take is never asked for, only counted (RunStats.FilteredOut).
void CrawlThread(const std::string& threadId, const std::string& board, const TDestination& folder,
                 int32_t recursive, int32_t standalone);

/// Downloads every image of each of `threads` in turn, as one run: one scan of the folder
/// first, one duplicate index, one transfer queue, one end of the run. A thread named twice is
/// crawled once, with a line; a thread that is missing is logged and the next one goes on. With
/// several threads RunStats counts them (ThreadsListed, ThreadsStarted), and a line names each
/// thread as it starts. With RunOptions.Watch every thread not gone is then watched, each on its
/// own rhythm (crawler/thread_watch.h: a check of its page after a wait, its new images
/// downloaded), one check at a time, until every one is gone or the run is cancelled; while
/// several are watched, WatchedThreads says how many and which is checked next, and a thread
/// that goes ends its own watch with one line. With RunOptions.FolderPerThread each thread's
/// images go into DEST/BOARD/THREAD_ID, made when its first image comes; without `recursive`,
/// each such folder is scanned on its own before the thread's first downloads and its images are
/// compared with its own files alone (SelectDuplicateScope). Nothing an earlier thread of the run
/// fetched into its folder is fetched again for another. Ends with one ReportFinished.
void CrawlThreads(const std::vector<TThreadTarget>& threads, const TDestination& folder,
                  int32_t recursive);

/// One look at a thread, its page and images, through the run's transfer queue, without scan,
/// watch or end of run: the board crawl's step for each thread.
void CrawlThreadPage(TThreadsOfARun& run, const std::string& threadId, const std::string& board);
