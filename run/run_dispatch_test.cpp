/*
 * Tests RequestFor as a plain function and StartRequestedRun through what it leaves behind: logged
 * lines, files, the settings file and the globals. The fixture sets OnRunStarted, so that at_start
 * holds a snapshot from the moment the run was announced, which the tests compare with the request
 * once the run is over. The clean-up test works on twin files in the fixture's folder, the filter
 * test on a board server that it fills itself.
 */
#include "run/run_dispatch.h"

#include <gtest/gtest.h>

#include "archive/archive_testing.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "run/boards.h"
#include "tests/board_addresses.h"
#include "tests/board_server.h"
#include "tests/dedupe_fixture.h"
#include "tests/settings_reset.h"
#include "tests/testing.h"

using namespace testing_support;

namespace {

// What the run had done when the window was told that it started.
struct AtRunStart {
  int calls = 0;
  size_t lines_before = 0;
  int32_t crawl_running = 0;
  TRunOptions options;
};
// At namespace scope because the hook set in SetUp captures nothing and reaches the snapshot and
// the recorder by name.
AtRunStart at_start;
const HookRecorder* recorder = nullptr;

// Runs each test in a folder of its own, where "Config.ini" resolves, with the board table built.
class StartRequestedRunTest : public DedupeTest {
 protected:
  void SetUp() override {
    DedupeTest::SetUp();
    BuildBoardTable();
    ResetSettings();
    previous_ = fs::CurrentDirectory();
    // A failure here keeps the test body from running, lest it read or write a Config.ini in the
    // directory the tests were started from.
    ASSERT_TRUE(fs::SetCurrentDirectory(work.path()));
    // Both variables outlive a test, so each one starts with a fresh snapshot and its own
    // recorder.
    at_start = AtRunStart();
    recorder = &hooks;
    Hooks.OnRunStarted = [] {
      ++at_start.calls;
      at_start.lines_before = recorder->lines.size();
      at_start.crawl_running = CrawlRunning;
      at_start.options = RunOptions;
    };
  }
  void TearDown() override {
    Hooks.OnRunStarted = nullptr;
    RunOptions = TRunOptions();
    // TearDown runs before the fixture's members are destroyed, so the process has left this
    // folder by the time work goes.
    fs::SetCurrentDirectory(previous_);
  }
  ScopedTempDir work;

 private:
  std::string previous_;
};

}  // namespace

TEST(RequestFor, CarriesTheChoiceWithTheBoardByItsKey) {
  const std::vector<std::string> keys = {"nat", "art", "sky"};
  struct Case {
    TRunKind kind;
    int board_index;
    const char* thread_id;
    const char* board;  // as the request names it
  };
  // Index 1 is art and 2 is sky; -1 leaves the board empty while the number 55 is still carried.
  const Case cases[] = {
      {TRunKind::kThreadCrawl, 1, "1001", "art"},
      {TRunKind::kBoardCrawl, 2, "", "sky"},
      {TRunKind::kCleanUp, -1, "55", ""},  // the field's number is kept for the settings
  };
  for (const Case& c : cases) {
    TRunChoice choice;
    choice.Kind = c.kind;
    choice.BoardIndex = c.board_index;
    choice.ThreadId = c.thread_id;
    const TRunRequest request = RequestFor(choice, TDestination("/srv/pics/"), keys);
    EXPECT_EQ(request.Kind, c.kind) << c.board;
    EXPECT_EQ(request.Board, c.board);
    EXPECT_EQ(request.Thread, c.thread_id) << c.board;
    // The trailing slash stays in Typed, which the log and the settings use, and is gone from
    // Path.
    EXPECT_EQ(request.Destination.Typed, "/srv/pics/") << c.board;
    EXPECT_EQ(request.Destination.Path, "/srv/pics") << c.board;
    const TRunRequest defaults;
    EXPECT_EQ(request.Subfolders, defaults.Subfolders);
    EXPECT_EQ(request.TransfersAtOnce, kDefaultTransfersAtOnce);
    EXPECT_FALSE(request.KeepInSettings);
  }
}

