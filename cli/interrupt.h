// How brindle-crawl is stopped: Ctrl-C (SIGINT), SIGTERM, SIGHUP, or a reader of its standard
// error that went away (SIGPIPE). Unlike the window, which ends at once on a signal, the run
// winds down: every transfer stops and every download temporary goes before the process ends,
// and a folder scan stops at its next file, no removal cut short.
#pragma once

/// From now on the first of those signals is only noted, for the run to see at its next log or
/// progress report (ConsumeInterrupt); a second one removes every download temporary and ends
/// the process at once with status 128 + its number.
void InstallInterruptHandlers();

/// The number of the first signal that asked the run to stop, 0 while none did.
int InterruptSignal();

/// Raises AbortRequested once a signal asked the run to stop: called by every hook of the run.
void ConsumeInterrupt();
