// The cost of a burst of log lines in the real main window, as a clean-up of a folder full of
// copies logs them:
//   log-bench [LINES]   (20000 unless given; needs a display, e.g. under xvfb-run)
// Logs LINES "Duplicate detected" lines through the run's hooks during a run, with the window's
// own refreshes and pumps, ends the run as the window does and lets the window settle; prints the
// CPU seconds (user + system) and the wall seconds that took, the window's start excluded.
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/log_view.h"
#include "app/main_window.h"
#include "bench/window_bench.h"
#include "report/hooks.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  PrepareApplication();
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !App->CallOnInit()) return 1;
  // The window is on screen, painted and its fonts loaded, as it is by the time anyone clicks.
  Settle(500);
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  BeginRun(TRunKind::kCleanUp);
  CrawlRunning = 1;
  for (int i = 0; i < lines; ++i)
    LogMessage("Duplicate detected at /home/someone/Pictures/boards/nat/" + std::to_string(i) +
               ".jpg. Deleting... (same as /home/someone/Pictures/boards/nat/kept-" +
               std::to_string(i % 97) + ".jpg; moved to the trash)");
  FinishCrawl();
  // Whatever the window put off (layout, painting) is done before the clock stops.
  Settle(1000);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - 1.0;
  std::printf("lines=%d cpu_seconds=%.2f wall_seconds=%.2f (1 s of settling excluded)\n", lines,
              CpuSeconds() - cpu_before, wall);
  return 0;
}
