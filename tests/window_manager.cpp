// Kept apart from the test files: Xlib's macros (None, Status, Bool) clash with GoogleTest's.
#include "tests/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/testing.h"

namespace testing_support {

namespace {

void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// True once a window manager has announced itself on the display, as the EWMH asks of one.
bool HasWindowManager(const std::string& name) {
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != 0) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      found = count == 1;
      XFree(data);
    }
  }
  XCloseDisplay(display);
  return found;
}

}  // namespace

Openbox::Openbox(const std::string& display) {
  pid_ = fork();
  if (pid_ == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  running_ = pid_ > 0 && WaitFor([&] { return HasWindowManager(display); }, 10);
}

Openbox::~Openbox() {
  StopProcess(pid_);
}

VirtualScreen::VirtualScreen(int width, int height) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(pipe_fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: by default the server starts afresh whenever its last client goes, and refuses
    // connections meanwhile; the checks below come and go.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  // The server writes its display number once it accepts connections.
  char number[16] = {};
  ssize_t got = 0, n;
  while (got < static_cast<ssize_t>(sizeof number) - 1 &&
         (n = read(pipe_fds[0], number + got, sizeof number - 1 - got)) > 0) {
    got += n;
    if (number[got - 1] == '\n') break;
  }
  close(pipe_fds[0]);
  if (got <= 1) return;
  // The number comes a moment before the server takes every connection: wait for one to work.
  const std::string name = ":" + std::string(number, got - 1);
  const bool reachable = WaitFor(
      [&] {
        Display* display = XOpenDisplay(name.c_str());
        if (display) XCloseDisplay(display);
        return display != nullptr;
      },
      10);
  if (reachable) display_ = name;
}

VirtualScreen::~VirtualScreen() {
  StopProcess(pid_);
}

}  // namespace testing_support
