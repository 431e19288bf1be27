#include "crawler/thread_watch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "crawler/watch_testing.h"
#include "report/hooks.h"

namespace {

double WaitScale = 1.0;

// How often the wait reports the time left: often enough that a Cancel is noticed at once and
// the window stays smooth, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kWaitStep(40);

}  // namespace

void SetWatchWaitScaleForTesting(double scale) {
  WaitScale = scale;
}

int NextCheckSeconds(int wait, bool found_new) {
  if (found_new) return kFirstCheckSeconds;
  return std::min(2 * std::max(wait, 1), kLongestCheckSeconds);
}

std::string WaitText(int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  const std::string minutes = std::to_string(seconds / 60) + " min";
  return seconds % 60 == 0 ? minutes : minutes + " " + std::to_string(seconds % 60) + " s";
}

std::string NextCheckText(int64_t seconds) {
  return "Next check in " + WaitText(seconds);
}

bool WaitForNextCheck(int seconds) {
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> length(seconds * WaitScale);
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
  while (!AbortRequested) {
    const std::chrono::duration<double> left = end - Clock::now();
    if (left.count() <= 0) break;
    // Told in the seconds a run waits, whatever the scale.
    ReportNextCheck(static_cast<int64_t>(std::ceil(left.count() / WaitScale)));
    if (AbortRequested) break;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(kWaitStep, std::chrono::duration_cast<Clock::duration>(left)));
  }
  ReportNextCheck(0);
  return !AbortRequested;
}
