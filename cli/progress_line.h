// The line that shows a run's progress on a terminal, redrawn in place, and the rate it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "report/hooks.h"
#include "report/run_summary.h"

/// What the progress line shows, read from the run state at one moment.
struct TProgressView {
  TRunKind Kind = TRunKind::kCleanUp;
  int64_t ThreadsStarted = 0;
  int64_t ThreadsListed = 0;
  /// The images of the thread being downloaded (ThreadImages), 0 of 0 outside its downloads.
  int64_t ImagesLinked = 0;
  int64_t ImagesDone = 0;
  /// The part of the page being fetched, while no images are under way; the window shows it too.
  float PageFraction = 0.0f;
  int64_t BytesReceived = 0;
  /// Negative while not yet known.
  double BytesPerSecond = -1.0;
  /// While a watched thread waits for its next check, the seconds left; else 0.
  int64_t NextCheckSeconds = 0;
  /// While several threads are watched, how many and which one is checked next.
  TWatchedThreads Watched;
};

/// The line for the view, at most `width` bytes: "Next check in 42 s" while a watched thread
/// waits ("3 threads watched, next check of 1004 in 42 s" for several), as the window's status
/// bar says it; else "Thread 2 of 5: " during a board crawl or a crawl of a list, then
/// "12 of 40 images, 3.4 MB at 1.2 MB/s" while a thread's images download, or "Fetching the page"
/// with its percentage when known.
std::string ProgressLine(const TProgressView& view, size_t width);

/// The rate at which bytes arrived over the last few seconds, from samples of a growing count.
class TRateMeter {
 public:
  /// The count at a moment, in seconds from any fixed start; moments come in order.
  void Add(double seconds, int64_t bytes);
  /// Bytes a second over the samples kept, once they span a second; negative before.
  double BytesPerSecond() const;

 private:
  std::deque<std::pair<double, int64_t>> samples_;
};
