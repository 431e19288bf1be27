// A folder clean-up through the real main window, as a click on "Run!" starts it:
//   window-clean-bench FOLDER   (needs a display, e.g. under xvfb-run)
// Cleans FOLDER and its subfolders of duplicates, which go to the desktop's trash, with the
// window's own refreshes, log and pumps. The window is shown and left to settle first, as it is by
// the time anyone can click; that start is not counted. Prints on one line:
//   wall_seconds   from the click to the end of the run
//   cpu_seconds    the process's user + system CPU over the run and half a second of settling
//                  after it, so that whatever the window put off (layout, painting) is counted
//   rest_kb        resident memory of the settled window before the run (VmRSS)
//   run_peak_kb    the highest resident memory from the click on (VmHWM, reset at the click)
//   peak_kb        the highest resident memory of the whole process, its start included
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "bench/window_bench.h"
#include "panel/control_panel.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "report/run_summary.h"
#include "run/run_dispatch.h"

namespace {

// A "Vm..." line of /proc/self/status, in kB; -1 when it is not there.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return -1;
}

// Sets the process's peak resident memory back to what is resident now (Linux 4.0 and later), so
// that the peak read at the end is the run's own. False when the kernel refused.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window-clean-bench FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // As the program's own entry does before the toolkit starts.
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  PrepareApplication();
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !App->CallOnInit()) return 1;
  Settle(1000);
  const long peak_at_start_kb = StatusKb("VmHWM");
  const long rest_kb = StatusKb("VmRSS");
  const bool peak_reset = ResetPeakMemory();
  const double cpu_before = CpuSeconds();

  // The run a click on "Run!" asks for with the folder typed and "Subfolders" ticked, through the
  // same start and dispatcher; the settings file is left alone.
  TRunRequest request;
  request.Kind = TRunKind::kCleanUp;
  request.Destination = TDestination(folder);
  request.Subfolders = true;
  StartCapturedRun(request);
  const auto start = std::chrono::steady_clock::now();
  TControlPanel::ThreadedCrawl(nullptr);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Settle(500);
  const double cpu = CpuSeconds() - cpu_before;
  const long run_peak_kb = peak_reset ? StatusKb("VmHWM") : -1;
  long peak_kb = StatusKb("VmHWM");
  if (peak_reset && peak_at_start_kb > peak_kb) peak_kb = peak_at_start_kb;
  std::printf(
      "wall_seconds=%.3f cpu_seconds=%.3f rest_kb=%ld run_peak_kb=%ld peak_kb=%ld "
      "scanned=%lld trashed=%lld\n",
      wall, cpu, rest_kb, run_peak_kb, peak_kb, static_cast<long long>(RunStats.FilesScanned),
      static_cast<long long>(RunStats.DuplicatesTrashed));
  std::fflush(stdout);
  std::_Exit(0);
}
