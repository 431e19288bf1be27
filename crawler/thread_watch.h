// The rhythm of watching a thread: when to look at its page again, and the wait until then,
// during which the window stays alive and a Cancel is noticed.
#pragma once

#include <cstdint>
#include <string>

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
/// "Next check in 42 s".
std::string NextCheckText(int64_t seconds);

/// Sleeps `milliseconds`, or less when a signal arrives: the thread wakes for nothing else.
void PauseUntilSignal(int milliseconds);

/// Waits `seconds`, reporting the seconds left through ReportNextCheck each time their count
/// changes (once a second), and 0 at the end, pausing in between through Hooks.OnWatchPause
/// (PauseUntilSignal when it is null). False once
/// AbortRequested is raised, which the first report after a pause cut short by a Cancel or a
/// signal does.
bool WaitForNextCheck(int seconds);
