// Runs started, cancelled and refused through the real window, with real mouse clicks and key
// presses delivered by the X server, against the test image-board server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/dirdlg.h>
#include <wx/settings.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/log_view.h"
#include "app/main_window.h"
#include "archive/archive_testing.h"
#include "crawler/transfer_testing.h"
#include "crawler/watch_testing.h"
#include "panel/control_panel.h"
#include "platform/fs.h"
#include "platform/fs_testing.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "run/settings.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/gui.h"
#include "tests/run_through_window.h"
#include "tests/testing.h"
#include "window/wx_text.h"

using namespace testing_support;

TEST_F(RunThroughWindow, AThreadCrawlDownloadsRemovesDuplicatesAndSavesTheInputs) {
  WriteFile(dest / "kept.jpg", Jpeg("already here"));
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg("already here"));
  server.Put(ThreadPageAddress("nat", "1000"),
             ImageLink(BoardImage("nat", "1.jpg")) + ImageLink(BoardImage("nat", "2.jpg")));
  const int32_t before = ImagesDownloaded;

  Run(dest.path(), true, "1000");

  EXPECT_TRUE(
      LogHas("Downloading Thread '1000' from board /nat/ into folder '" + dest.path() + "'"));
  EXPECT_TRUE(LogHas("Duplicate detected at " + dest.path() + "/2.jpg. Deleting... (same as " +
                     dest.path() + "/kept.jpg; discarded)"));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_TRUE(LogHas("2 images downloaded (23 B): 1 kept, 1 copy discarded; 0 skipped, 0 failed."));
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "kept.jpg"}));
  EXPECT_EQ(StatusField(1), std::to_string(before + 2) + " images downloaded");
  EXPECT_EQ(StatusField(2), "");
  EXPECT_EQ(RunButton->GetLabelText(), "Run!");
  EXPECT_TRUE(FolderField->IsEnabled());
  EXPECT_EQ(ReadFile("Config.ini"), "DirPath = " + dest.path() +
                                        "\r\nThreadID = 1000\r\nRecursive = 0\r\nSelections = 0\r\n"
                                        "Keep = oldest\r\n");
}

TEST_F(RunThroughWindow, ABoardCrawlFollowsEveryThreadOfTheCatalog) {
  const std::string ten = Jpeg("ten"), twenty = Jpeg("twenty");
  server.Put(BoardImage("nat", "10.jpg"), ten);
  server.Put(BoardImage("nat", "20.png"), twenty);
  server.Put(ThreadPageAddress("nat", "1"), ImageLink(BoardImage("nat", "10.jpg")));
  server.Put(ThreadPageAddress("nat", "2"), ImageLink(BoardImage("nat", "20.png")));
  // Thread 3 is gone by the time its turn comes: a failure in the last line.
  server.Put(CatalogAddress("nat"),
             "<a href=\"/chan/nat/res/1.html\"></a>"
             "<a href='/chan/nat/res/2.html'></a><a href='/chan/nat/res/3.html'></a>");
  Run(dest.path(), true, "");
  EXPECT_TRUE(LogHas("Downloading board /nat/ into folder '" + dest.path() + "'"));
  EXPECT_TRUE(LogHas("Downloading thread with id 1"));
  EXPECT_TRUE(LogHas("Downloading thread with id 2"));
  EXPECT_TRUE(LogHas("404: Thread '3' not found"));
  EXPECT_TRUE(LogHas("3 of 3 threads crawled, 2 images downloaded (" +
                     std::to_string(ten.size() + twenty.size()) +
                     " B): 2 kept, 0 copies discarded; 0 skipped, 1 failed."));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"10.jpg", "20.png"}));
}

TEST_F(RunThroughWindow, WithoutABoardTheFolderIsOnlyCleaned) {
  WriteFile(dest / "a.gif", "twin");
  WriteFile(dest / "b.gif", "twin");
  Run(dest.path(), false, "1234");
  EXPECT_TRUE(LogHas("Cleaning directory '" + dest.path() + "'"));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()).size(), 1u);
  EXPECT_EQ(server.RequestLog(), "");  // the thread id is ignored
  EXPECT_EQ(ReadFile("Config.ini"), "DirPath = " + dest.path() +
                                        "\r\nThreadID = 1234\r\nRecursive = 0\r\nSelections = 0\r\n"
                                        "Keep = oldest\r\n");
}

TEST_F(RunThroughWindow, ThePercentageOfTheLastRunIsGoneFromTheStartOfTheNext) {
  WriteFile(dest / "a.gif", "alone");
  Pump(kRefreshIntervalMs + 4);
  ShowProgress(0.5f);
  ASSERT_EQ(StatusField(2), "50%");
  // What the status bar shows when the run's first line is logged.
  static std::string percent_at_first_line;
  percent_at_first_line = "nothing logged";
  const LogHook window_log = Hooks.OnLogMessage;
  Hooks.OnLogMessage = [](const std::string& line) {
    if (percent_at_first_line == "nothing logged") percent_at_first_line = StatusField(2);
    AppendLog(line);
  };
  Run(dest.path(), false, "");
  Hooks.OnLogMessage = window_log;
  EXPECT_TRUE(LogHas("Cleaning directory '" + dest.path() + "'"));
  EXPECT_EQ(percent_at_first_line, "");
  EXPECT_TRUE(LogEndsWith("Done!"));
}