TEST(RequestFor, CarriesEveryThreadOfAListByItsBoardsKeyAndKeepsTheListAsWritten) {
  const std::vector<std::string> keys = {"nat", "art", "sky"};
  // sky is selected, so the bare 7 becomes a thread of sky while the others keep the board they
  // name; the line break turns into one blank in the text kept.
  const TRunChoice list = ChooseThreadList(2, "7,\r\nart/31 nat/1001", keys, "boards.example");
  ASSERT_EQ(list.Refusal, "");
  const TRunRequest request = RequestFor(list, TDestination("/srv/pics"), keys);
  EXPECT_EQ(request.Kind, TRunKind::kThreadCrawl);
  EXPECT_EQ(request.Threads,
            (std::vector<TThreadTarget>{{"sky", "7"}, {"art", "31"}, {"nat", "1001"}}));
  // What the settings keep of the field: the list, on one line.
  EXPECT_EQ(request.Thread, "7, art/31 nat/1001");
  EXPECT_FALSE(request.FolderPerThread);

  // One thread is one, the field's number as before.
  const TRunRequest one =
      RequestFor(ChooseThreadList(0, " 1001 ", keys, "boards.example"), TDestination("/p"), keys);
  EXPECT_EQ(one.Threads, (std::vector<TThreadTarget>{{"nat", "1001"}}));
  EXPECT_EQ(one.Board, "nat");
  EXPECT_EQ(one.Thread, "1001");
}

TEST_F(StartRequestedRunTest, ACleanUpRunsWithTheRequestsOptionsFromItsStartToItsOneEnd) {
  // Typed the Windows way: the log names the folder as typed, the files are named from its path.
  const std::string typed = dir.path() + "\\";
  struct Case {
    const char* label;
    bool subfolders;
    bool delete_for_good;
    bool watch;
    int transfers_at_once;
    TKeepRule keep;
    bool keep_in_settings;
    const char* duplicate_end;  // of the one duplicate line; empty when none is found
    const char* keep_line;      // the rule's line in the settings file, when they are kept
  };
  // The twins lie in different folders, so the first row, without subfolders, finds no pair and
  // logs one line only. The row that keeps its inputs has to be last: the rows share one current
  // directory, and a Config.ini written earlier would still be there for the next.
  const Case cases[] = {
      {"top folder only", false, false, false, 1, TKeepRule::kOldest, false, "", ""},
      {"subfolders, for good", true, true, true, 3, TKeepRule::kFirstFound, false,
       "; deleted for good)", ""},
      {"subfolders, to the trash, kept", true, false, false, 8, TKeepRule::kNewest, true,
       "; moved to the trash)", "Keep = newest\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hooks.lines.clear();
    hooks.finished = 0;
    at_start = AtRunStart();
    // Written again for each row, because the clean-up of the row before may have removed one of
    // the two.
    WriteFile(dir / "top.jpg", "twins");
    WriteFile(dir / "sub/low.jpg", "twins");
    TRunRequest request;
    // A clean-up downloads no thread; the number is there to turn up as ThreadID in the settings.
    request.Thread = "55";
    request.Destination = TDestination(typed);
    request.Subfolders = c.subfolders;
    request.Watch = c.watch;
    request.TransfersAtOnce = c.transfers_at_once;
    request.DeleteForGood = c.delete_for_good;
    request.Keep = c.keep;
    request.KeepInSettings = c.keep_in_settings;

    StartRequestedRun(request);

    // The options were the run's before it began, and the window was told before any line.
    EXPECT_EQ(at_start.calls, 1);
    EXPECT_EQ(at_start.lines_before, 0u);
    EXPECT_EQ(at_start.crawl_running, 1);
    EXPECT_EQ(at_start.options.TransfersAtOnce, c.transfers_at_once);
    EXPECT_EQ(at_start.options.Watch, c.watch);
    EXPECT_EQ(at_start.options.DeleteForGood, c.delete_for_good);
    EXPECT_EQ(at_start.options.Keep, c.keep);
    ASSERT_FALSE(hooks.lines.empty());
    EXPECT_EQ(hooks.lines[0], "Cleaning directory '" + typed + "'");
    if (*c.duplicate_end) {
      ASSERT_EQ(hooks.lines.size(), 2u);
      const std::string& line = hooks.lines[1];
      // Searching backwards from position 0 can match at the start only, which makes this a test
      // for a prefix.
      EXPECT_EQ(line.rfind("Duplicate detected at " + dir.path() + "/", 0), 0u) << line;
      EXPECT_EQ(line.substr(line.size() - std::string(c.duplicate_end).size()), c.duplicate_end);
      // One of the two is left, whichever it is; the rule is checked through at_start and the
      // settings file instead.
      EXPECT_EQ(ListTree(dir.path()).size(), 1u);
    } else {
      EXPECT_EQ(hooks.lines.size(), 1u);
      EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"sub/low.jpg", "top.jpg"}));
    }
    EXPECT_EQ(hooks.finished, 1);
    EXPECT_EQ(CrawlRunning, 0);
    // Only a request that asks for it is kept, from its own inputs.
    EXPECT_EQ(ReadFile("Config.ini"),
              c.keep_in_settings
                  ? "DirPath = " + typed + "\r\nThreadID = 55\r\nRecursive = " +
                        (c.subfolders ? "1" : "0") + "\r\nSelections = 0\r\n" + c.keep_line
                  : "");
  }
}

