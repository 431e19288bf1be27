// A thread watched until it is gone, and the archive that spares later runs the copies an
// earlier one discarded, against the test image-board server with the watch's waits shortened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "crawler/thread_watch.h"
#include "dedupe/duplicate_index.h"
#include "platform/fs.h"
#include "tests/crawl_fixture.h"

using namespace testing_support;

TEST(WatchRhythm, ChecksComeAfterHalfAMinuteAndBackOffToTenMinutesWhileNothingIsNew) {
  EXPECT_EQ(kFirstCheckSeconds, 30);
  EXPECT_EQ(kLongestCheckSeconds, 600);
  struct Case {
    int wait;
    bool found_new;
    int next;
  };
  const Case cases[] = {
      {30, false, 60},   {60, false, 120}, {240, false, 480}, {480, false, 600},
      {600, false, 600}, {600, true, 30},  {60, true, 30},    {30, true, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextCheckSeconds(c.wait, c.found_new), c.next) << c.wait << " " << c.found_new;
}

TEST(WatchRhythm, WaitsReadAsSecondsAndMinutes) {
  const std::pair<int, std::string> cases[] = {
      {0, "0 s"}, {42, "42 s"}, {60, "1 min"}, {90, "1 min 30 s"}, {600, "10 min"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(WaitText(seconds), text);
}

namespace {

const char kThread[] = "70";

class Watch : public Crawl {
 protected:
  void SetUp() override {
    Crawl::SetUp();
    RunOptions.Watch = true;
    RunOptions.TransfersAtOnce = 1;  // so that the lines come in a known order
  }

  // Puts a version of the thread's page on the site and returns where, for Route().File().
  std::string PageVersion(const std::string& name, const std::vector<std::string>& images) const {
    std::string page;
    for (const std::string& image : images) page += ImageLink(BoardImage("nat", image));
    server.Put("versions/" + name, page);
    return "versions/" + name;
  }
  std::string Page() const { return ThreadPageAddress("nat", kThread); }
  std::string Watching(const std::string& wait) const {
    return "Watching thread '" + std::string(kThread) + "': next check in " + wait;
  }
  std::string NothingNew(const std::string& wait) const {
    return "Nothing new in thread '" + std::string(kThread) + "': next check in " + wait;
  }
  std::string Gone() const { return "404: Thread '" + std::string(kThread) + "' not found"; }
  std::string Downloading(const std::string& image) const {
    return "Downloading " + BoardImage("nat", image);
  }
};

}  // namespace

TEST_F(Watch, NewImagesAreFetchedOnceEachUntilTheThreadIsGone) {
  for (const bool etag : {true, false}) {
    SCOPED_TRACE(etag ? "ETag" : "Last-Modified");
    // A board of its own for each case, with counts of its own.
    ScopedTempDir site;
    TestBoardServer board(site.path());
    const auto image = [&](const std::string& name, const std::string& body) {
      board.Put(BoardImage("nat", name), body);
    };
    const auto version = [&](const std::string& name, const std::vector<std::string>& images) {
      std::string page;
      for (const std::string& image : images) page += ImageLink(BoardImage("nat", image));
      board.Put("versions/" + name, page);
      return "versions/" + name;
    };
    image("1.jpg", Bytes(5000, 'a'));
    image("2.jpg", Bytes(5000, 'a'));  // a copy of the first
    image("3.jpg", Bytes(6000, 'c'));
    image("9.jpg", Bytes(100, 't'));
    // The page grows by one image. In between it has not changed, and only a request that asks
    // "only if changed" is answered 304: one that does not gets a page whose image gives it away.
    const std::string first = version("first", {"1.jpg", "2.jpg", "4.jpg"});
    const std::string trap = version("trap", {"9.jpg"});
    const std::string grown = version("grown", {"1.jpg", "2.jpg", "4.jpg", "3.jpg"});
    const auto answer = [&](const std::string& file, const std::string& value) {
      return etag ? Route().File(file).ETag(value) : Route().File(file).LastModified(value);
    };
    board.SetRoutes({{Page(), Route().Steps({answer(first, "v1"), answer(trap, "v1"),
                                             answer(grown, "v2"), Route().Status(404)})},
                     {BoardImage("nat", "4.jpg"), Route().Status(404)}});
    ScopedTempDir folder;
    ResetIndexes();
    ResetRunStats(TRunKind::kThreadCrawl);
    hooks.lines.clear();
    hooks.finished = 0;

    CrawlThread(kThread, "nat", folder.path(), 0, 1);

    EXPECT_EQ(hooks.lines,
              (std::vector<std::string>{
                  Downloading("1.jpg"),
                  Downloading("2.jpg"),
                  "Duplicate detected at " + folder.path() + "\\2.jpg. Deleting... (same as " +
                      folder.path() + "\\1.jpg; discarded)",
                  Downloading("4.jpg"),
                  "Failed " + BoardImage("nat", "4.jpg") + " : HTTP 404",
                  Watching("30 s"),
                  NothingNew("1 min"),
                  Downloading("3.jpg"),
                  Watching("30 s"),
                  Gone(),
              }));
    EXPECT_EQ(ListTree(folder.path()), (std::vector<std::string>{"1.jpg", "3.jpg"}));
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
      EXPECT_EQ(board.RequestCount(BoardImage("nat", name)), 1) << name;
    EXPECT_EQ(board.RequestCount(BoardImage("nat", "9.jpg")), 0);
    EXPECT_EQ(board.RequestCount(Page()), 4);
    EXPECT_EQ(RunStats.ImagesDownloaded, 3);
    EXPECT_EQ(RunStats.DuplicatesDiscarded, 1);
    EXPECT_EQ(RunStats.Failed, 1);
    // The thread going is the end of the watch, not a page that could not be fetched.
    EXPECT_EQ(RunStats.PagesFailed, 0);
    EXPECT_EQ(hooks.finished, 1);
  }
}

TEST_F(Watch, FailuresThatMayPassAreTriedAgainAndTheWatchOutlivesAFailedCheck) {
  ServeImage("nat", "1.jpg", Bytes(5000, 'a'));
  ServeImage("nat", "5.jpg", Bytes(5000, 'b'));
  const std::string page = PageVersion("page", {"1.jpg", "5.jpg"});
  const Route same = Route().File(page).ETag("v1");
  const Route busy = Route().File(page).Status(503);
  // The page: read, read again (an image of it is still missing), then unchanged, then a check
  // that fails with every retry, then gone.
  server.SetRoutes(
      {{Page(), Route().Steps({same, same, same, busy, busy, busy, busy, Route().Status(404)})},
       {BoardImage("nat", "5.jpg"), Route().Status(503).Times(4)}});

  CrawlThread(kThread, "nat", dest.path(), 0, 1);

  const auto retrying = [](const std::string& address) {
    std::vector<std::string> lines;
    for (const char* wait : {"1 s", "2 s", "4 s"})
      lines.push_back("Retrying " + address + " in " + wait + ": 503 Service Unavailable");
    return lines;
  };
  std::vector<std::string> expected = {Downloading("1.jpg"), Downloading("5.jpg")};
  for (const std::string& line : retrying(BoardImage("nat", "5.jpg"))) expected.push_back(line);
  for (const std::string& line :
       {"Failed " + BoardImage("nat", "5.jpg") + " : HTTP 503", Watching("30 s"),
        Downloading("5.jpg"), NothingNew("1 min"), NothingNew("2 min")})
    expected.push_back(line);
  for (const std::string& line : retrying(Page())) expected.push_back(line);
  for (const std::string& line : {"Failed " + Page() + " : HTTP 503", NothingNew("4 min"), Gone()})
    expected.push_back(line);
  EXPECT_EQ(hooks.lines, expected);
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "5.jpg"}));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "1.jpg")), 1);
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "5.jpg")), 5);
  EXPECT_EQ(hooks.finished, 1);
}