TEST_F(RunThroughWindow, AnUnusableFolderIsRefusedAndNothingElseChanges) {
  WriteFile(dest / "file.txt", "not a folder");
  ASSERT_EQ(mkdir((dest / "x").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dest / "x/y").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dest / "x\\y").c_str(), 0700), 0);
  const std::string relative = "': one that starts with / (or with ~/ for your home folder)";
  struct Case {
    std::string folder;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {"No folder selected!"}},
      {dest / "missing",
       {"Folder does not exist!",
        "Looked for '" + dest.path() + "/missing': check it for a typo, or blanks at its ends"}},
      {dest / "file.txt", {"Cannot use '" + dest.path() + "/file.txt': it is not a folder"}},
      // A blank at the end shows between the quotes.
      {dest.path() + " ",
       {"Folder does not exist!",
        "Looked for '" + dest.path() + " ': check it for a typo, or blanks at its ends"}},
      // Relative folders would resolve against the program's own folder.
      {".", {"A full path is needed for the folder, not '." + relative}},
      {"dl", {"A full path is needed for the folder, not 'dl" + relative}},
      {"../x", {"A full path is needed for the folder, not '../x" + relative}},
      // The path rules would clean x/y for the folder named x\y; the log shows "\" as "/".
      {dest / "x\\y",
       {"Cannot use the folder '" + dest.path() +
        "/x/y': a name in its path holds a backslash, which this program reads as a folder "
        "separator; rename the folder without one"}},
  };
  for (const Case& c : cases) {
    FolderField->ChangeValue("");
    const std::string before = LogText();
    if (!c.folder.empty()) TypeInto(FolderField, c.folder);
    ASSERT_EQ(FromWx(FolderField->GetValue()), c.folder);
    ClickOn(RunButton);
    std::string expected = before;
    for (const std::string& line : c.lines) expected += " " + line + "\r\n";
    ASSERT_TRUE(PumpUntil([&] { return LogText() == expected; }, 5))
        << c.folder << "\n"
        << LogText().substr(before.size());
    EXPECT_EQ(RunButton->GetLabelText(), "Run!");
    EXPECT_TRUE(FolderField->IsEnabled());
    EXPECT_EQ(CrawlRunning, 0);
    EXPECT_EQ(fs::FileType("Config.ini"), fs::kNothing);
  }
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"file.txt"});
}

TEST_F(RunThroughWindow, AFolderStartingWithTildeIsInTheHomeFolder) {
  WriteFile(dest / "pics/a.gif", "twin");
  WriteFile(dest / "pics/b.gif", "twin");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dest.path().c_str(), 1);
  Run("~/pics", false, "");
  setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(LogHas("Cleaning directory '" + dest.path() + "/pics'"));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()).size(), 1u);
}

TEST_F(RunThroughWindow, CancelEndsTheRunWithoutLeavingAPartialImage) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("complete"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg(std::string(300 * 1024, 'z')));
  server.Put(BoardImage("nat", "3.jpg"), Jpeg("never reached"));
  server.Put(ThreadPageAddress("nat", "77"), ImageLink(BoardImage("nat", "1.jpg")) +
                                                 ImageLink(BoardImage("nat", "2.jpg")) +
                                                 ImageLink(BoardImage("nat", "3.jpg")));
  // Four seconds of it: time enough, on a busy machine, for a key or a click to land mid-run.
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Chunk(1024).Delay(0.1)}});

  // While the second image trickles in, the user clicks Cancel, then clicks once more before the
  // run has ended: that second click must not start a run inside the cancelled one. (A click
  // sooner after the start would be the second click of a double click on Run!, and ignored.)
  wxTimer watcher;
  bool clicked = false;
  std::chrono::steady_clock::time_point downloading_since;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (TemporaryFiles(dest.path()).empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (downloading_since == std::chrono::steady_clock::time_point()) downloading_since = now;
    if (!clicked && now - downloading_since > DoubleClickTime()) {
      clicked = true;
      ClickOn(RunButton);
      ClickOn(RunButton);
    }
  });
  watcher.Start(100);
  Run(dest.path(), true, "77");
  watcher.Stop();

  EXPECT_TRUE(clicked);
  EXPECT_TRUE(LogEndsWith("Process aborted"));
  const std::string log = LogText();
  EXPECT_EQ(log.find("Downloading Thread"), log.rfind("Downloading Thread"));  // one run only
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
  EXPECT_EQ(RunButton->GetLabelText(), "Run!");
  EXPECT_TRUE(CurrentDownloadPath.Empty());
}

namespace {

// Stands in for the user in front of the folder chooser: closes it with Cancel.
class CancelFolderChooser : public wxExpectModalBase<wxDirDialog, CancelFolderChooser> {
 protected:
  int OnInvoked(wxDirDialog* dialog) const override {
    EXPECT_EQ(dialog->GetMessage(), "Choose a directory");
    EXPECT_EQ(dialog->GetParent(), App->MainWin);
    return wxID_CANCEL;
  }
};

}  // namespace

