// What brindle-crawl is asked to do, read from its arguments, and the summary --help prints.
#pragma once

#include <string>
#include <vector>

#include "report/run_options.h"

struct TCommandLine {
  enum TAction {
    kRun,         // crawl TARGET, or clean a folder
    kHelp,        // -h, --help
    kVersion,     // --version
    kListBoards,  // --boards
    kRefused,     // the arguments make no sense; Problem says why
  } Action = kRun;
  /// A thread's address, BOARD/THREAD_ID or BOARD, as given; empty for a clean-up. Of several,
  /// the first.
  std::string Target;
  /// Every TARGET given, in order; the threads of a list file are added to them once it is read
  /// (ReadTargetFile in cli/run_plan.h).
  std::vector<std::string> Targets;
  /// -i, --input FILE: a file of targets, one a line; "-" for standard input.
  bool ListFileGiven = false;
  std::string ListFile;
  /// --per-thread: each thread's images into DIR/BOARD/THREAD_ID.
  bool FolderPerThread = false;
  /// --clean DIR: only clean this folder.
  bool Clean = false;
  std::string CleanFolder;
  /// -o, --into DIR: where a crawl downloads, when given.
  bool IntoGiven = false;
  std::string Into;
  bool Subfolders = false;
  int TransfersAtOnce = kDefaultTransfersAtOnce;
  bool Watch = false;
  bool DeleteForGood = false;
  /// --keep oldest|newest|first: which of two equal files found in the folder stays.
  TKeepRule Keep = TKeepRule::kOldest;
  /// --dry-run, with --clean only: say what would go, remove nothing.
  bool DryRun = false;
  /// --types LIST, --min-size SIZE, --max-size SIZE: what a crawl takes.
  TImageFilters Filters;
  bool Quiet = false;
  /// For kRefused: one line, without the program's name.
  std::string Problem;
};

/// Reads the arguments (argv[0] is the program's name). Help, version and the board list win
/// over everything else but an argument that makes no sense: an unknown option, a value that is
/// missing or bad (-j takes a number from 1 to kMaxTransfersAtOnce, --keep one of oldest, newest
/// and first, --types a list and --min-size and --max-size a size as run/filter_settings.h reads
/// them), a TARGET or -i and --clean together, --clean with --into, --watch, --per-thread or a
/// filter, --dry-run without --clean, a --min-size above the --max-size, or neither a TARGET, -i
/// nor --clean. Several TARGETs are taken; whether they make a run is the plan's to say
/// (cli/run_plan.h).
TCommandLine ReadCommandLine(int argc, const char* const* argv);

/// The summary of the usage and the options, as --help prints it.
extern const char kUsageText[];

/// The board list as --boards prints it: one line a board, its key padded to a column, then its
/// name (the title without the "/KEY/ - " before it).
std::string BoardListText(const std::vector<std::string>& keys,
                          const std::vector<std::string>& titles);
