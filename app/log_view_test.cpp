// The log view and the reporting functions, on the real main window.
#include "app/log_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/main_window.h"
#include "app/spoken_status.h"
#include "panel/control_panel.h"
#include "report/hooks.h"
#include "tests/gui.h"
#include "tests/testing.h"
#include "window/wx_text.h"

using namespace testing_support;

namespace {

class LogAndProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    RebuildMainWindow();
    CrawlRunning = 0;
  }
  void TearDown() override { CrawlRunning = 0; }
};

std::string Concatenated(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

// Progress shows only every so often; a test that reads the status bar waits that long first.
void ShowProgressWhenDue(float fraction) {
  Pump(kRefreshIntervalMs + 4);
  ShowProgress(fraction);
}

bool LogEndsWith(const std::string& tail) {
  const std::string log = LogText();
  return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
}

// What screen readers are told of a window, through the toolkit's accessibility interface.
AtkObject* Accessible(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  return gtk_widget_get_accessible(widget);
}

std::string SpokenName(wxWindow* window) {
  const char* name = atk_object_get_name(Accessible(window));
  return name ? name : "";
}

// The row of the log that holds the first line with `text`, or -1.
int RowWith(const std::string& text) {
  const std::string log = LogText();
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::count(log.begin(), log.begin() + static_cast<long>(at), '\n'));
}

// Whether the row that holds `text` is drawn in bold, as the view's own renderer is told.
bool IsBoldAt(int row) {
  if (row < 0) return false;
  auto* model = static_cast<wxDataViewVirtualListModel*>(LogView->GetModel());
  wxDataViewItemAttr attr;
  return model->GetAttr(model->GetItem(static_cast<unsigned>(row)), 0, attr) && attr.GetBold();
}

}  // namespace

TEST_F(LogAndProgress, StartsWithTheInstructionsAndOnlyTheHeadingInBold) {
  ASSERT_EQ(InstructionLines.size(), 18u);
  EXPECT_EQ(InstructionLines[0].rfind(" Brindle Image Crawler", 0), 0u);
  EXPECT_EQ(InstructionLines[3], "\t2. Select a board to download from.\n");
  EXPECT_EQ(InstructionLines[10],
            "\t6. Repeat steps 1-5 until you experience the satisfaction anticipated by doing said "
            "activity.\n\n");
  // After the first eleven: the clean-up mode, the pasted address, the watch, the Keep choice and
  // the list of threads with its folders and filters.
  EXPECT_NE(InstructionLines[12].find("only cleans the destination folder"), std::string::npos);
  EXPECT_NE(InstructionLines[12].find("a duplicate no trash can take stays"), std::string::npos);
  EXPECT_NE(InstructionLines[13].find("paste the thread's address"), std::string::npos);
  EXPECT_NE(InstructionLines[14].find("'Watch thread'"), std::string::npos);
  EXPECT_NE(InstructionLines[15].find("'Keep'"), std::string::npos);
  EXPECT_NE(InstructionLines[16].find("Several threads"), std::string::npos);
  EXPECT_EQ(LogText(), Concatenated(InstructionLines));
  const int heading = RowWith("Instructions:");
  const int first_step = RowWith("1. Select");
  ASSERT_GT(heading, 0);
  EXPECT_TRUE(IsBoldAt(heading));
  EXPECT_FALSE(IsBoldAt(0));           // the credit line
  EXPECT_FALSE(IsBoldAt(first_step));  // the steps
  // Nothing in the log can be edited.
  EXPECT_EQ(LogView->GetColumn(0)->GetRenderer()->GetMode(), wxDATAVIEW_CELL_INERT);
}

TEST_F(LogAndProgress, TheLogOpensAtItsTopWithTheFirstStepsInView) {
  // The fixture's window is built and shown as the program's is at start-up.
  const int step_four = RowWith("4. Click 'Run!'");
  ASSERT_GT(step_four, 0);
  const auto [first, last] = LogLinesShown();
  EXPECT_EQ(first, 0);
  EXPECT_GE(last, step_four);
  // A line logged later is scrolled into view as ever.
  AppendLog("a line after the instructions");
  Pump(100);
  EXPECT_EQ(LogLinesShown().second, ShownLogRows() - 1);
}

TEST_F(LogAndProgress, AppendLogAddsOneEntryWithSlashesAndALineEnd) {
  struct Case {
    std::string message, appended;
  };
  const Case cases[] = {
      {"C:\\a\\b", " C:/a/b\r\n"},
      {"", " \r\n"},
      {"one\ntwo\nthree", " one\ntwo\nthree\r\n"},
  };
  for (const Case& c : cases) {
    const std::string before = LogText();
    AppendLog(c.message);
    EXPECT_EQ(LogText(), before + c.appended) << c.message;
    EXPECT_FALSE(IsBoldAt(ShownLogRows() - 1));
  }
}