TEST_F(RunThroughWindow, TheFolderChooserStartsAtAnExistingFieldElseAtTheWorkingDirectory) {
  WriteFile(dest / "file.txt", "x");
  const std::string cwd = fs::CurrentDirectory();
  const std::pair<std::string, std::string> cases[] = {
      {"", cwd},
      {dest / "missing", cwd},
      {dest.path(), dest.path()},
      {dest / "file.txt", dest / "file.txt"},  // anything of that name will do
  };
  for (const auto& [field, start] : cases) {
    FolderField->ChangeValue(wxString::FromUTF8(field));
    EXPECT_EQ(FolderChooserStart(), start) << field;
  }
}

TEST_F(RunThroughWindow, CancellingTheFolderChooserKeepsTheField) {
  FolderField->ChangeValue("typed by hand");
  wxCommandEvent click(wxEVT_BUTTON, BrowseButton->GetId());
  click.SetEventObject(BrowseButton);
  wxTEST_DIALOG(TControlPanel::DispatchButtonClick(click), CancelFolderChooser());
  EXPECT_EQ(FolderField->GetValue(), "typed by hand");
}

TEST_F(RunThroughWindow, SettingsThatCannotBeSavedAreReportedOnceAndTheRunGoesAhead) {
  ASSERT_EQ(mkdir("Config.ini", 0700), 0);  // nothing can be written under that name
  WriteFile(dest / "a.gif", "twin");
  WriteFile(dest / "b.gif", "twin");
  Run(dest.path(), false, "");
  Run("", false, "");  // the folder is still in its field
  rmdir("Config.ini");
  const std::string log = LogText();
  const std::string line =
      " Settings cannot be saved to " + fs::CurrentDirectory() + "/Config.ini: Is a directory\r\n";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_EQ(ListTree(dest.path()).size(), 1u);
  EXPECT_TRUE(LogEndsWith("Done!"));
}

TEST_F(RunThroughWindow, APastedThreadAddressRunsThatThreadOrIsRefused) {
  server.Put(BoardImage("art", "1.jpg"), Jpeg("from the art board"));
  server.Put(ThreadPageAddress("art", "31"), ImageLink(BoardImage("art", "1.jpg")));
  struct Case {
    std::string pasted;
    std::string line;  // what the log then says
    bool runs;
  };
  const Case cases[] = {
      {"http://other.example/chan/art/res/31.html",
       "Cannot crawl 'http://other.example/chan/art/res/31.html': not a thread address of " +
           BoardHost(),
       false},
      {"https://www." + BoardHost() + "/chan/xyz/res/31.html",
       "Cannot crawl 'https://www." + BoardHost() +
           "/chan/xyz/res/31.html': the board /xyz/ is not in the list",
       false},
      {"https://www." + BoardHost() + "/chan/art/res/31.html#p33",
       "Downloading Thread '31' from board /art/ into folder '" + dest.path() + "'", true},
  };
  FolderField->ChangeValue(ToWx(dest.path()));
  for (const Case& c : cases) {
    // As a user does: copy the address in the browser, paste it into the field, press Enter.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(ToWx(c.pasted)));
    wxTheClipboard->Close();
    ThreadIdField->ChangeValue("");
    ClickOn(ThreadIdField);
    wxUIActionSimulator keys;
    keys.Char('v', wxMOD_CONTROL);
    Pump(100);
    ASSERT_EQ(FromWx(ThreadIdField->GetValue()), c.pasted);
    keys.Char(WXK_RETURN);
    if (c.runs) PumpUntil([] { return LogEndsWith("Done!"); });
    ASSERT_TRUE(PumpUntil([&] { return LogHas(c.line); }, 5)) << c.line;
    EXPECT_EQ(LogText().find("Downloading Thread") != std::string::npos, c.runs) << c.pasted;
  }
  EXPECT_EQ(BoardList->GetSelection(), 2);  // "/art/"
  EXPECT_EQ(ThreadIdField->GetValue(), "31");
  EXPECT_EQ(ReadFile(dest / "1.jpg"), Jpeg("from the art board"));
}

namespace {

// The text of the log pane as a person sees it now; the strip of the scroll bar, which fades in
// and out by itself, is left out.
std::vector<unsigned char> LogPaneOnScreen() {
  const wxRect rect = LogView->GetScreenRect();
  constexpr int kScrollBarStrip = 24;
  return ScreenPixels(rect.x, rect.y, rect.width - kScrollBarStrip, rect.height);
}

}  // namespace

