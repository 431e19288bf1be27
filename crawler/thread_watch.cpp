#include "crawler/thread_watch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

#include "crawler/watch_testing.h"
#include "report/hooks.h"

namespace {

double WaitScale = 1.0;

}  // namespace

void PauseUntilSignal(int milliseconds) {
  if (milliseconds <= 0) return;
  // Unlike a sleep of the standard library, ppoll is not resumed after a signal's handler ran:
  // Ctrl-C ends the wait at once rather than at the next second.
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ppoll(nullptr, 0, &left, nullptr);
}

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
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0) break;
    // Told in the seconds a run waits, whatever the scale.
    const double shown = std::ceil(left / WaitScale);
    ReportNextCheck(static_cast<int64_t>(shown));
    if (AbortRequested) break;
    // Nothing changes on screen until the count of seconds does: the wait sleeps until then.
    const double until_change = left - (shown - 1) * WaitScale;
    const int pause = std::max(1, static_cast<int>(std::ceil(until_change * 1000)));
    if (Hooks.OnWatchPause) {
      Hooks.OnWatchPause(pause);
    } else {
      PauseUntilSignal(pause);
    }
  }
  ReportNextCheck(0);
  return !AbortRequested;
}