TEST_F(LogAndProgress, LogAndProgressRaiseTheAbortFlagOnlyWithoutARunningCrawl) {
  for (int32_t running : {0, 1}) {
    CrawlRunning = running;
    AbortRequested = running;
    AppendLog("x");
    EXPECT_EQ(AbortRequested, !running);
    AbortRequested = running;
    ShowProgress(0.1f);
    EXPECT_EQ(AbortRequested, !running);
  }
}

TEST_F(LogAndProgress, ShowProgressTruncatesThePercentageAndShowsTheCount) {
  struct Case {
    float fraction;
    int32_t images;
    const char* percent;
    const char* count;
  };
  const Case cases[] = {
      {0.5f, 3, "50%", "3 images downloaded"},
      {1.0f, 1, "100%", "1 images downloaded"},
      {0.999f, 7, "99%", "7 images downloaded"},
      {0.29f, 0, "28%", "0 images downloaded"},  // the float nearest 0.29 is just below it
      {0.0f, 12, "0%", "12 images downloaded"},
  };
  for (const Case& c : cases) {
    ImagesDownloaded = c.images;
    ShowProgressWhenDue(c.fraction);
    EXPECT_EQ(StatusField(2), c.percent) << c.fraction;
    EXPECT_EQ(StatusField(1), c.count) << c.fraction;
    EXPECT_EQ(StatusField(0), RunDescription());  // progress leaves the description alone
  }
}

TEST_F(LogAndProgress, AFractionWithoutMeaningLeavesThePercentageAlone) {
  ShowProgressWhenDue(0.5f);
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 3e38f}) {
    ShowProgressWhenDue(odd);
    EXPECT_EQ(StatusField(2), "50%") << odd;
  }
}

TEST_F(LogAndProgress, TheWaitOfAWatchShowsInTheFirstFieldUntilTheCheckBegins) {
  CrawlRunning = 1;
  const std::pair<int64_t, std::string> cases[] = {
      {42, "Next check in 42 s"}, {598, "Next check in 9 min 58 s"}, {0, ""}};
  for (const auto& [seconds, text] : cases) {
    Pump(kRefreshIntervalMs + 4);
    ShowNextCheck(seconds);
    EXPECT_EQ(StatusField(0), text) << seconds;
  }
  // The check begins at once after a report: the field empties all the same.
  Pump(kRefreshIntervalMs + 4);
  ShowNextCheck(1);
  ShowNextCheck(0);
  EXPECT_EQ(StatusField(0), "");
  // Like every report during a run, it picks up a Cancel.
  for (int32_t running : {0, 1}) {
    CrawlRunning = running;
    AbortRequested = running;
    ShowNextCheck(5);
    EXPECT_EQ(AbortRequested, !running);
  }
}

TEST_F(LogAndProgress, FinishCrawlReturnsTheWindowToIdle) {
  struct Case {
    int32_t running;
    const char* line;
  };
  const Case cases[] = {{1, " Done!\r\n"}, {0, " Process aborted\r\n"}};
  for (const Case& c : cases) {
    ImagesDownloaded = 5;
    ShowProgressWhenDue(0.3f);
    ControlPanel->Enable(false);
    RunButton->SetLabel("Cancel");
    CrawlRunning = c.running;
    FinishCrawl();
    const std::string log = LogText();
    EXPECT_EQ(log.substr(log.size() - std::string(c.line).size()), c.line);
    EXPECT_EQ(CrawlRunning, 0);
    EXPECT_EQ(StatusField(2), "");
    EXPECT_EQ(StatusField(1), "5 images downloaded");
    EXPECT_EQ(RunButton->GetLabelText(), "Run!");
    EXPECT_TRUE(BoardList->IsEnabled());
  }
}

TEST_F(LogAndProgress, BeginRunEmptiesThePercentageAndShowsTheLinesStillHeldBack) {
  ShowProgressWhenDue(0.5f);
  ASSERT_EQ(StatusField(2), "50%");
  // During a run a line logged soon after a refresh waits for the next one.
  CrawlRunning = 1;
  bool held = false;
  for (int attempt = 0; attempt < 10 && !held; ++attempt) {
    AppendLog("held back");
    held = !LogEndsWith(" held back\r\n");
  }
  ASSERT_TRUE(held);
  BeginRun(TRunKind::kThreadCrawl);
  EXPECT_EQ(StatusField(2), "");
  EXPECT_TRUE(LogEndsWith(" held back\r\n"));
}

