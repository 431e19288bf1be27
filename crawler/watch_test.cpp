// A thread watched until it is gone, and the archive that spares later runs the copies an
// earlier one discarded, against the test image-board server with the watch's waits shortened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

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

TEST_F(Watch, AnImageRefusedForGoodIsNotAskedForAgainWhileOneThatMayPassIs) {
  const int refused[] = {403, 404, 410};
  std::vector<std::string> first;
  Routes routes;
  for (const int status : refused) {
    const std::string name = std::to_string(status) + ".jpg";
    ServeImage("nat", name, Bytes(5000, static_cast<char>(status)));
    routes[BoardImage("nat", name)] = Route().Status(status);
    first.push_back(name);
  }
  ServeImage("nat", "503.jpg", Bytes(5000, 'b'));
  routes[BoardImage("nat", "503.jpg")] = Route().Status(503);
  first.push_back("503.jpg");
  ServeImage("nat", "7.jpg", Bytes(5000, 'n'));
  std::vector<std::string> grown = first;
  grown.push_back("7.jpg");
  // The page is read whole at the check, which finds a new image beside the failed ones.
  routes[Page()] =
      Route().Steps({Route().File(PageVersion("first", first)).ETag("v1"),
                     Route().File(PageVersion("grown", grown)).ETag("v2"), Route().Status(404)});
  server.SetRoutes(routes);

  ResetRunStats(TRunKind::kThreadCrawl);
  CrawlThread(kThread, "nat", dest.path(), 0, 1);

  for (const int status : refused)
    EXPECT_EQ(server.RequestCount(BoardImage("nat", std::to_string(status) + ".jpg")), 1) << status;
  // A first attempt and three retries at each look.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "503.jpg")), 8);
  EXPECT_EQ(server.RequestCount(Page()), 3);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"7.jpg"});
  EXPECT_EQ(RunStats.Failed, 5);
}

TEST_F(Watch, AnAddressLinkedTwiceThatFailedOnceAndCameTheOtherTimeKeepsTheChecksConditional) {
  // The first link's transfer fails with every retry; the second link of the same address then
  // brings the image. Nothing is left to try again, so the check asks only if the page changed:
  // a request that does not gets a page whose image gives it away.
  ServeImage("nat", "1.jpg", Bytes(5000, 'a'));
  ServeImage("nat", "9.jpg", Bytes(100, 't'));
  server.SetRoutes(
      {{Page(), Route().Steps({Route().File(PageVersion("twice", {"1.jpg", "1.jpg"})).ETag("v1"),
                               Route().File(PageVersion("trap", {"9.jpg"})).ETag("v1"),
                               Route().Status(404)})},
       {BoardImage("nat", "1.jpg"), Route().Status(503).Times(4)}});

  CrawlThread(kThread, "nat", dest.path(), 0, 1);

  std::vector<std::string> expected = {Downloading("1.jpg")};
  for (const char* wait : {"1 s", "2 s", "4 s"})
    expected.push_back("Retrying " + BoardImage("nat", "1.jpg") + " in " + wait +
                       ": 503 Service Unavailable");
  for (const std::string& line :
       {"Failed " + BoardImage("nat", "1.jpg") + " : HTTP 503", Downloading("1.jpg"),
        Watching("30 s"), NothingNew("1 min"), Gone()})
    expected.push_back(line);
  EXPECT_EQ(hooks.lines, expected);
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "9.jpg")), 0);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
}

