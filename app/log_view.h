// The log pane, the status bar reports, and the start and end of a run on the window side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class wxDataViewCtrl;
class wxStatusBar;
class wxWindow;

/// During a run the window is repainted and pumped, and the status bar refreshed, at most once
/// in this many milliseconds.
constexpr int kRefreshIntervalMs = 50;

/// The log view keeps the instructions and this many of the latest lines (up to
/// kLogLinesDroppedAtOnce more before it drops a block of them), with one line that says how many
/// earlier ones were dropped. The run's summary still counts everything.
constexpr int kLogLinesKept = 10000;
constexpr int kLogLinesDroppedAtOnce = 1000;

/// While a run goes on, new log lines are handed to the log view, and so to screen readers, at
/// most once in this many milliseconds.
constexpr int kLogHandOverIntervalMs = 250;

/// The read-only log pane at the right of the splitter: a list of the log's lines, one row a
/// line, of which only the rows in view are laid out and painted. Rows can be selected and copied
/// (Ctrl+C or the context menu's "Copy").
extern wxDataViewCtrl* LogView;
/// The help text shown in the log when the program starts: the design's eleven lines, then what
/// the window does beyond them.
extern std::vector<std::string> InstructionLines;

/// Fills InstructionLines; called once at start-up.
void BuildInstructionLines();
/// Creates LogView in `parent` with the instructions, " Instructions:" in bold, scrolled to its
/// top.
void CreateLogView(wxWindow* parent);

/// The text of the rows handed to the view, each with the line end it was logged with: the
/// instructions' "\n", an entry's "\r\n".
std::string ShownLogText();
/// How many rows the view has.
int ShownLogRows();
/// The text Copy puts on the clipboard: the selected rows, each ended by "\n".
std::string SelectedLogText();

/// Appends " " + message as one entry (a row for each of its lines), scrolls it into view unless
/// the reader scrolled up, and lets the window breathe. During a run the entry reaches the view
/// at the next hand-over (at most kLogHandOverIntervalMs later).
void AppendLog(const std::string& message);
/// Hands the log lines gathered during a run to the log view.
void FlushLog();
/// Shows a transfer's percentage and the image count in the status bar.
void ShowProgress(float fraction);
/// Shows the time to a watched thread's next check in the status bar's first field ("Next check
/// in 42 s"), or empties it for 0; first hands the view the log lines still held back, so that
/// every line logged before a wait is shown throughout it; raises AbortRequested after a Cancel
/// and lets the window breathe, as ShowProgress does.
void ShowNextCheck(int64_t seconds);
/// A watch's pause between two reports of its wait (OnWatchPause): the window handles its events
/// as they come, sleeping in between, and the pause ends after `milliseconds` or as soon as a
/// Cancel (or a close) was handled.
void PauseWithWindowAlive(int milliseconds);
/// Shows in the status bar's first field what a click on "Run!" would start, while no run is
/// going (during a run the field is the run's).
void ShowRunDescription(wxStatusBar* bar, const std::string& description);
/// The window's part of the start of a run (OnRunStarted, called by BeginRun): empties the status
/// bar's description and percentage fields, forgets whether the previous run reported progress,
/// and hands log text not yet shown to the view, so that nothing of the previous run is carried
/// into this one.
void StartRunOnWindow();
/// Returns the window to its idle state (the focus where it was before the run, the description
/// of the next run in the status bar), logs the run's summary and "Done!" or "Process aborted",
/// and announces them to screen readers.
void FinishCrawl();
/// Dispatches the window messages already waiting, without waiting; never re-enters itself.
void PumpMessages();
