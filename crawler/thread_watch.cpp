#include "crawler/thread_watch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

#include "crawler/watch_testing.h"
#include "platform/stop_request.h"
#include "report/hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

double WaitScale = 1.0;

// The moment `seconds` of a watch's time from now.
Clock::time_point SecondsFromNow(int seconds) {
  const std::chrono::duration<double> length(seconds * WaitScale);
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
}

// Waits until `end`, reporting the seconds left through ReportNextCheck each time their count
// changes, and 0 at the end; false once AbortRequested is raised.
bool WaitUntil(Clock::time_point end) {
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

}  // namespace

void PauseUntilSignal(int milliseconds) {
  // Ctrl-C ends the wait at once rather than at the next second.
  stop::PauseUntilStopRequest(milliseconds);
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
  return NextCheckText(seconds, WatchedThreads);
}

std::string NextCheckText(int64_t seconds, const TWatchedThreads& watched) {
  if (watched.Count <= 1) return "Next check in " + WaitText(seconds);
  return std::to_string(watched.Count) + " threads watched, next check of " + watched.Next +
         " in " + WaitText(seconds);
}

bool WaitForNextCheck(int seconds) {
  return WaitUntil(SecondsFromNow(seconds));
}

void TWatchSchedule::Add(int thread) {
  due_.push_back({thread, kFirstCheckSeconds, SecondsFromNow(kFirstCheckSeconds)});
}

std::vector<TWatchSchedule::Due>::const_iterator TWatchSchedule::Find(int thread) const {
  return std::find_if(due_.begin(), due_.end(),
                      [&](const Due& due) { return due.thread == thread; });
}

int TWatchSchedule::Next() const {
  // The first of the earliest: a stable choice, so that threads due together go in list order.
  return std::min_element(due_.begin(), due_.end(),
                          [](const Due& a, const Due& b) { return a.at < b.at; })
      ->thread;
}

int TWatchSchedule::WaitOf(int thread) const {
  return Find(thread)->wait;
}

void TWatchSchedule::Checked(int thread, bool found_new) {
  Due& due = due_[Find(thread) - due_.begin()];
  due.wait = NextCheckSeconds(due.wait, found_new);
  due.at = SecondsFromNow(due.wait);
}

void TWatchSchedule::Remove(int thread) {
  due_.erase(Find(thread));
}

bool TWatchSchedule::WaitForNext() const {
  if (due_.empty()) return !AbortRequested;
  return WaitUntil(Find(Next())->at);
}