TEST_F(RunThroughWindow, TheLogIsPaintedAsItIsDuringAStalledTransfer) {
  for (int i = 0; i < 40; ++i) AppendLog("an earlier line " + std::to_string(i));
  std::string page;
  for (int i = 1; i <= 6; ++i) {
    server.Put(BoardImage("nat", std::to_string(i) + ".jpg"), Jpeg(std::string(4096, 'a' + i)));
    page += ImageLink(BoardImage("nat", std::to_string(i) + ".jpg"));
  }
  server.Put(ThreadPageAddress("nat", "1006"), page);
  // The stall is given up after two seconds and the image fetched again, whole this time.
  server.SetRoutes(
      {{BoardImage("nat", "5.jpg"), Route().Chunk(1024).StallAfter(1024, 4).Times(1)}});
  // Two seconds into the stall, the screen is compared with a fresh painting of the same text.
  wxTimer watcher;
  bool compared = false, same = false;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (compared || LogText().find("/5.jpg\r\n") == std::string::npos) return;
    static auto stalled_since = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - stalled_since < std::chrono::seconds(2)) return;
    compared = true;
    const std::vector<unsigned char> painted = LogPaneOnScreen();
    ASSERT_FALSE(painted.empty());
    // Nothing is pumped before that first look: the screen is as the run's own pumps left it.
    // The reference is the same text painted from scratch: every row's pixels drawn anew.
    LogView->Refresh();
    Pump(300);
    const std::vector<unsigned char> reference = LogPaneOnScreen();
    same = painted == reference;
  });
  watcher.Start(50);
  SetRunTransferLimitsForTesting({.StallSeconds = 2});
  // A folder whose name makes the line that starts the thread wrap: a wrapped line's height is
  // known only once the control has laid it out.
  const std::string folder = dest / std::string(120, 'f');
  ASSERT_TRUE(fs::MakeFolders(folder, 0755));
  Run(folder, true, "1006");
  SetRunTransferLimitsForTesting(TTransferLimits());
  watcher.Stop();
  ASSERT_TRUE(compared);
  EXPECT_TRUE(same) << "the log pane showed other text than the log held";
}

TEST_F(WatchThroughWindow, AWatchedThreadGetsItsNewImagesOnceUntilItIsGone) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg("first"));  // a copy of the first
  server.Put(BoardImage("nat", "3.jpg"), Jpeg("third"));
  const std::string first = PageVersion("first", {"1.jpg", "2.jpg"});
  const std::string grown = PageVersion("grown", {"1.jpg", "2.jpg", "3.jpg"});
  const std::string page = ThreadPageAddress("nat", "1001");
  // The thread grows by one image, after a check at which it has not changed; then it is gone.
  server.SetRoutes(
      {{page, Route().Steps({Route().File(first).ETag("1"), Route().File(first).ETag("1"),
                             Route().File(grown).ETag("2"), Route().Status(404)})}});
  // Before the click, the status bar says what Run! will do.
  TypeInto(FolderField, dest.path());
  ClickFirstBoard();
  TypeInto(ThreadIdField, "1001");
  ClickOn(WatchCheck);
  ASSERT_TRUE(PumpUntil([] { return WatchCheck->GetValue(); }, 5));
  EXPECT_EQ(StatusField(0), "Run! watches thread 1001 of /nat/ until it is gone");
  {
    const StatusSampler status;
    Run("", false, "");
    EXPECT_TRUE(status.Showed("Next check in "));
  }

  EXPECT_TRUE(LogHas("Watching thread '1001': next check in 30 s"));
  EXPECT_TRUE(LogHas("Nothing new in thread '1001': next check in 1 min"));
  EXPECT_TRUE(LogHas("Downloading " + BoardImage("nat", "3.jpg")));
  EXPECT_TRUE(LogHas("404: Thread '1001' not found"));
  // The summary is of the whole watch.
  EXPECT_TRUE(LogHas("3 images downloaded (24 B): 2 kept, 1 copy discarded; 0 skipped, 0 failed."));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(StatusField(0), RunDescription());
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "3.jpg"}));
  for (const char* image : {"1.jpg", "2.jpg", "3.jpg"})
    EXPECT_EQ(server.RequestCount(BoardImage("nat", image)), 1) << image;
  EXPECT_EQ(server.RequestCount(page), 4);
  // The box is saved nowhere: the settings file keeps its four lines and the Keep line.
  EXPECT_EQ(ReadFile("Config.ini"), "DirPath = " + dest.path() +
                                        "\r\nThreadID = 1001\r\nRecursive = 0\r\nSelections = 0\r\n"
                                        "Keep = oldest\r\n");

  // A later run into the same folder, not watched, does not fetch the discarded copy again.
  ClickOn(WatchCheck);
  ASSERT_TRUE(PumpUntil([] { return !WatchCheck->GetValue(); }, 5));
  EXPECT_EQ(StatusField(0), "Run! downloads thread 1001 of /nat/");
  server.SetRoutes(Routes());
  server.Put(page, ReadFile(site / grown));
  Run("", false, "");
  EXPECT_TRUE(LogHas("Skipping " + BoardImage("nat", "2.jpg") + ": a copy of 1.jpg"));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 1);
  EXPECT_EQ(server.RequestCount(page), 5);
}

TEST_F(WatchThroughWindow, CancelDuringTheWaitEndsTheWatchAtOnce) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(ThreadPageAddress("nat", "1002"), ImageLink(BoardImage("nat", "1.jpg")));
  // A run's own wait of 30 seconds, longer than the test waits for the end of the run: only the
  // Cancel can end it in time.
  SetWatchWaitScaleForTesting(1);
  wxTimer watcher;
  bool clicked = false;
  // A second into the wait: a click right after the start would be taken for the second half of
  // a double click on Run!.
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const std::string shown = StatusField(0);
    if (!clicked && shown.rfind("Next check in ", 0) == 0 && shown != "Next check in 30 s") {
      clicked = true;
      ClickOn(RunButton);
    }
  });
  watcher.Start(50);
  Run(dest.path(), true, "1002", /*watch=*/true);
  watcher.Stop();

  EXPECT_TRUE(clicked);
  EXPECT_TRUE(LogHas("Watching thread '1002': next check in 30 s"));
  EXPECT_TRUE(LogEndsWith("Process aborted"));
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "1002")), 1);
  EXPECT_EQ(StatusField(0), RunDescription());
  EXPECT_EQ(RunButton->GetLabel(), "&Run!");
  EXPECT_TRUE(WatchCheck->IsEnabled());
}

