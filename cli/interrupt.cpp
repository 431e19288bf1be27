#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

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
  _exit(128 + signal_number);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = &NoteOrEnd;
  sigemptyset(&action.sa_mask);
  // Reads and writes of files go on where the signal found them; a wait for the network ends
  // early whatever the flag says, and libcurl takes that for a wait that found nothing.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(signal_number, &action, nullptr);
}

int InterruptSignal() {
  return FirstSignal;
}

void ConsumeInterrupt() {
  if (FirstSignal != 0) AbortRequested = 1;
}