TEST_F(Watch, AChangedPageSentWithoutValidatorsLeavesTheLastOnesForTheNextCheck) {
  for (const bool etag : {true, false}) {
    SCOPED_TRACE(etag ? "ETag" : "Last-Modified");
    ScopedTempDir site_of_its_own;
    TestBoardServer board(site_of_its_own.path());
    const auto version = [&](const std::string& name, const std::vector<std::string>& images) {
      std::string page;
      for (const std::string& image : images) page += ImageLink(BoardImage("nat", image));
      board.Put("versions/" + name, page);
      return "versions/" + name;
    };
    board.Put(BoardImage("nat", "1.jpg"), Bytes(5000, 'a'));
    board.Put(BoardImage("nat", "3.jpg"), Bytes(6000, 'c'));
    board.Put(BoardImage("nat", "9.jpg"), Bytes(100, 't'));
    const auto answer = [&](const std::string& file) {
      const std::string value = "Wed, 21 Oct 2015 07:28:00 GMT";
      return etag ? Route().File(file).ETag(value) : Route().File(file).LastModified(value);
    };
    // The page grows, and that version comes without validators; at the next check only a
    // request that sends the first version's back is answered 304.
    board.SetRoutes(
        {{Page(), Route().Steps({answer(version("first", {"1.jpg"})),
                                 Route().File(version("grown", {"1.jpg", "3.jpg"})),
                                 answer(version("trap", {"9.jpg"})), Route().Status(404)})}});
    ScopedTempDir folder;
    ResetIndexes();
    hooks.lines.clear();

    CrawlThread(kThread, "nat", folder.path(), 0, 1);

    EXPECT_EQ(hooks.lines, (std::vector<std::string>{Downloading("1.jpg"), Watching("30 s"),
                                                     Downloading("3.jpg"), Watching("30 s"),
                                                     NothingNew("1 min"), Gone()}));
    EXPECT_EQ(board.RequestCount(BoardImage("nat", "9.jpg")), 0);
    EXPECT_EQ(board.RequestCount(Page()), 4);
  }
}

TEST_F(Watch, A304ToACheckThatAskedNothingOfTheKindIsAFailedCheck) {
  // The page comes without validators, so the check asks for it whole; a broken cache answers
  // 304 all the same.
  ServeImage("nat", "1.jpg", Bytes(5000, 'a'));
  server.Put("versions/empty", "");
  server.SetRoutes(
      {{Page(), Route().Steps({Route().File(PageVersion("page", {"1.jpg"})),
                               Route().File("versions/empty").Status(304), Route().Status(404)})}});

  ResetRunStats(TRunKind::kThreadCrawl);
  CrawlThread(kThread, "nat", dest.path(), 0, 1);

  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                Downloading("1.jpg"), Watching("30 s"),
                "Failed " + Page() +
                    " : 304 Not Modified, but the request did not ask whether it changed",
                NothingNew("1 min"), Gone()}));
  EXPECT_EQ(RunStats.PagesFailed, 1);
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
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ASSERT_TRUE(MakeSymlink(dest.path(), other / "link"));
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

namespace {

// Puts a new file with these bytes in the place of `kept`, as `mv` does.
void MoveOver(const std::string& kept, const std::string& bytes) {
  WriteFile(kept + ".new", bytes);
  ASSERT_TRUE(RenameOver(kept + ".new", kept));
}

// Writes an archive as the first versions of the program left it, which knew the kept file by
// its size alone, with one row: `address` in `folder` was a copy of `kept` of `kept_size` bytes.
void WriteOldArchive(const std::string& path, const std::string& folder, const std::string& address,
                     const std::string& kept, int64_t kept_size) {
  ASSERT_TRUE(fs::MakeFolders(path.substr(0, path.rfind('/')), 0700));
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE discarded (folder BLOB NOT NULL, address BLOB NOT NULL,"
                         " kept BLOB NOT NULL, kept_size INTEGER NOT NULL,"
                         " recorded INTEGER NOT NULL, PRIMARY KEY (folder, address))"
                         " WITHOUT ROWID",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO discarded VALUES (?1, ?2, ?3, ?4, 0)", -1, &insert,
                               nullptr),
            SQLITE_OK);
  int index = 0;
  for (const std::string* blob : {&folder, &address, &kept})
    sqlite3_bind_blob(insert, ++index, blob->data(), static_cast<int>(blob->size()),
                      SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 4, kept_size);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(raw);
}

}  // namespace

