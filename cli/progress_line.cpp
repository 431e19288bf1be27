/*
 * Turns a snapshot of the run into one line of text and works out the download rate that line can
 * show. The rate meter keeps a short queue of samples and answers with a negative number until it
 * knows enough, which the line takes as a sign to leave the rate out.
 */
#include "cli/progress_line.h"

#include <cmath>

#include "crawler/thread_watch.h"

namespace {

// Samples older than this go: the rate follows what the network does now.
constexpr double kRateSpanSeconds = 3.0;

std::string Percent(float fraction) {
  const double percent = static_cast<double>(fraction) * 100.0;
  // Zero, a value above 100 or a non-finite one counts as unknown; the rest is cut, not rounded,
  // so 0.456 gives "45%".
  if (!std::isfinite(percent) || percent <= 0.0 || percent > 100.0) return std::string();
  return std::to_string(static_cast<int>(percent)) + "%";
}

// What the run does now, without the thread of a board crawl.
std::string Activity(const TProgressView& view) {
  if (view.ImagesLinked > 0) {
    std::string line =
        std::to_string(view.ImagesDone) + " of " + std::to_string(view.ImagesLinked) +
        (view.ImagesLinked == 1 ? " image, " : " images, ") + FormatBytes(view.BytesReceived);
    if (view.BytesPerSecond >= 0.0)
      line += " at " + FormatBytes(static_cast<int64_t>(view.BytesPerSecond)) + "/s";
    return line;
  }
  const std::string percent = Percent(view.PageFraction);
  return percent.empty() ? "Fetching the page" : "Fetching the page: " + percent;
}

}  // namespace

std::string ProgressLine(const TProgressView& view, size_t width) {
  std::string line;
  const std::string board_thread =
      BoardThreadText(view.Kind, view.ThreadsStarted, view.ThreadsListed);
  // A wait comes first, because the view may still carry image counts.
  if (view.NextCheckSeconds > 0) {
    line = NextCheckText(view.NextCheckSeconds, view.Watched);
  } else if (!board_thread.empty()) {
    line = board_thread + ": " + Activity(view);
  } else {
    line = Activity(view);
  }
  if (line.size() > width) line.resize(width);
  return line;
}

void TRateMeter::Add(double seconds, int64_t bytes) {
  samples_.emplace_back(seconds, bytes);
  // Testing the second sample keeps one that is at least three seconds old as the base, so the
  // span does not shrink below that.
  while (samples_.size() > 2 && seconds - samples_[1].first >= kRateSpanSeconds)
    samples_.pop_front();
}

double TRateMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return -1.0;
  const double span = samples_.back().first - samples_.front().first;
  if (span < 1.0) return -1.0;
  return static_cast<double>(samples_.back().second - samples_.front().second) / span;
}
