// The console's events through SetConsoleCtrlHandler. Windows runs the handler on a thread it
// starts for each event, so the program's handler runs beside the run rather than inside it.
#include <windows.h>

#include <atomic>

#include "platform/stop_request.h"
#include "platform/wide_text.h"

namespace stop {

namespace {

// A close of the console ends the process once the handler returns, and at the latest about
// five seconds after the event: the run gets most of them to wind down on its own.
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<Handler> CurrentHandler{nullptr};
// One bit for each request asked for, by its number.
std::atomic<unsigned> Wanted{0};
// Set by the first request and never reset: every pause from then on returns at once.
std::atomic<HANDLE> Arrived{nullptr};

int RequestOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kInterrupt;
    case CTRL_BREAK_EVENT:
      return kTerminate;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kHangUp;
    default:
      return 0;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int request = RequestOf(event);
  const Handler handler = CurrentHandler.load();
  if (request == 0 || !handler || (Wanted.load() & (1u << request)) == 0) return FALSE;
  if (HANDLE arrived = Arrived.load()) SetEvent(arrived);
  handler(request);
  if (request == kHangUp) {
    // Returning would end the process now, its temporaries left behind: it ends on its own
    // within the grace, or the handler's second call ends it.
    Sleep(kCloseGraceMs);
    handler(kHangUp);
  }
  return TRUE;
}

DWORD EventOf(int request) {
  switch (request) {
    case kInterrupt:
      return CTRL_C_EVENT;
    case kTerminate:
      return CTRL_BREAK_EVENT;
    case kHangUp:
      return CTRL_CLOSE_EVENT;
    default:
      return ~DWORD{0};
  }
}

}  // namespace

void OnStopRequests(Handler handler, std::initializer_list<int> requests) {
  unsigned wanted = 0;
  for (int request : requests)
    if (request > 0 && request < 32) wanted |= 1u << request;
  Wanted = wanted;
  CurrentHandler = handler;
  if (!Arrived.load()) Arrived = CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
  // A process started in a group of its own (CREATE_NEW_PROCESS_GROUP, as a script may start it)
  // begins with Ctrl-C ignored; asked for, it is heard again.
  if (wanted & (1u << kInterrupt)) SetConsoleCtrlHandler(nullptr, FALSE);
  // Added once: a second registration would call the handler twice for each event.
  static const bool added = SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
  (void)added;
}

void RaiseStopRequest(int request) {
  OnConsoleEvent(EventOf(request));
}

void ExitNow(int status) {
  // At once, as _exit does on Linux: ExitProcess would first run every library's detach code,
  // which may wait for a lock the thread it stopped still holds.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);  // TerminateProcess does not return for the process itself
}

void RemoveFileNow(const char* normal_path) {
  const std::optional<std::wstring> path = wide::LongPathForm(normal_path);
  if (path) DeleteFileW(path->c_str());
}

void PauseUntilStopRequest(int milliseconds) {
  if (milliseconds <= 0) return;
  const HANDLE arrived = Arrived.load();
  if (arrived) {
    WaitForSingleObject(arrived, static_cast<DWORD>(milliseconds));
  } else {
    Sleep(static_cast<DWORD>(milliseconds));
  }
}

}  // namespace stop