TEST_F(ArchiveAcrossRuns, ACopyIsFetchedAgainOnceItsKeptFileIsAnotherOfTheSameSize) {
  struct Case {
    const char* label;
    void (*change)(const std::string& kept);
    bool same_inode;
    bool fetched;
  };
  const Case cases[] = {
      {"untouched", [](const std::string&) {}, true, false},
      {"its time changed alone",
       [](const std::string& kept) { ASSERT_TRUE(SetFileTime(kept, -700000000)); }, true, false},
      // An editor saving in place: the same file, other bytes of the same size.
      {"rewritten in place", [](const std::string& kept) { WriteFile(kept, Bytes(5000, 'q')); },
       true, true},
      {"another of its size moved over it",
       [](const std::string& kept) { MoveOver(kept, Bytes(5000, 'q')); }, false, true},
      // The bytes are those compared, but nothing vouches for them any more.
      {"the same bytes moved over it",
       [](const std::string& kept) { MoveOver(kept, Bytes(5000, 'a')); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir folder;
    ASSERT_EQ(Run(folder.path()).size(), 3u);  // two downloads and the duplicate
    const int requests = server.RequestCount(BoardImage("nat", "2.jpg"));
    const fs::EntryInfo before = fs::InspectEntry(folder / "1.jpg");
    c.change(folder / "1.jpg");
    const fs::EntryInfo after = fs::InspectEntry(folder / "1.jpg");
    ASSERT_EQ(after.size, before.size);
    ASSERT_EQ(after.identity.SameFileAs(before.identity), c.same_inode);

    const std::vector<std::string> lines = Run(folder.path());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Copy() + "1.jpg"), c.fetched ? 0 : 1);
    EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), requests + (c.fetched ? 1 : 0));
  }
}

TEST_F(ArchiveAcrossRuns, ACopyRecordedWithTheKeptFilesSizeAloneIsFetchedOnceMoreThenKnown) {
  // The size alone cannot tell whether the kept file was replaced since: the copy is fetched,
  // found a copy again, and remembered with what tells its kept file.
  WriteFile(dest / "1.jpg", Bytes(5000, 'a'));
  WriteOldArchive(ArchivePath(), fs::ResolvedPath(dest.path()), BoardImage("nat", "2.jpg"), "1.jpg",
                  5000);
  EXPECT_EQ(Run(dest.path()), (std::vector<std::string>{
                                  "Skipping " + BoardImage("nat", "1.jpg"),
                                  "Downloading " + BoardImage("nat", "2.jpg"),
                                  "Duplicate detected at " + Dest("2.jpg") +
                                      ". Deleting... (same as " + dest / "1.jpg" + "; discarded)",
                              }));
  EXPECT_EQ(Run(dest.path()).back(), Copy() + "1.jpg");
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "2.jpg")), 1);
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

namespace {

// The texts a display showed while a watch waited: each new one once, in order.
std::vector<std::string> WaitTexts;

}  // namespace

