// Process entry: answers --version, makes sure there is a display, moves to the executable's
// folder, prepares the modules and hands over to wxWidgets, which runs the application object.
#include <wx/app.h>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "platform/open_file_limit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "window/display.h"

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