TEST_F(LogAndProgress, TheLastImageIsCountedEvenWhenItsReportCameTooSoonToShow) {
  ImagesDownloaded = 8;
  ShowProgressWhenDue(0.9f);
  ImagesDownloaded = 9;
  ShowProgress(1.0f);  // too soon after the last refresh to be shown
  CrawlRunning = 1;
  FinishCrawl();
  EXPECT_EQ(StatusField(1), "9 images downloaded");
}

TEST_F(LogAndProgress, APumpInsideAPumpReturnsAtOnce) {
  static bool inner_ran = false;
  static bool inner_ran_before_nested_pump_returned = true;
  inner_ran = false;
  wxTheApp->CallAfter([] {
    wxTheApp->CallAfter([] { inner_ran = true; });
    PumpMessages();  // already pumping: must not dispatch the event queued just now
    inner_ran_before_nested_pump_returned = inner_ran;
  });
  PumpMessages();
  Pump(100);
  EXPECT_FALSE(inner_ran_before_nested_pump_returned);
  EXPECT_TRUE(inner_ran);
}

TEST_F(LogAndProgress, TheLogKeepsItsLatestLinesAndSaysHowManyEarlierOnesWent) {
  const std::string instructions = LogText();
  // Lines reach the view a refresh at a time, as during a run; enough for two drops.
  const int total = kLogLinesKept + 2 * kLogLinesDroppedAtOnce + 500;
  CrawlRunning = 1;
  for (int i = 0; i < total; ++i) AppendLog("line " + std::to_string(i));
  FlushLog();
  CrawlRunning = 0;
  const std::string log = LogText();
  ASSERT_EQ(log.rfind(instructions, 0), 0u);  // the instructions stay
  // Then one line with the count, then every line after the dropped ones, in order.
  const std::string rest = log.substr(instructions.size());
  long long dropped = -1;
  ASSERT_EQ(std::sscanf(rest.c_str(), " (%lld earlier lines dropped to save memory)", &dropped), 1)
      << rest.substr(0, 200);
  EXPECT_GE(total - dropped, kLogLinesKept);
  EXPECT_LE(total - dropped, kLogLinesKept + kLogLinesDroppedAtOnce);
  std::string expected =
      " (" + std::to_string(dropped) + " earlier lines dropped to save memory)\r\n";
  for (long long i = dropped; i < total; ++i) expected += " line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(rest == expected) << "the lines kept are not the latest ones, in order";
}

TEST_F(LogAndProgress, SpokenStatusJoinsTheFieldsAndSaysOneImageInTheSingular) {
  struct Case {
    const char* description;
    const char* count;
    const char* percent;
    const char* spoken;
  };
  const Case cases[] = {
      {"Run! downloads every thread of /nat/", "", "", "Run! downloads every thread of /nat/"},
      {"", "1 images downloaded", "50%", "1 image downloaded, 50%"},
      {"Thread 2 of 9", "11 images downloaded", "7%", "Thread 2 of 9, 11 images downloaded, 7%"},
      {"", "0 images downloaded", "", "0 images downloaded"},
      {"", "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpokenStatus(c.description, c.count, c.percent), c.spoken) << c.spoken;
}

TEST_F(LogAndProgress, AScreenReaderHearsTheStatusBarFromTheStartAndAtMostOnceASecond) {
  ResetSettings();
  RebuildMainWindow();
  wxWindow* bar = App->MainWin->StatusBar;
  EXPECT_EQ(atk_object_get_role(Accessible(bar)), ATK_ROLE_STATUSBAR);
  EXPECT_EQ(SpokenName(bar), "Run! needs a folder: type one or choose it with ...");
  static int spoken_changes = 0;
  spoken_changes = 0;
  const gulong handler = g_signal_connect(
      Accessible(bar), "notify::accessible-name",
      G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { ++spoken_changes; }), nullptr);
  // Progress as fast as a transfer reports it, for a few seconds.
  int shown_changes = 0;
  std::string shown = StatusField(2);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500); ++i) {
    ImagesDownloaded = i / 50;
    ShowProgress(static_cast<float>(i % 100) / 100.0f);
    if (StatusField(2) != shown) ++shown_changes, shown = StatusField(2);
    Pump(2);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(shown_changes, 10);  // the eye sees every refresh
  EXPECT_GE(spoken_changes, 1);
  EXPECT_LE(spoken_changes, static_cast<int>(seconds) + 2);  // the ear, one change a second
  // The last text is told once its second is up, the one image in the singular.
  ImagesDownloaded = 1;
  Pump(kRefreshIntervalMs + 4);
  ShowProgress(0.5f);
  ASSERT_EQ(StatusField(1), "1 images downloaded");
  const std::string last = RunDescription() + ", 1 image downloaded, 50%";
  EXPECT_TRUE(WaitFor([&] { return SpokenName(bar) == last; }, 5, [] { Pump(20); }))
      << SpokenName(bar);
  g_signal_handler_disconnect(Accessible(bar), handler);
}