namespace {

// What the watch reported while it waited, and the moment to cancel.
std::vector<int64_t> Reported;
int CancelAfterReports = 0;

}  // namespace

TEST_F(Watch, ACancelDuringTheWaitEndsTheRunWithoutAnotherCheck) {
  server.Put(Page(), ImageLink(ServeImage("nat", "1.jpg", Bytes(5000, 'a'))));
  // The wait is as long as a run's, so that only the Cancel can end it.
  SetWatchWaitScaleForTesting(1);
  Reported.clear();
  CancelAfterReports = 3;
  Hooks.OnNextCheck = [](int64_t seconds) {
    Reported.push_back(seconds);
    if (static_cast<int>(Reported.size()) == CancelAfterReports) AbortRequested = 1;
  };
  CrawlThread(kThread, "nat", dest.path(), 0, 1);
  Hooks.OnNextCheck = nullptr;

  EXPECT_EQ(hooks.lines, (std::vector<std::string>{Downloading("1.jpg"), Watching("30 s")}));
  EXPECT_EQ(server.RequestCount(Page()), 1);
  EXPECT_EQ(hooks.finished, 1);
  // The seconds left as a run counts them, ending with 0 as the wait ends.
  ASSERT_EQ(Reported.size(), 4u);
  EXPECT_EQ(Reported[0], 30);
  EXPECT_TRUE(std::is_sorted(Reported.rbegin(), Reported.rend()));
  EXPECT_EQ(Reported.back(), 0);
}

TEST_F(Watch, OnlyAThreadIsWatchedABoardIsCrawledOnce) {
  server.Put(CatalogAddress("nat"), "<a href='/chan/nat/res/70.html'>");
  server.Put(Page(), ImageLink(ServeImage("nat", "1.jpg", Bytes(5000, 'a'))));
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             "Only a thread can be watched: the board /nat/ is crawled once",
                             "Downloading thread with id 70",
                             Downloading("1.jpg"),
                         }));
  EXPECT_EQ(server.RequestCount(Page()), 1);
  EXPECT_EQ(hooks.finished, 1);
}

