// Process entry: moves to the executable's folder, prepares the modules and hands over to
// wxWidgets, which runs the application object.
#include <curl/curl.h>
#include <wx/app.h>

#include "app/log_view.h"
#include "app/main_window.h"
#include "dedupe/image_entry.h"
#include "panel/boards.h"
#include "platform/fs.h"

int main(int argc, char** argv) {
  // Every bare file name, "Config.ini" above all, resolves against the program's own folder.
  fs::SetCurrentDirectory(fs::FolderOfExecutable(fs::ExecutablePath()));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitDuplicateDetection();
  BuildInstructionLines();
  BuildBoardTable();
  App = new TApp();
  wxApp::SetInstance(App);
  return wxEntry(argc, argv);
}
