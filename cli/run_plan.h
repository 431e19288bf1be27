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

/// The run for a command line whose Action is kRun. TARGET is read as the window reads its thread
/// id field (an address or BOARD/NUMBER names a thread), except that a board's key alone (also as
/// /KEY/) names a board crawl and a thread's number alone is refused, since no board is chosen.
/// The folder is --clean's or --into's, else `current_folder`; a relative one is taken from
/// `current_folder` (the process never leaves it), then checked as the window checks its folder
/// field: a missing folder and a name with a backslash are refused, and "~/" is the home folder
/// `home`.
TRunPlan PlanRun(const TCommandLine& line, const std::vector<std::string>& board_keys,
                 const std::string& host, const std::string& home,
                 const std::string& current_folder);

/// The run an accepted plan asks for, with the command line's options: subfolders, watch,
/// transfers at once, deleting for good, the filters. The settings file is not the command
/// line's to keep.
TRunRequest RequestOf(const TRunPlan& plan, const TCommandLine& line,
                      const std::vector<std::string>& board_keys);

/// The exit status of a run that ended: 128 + the signal that stopped it, when one did; 1 when an
/// image failed, a page could not be fetched or a folder could not be read; else 0.
int ExitStatus(const TRunStats& stats, int stopped_by_signal);