TEST_F(StartRequestedRunTest, TheFiltersAreTheCrawlsSaidAtItsStartAndKeptInTheSettings) {
  ScopedTempDir site, data;
  TestBoardServer server(site.path());
  // Pointed into a temporary folder before the crawl, so that what it archives stays within the
  // test.
  SetDiscardArchivePathForTesting(data / "archive.sqlite");
  server.Put(BoardImage("nat", "1.jpg"), Jpeg("one"));
  server.Put(BoardImage("nat", "2.webm"), "\x1A\x45\xDF\xA3 a video");
  server.Put(ThreadPageAddress("nat", "60"),
             ImageLink(BoardImage("nat", "1.jpg")) + ImageLink(BoardImage("nat", "2.webm")));
  TRunRequest request;
  request.Kind = TRunKind::kThreadCrawl;
  request.Board = "nat";
  request.Thread = "60";
  request.Destination = TDestination(dir.path());
  request.Filters.Types = FileTypeBit(TFileType::kJpeg);
  request.Filters.MaxSize = 50000000;
  request.KeepInSettings = true;

  StartRequestedRun(request);

  EXPECT_EQ(at_start.options.Filters, request.Filters);
  ASSERT_GE(hooks.lines.size(), 3u);
  EXPECT_EQ(hooks.lines[0],
            "Downloading Thread '60' from board /nat/ into folder '" + dir.path() + "'");
  // The limit of 50000000 bytes reads as 50 MB, so a megabyte is a million bytes here and in the
  // settings file.
  EXPECT_EQ(hooks.lines[1], "Filters: JPEG; at most 50 MB");
  EXPECT_EQ(hooks.lines[2], "Downloading " + BoardImage("nat", "1.jpg"));
  // No request at all: the video is left out by its type before it is asked for, not dropped after
  // a download.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.webm")), 0);
  EXPECT_EQ(ListTree(dir.path()), std::vector<std::string>{"1.jpg"});
  EXPECT_EQ(SettingFilters, request.Filters);
  const std::string saved = ReadFile("Config.ini");
  EXPECT_NE(saved.find("\r\nSelections = 0\r\nKeep = oldest\r\nTypes = jpg\r\nMaxSize = 50 MB\r\n"),
            std::string::npos)
      << saved;

  // A clean-up has nothing to filter and says nothing of them; filters that take everything are
  // not said either.
  for (const TRunKind kind : {TRunKind::kCleanUp, TRunKind::kThreadCrawl}) {
    hooks.lines.clear();
    TRunRequest other = request;
    other.Kind = kind;
    // The clean-up keeps the filters, so its silence is shown with filters that a crawl would have
    // logged; the crawl gets default ones, which take everything.
    if (kind == TRunKind::kThreadCrawl) other.Filters = TImageFilters();
    StartRequestedRun(other);
    for (const std::string& line : hooks.lines)
      EXPECT_EQ(line.rfind("Filters", 0), std::string::npos) << line;
  }
  SetDiscardArchivePathForTesting(std::string());
}
