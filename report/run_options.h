// What a run is asked to do beyond its kind, set by whoever starts it (the window from its
// controls, the command-line program from its options) before BeginRun.
#pragma once

#include "report/image_filters.h"

/// Transfers at once unless asked otherwise, and the most ever allowed, to any host together.
constexpr int kDefaultTransfersAtOnce = 6;
constexpr int kMaxTransfersAtOnce = 8;

/// Which of two equal files found in the folder stays: the one modified first, the one modified
/// last, or the one the scan met first. The first two break a tie of times by the shorter name,
/// then by the order met. An image a run downloads is never kept over a file already there.
enum class TKeepRule { kOldest, kNewest, kFirstFound };

struct TRunOptions {
  /// How many transfers may run at once, 1 to kMaxTransfersAtOnce.
  int TransfersAtOnce = kDefaultTransfersAtOnce;
  /// A thread crawl keeps checking the thread for new images until it is gone or cancelled.
  bool Watch = false;
  /// A crawl puts each thread's images into a folder of their own, DEST/BOARD/THREAD_ID.
  bool FolderPerThread = false;
  /// Duplicates are deleted for good instead of going to the desktop's trash.
  bool DeleteForGood = false;
  /// Which copy of a pair found in the folder stays.
  TKeepRule Keep = TKeepRule::kOldest;
  /// Duplicates found in the folder are only said, each with the copy it would leave: nothing is
  /// removed.
  bool DryRun = false;
  /// The types a crawl asks for and keeps, and the sizes it keeps.
  TImageFilters Filters;
  /// Asked by a folder scan before each file it registers: once it answers true the scan stops
  /// there (a removal under way has finished, none is begun) and raises AbortRequested, so that
  /// nothing of the run comes after it. The command line sets it, for a signal to stop a
  /// clean-up; the window leaves it null, and its scan runs to the end.
  bool (*ScanShouldStop)() = nullptr;
};

/// The options of the run under way, or of the next one.
extern TRunOptions RunOptions;
