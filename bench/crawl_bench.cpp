// A thread crawl through the real main window and its hooks, so that every chunk repaints the
// status bar and pumps the window's messages as it does for a user:
//   crawl-bench BOARD THREAD_ID FOLDER RUNS [JOBS]   (http_proxy must point at the board server)
// Each run crawls into a fresh subfolder FOLDER/run-N, JOBS transfers at once (the run's default
// unless given), and prints "seconds=S".
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "panel/control_panel.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "run/boards.h"
#include "run/run_dispatch.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: crawl-bench BOARD THREAD_ID FOLDER RUNS [JOBS]\n");
    return 2;
  }
  const std::string board = argv[1], thread = argv[2], folder = argv[3];
  const int runs = std::atoi(argv[4]);
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  const int transfers_at_once = argc == 6 ? std::atoi(argv[5]) : kDefaultTransfersAtOnce;
  PrepareApplication();
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !App->CallOnInit()) return 1;
  if (std::find(BoardKeys.begin(), BoardKeys.end(), board) == BoardKeys.end()) return 2;
  // A user clicks "Run!" in a window that is already on screen: it is mapped, painted and its
  // fonts loaded before the first run is timed, as they are by the time anyone can click.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < settled) {
    wxTheApp->Yield(true);
    usleep(10000);
  }

  for (int run = 1; run <= runs; ++run) {
    const std::string destination = folder + "/run-" + std::to_string(run);
    mkdir(destination.c_str(), 0755);
    // The run a click on "Run!" would ask for, then the same start and dispatcher it calls; the
    // settings file is left alone.
    TRunRequest request;
    request.Kind = TRunKind::kThreadCrawl;
    request.Board = board;
    request.Thread = thread;
    request.Destination = TDestination(destination);
    request.TransfersAtOnce = transfers_at_once;
    StartCapturedRun(request);
    const auto start = std::chrono::steady_clock::now();
    TControlPanel::ThreadedCrawl(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f images=%d\n", seconds, ImagesDownloaded);
    std::fflush(stdout);
  }
  std::_Exit(0);
}
