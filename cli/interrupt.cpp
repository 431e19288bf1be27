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
  // A signal during a wait for the network ends the wait early; libcurl simply polls again.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(signal_number, &action, nullptr);
}

int InterruptSignal() {
  return FirstSignal;
}

void ConsumeInterrupt() {
  if (FirstSignal != 0) AbortRequested = 1;
}