TEST_F(Watch, AThreadMissingAtTheStartIsNotWatched) {
  CrawlThread(kThread, "nat", dest.path(), 0, 1);
  EXPECT_EQ(hooks.lines, std::vector<std::string>{Gone()});
  EXPECT_EQ(hooks.finished, 1);
}

namespace {

class ArchiveAcrossRuns : public Crawl {
 protected:
  void SetUp() override {
    Crawl::SetUp();
    RunOptions.TransfersAtOnce = 1;
    server.Put(ThreadPageAddress("nat", "5"),
               ImageLink(ServeImage("nat", "1.jpg", Bytes(5000, 'a'))) +
                   ImageLink(ServeImage("nat", "2.jpg", Bytes(5000, 'a'))));
  }
  // A thread crawl of thread 5 into `folder`, as a new run: the index starts empty.
  std::vector<std::string> Run(const std::string& folder) {
    ResetIndexes();
    hooks.lines.clear();
    CrawlThread("5", "nat", folder, 0, 1);
    return hooks.lines;
  }
  std::string Copy() const { return "Skipping " + BoardImage("nat", "2.jpg") + ": a copy of "; }
};

}  // namespace

TEST_F(ArchiveAcrossRuns, ACopyDiscardedByARunIsNotFetchedByTheNextIntoTheSameFolder) {
  ASSERT_EQ(Run(dest.path()).size(), 3u);  // two downloads and the duplicate
  ASSERT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 1);

  ScopedTempDir other;
  ASSERT_EQ(symlink(dest.path().c_str(), (other / "link").c_str()), 0);
  struct Case {
    std::string folder;  // as typed
    bool skipped;
  };
  // The same folder however it is typed; another folder has copies of its own.
  const Case cases[] = {
      {dest.path(), true},
      {dest.path() + "/", true},
      {other / "link", true},
      {other.path(), false},
  };
  int requests = 1;
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Run(c.folder);
    requests += c.skipped ? 0 : 1;
    EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), requests) << c.folder;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Copy() + "1.jpg"), c.skipped ? 1 : 0)
        << c.folder;
  }
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});

  // A board crawl into the folder skips it too.
  server.Put(CatalogAddress("nat"), "<a href='/chan/nat/res/5.html'>");
  ResetIndexes();
  hooks.lines.clear();
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_EQ(hooks.lines.back(), Copy() + "1.jpg");
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), requests);
}

TEST_F(ArchiveAcrossRuns, ACopyIsFetchedAgainOnceItsKeptFileIsNoLongerThere) {
  Run(dest.path());
  // The kept file has been replaced by another of another size: the copy no longer is one.
  WriteFile(dest / "1.jpg", Bytes(4000, 'z'));
  EXPECT_EQ(Run(dest.path()),
            (std::vector<std::string>{"Skipping " + BoardImage("nat", "1.jpg"),
                                      "Downloading " + BoardImage("nat", "2.jpg")}));
  EXPECT_EQ(ReadFile(dest / "2.jpg"), Bytes(5000, 'a'));
  // And the archive forgot it: with the image removed, it is fetched once more.
  fs::DeleteFile(dest / "2.jpg");
  Run(dest.path());
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 3);
}

TEST_F(ArchiveAcrossRuns, AKeptFileInASubfolderIsNamedFromTheFolder) {
  WriteFile(dest / "sub/kept.jpg", Bytes(5000, 'a'));
  ResetIndexes();
  hooks.lines.clear();
  CrawlThread("5", "nat", dest.path(), 1, 1);  // with subfolders
  ASSERT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 1);
  fs::DeleteFile(dest / "1.jpg");  // not the kept one
  const std::vector<std::string> lines = Run(dest.path());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Copy() + "sub/kept.jpg"), 1);
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 1);
}

TEST_F(ArchiveAcrossRuns, ADamagedArchiveIsSetAsideAndTheCrawlGoesOn) {
  WriteFile(ArchivePath(), "not a database, not at all");
  const std::vector<std::string> lines = Run(dest.path());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("The archive of discarded duplicates was damaged: set aside as " +
                               ArchivePath() + ".damaged-",
                           0),
            0u);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
  // The new archive works.
  EXPECT_EQ(Run(dest.path()).back(), Copy() + "1.jpg");
}

TEST_F(ArchiveAcrossRuns, WithoutAWritableDataFolderTheCrawlGoesOnAndSaysSoOnce) {
  WriteFile(data / "brindle-crawler", "a file where the folder should be");
  const std::string line = "Cannot keep the archive of discarded duplicates at " + ArchivePath() +
                           ": Not a directory; crawls go on without it";
  EXPECT_EQ(Run(dest.path()).front(), line);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
  const std::vector<std::string> again = Run(dest.path());
  EXPECT_EQ(std::count(again.begin(), again.end(), line), 0);
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 2);  // nothing remembered
}
