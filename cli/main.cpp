// brindle-crawl: the window's runs from the command line, on the same crawler, duplicate index
// and rules, without a window library.
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/run_plan.h"
#include "crawler/transfer.h"
#include "dedupe/duplicate_index.h"
#include "dedupe/image_entry.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "report/run_options.h"
#include "report/run_summary.h"
#include "run/boards.h"
#include "run/folder_field.h"
#include "run/run_dispatch.h"

namespace {

// The end of a dry run's log: what the duplicates it listed hold, and that none went.
void SayDryRun() {
  std::fprintf(stderr, "Dry run: %lld duplicate%s (%s) would be removed; nothing was removed\n",
               static_cast<long long>(DryRunTally.Files), DryRunTally.Files == 1 ? "" : "s",
               FormatBytes(DryRunTally.Bytes).c_str());
}

int Run(const TCommandLine& line) {
  std::string list;
  if (line.ListFileGiven) {
    const std::string unread = ReadListFile(line.ListFile, &list);
    if (!unread.empty()) {
      std::fprintf(stderr, "%s\n", unread.c_str());
      return 2;
    }
  }
  const TRunPlan plan = PlanRun(line, BoardKeys, BoardHost(), HomeFolder(), fs::CurrentDirectory(),
                                TargetsOfList(list));
  if (!plan.Refusal.empty()) {
    for (const std::string& refusal : plan.Refusal) std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  InstallInterruptHandlers();
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitDuplicateDetection();
  ConnectConsoleHooks(line.Quiet, StandardErrorIsATerminal());
  // A signal stops the scan of a clean-up or of a crawl's start at the next file, where the
  // window's scan runs to its end.
  RunOptions.ScanShouldStop = [] { return InterruptSignal() != 0; };
  StartRequestedRun(RequestOf(plan, line, BoardKeys));
  if (line.DryRun) SayDryRun();
  curl_global_cleanup();
  return ExitStatus(RunStats, InterruptSignal());
}

}  // namespace

int main(int argc, char** argv) {
  terminal::PrepareStandardStreams();
  const std::vector<std::string> arguments = terminal::ArgumentsAsUtf8(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const TCommandLine line = ReadCommandLine(static_cast<int>(pointers.size()), pointers.data());
  BuildBoardTable();
  switch (line.Action) {
    case TCommandLine::kHelp:
      std::fputs(kUsageText, stdout);
      return 0;
    case TCommandLine::kVersion:
      std::printf("brindle-crawl %s\n", BRINDLE_VERSION);
      return 0;
    case TCommandLine::kListBoards:
      std::fputs(BoardListText(BoardKeys, BoardTitles).c_str(), stdout);
      return 0;
    case TCommandLine::kRefused:
      std::fprintf(stderr, "brindle-crawl: %s\n", line.Problem.c_str());
      return 2;
    case TCommandLine::kRun:
      break;
  }
  return Run(line);
}
