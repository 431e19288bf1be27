// The log view and the reporting functions, on the real main window.
#include "app/log_view.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include <cmath>
#include <limits>

#include "app/main_window.h"
#include "panel/control_panel.h"
#include "report/hooks.h"
#include "tests/gui.h"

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

bool IsBoldAt(long position) {
  wxTextAttr style;
  if (!LogView->GetStyle(position, style)) return false;
  return style.HasFont() && style.GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
}

}  // namespace

TEST_F(LogAndProgress, StartsWithTheInstructionsAndOnlyTheHeadingInBold) {
  ASSERT_EQ(InstructionLines.size(), 11u);
  EXPECT_EQ(InstructionLines[0].rfind(" Brindle Image Crawler", 0), 0u);
  EXPECT_EQ(LogText(), Concatenated(InstructionLines));
  const long heading = LogView->GetValue().Find("Instructions:");
  const long first_step = LogView->GetValue().Find("1. Select");
  ASSERT_GT(heading, 0);
  EXPECT_TRUE(IsBoldAt(heading + 2));
  EXPECT_FALSE(IsBoldAt(2));           // the credit line
  EXPECT_FALSE(IsBoldAt(first_step));  // the steps
  EXPECT_TRUE(LogView->IsEditable() == false);
  EXPECT_TRUE(LogView->IsMultiLine());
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
    EXPECT_FALSE(IsBoldAt(LogView->GetLastPosition() - 2));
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
    EXPECT_EQ(StatusField(0), "");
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
    EXPECT_EQ(RunButton->GetLabel(), "Run!");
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