TEST_F(WatchThroughWindow, EveryLineLoggedBeforeAWaitIsShownThroughoutIt) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(ThreadPageAddress("nat", "1004"), ImageLink(BoardImage("nat", "1.jpg")));
  // A run's own wait of 30 seconds, looked at for two seconds and then cancelled.
  SetWatchWaitScaleForTesting(1);
  const std::string last_line = " Watching thread '1004': next check in 30 s\r\n";
  wxTimer watcher;
  int looks = 0, current = 0, first_in_view = -1, out_of_view_later = 0;
  bool clicked = false;
  std::chrono::steady_clock::time_point wait_began;
  watcher.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (clicked || StatusField(0).rfind("Next check in ", 0) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (looks++ == 0) wait_began = now;
    // The pass's last lines are in the log and scrolled into view: the log's last line is the
    // empty one after the newest line's end.
    const std::string log = LogText();
    if (log.size() >= last_line.size() &&
        log.compare(log.size() - last_line.size(), last_line.size(), last_line) == 0 &&
        log.find(" Downloading " + BoardImage("nat", "1.jpg") + "\r\n") != std::string::npos)
      ++current;
    // The view scrolls once the toolkit is idle after the hand-over, which on a busy machine may
    // be a look after the countdown began; from then on the lines must stay in view.
    if (LogLinesShown().second >= ShownLogRows() - 1) {
      if (first_in_view < 0) first_in_view = looks - 1;
    } else if (first_in_view >= 0) {
      ++out_of_view_later;
    }
    if (now - wait_began < std::chrono::seconds(2)) return;
    clicked = true;
    ClickOn(RunButton);
  });
  watcher.Start(50);
  Run(dest.path(), true, "1004", /*watch=*/true);
  watcher.Stop();

  ASSERT_TRUE(clicked);
  EXPECT_GE(looks, 10);
  EXPECT_EQ(current, looks) << "the log lagged behind the countdown";
  EXPECT_TRUE(first_in_view == 0 || first_in_view == 1)
      << "the pass's last lines came into view at look " << first_in_view;
  EXPECT_EQ(out_of_view_later, 0) << "the pass's last lines left the view during the wait";
  EXPECT_TRUE(LogEndsWith("Process aborted"));
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
}

TEST_F(WatchThroughWindow, ABoardCrawlWithTheBoxTickedSaysSoAndRunsOnce) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(ThreadPageAddress("nat", "1"), ImageLink(BoardImage("nat", "1.jpg")));
  server.Put(CatalogAddress("nat"), "<a href='/chan/nat/res/1.html'>");
  Run(dest.path(), true, "", /*watch=*/true);
  const std::string log = LogText();
  const std::string line = " Only a thread can be watched: the board /nat/ is crawled once\r\n";
  EXPECT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(server.RequestCount(CatalogAddress("nat")), 1);
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "1")), 1);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
}

TEST_F(WatchThroughWindow, ADamagedOrUnwritableArchiveCostsOneLineAndTheCrawlGoesOn) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("first"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg("first"));
  server.Put(ThreadPageAddress("nat", "1003"),
             ImageLink(BoardImage("nat", "1.jpg")) + ImageLink(BoardImage("nat", "2.jpg")));
  struct Case {
    const char* what;
    std::function<void(const std::string& archive)> spoil;
    std::function<std::string(const std::string& archive)> line;  // the start of what is said
  };
  const Case cases[] = {
      {"damaged", [](const std::string& archive) { WriteFile(archive, "no database"); },
       [](const std::string& archive) {
         return "The archive of discarded duplicates was damaged: set aside as " + archive +
                ".damaged-";
       }},
      {"unwritable",
       [](const std::string& archive) {
         WriteFile(archive.substr(0, archive.rfind('/')), "a file where the folder should be");
       },
       [](const std::string& archive) {
         return "Cannot keep the archive of discarded duplicates at " + archive +
                ": Not a directory; crawls go on without it";
       }},
  };
  ClickFirstBoard();
  ThreadIdField->ChangeValue("1003");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir data_folder, folder;
    const std::string archive = data_folder / "brindle-crawler/archive.sqlite";
    SetDiscardArchivePathForTesting(archive);
    c.spoil(archive);
    FolderField->ChangeValue(ToWx(folder.path()));
    const size_t before = LogText().size();
    // Twice: the second run says nothing more of it.
    Run("", false, "");
    Run("", false, "");
    const std::string log = LogText().substr(before);
    const std::string said = " " + c.line(archive);
    EXPECT_NE(log.find(said), std::string::npos);
    EXPECT_EQ(log.find(said), log.rfind(said));
    EXPECT_TRUE(LogEndsWith("Done!"));
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"});
  }
}

