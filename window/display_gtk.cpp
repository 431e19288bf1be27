/*
 * A non-empty WAYLAND_DISPLAY is accepted without a connection attempt, while an X display name is
 * tested by opening and at once closing a connection.
 */
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "window/display.h"

namespace {

// The display GTK would open: its --display option, else $DISPLAY.
std::string DisplayName(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // The prefix is 10 characters long, so "--display=:1" gives ":1".
    if (std::strncmp(argv[i], "--display=", 10) == 0) return argv[i] + 10;
    // A trailing "--display" with no value falls through to $DISPLAY.
    if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) return argv[i + 1];
  }
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

}  // namespace

bool CanReachADisplay(int argc, char** argv) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return true;
  const std::string name = DisplayName(argc, argv);
  if (name.empty()) return false;
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}
