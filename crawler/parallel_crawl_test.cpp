// A thread's images fetched several at a time: what is kept and logged stays that of a
// one-at-a-time crawl, the number at once keeps to its limit, and a Cancel leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "crawler/thread_crawl.h"
#include "dedupe/duplicate_index.h"
#include "platform/fs.h"
#include "tests/crawl_fixture.h"

using namespace testing_support;

namespace {

// Every occurrence of `from` in the lines replaced by `to`.
std::vector<std::string> Replaced(std::vector<std::string> lines, const std::string& from,
                                  const std::string& to) {
  for (std::string& line : lines) {
    for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
      line.replace(at, from.size(), to);
  }
  return lines;
}

// A board server of its own for one case of a test, with counts of its own.
struct Board {
  ScopedTempDir site;
  TestBoardServer server{site.path()};
  std::string Image(const std::string& name, const std::string& body) const {
    server.Put(BoardImage("nat", name), body);
    return BoardImage("nat", name);
  }
};

}  // namespace

TEST_F(Crawl, RepliesArrivingOutOfOrderKeepWhatAOneAtATimeCrawlKeeps) {
  // The first links answer last: without the wait for the links ahead, the later copy of each
  // pair would be registered first and the earlier one deleted.
  const std::string first = Bytes(6000, 'a'), second = Bytes(7000, 'b');
  const struct {
    const char* name;
    const std::string& body;
    double wait;
  } links[] = {{"1.jpg", first, 0.6},
               {"2.jpg", second, 0.4},
               {"3.jpg", first, 0},
               {"4.jpg", second, 0},
               {"5.jpg", Bytes(100, 'c'), 0}};
  std::string page;
  Routes routes;
  for (const auto& link : links) {
    page += ImageLink(ServeImage("nat", link.name, link.body));
    if (link.wait > 0) routes[BoardImage("nat", link.name)] = Route().Wait(link.wait);
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "1"), page);
  std::vector<std::string> lines[2], kept[2];
  const int at_once[2] = {1, kDefaultTransfersAtOnce};
  for (int run = 0; run < 2; ++run) {
    RunOptions.TransfersAtOnce = at_once[run];
    ScopedTempDir folder;
    ResetIndexes();
    hooks.lines.clear();
    CrawlThread("1", "nat", folder.path(), 0, 1);
    lines[run] = Replaced(hooks.lines, folder.path(), "DEST");
    kept[run] = ListTree(folder.path());
    if (run == 0) {
      EXPECT_EQ(server.MaxInFlight(), 1);
    }
  }
  EXPECT_GT(server.MaxInFlight(), 1);  // the replies did overlap
  EXPECT_EQ(kept[0], (std::vector<std::string>{"1.jpg", "2.jpg", "5.jpg"}));
  EXPECT_EQ(kept[1], kept[0]);
  RunOptions.TransfersAtOnce = kDefaultTransfersAtOnce;
  ExpectLinesOfAOneAtATimeCrawl(lines[1], lines[0]);
  EXPECT_EQ(lines[0].size(), 7u);  // five links and two duplicates
}

TEST_F(Crawl, NeverMoreTransfersAtOnceThanAllowed) {
  // As asked, and a request past the most ever allowed, which is held to it.
  const struct {
    int asked, allowed;
  } cases[] = {{3, 3}, {kMaxTransfersAtOnce + 12, kMaxTransfersAtOnce}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    Board board;
    std::string page;
    Routes routes;
    for (int i = 1; i <= 12; ++i) {
      const std::string name = std::to_string(i) + ".jpg";
      page += ImageLink(board.Image(name, Bytes(3000, static_cast<char>('a' + i))));
      routes[BoardImage("nat", name)] = Route().Wait(0.3);
    }
    board.server.SetRoutes(routes);
    board.server.Put(ThreadPageAddress("nat", "2"), page);
    RunOptions.TransfersAtOnce = c.asked;
    CrawlThread("2", "nat", dest.path(), 0, 0);
    EXPECT_EQ(ListTree(dest.path()).size(), 12u);
    EXPECT_LE(board.server.MaxInFlight(), c.allowed);
    EXPECT_GT(board.server.MaxInFlight(), 1);
    for (const std::string& name : ListTree(dest.path())) fs::DeleteFile(dest / name);
  }
}