TEST_F(RunThroughWindow, TheThreadIdFieldTakesAnyTypedTextAndRunsOnlyWhatNamesAThread) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("thread 1001"));
  server.Put(ThreadPageAddress("nat", "1001"), ImageLink(BoardImage("nat", "1.jpg")));
  server.Put(BoardImage("art", "2.jpg"), Jpeg("thread 31 of art"));
  server.Put(ThreadPageAddress("art", "31"), ImageLink(BoardImage("art", "2.jpg")));
  const std::string refused =
      "': a thread is given by its number (the first post's), by BOARD/NUMBER such as "
      "nat/1001, or by its address";
  struct Case {
    std::string typed;
    std::string line;        // the line the click logs first
    std::string runs_board;  // the board it crawls, empty when nothing runs
    std::string field_after;
  };
  const Case cases[] = {
      // A numeric filter turned these into other numbers, or into nonsense.
      {"1OO1", "Cannot crawl '1OO1" + refused, "", "1OO1"},
      {".eee1001.", "Cannot crawl '.eee1001." + refused, "", ".eee1001."},
      // In a list, the piece that names no thread is the one refused.
      {"1001 1OO2", "Cannot crawl '1OO2" + refused, "", "1001 1OO2"},
      // Blanks around a number are dropped, and the field shows what runs.
      {"  1001 ", "Downloading Thread '1001' from board /nat/ into folder '" + dest.path() + "'",
       "nat", "1001"},
      // A board and a number choose that board.
      {"art/31", "Downloading Thread '31' from board /art/ into folder '" + dest.path() + "'",
       "art", "31"},
  };
  FolderField->ChangeValue(ToWx(dest.path()));
  ClickFirstBoard();
  for (const Case& c : cases) {
    ThreadIdField->ChangeValue("");
    BoardList->SetSelection(0);
    const std::string before = LogText();
    TypeInto(ThreadIdField, c.typed);
    ASSERT_EQ(FromWx(ThreadIdField->GetValue()), c.typed);  // every character typed is there
    ClickOn(RunButton);
    ASSERT_TRUE(PumpUntil([&] { return LogText().size() > before.size(); }, 5)) << c.typed;
    const std::string added = LogText().substr(before.size());
    EXPECT_EQ(added.rfind(" " + c.line + "\r\n", 0), 0u) << c.typed << "\n" << added;
    if (!c.runs_board.empty()) {
      EXPECT_TRUE(PumpUntil([] { return LogEndsWith("Done!"); })) << c.typed;
      EXPECT_EQ(BoardList->GetSelection(), c.runs_board == "nat" ? 0 : 2) << c.typed;
    } else {
      Pump(200);
      EXPECT_EQ(LogText().size(), before.size() + c.line.size() + 3) << c.typed;  // one line
      EXPECT_EQ(fs::FileType("Config.ini"), fs::kNothing) << c.typed;
    }
    EXPECT_EQ(FromWx(ThreadIdField->GetValue()), c.field_after) << c.typed;
  }
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
}

TEST_F(RunThroughWindow, TheStatusBarSaysWhatRunWillDoAsTheInputsChange) {
  const std::string needs_folder = "Run! needs a folder: type one or choose it with ...";
  const std::string clean_up =
      "Run! only cleans the folder: the oldest copy stays, the rest go to the trash";
  // The folder field starts empty: no run starts without a folder, whatever else is chosen.
  EXPECT_EQ(StatusField(0), needs_folder);
  ClickFirstBoard();
  EXPECT_EQ(StatusField(0), needs_folder);
  TypeInto(FolderField, dest.path());
  EXPECT_EQ(StatusField(0), "Run! downloads every thread of /nat/");
  TypeInto(ThreadIdField, "1001");
  EXPECT_EQ(StatusField(0), "Run! downloads thread 1001 of /nat/");
  TypeInto(ThreadIdField, "x");
  EXPECT_EQ(StatusField(0), "Run! starts nothing: the thread id names no thread it can download");
  FolderField->SetValue("");  // the thread id is refused first, as a click refuses it
  EXPECT_EQ(StatusField(0), "Run! starts nothing: the thread id names no thread it can download");
  ThreadIdField->SetValue("art/31");  // as a paste does
  EXPECT_EQ(StatusField(0), needs_folder);
  FolderField->SetValue(ToWx(dest.path()));  // as the folder chooser fills it
  EXPECT_EQ(StatusField(0), "Run! downloads thread 31 of /art/");
  ThreadIdField->SetValue("1001");
  ClickFirstBoard();
  EXPECT_EQ(StatusField(0), "Run! downloads thread 1001 of /nat/");
  PressKey(WXK_DELETE);  // in the list: no board
  EXPECT_EQ(StatusField(0), clean_up);

  // During a run the field is the run's; afterwards it tells the next run again.
  WriteFile(dest / "a.gif", "alone");
  static std::string description_during_run;
  description_during_run = "nothing logged";
  const LogHook window_log = Hooks.OnLogMessage;
  Hooks.OnLogMessage = [](const std::string& line) {
    if (description_during_run == "nothing logged") description_during_run = StatusField(0);
    AppendLog(line);
  };
  Run("", false, "");  // the folder is in its field already
  Hooks.OnLogMessage = window_log;
  EXPECT_EQ(description_during_run, "");
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(StatusField(0), clean_up);
}

