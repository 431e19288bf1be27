// Process entry: moves to the executable's folder, prepares the modules and hands over to
// wxWidgets, which runs the application object.
#include <wx/app.h>

#include "app/main_window.h"
#include "platform/open_file_limit.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/hooks.h"

int main(int argc, char** argv) {
  fs::RaiseOpenFileLimit();
  // Every bare file name, "Config.ini" above all, resolves against the program's own folder.
  fs::SetCurrentDirectory(fs::FolderOfExecutable(fs::ExecutablePath()));
  PrepareApplication();
  InstallTerminationHandlers();
  return wxEntry(argc, argv);
}
