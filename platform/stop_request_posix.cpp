#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/stop_request.h"

namespace stop {

namespace {

Handler CurrentHandler = nullptr;

void CallHandler(int signal_number) {
  if (CurrentHandler) CurrentHandler(signal_number);
}

}  // namespace

void OnStopRequests(Handler handler, std::initializer_list<int> requests) {
  CurrentHandler = handler;
  struct sigaction action = {};
  action.sa_handler = &CallHandler;
  sigemptyset(&action.sa_mask);
  // Reads and writes of files go on where the signal found them; a wait for the network ends
  // early whatever the flag says, and libcurl takes that for a wait that found nothing.
  action.sa_flags = SA_RESTART;
  for (int signal_number : requests) sigaction(signal_number, &action, nullptr);
}

void RaiseStopRequest(int request) {
  raise(request);
}

void ExitNow(int status) {
  _exit(status);
}

void RemoveFileNow(const char* normal_path) {
  unlink(normal_path);
}

void PauseUntilStopRequest(int milliseconds) {
  if (milliseconds <= 0) return;
  // Unlike a sleep of the standard library, ppoll is not resumed after a signal's handler ran:
  // Ctrl-C ends the wait at once rather than at the next second.
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  ppoll(nullptr, 0, &left, nullptr);
}

}  // namespace stop
