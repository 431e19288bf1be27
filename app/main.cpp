// Process entry: answers --version, makes sure there is a display, moves to the executable's
// folder, prepares the modules and hands over to wxWidgets, which runs the application object.
#include <X11/Xlib.h>
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "platform/open_file_limit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/hooks.h"

namespace {

// The display GTK would open: its --display option, else $DISPLAY.
std::string DisplayName(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--display=", 10) == 0) return argv[i] + 10;
    if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) return argv[i + 1];
  }
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

// GTK ends the process with a crash when it finds no display; asked first, we can say why.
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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("brindle-crawler %s\n", BRINDLE_VERSION);
      return 0;
    }
  }
  if (!CanReachADisplay(argc, argv)) {
    std::fputs(
        "Brindle Image Crawler needs a graphical display; for the command line use "
        "brindle-crawl\n",
        stderr);
    return 1;
  }
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  // Every bare file name resolves against the program's own folder.
  fs::SetCurrentDirectory(fs::FolderOfExecutable(fs::ExecutablePath()));
  PrepareApplication();
  InstallTerminationHandlers();
  return wxEntry(argc, argv);
}