TEST_F(RunThroughWindow, TheKeepChoiceNamesTheCopyACleanUpLeavesAndIsSaved) {
  struct Case {
    const char* label;
    int downs;          // from the first entry
    const char* kept;   // of d.png (older) and "d (1).png" (newer); empty: the one listed first
    const char* stays;  // in the status bar
    const char* saved;  // the settings file's last line
  };
  const Case cases[] = {
      {"newest", 1, "d (1).png", "the newest copy stays", "Keep = newest\r\n"},
      {"first found", 2, "", "the copy found first stays", "Keep = first\r\n"},
      {"oldest", 0, "d.png", "the oldest copy stays", "Keep = oldest\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir folder;
    WriteFile(folder / "d.png", "picture");
    WriteFile(folder / "d (1).png", "picture");
    ASSERT_TRUE(SetFileTime(folder / "d.png", 100));
    ASSERT_TRUE(SetFileTime(folder / "d (1).png", 200));
    // The scan meets the files in the folder's own order.
    std::string kept = c.kept;
    if (kept.empty()) kept = fs::ListDirectory(folder.path()).front();
    FolderField->SetValue(ToWx(folder.path()));
    // By the keyboard: the label's letter, then the arrow keys.
    ClickOn(ThreadIdField);
    PressKey('k', wxMOD_ALT);
    ASSERT_TRUE(HasKeyboardFocus(KeepChoice));
    PressKey(WXK_HOME);
    for (int i = 0; i < c.downs; ++i) PressKey(WXK_DOWN);
    EXPECT_EQ(KeepChoice->GetStringSelection(), c.label);
    EXPECT_EQ(StatusField(0), std::string("Run! only cleans the folder: ") + c.stays +
                                  ", the rest go to the trash");

    Run("", false, "");
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{kept});
    const std::string settings = ReadFile("Config.ini");
    EXPECT_EQ(settings.substr(settings.rfind("Selections = 0\r\n")),
              std::string("Selections = 0\r\n") + c.saved);
  }
}

TEST_F(RunThroughWindow, ABoardStaysChosenUntilCtrlClickOrDeleteChoosesNone) {
  struct Way {
    const char* label;
    std::function<void()> press;
    bool keeps_the_board;
  };
  const wxPoint first_board = BoardList->GetScreenPosition() + wxPoint(40, 12);
  const Way ways[] = {
      {"click", [&] { ClickAt(first_board); }, true},
      {"Escape", [] { PressKey(WXK_ESCAPE); }, true},
      {"Ctrl+click",
       [&] {
         wxUIActionSimulator keys;
         keys.KeyDown(WXK_CONTROL);
         ClickAt(first_board);
         Pump(50);
         keys.KeyUp(WXK_CONTROL);
       },
       false},
      {"Delete", [] { PressKey(WXK_DELETE); }, false},
  };
  TypeInto(FolderField, dest.path());
  for (const Way& way : ways) {
    ClickFirstBoard();
    ASSERT_EQ(BoardList->GetSelection(), 0) << way.label;
    ASSERT_EQ(wxWindow::FindFocus(), BoardList) << way.label;
    ASSERT_EQ(StatusField(0), "Run! downloads every thread of /nat/") << way.label;
    way.press();
    Pump(100);
    EXPECT_EQ(BoardList->GetSelection(), way.keeps_the_board ? 0 : wxNOT_FOUND) << way.label;
    EXPECT_EQ(StatusField(0),
              way.keeps_the_board
                  ? "Run! downloads every thread of /nat/"
                  : "Run! only cleans the folder: the oldest copy stays, the rest go to the trash")
        << way.label;
    // Nor a moment later: with the click that chose the board, a click may make a double click,
    // whose second report comes after it.
    Pump(DoubleClickTime().count());
    EXPECT_EQ(BoardList->GetSelection(), way.keeps_the_board ? 0 : wxNOT_FOUND) << way.label;
    BoardList->SetSelection(wxNOT_FOUND);
  }
  // A click on another board still chooses it.
  ClickFirstBoard();
  ClickAt(BoardList->GetScreenPosition() + wxPoint(40, 12 + BoardList->GetCharHeight() * 2));
  Pump(100);
  EXPECT_NE(BoardList->GetSelection(), wxNOT_FOUND);
  EXPECT_NE(BoardList->GetSelection(), 0);
}

TEST_F(RunThroughWindow, FocusArrivingInTheBoardListChoosesNothing) {
  // From the box before the Keep choice; Filters stands between it and the list in the Tab order.
  ClickOn(PerThreadCheck);
  ClickOn(PerThreadCheck);  // back as it was; the focus is on the box
  PressKey(WXK_TAB);
  ASSERT_TRUE(HasKeyboardFocus(KeepChoice));
  PressKey(WXK_TAB);
  ASSERT_EQ(wxWindow::FindFocus(), FiltersButton);
  PressKey(WXK_TAB);
  ASSERT_EQ(wxWindow::FindFocus(), BoardList);
  EXPECT_EQ(BoardList->GetSelection(), wxNOT_FOUND);
  // Nor does the label's mnemonic.
  ClickOn(ThreadIdField);
  PressKey('b', wxMOD_ALT);
  ASSERT_EQ(wxWindow::FindFocus(), BoardList);
  EXPECT_EQ(BoardList->GetSelection(), wxNOT_FOUND);
  // A key that moves in the list does choose, Home the first board even where the cursor is.
  PressKey(WXK_DOWN);
  EXPECT_NE(BoardList->GetSelection(), wxNOT_FOUND);
  PressKey(WXK_DELETE);
  ASSERT_EQ(BoardList->GetSelection(), wxNOT_FOUND);
  PressKey(WXK_HOME);
  EXPECT_EQ(BoardList->GetSelection(), 0);
}