TEST_F(LogAndProgress, TheEndOfARunIsAnnouncedToScreenReaders) {
  static std::vector<std::string> announced;
  announced.clear();
  const gulong handler = g_signal_connect(
      Accessible(LogView), "announcement",
      G_CALLBACK(+[](AtkObject*, gchar* text, gpointer) { announced.push_back(text); }), nullptr);
  for (int32_t running : {1, 0}) {
    BeginRun(TRunKind::kCleanUp);
    ControlPanel->Enable(false);
    CrawlRunning = running;
    FinishCrawl();
  }
  g_signal_handler_disconnect(Accessible(LogView), handler);
  const std::string summary = RunSummary(RunStats);
  EXPECT_EQ(announced,
            (std::vector<std::string>{"Done! " + summary, "Process aborted " + summary}));
}

TEST_F(LogAndProgress, TheViewStaysWhereTheReaderScrolledAndFollowsTheEndOtherwise) {
  for (int i = 0; i < 300; ++i) AppendLog("line " + std::to_string(i));
  Pump(100);
  ASSERT_EQ(LogLinesShown().second, ShownLogRows() - 1);
  // The reader drags the scroll bar up to line 100 and more lines arrive: the view stays.
  const int row = RowWith(" line 100\r\n");
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle area;
  gtk_tree_view_get_background_area(GTK_TREE_VIEW(LogView->GtkGetTreeView()), path, nullptr, &area);
  gtk_tree_path_free(path);
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(LogView->GtkGetTreeView()));
  gtk_adjustment_set_value(scroll, gtk_adjustment_get_value(scroll) + area.y);
  Pump(100);
  ASSERT_EQ(LogLinesShown().first, row);
  for (int i = 300; i < 400; ++i) AppendLog("line " + std::to_string(i));
  Pump(100);
  EXPECT_EQ(LogLinesShown().first, row);
  EXPECT_LT(LogLinesShown().second, ShownLogRows() - 1);
  // Back at the end, the view follows it again.
  gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
  Pump(100);
  AppendLog("the newest line");
  Pump(100);
  EXPECT_EQ(LogLinesShown().second, ShownLogRows() - 1);
  EXPECT_TRUE(LogEndsWith(" the newest line\r\n"));
}

TEST_F(LogAndProgress, TheLineAtTheTopStaysThereThroughHandOversWhateverTheLogsLength) {
  for (int i = 0; i < 200; ++i) AppendLog("line " + std::to_string(i));
  GtkTreeView* view = GTK_TREE_VIEW(LogView->GtkGetTreeView());
  GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  // Which row GTK names at a row's exact edge depends on how many rows there are: a few lengths,
  // each with the view scrolled to exactly the top of a line.
  for (int round = 0; round < 8; ++round) {
    AppendLog("round " + std::to_string(round));
    Pump(50);
    const int row = RowWith(" line 50\r\n") + round;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area;
    gtk_tree_view_get_background_area(view, path, nullptr, &area);
    gtk_tree_path_free(path);
    gtk_adjustment_set_value(scroll, gtk_adjustment_get_value(scroll) + area.y);
    Pump(50);
    ASSERT_EQ(LogLinesShown().first, row) << round;
    for (int i = 0; i < 3; ++i) {
      AppendLog("one more line");
      Pump(50);
      EXPECT_EQ(LogLinesShown().first, row) << "round " << round << ", hand-over " << i;
    }
  }
}

TEST_F(LogAndProgress, CopyPutsTheSelectedLinesOnTheClipboardAndASelectionOutlivesNewLines) {
  for (int i = 0; i < 5; ++i) AppendLog("line " + std::to_string(i));
  auto* model = static_cast<wxDataViewVirtualListModel*>(LogView->GetModel());
  wxDataViewItemArray rows;
  rows.push_back(model->GetItem(static_cast<unsigned>(RowWith(" line 1\r\n"))));
  rows.push_back(model->GetItem(static_cast<unsigned>(RowWith(" line 3\r\n"))));
  LogView->SetSelections(rows);
  AppendLog("a line that arrives after the selection");
  Pump(50);
  EXPECT_EQ(SelectedLogText(), " line 1\n line 3\n");
  wxCommandEvent copy(wxEVT_MENU, wxID_COPY);
  LogView->GetEventHandler()->ProcessEvent(copy);
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(FromWx(data.GetText()), " line 1\n line 3\n");
}