TEST_F(Crawl, ALinkWaitsWhileAnEarlierOneDownloadsItsName) {
  // Two links to one file name; the first one answers slowly. The second is taken up only once
  // the first is done: skipped when the first kept the name, downloaded when it failed.
  const struct {
    const char* label;
    Route first;
    std::string kept;
    std::vector<std::string> lines;
  } cases[] = {
      {"first kept",
       Route().Wait(0.4),
       Jpeg("nat's"),
       {"Downloading " + BoardImage("nat", "1.jpg"), "Skipping " + BoardImage("files", "1.jpg"),
        "Downloading " + BoardImage("nat", "2.jpg")}},
      {"first failed",
       Route().Wait(0.4).Status(404),
       Jpeg("shared"),
       {"Downloading " + BoardImage("nat", "1.jpg"),
        "Failed " + BoardImage("nat", "1.jpg") + " : HTTP 404",
        "Downloading " + BoardImage("files", "1.jpg"),
        "Downloading " + BoardImage("nat", "2.jpg")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.server.Put(BoardImage("files", "1.jpg"), Jpeg("shared"));
    board.server.Put(ThreadPageAddress("nat", "3"),
                     ImageLink(board.Image("1.jpg", Jpeg("nat's"))) +
                         ImageLink(BoardImage("files", "1.jpg")) +
                         ImageLink(board.Image("2.jpg", Jpeg("two"))));
    board.server.SetRoutes({{BoardImage("nat", "1.jpg"), c.first}});
    ScopedTempDir folder;
    ResetIndexes();
    hooks.lines.clear();
    CrawlThread("3", "nat", folder.path(), 0, 0);
    EXPECT_EQ(hooks.lines, c.lines);
    EXPECT_EQ(ReadFile(folder / "1.jpg"), c.kept);
    EXPECT_EQ(board.server.RequestCount(BoardImage("files", "1.jpg")),
              c.kept == Jpeg("shared") ? 1 : 0);
  }
}

TEST_F(Crawl, CancelWithSeveralTransfersInFlightEndsThemAllAndLeavesNoTemporary) {
  // Transfers that trickle, transfers whose server has gone silent, and transfers waiting for
  // their turn to try again after a 503 (with the waits as long as a run makes them: the test
  // would see a second request if the Cancel did not end the wait).
  const struct {
    const char* label;
    Route route;
  } cases[] = {
      {"trickling", Route().Chunk(1024).Delay(0.05)},
      {"silent", Route().Chunk(1024).StallAfter(2048, 30)},
      {"waiting to retry", Route().Status(503).RetryAfter("30")},
  };
  SetRunTransferLimitsForTesting(TTransferLimits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    std::string page = ImageLink(board.Image("1.jpg", Jpeg("done before")));
    Routes routes;
    for (int i = 2; i <= 6; ++i) {
      const std::string name = std::to_string(i) + ".jpg";
      page += ImageLink(board.Image(name, Bytes(60000, static_cast<char>('a' + i))));
      routes[BoardImage("nat", name)] = c.route;
    }
    board.server.SetRoutes(routes);
    board.server.Put(ThreadPageAddress("nat", "4"), page);
    ScopedTempDir folder;
    ResetIndexes();
    hooks.lines.clear();
    // The user clicks Cancel a while after five images are under way: ten reports of progress
    // later, which come only from a crawl that keeps the window alive while it waits.
    static const TestBoardServer* watched;
    static int reports_since;
    watched = &board.server;
    reports_since = 0;
    Hooks.OnProgress = [](float) {
      int under_way = 0;
      for (int i = 2; i <= 6; ++i)
        under_way += watched->RequestCount(BoardImage("nat", std::to_string(i) + ".jpg")) > 0;
      if (under_way == 5 && CurrentDownloadPath.Count() == 5 && ++reports_since == 10)
        AbortRequested = 1;
    };
    CrawlThread("4", "nat", folder.path(), 0, 1);
    Hooks.OnProgress = nullptr;
    EXPECT_EQ(AbortRequested, 1);
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"});
    EXPECT_TRUE(CurrentDownloadPath.Empty());
    // Nothing failed or was kept: no line but those of the links and of the retries before.
    EXPECT_EQ(std::count_if(hooks.lines.begin(), hooks.lines.end(),
                            [](const std::string& line) {
                              return !TakenUpLine(line) && line.rfind("Retrying ", 0) != 0;
                            }),
              0);
    for (int i = 2; i <= 6; ++i)
      EXPECT_EQ(board.server.RequestCount(BoardImage("nat", std::to_string(i) + ".jpg")), 1) << i;
    AbortRequested = 0;
  }
}

TEST_F(Crawl, ThePercentageIsThatOfTheThreadsImagesAsAWhole) {
  // Four links: one already there, three answering one after another.
  WriteFile(dest / "1.jpg", Jpeg("already here"));
  std::string page = ImageLink(ServeImage("nat", "1.jpg", Jpeg("theirs")));
  Routes routes;
  const double waits[] = {0.1, 0.4, 0.8};
  for (int i = 2; i <= 4; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    page += ImageLink(ServeImage("nat", name, Bytes(2000, static_cast<char>('a' + i))));
    routes[BoardImage("nat", name)] = Route().Wait(waits[i - 2]);
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "5"), page);
  static std::vector<float> shown;
  static bool images_started;
  shown.clear();
  images_started = false;
  hooks.on_line = [](const std::string& line) { images_started |= TakenUpLine(line); };
  Hooks.OnProgress = [](float fraction) {
    if (images_started) shown.push_back(fraction);
  };
  CrawlThread("5", "nat", dest.path(), 0, 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GE(shown.front(), 0.25f);  // the skipped link counts as done
  // While the last image is awaited, the other three links are done.
  EXPECT_NE(std::find(shown.begin(), shown.end(), 0.75f), shown.end());
  EXPECT_LE(shown.back(), 1.0f);
}