TEST_F(Watch, ThreeThreadsAreEachCheckedOnTheirOwnRhythmUntilTheLastOneIsGone) {
  // 71 goes at its first check; 72 grows at its first and goes at its second; 73 is unchanged at
  // its first (its wait doubles), grows at its second and goes at its third.
  const auto page = [&](const std::string& name, const std::vector<std::string>& images) {
    for (const std::string& image : images)
      ServeImage("nat", image, Bytes(3000 + std::stoi(image), 'i'));
    return Route().File(PageVersion(name, images));
  };
  server.SetRoutes(
      {{ThreadPageAddress("nat", "71"),
        Route().Steps({page("71", {"11.jpg"}), Route().Status(404)})},
       {ThreadPageAddress("nat", "72"),
        Route().Steps(
            {page("72", {"21.jpg"}), page("72+", {"21.jpg", "22.jpg"}), Route().Status(404)})},
       {ThreadPageAddress("nat", "73"),
        Route().Steps({page("73", {"31.jpg"}).ETag("v1"), page("73", {"31.jpg"}).ETag("v1"),
                       page("73+", {"31.jpg", "32.jpg"}), Route().Status(404)})}});
  WaitTexts.clear();
  Hooks.OnNextCheck = [](int64_t seconds) {
    const std::string text = seconds > 0 ? NextCheckText(seconds) : "";
    const std::string shown = text.substr(0, text.rfind(" in "));
    if (seconds > 0 && (WaitTexts.empty() || WaitTexts.back().rfind(shown, 0) != 0))
      WaitTexts.push_back(text);
  };
  ResetRunStats(TRunKind::kThreadCrawl);

  CrawlThreads({{"nat", "71"}, {"nat", "72"}, {"nat", "73"}}, dest.path(), 0);
  Hooks.OnNextCheck = nullptr;

  const auto watching = [](const char* id, const char* wait) {
    return "Watching thread '" + std::string(id) + "': next check in " + wait;
  };
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             "Downloading Thread '71' from board /nat/ (1 of 3)",
                             Downloading("11.jpg"),
                             "Downloading Thread '72' from board /nat/ (2 of 3)",
                             Downloading("21.jpg"),
                             "Downloading Thread '73' from board /nat/ (3 of 3)",
                             Downloading("31.jpg"),
                             watching("71", "30 s"),
                             watching("72", "30 s"),
                             watching("73", "30 s"),
                             "404: Thread '71' not found; the watch goes on with 2 threads",
                             Downloading("22.jpg"),
                             watching("72", "30 s"),
                             "Nothing new in thread '73': next check in 1 min",
                             "404: Thread '72' not found; the watch goes on with 1 thread",
                             Downloading("32.jpg"),
                             watching("73", "30 s"),
                             "404: Thread '73' not found",
                         }));
  EXPECT_EQ(ListTree(dest.path()),
            (std::vector<std::string>{"11.jpg", "21.jpg", "22.jpg", "31.jpg", "32.jpg"}));
  for (const char* image : {"11.jpg", "21.jpg", "22.jpg", "31.jpg", "32.jpg"})
    EXPECT_EQ(server.RequestCount(BoardImage("nat", image)), 1) << image;
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "71")), 2);
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "72")), 3);
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "73")), 4);
  EXPECT_EQ(hooks.finished, 1);
  // Threads that went while watched are the end of their watches, not failures.
  EXPECT_EQ(RunStats.PagesFailed, 0);
  // The display told how many were watched and which came next, then of the last one alone.
  ASSERT_GE(WaitTexts.size(), 2u);
  EXPECT_EQ(WaitTexts.front(), "3 threads watched, next check of 71 in 30 s");
  EXPECT_EQ(WaitTexts.back().rfind("Next check in ", 0), 0u) << WaitTexts.back();
  for (const std::string& text : WaitTexts)
    EXPECT_TRUE(text.rfind("3 threads watched, next check of 71 in ", 0) == 0 ||
                text.rfind("2 threads watched, next check of 7", 0) == 0 ||
                text.rfind("Next check in ", 0) == 0)
        << text;
}

TEST_F(Watch, ACheckComesDueOnlyAfterItsOwnWaitWhateverTheOtherThreadsDo) {
  TWatchSchedule schedule;
  SetWatchWaitScaleForTesting(0.01);  // 30 s become 0.3 s
  schedule.Add(7);
  schedule.Add(8);
  EXPECT_EQ(schedule.Next(), 7);  // of two due together, the first added
  EXPECT_EQ(schedule.WaitOf(7), 30);
  schedule.Checked(7, false);  // 7 waits 60 s from now: 8 comes first
  EXPECT_EQ(schedule.WaitOf(7), 60);
  EXPECT_EQ(schedule.Next(), 8);
  schedule.Checked(8, false);  // 8 waits 60 s from a moment after 7's check
  EXPECT_EQ(schedule.Next(), 7);
  schedule.Checked(7, true);  // back to 30 s
  EXPECT_EQ(schedule.WaitOf(7), 30);
  EXPECT_EQ(schedule.Next(), 7);
  schedule.Remove(7);
  EXPECT_EQ(schedule.Count(), 1);
  EXPECT_EQ(schedule.Next(), 8);
  // The wait lasts until 8 is due: 60 s of the watch's time after its check.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(schedule.WaitForNext());
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(waited, 0.3);
  EXPECT_LT(waited, 3.0);
}

TEST(NextCheckText, SaysHowManyThreadsAreWatchedAndWhichComesNext) {
  EXPECT_EQ(NextCheckText(42, TWatchedThreads()), "Next check in 42 s");
  EXPECT_EQ(NextCheckText(42, TWatchedThreads{1, "1004"}), "Next check in 42 s");
  EXPECT_EQ(NextCheckText(42, TWatchedThreads{3, "1004"}),
            "3 threads watched, next check of 1004 in 42 s");
  EXPECT_EQ(NextCheckText(90, TWatchedThreads{2, "7"}),
            "2 threads watched, next check of 7 in 1 min 30 s");
}
