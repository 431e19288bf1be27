#include "cli/interrupt.h"

#include <csignal>

#include "platform/stop_request.h"
#include "report/hooks.h"

namespace {

volatile sig_atomic_t FirstSignal = 0;

void NoteOrEnd(int signal_number) {
  if (FirstSignal == 0) {
    FirstSignal = signal_number;
    return;
  }
  // Asked twice: the user will not wait for the transfers to wind down.
  CurrentDownloadPath.DeleteAll();
  stop::ExitNow(128 + signal_number);
}

}  // namespace

void InstallInterruptHandlers() {
  stop::OnStopRequests(&NoteOrEnd,
                       {stop::kInterrupt, stop::kTerminate, stop::kHangUp, stop::kBrokenPipe});
}

int InterruptSignal() {
  return FirstSignal;
}

void ConsumeInterrupt() {
  if (FirstSignal != 0) AbortRequested = 1;
}
