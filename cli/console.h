// A run on the console, through the hooks of report/hooks.h: its log lines, a progress line on a
// terminal and its end on standard error, and the images it kept on standard output.
#pragma once

/// True when standard error is a terminal that can redraw a line in place (not TERM=dumb).
bool StandardErrorIsATerminal();

/// Assigns the hooks (OnLogMessage, OnProgress, OnFinished, OnRunStarted, OnNextCheck,
/// OnImageKept) at once:
/// - standard output gets the full path of each image kept, with "/" for every backslash and
///   escaped as a log line is, one a line, flushed at once; nothing else goes there;
/// - each log line is printed as the window shows it (every backslash as "/"), one per line;
///   with `quiet`, only the lines that are not the routine of a run going well (downloading,
///   skipping, retrying, duplicates removed, the watch's waits);
/// - with `progress_line` and without `quiet`, a line of progress (ProgressLine) is redrawn in
///   place at most ten times a second (while a watched thread waits, the time to its next
///   check), and cleared before each log line, before each path where standard output is a
///   terminal too, and at the end;
/// - the end prints "Done!", or "Process aborted" once a signal stopped the run (not with
///   `quiet`), then the run's summary as the last line.
/// Every hook raises AbortRequested once a signal asked the run to stop (cli/interrupt.h).
void ConnectConsoleHooks(bool quiet, bool progress_line);
