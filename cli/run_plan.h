// The run the command line asks for, read by the window's own rules (run/run_choice.h,
// run/folder_field.h), and the exit status of the run once it has ended.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "report/destination.h"
#include "report/run_summary.h"
#include "run/run_choice.h"
#include "run/run_dispatch.h"

struct TRunPlan {
  TRunChoice Choice;
  /// The folder the run works in, as the folder field's rule reads it.
  TDestination Folder;
  /// The lines that say why no run may start; empty when it may.
  std::vector<std::string> Refusal;
};

/// The most bytes a list file (-i) may hold: far more than a list of kMaxListedThreads threads.
constexpr size_t kMaxListFileBytes = 1 << 20;

/// The targets of a list file's text: one a line, blanks at its ends dropped, a comment left out
/// ("#" and what follows it on the line, where it starts the line or follows a blank: the anchor
/// of an address stays), empty lines skipped.
std::vector<std::string> TargetsOfList(const std::string& text);

/// Reads the list file `path` ("-": standard input) into `text`; empty on success, else the one
/// line that refuses the run (a file that cannot be read, or one longer than kMaxListFileBytes).
std::string ReadListFile(const std::string& path, std::string* text);

/// The run for a command line whose Action is kRun. One TARGET is read as the window reads its
/// thread id field (an address or BOARD/NUMBER names a thread), except that a board's key alone
/// (also as /KEY/) names a board crawl and a thread's number alone is refused, since no board is
/// chosen. Several TARGETs (those given, then `listed`, from a list file) are a thread crawl of
/// each in turn (ChooseThreadList): each must name a thread with its board, and a board alone is
/// refused among others.
/// The folder is --clean's or --into's, else `current_folder`; a relative one is taken from
/// `current_folder` (the process never leaves it), then checked as the window checks its folder
/// field: a missing folder and a name with a backslash are refused, and "~/" is the home folder
/// `home`.
TRunPlan PlanRun(const TCommandLine& line, const std::vector<std::string>& board_keys,
                 const std::string& host, const std::string& home,
                 const std::string& current_folder,
                 const std::vector<std::string>& listed = std::vector<std::string>());

/// The run an accepted plan asks for, with the command line's options: subfolders, watch,
/// transfers at once, deleting for good, a folder per thread, the filters. The settings file is
/// not the command line's to keep.
TRunRequest RequestOf(const TRunPlan& plan, const TCommandLine& line,
                      const std::vector<std::string>& board_keys);

/// The exit status of a run that ended: 128 + the signal that stopped it, when one did; 1 when an
/// image failed, a page could not be fetched or a folder could not be read; else 0.
int ExitStatus(const TRunStats& stats, int stopped_by_signal);
