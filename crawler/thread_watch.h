// The rhythm of watching a thread: when to look at its page again, and the wait until then,
// during which the window stays alive and a Cancel is noticed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "report/hooks.h"

/// The wait after a pass, and after a check that found new images.
constexpr int kFirstCheckSeconds = 30;
/// The longest wait: a check that finds nothing new doubles the wait up to this.
constexpr int kLongestCheckSeconds = 10 * 60;

/// The wait before the next check, after one that came `wait` seconds after the check before it
/// and found new images or not.
int NextCheckSeconds(int wait, bool found_new);

/// A wait as a person reads it: "42 s", "1 min 30 s", "10 min".
std::string WaitText(int64_t seconds);

/// What the window's status bar and the terminal's progress line say while a watch waits:
/// "Next check in 42 s"; while a watch of several threads waits, how many and which one comes
/// next, "3 threads watched, next check of 1004 in 42 s". The first form reads WatchedThreads.
std::string NextCheckText(int64_t seconds);
std::string NextCheckText(int64_t seconds, const TWatchedThreads& watched);

/// Sleeps `milliseconds`, or less when a signal arrives: the thread wakes for nothing else.
void PauseUntilSignal(int milliseconds);

/// Waits `seconds`, reporting the seconds left through ReportNextCheck each time their count
/// changes (once a second), and 0 at the end, pausing in between through Hooks.OnWatchPause
/// (PauseUntilSignal when it is null). False once
/// AbortRequested is raised, which the first report after a pause cut short by a Cancel or a
/// signal does.
bool WaitForNextCheck(int seconds);

/// The checks of the threads of one watch, each on its own rhythm (NextCheckSeconds): when each
/// is due, and which comes next. Checks are made one at a time, so a check that comes due while
/// another is made waits for it.
class TWatchSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  /// Adds thread `thread` (the caller's number for it), looked at just now: its first check
  /// comes kFirstCheckSeconds from now.
  void Add(int thread);
  /// True once no thread is watched.
  bool Empty() const { return due_.empty(); }
  /// How many threads are watched.
  int Count() const { return static_cast<int>(due_.size()); }
  /// The thread checked next: the one due first, of two due together the one added first.
  int Next() const;
  /// The wait before the thread's next check, counted from its last check, as the log says it.
  int WaitOf(int thread) const;
  /// The thread was checked just now and found new images or not: its next check comes after
  /// NextCheckSeconds of its last wait, counted from now.
  void Checked(int thread, bool found_new);
  /// The thread is watched no more.
  void Remove(int thread);
  /// Waits until the next check is due, as WaitForNextCheck waits; false once AbortRequested is
  /// raised.
  bool WaitForNext() const;

 private:
  struct Due {
    int thread;
    int wait;
    Clock::time_point at;
  };
  std::vector<Due>::const_iterator Find(int thread) const;
  std::vector<Due> due_;  // in the order added
};
