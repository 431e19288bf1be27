// What the tests of runs through the whole window share: the user's clicks and keys, waits on
// the log, and a test board server with a window built anew for each test.
#pragma once

#include <gtest/gtest.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/log_view.h"
#include "app/main_window.h"
#include "archive/archive_testing.h"
#include "crawler/watch_testing.h"
#include "panel/control_panel.h"
#include "platform/fs.h"
#include "platform/fs_testing.h"
#include "report/hooks.h"
#include "run/settings.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/gui.h"
#include "tests/settings_reset.h"
#include "tests/testing.h"

namespace testing_support {

inline void ClickAt(const wxPoint& screen_point) {
  wxUIActionSimulator sim;
  sim.MouseMove(screen_point);
  Pump(30);
  sim.MouseClick();
}

inline void ClickOn(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  ClickAt(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

inline void TypeInto(wxTextCtrl* field, const std::string& text) {
  ClickOn(field);
  Pump(50);
  wxUIActionSimulator().Text(text.c_str());
  Pump(50);
}

// Clicks the first entry of the board list, "/nat/ - Nature".
inline void ClickFirstBoard() {
  const wxPoint top = BoardList->GetScreenPosition();
  ClickAt(top + wxPoint(40, 12));
  Pump(50);
}

inline bool PumpUntil(const std::function<bool()>& condition, double seconds = 20) {
  return WaitFor(condition, seconds, [] { Pump(20); });
}

inline bool LogEndsWith(const std::string& line) {
  const std::string log = LogText();
  const std::string tail = " " + line + "\r\n";
  return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool LogHas(const std::string& line) {
  return LogText().find(" " + line + "\r\n") != std::string::npos;
}

// The desktop's double-click time, and some more for the click to travel.
inline std::chrono::milliseconds DoubleClickTime() {
  const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
  return std::chrono::milliseconds((ms > 0 ? ms : 500) + 100);
}

inline void PressKey(int key, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator().Char(key, modifiers);
  Pump(100);
}

class RunThroughWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    fs::DeleteFile("Config.ini");
    SetDiscardArchivePathForTesting(ArchivePath());
    RebuildMainWindow();
    App->MainWin->Raise();
    Pump(100);
  }
  void TearDown() override {
    PumpUntil([] { return CrawlRunning == 0; }, 5);
    SetDiscardArchivePathForTesting(std::string());
  }

  // Fills the folder, and optionally the board and thread id, ticks "Watch thread" if asked, then
  // clicks Run and waits for the end of the run.
  void Run(const std::string& folder, bool board, const std::string& thread, bool watch = false) {
    if (!folder.empty()) TypeInto(FolderField, folder);
    if (board) ClickFirstBoard();
    if (!thread.empty()) TypeInto(ThreadIdField, thread);
    if (watch) ClickOn(WatchCheck);
    // The end of this run, not of one before it.
    const size_t before = LogText().size();
    ClickOn(RunButton);
    PumpUntil([&] {
      return LogText().size() > before && (LogEndsWith("Done!") || LogEndsWith("Process aborted"));
    });
  }

  // Where the archive is kept for the test.
  std::string ArchivePath() const { return data / "brindle-crawler/archive.sqlite"; }

  ScopedTempDir data, site, dest;
  TestBoardServer server{site.path()};
};

// A watch through the window, its waits a hundredth of a run's.
class WatchThroughWindow : public RunThroughWindow {
 protected:
  void SetUp() override {
    RunThroughWindow::SetUp();
    SetWatchWaitScaleForTesting(0.01);
  }
  void TearDown() override {
    RunThroughWindow::TearDown();
    SetWatchWaitScaleForTesting(1);
  }
  // Puts a version of a thread's page on the site and returns where, for Route().File().
  std::string PageVersion(const std::string& name, const std::vector<std::string>& images) const {
    std::string page;
    for (const std::string& image : images) page += ImageLink(BoardImage("nat", image));
    server.Put("versions/" + name, page);
    return "versions/" + name;
  }
};

// Samples what the status bar's first field shows while a run lasts.
class StatusSampler {
 public:
  StatusSampler() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      shown_.push_back({StatusField(0), StatusField(1), StatusField(2)});
    });
    timer_.Start(20);
  }
  ~StatusSampler() { timer_.Stop(); }
  bool Showed(const std::string& prefix) const { return !Beside(prefix).empty(); }
  /// The three fields each time the first one began with `prefix`.
  std::vector<std::vector<std::string>> Beside(const std::string& prefix) const {
    std::vector<std::vector<std::string>> found;
    for (const std::vector<std::string>& fields : shown_)
      if (fields[0].rfind(prefix, 0) == 0) found.push_back(fields);
    return found;
  }

 private:
  wxTimer timer_;
  std::vector<std::vector<std::string>> shown_;
};

}  // namespace testing_support
