// How the user or the system asks the process to stop, and what a handler of that request may do.
// On Linux the requests are signals (SIGINT, SIGTERM, SIGHUP, SIGPIPE); on Windows they are the
// console's events, each told by the number of the signal that asks the same on Linux: Ctrl-C is
// SIGINT (2), Ctrl-Break SIGTERM (15), and closing the console, logging off or shutting down
// SIGHUP (1). A program that ends on a request ends with status 128 + that number either way.
#pragma once

#include <initializer_list>

namespace stop {

/// The requests, by their signal numbers (the same on every system).
enum Request : int { kHangUp = 1, kInterrupt = 2, kBrokenPipe = 13, kTerminate = 15 };

/// Called with the number of each request that arrives. On Linux it runs inside a signal
/// handler: it may only note the request, remove files with RemoveFileNow and end the process
/// with ExitNow. On Windows it runs on a thread of its own that the console starts.
using Handler = void (*)(int request);

/// From now on each of `requests` calls `handler` instead of ending the process. On Linux a read
/// or write of a file goes on where the signal found it. On Windows kBrokenPipe is never asked
/// (a write to a closed pipe fails instead), and a close of the console gives the process a few
/// seconds: when it has not ended by then, `handler` is called with kHangUp a second time.
void OnStopRequests(Handler handler, std::initializer_list<int> requests);

/// Delivers `request` to this process as the system would (raise on Linux; on Windows, through
/// the same console handler the console calls, on this thread). For tests.
void RaiseStopRequest(int request);

/// Ends the process at once with `status`: no destructor, no flush of a buffered stream.
[[noreturn]] void ExitNow(int status);

/// Removes the file at `normal_path` (a path NormalisePath gave), safe inside a handler.
void RemoveFileNow(const char* normal_path);

/// Returns after `milliseconds`, or as soon as a stop request arrives; a sleep of the standard
/// library would go on for its whole length after one.
void PauseUntilStopRequest(int milliseconds);

}  // namespace stop