namespace {

// A thread whose second image takes about two seconds to arrive.
void PutSlowThread(TestBoardServer& server, const std::string& id) {
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("quick"));
  server.Put(BoardImage("nat", "2.jpg"), Jpeg(std::string(40 * 1024, 's')));
  server.Put(ThreadPageAddress("nat", id),
             ImageLink(BoardImage("nat", "1.jpg")) + ImageLink(BoardImage("nat", "2.jpg")));
  // Four seconds of it: time enough, on a busy machine, for a key or a click to land mid-run.
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Chunk(1024).Delay(0.1)}});
}

}  // namespace

TEST_F(RunThroughWindow, ADoubleClickOnRunDoesNotCancelTheRunItStarts) {
  PutSlowThread(server, "88");
  FolderField->ChangeValue(ToWx(dest.path()));
  ClickFirstBoard();
  TypeInto(ThreadIdField, "88");
  const wxRect rect = RunButton->GetScreenRect();
  wxUIActionSimulator mouse;
  mouse.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
  Pump(30);
  mouse.MouseDblClick();
  PumpUntil([] { return LogEndsWith("Done!") || LogEndsWith("Process aborted"); });
  EXPECT_TRUE(LogEndsWith("Done!"));
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
  const std::string log = LogText();
  EXPECT_EQ(log.find("Downloading Thread"), log.rfind("Downloading Thread"));  // one run only
}

TEST_F(RunThroughWindow, EscapeCancelsARunAndTheFocusReturnsToWhatStartedIt) {
  struct Start {
    const char* label;
    std::function<void()> start;
    wxWindow* focus_after;
  };
  const Start starts[] = {
      {"Enter in the thread id field",
       [] {
         ClickOn(ThreadIdField);
         PressKey(WXK_RETURN);
       },
       ThreadIdField},
      {"a click on Run!", [] { ClickOn(RunButton); }, RunButton},
  };
  FolderField->ChangeValue(ToWx(dest.path()));
  ThreadIdField->ChangeValue("88");
  for (const Start& s : starts) {
    for (const std::string& name : ListTree(dest.path())) fs::DeleteFile(dest / name);
    PutSlowThread(server, "88");
    BoardList->SetSelection(0);
    const size_t runs_before = LogText().size();
    wxTimer escape;
    bool pressed = false;
    wxWindow* focus_during_run = nullptr;
    escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (pressed || TemporaryFiles(dest.path()).empty()) return;
      pressed = true;
      focus_during_run = wxWindow::FindFocus();
      wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    escape.Start(50);
    s.start();
    PumpUntil([&] {
      const std::string log = LogText().substr(runs_before);
      return log.find(" Done!\r\n") != std::string::npos ||
             log.find(" Process aborted\r\n") != std::string::npos;
    });
    escape.Stop();
    Pump(100);
    EXPECT_TRUE(pressed) << s.label;
    EXPECT_EQ(focus_during_run, RunButton) << s.label;  // the keyboard reaches Cancel
    EXPECT_TRUE(LogEndsWith("Process aborted")) << s.label;
    EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"}) << s.label;
    EXPECT_EQ(wxWindow::FindFocus(), s.focus_after) << s.label;
  }
}

TEST_F(RunThroughWindow, TheBoardListIsDrawnEnabledAfterARunThatFailsAtOnce) {
  // No thread page on the server: the run ends right after it starts.
  FolderField->ChangeValue(ToWx(dest.path()));
  ThreadIdField->ChangeValue("404");
  ClickFirstBoard();
  // The list drawn without the focus, as after the run, and no tooltip in the way.
  ClickOn(FolderField);
  wxUIActionSimulator().MouseMove(LogView->GetScreenRect().GetPosition() + wxPoint(300, 100));
  Pump(300);
  // The strip of the scroll bar, which fades in and out by itself, is left out.
  wxRect rect = BoardList->GetScreenRect();
  rect.width -= 24;
  const std::vector<unsigned char> enabled = ScreenPixels(rect.x, rect.y, rect.width, rect.height);
  ASSERT_FALSE(enabled.empty());
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string before = LogText();
    ClickOn(RunButton);
    ASSERT_TRUE(PumpUntil([&] { return LogText().size() > before.size() && LogEndsWith("Done!"); }))
        << attempt;
    ClickOn(FolderField);
    wxUIActionSimulator().MouseMove(LogView->GetScreenRect().GetPosition() + wxPoint(300, 100));
    Pump(300);
    EXPECT_TRUE(BoardList->IsEnabled());
    EXPECT_TRUE(ScreenPixels(rect.x, rect.y, rect.width, rect.height) == enabled)
        << "the list is not drawn as an enabled one after run " << attempt;
  }
}
