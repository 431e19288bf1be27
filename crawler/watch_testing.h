// The setting of a watch that tests shorten, so that its waits of 30 seconds to 10 minutes take
// moments. The waits a run makes are the constants of crawler/thread_watch.h.
#pragma once

/// Every wait between two checks is this many times as long as it says (1 unless set); the log
/// and the seconds reported still say the wait a run would make.
void SetWatchWaitScaleForTesting(double scale);
