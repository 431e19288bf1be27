// The thread and board crawls against the test image-board server, reached through http_proxy
// with the real host, addresses and patterns.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>

#include "crawler/board_crawl.h"
#include "crawler/thread_crawl.h"
#include "crawler/transfer.h"
#include "dedupe/duplicate_index.h"
#include "platform/fs_testing.h"
#include "tests/crawl_fixture.h"

using namespace testing_support;

namespace {

// Links and expected log lines are built on the host that BoardHost() gives, so the tests name the
// same host as the crawl and need no edit when it changes.
const std::string kHost = BoardHost();

// How many of the lines start with `prefix`.
int CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with a start position of 0 can match at the very beginning or not at all, so a line that
  // holds the prefix further on is not counted. An empty list gives 0.
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind(prefix, 0) == 0;
  }));
}

// The paths the crawl reported as kept, in the order it reported them.
std::vector<std::string> KeptPaths;

}  // namespace

// The page mixes links the crawl takes up with links it must leave alone. Taken up are 1.jpg,
// 2.png, 3.gif (twice), 6.jpg and 7.jpg. Of these 2.png has the bytes of a file the scan
// registered and 7.jpg those of 1.jpg, so both are downloaded and then discarded, and the second
// 3.gif is skipped by its name. What remains is 1.jpg, 3.gif and 6.jpg beside old.png.
TEST_F(Crawl, ThreadDownloadsEachLinkedImageOnceAndDropsDuplicates) {
  const std::string one = Bytes(5000, 'a'), two = Bytes(7000, 'b'), three = Bytes(100, 'c'),
                    six = Bytes(9000, 'd');
  std::string page;
  page += ImageLink(ServeImage("nat", "1.jpg", one));
  page += ImageLink(ServeImage("files", "2.png", two));
  page += ImageLink(ServeImage("nat", "3.gif", three)) + ImageLink(BoardImage("nat", "3.gif"));
  // Neither this link nor the one to board art below appears in the expected lines: the form of
  // the link and the board it points to both decide whether an image is taken up.
  page += "<a href=\"http://" + ServeImage("nat", "4.jpg", Jpeg("x")) + "\">double quotes</a>";
  page += ImageLink(ServeImage("art", "5.jpg", Jpeg("other board")));
  ServeImage("nat", "6.jpg", six);
  // The host, board and file name are in mixed case here, yet the expected log line and the file
  // on disk are in lower case, because the page is lower-cased before its links are read.
  page += ImageLink("I." + kHost + "/chan/NAT/src/6.JPG");
  page += ImageLink(ServeImage("nat", "7.jpg", one));
  server.Put(ThreadPageAddress("nat", "1000"), "<html>" + page + "</html>");
  // One at a time, and as many at once as a run takes by default.
  for (const int at_once : {1, kDefaultTransfersAtOnce}) {
    SCOPED_TRACE(at_once);
    RunOptions.TransfersAtOnce = at_once;
    // Both passes crawl the same page, so each gets a folder, indexes and a log of its own. Files
    // registered in the first pass would otherwise turn downloads of the second into duplicates,
    // and the names would already be taken.
    ScopedTempDir folder;
    ResetIndexes();
    hooks.lines.clear();
    hooks.finished = 0;
    WriteFile(folder / "old.png", two);  // registered by the scan, so the download of it goes
    // The counter runs on from one pass to the next, so the test compares the difference and not
    // the value itself.
    const int32_t downloaded_before = ImagesDownloaded;
    KeptPaths.clear();
    // The lambda captures nothing and reaches the list at namespace scope, which is why the list
    // has to be emptied before each crawl.
    Hooks.OnImageKept = [](const std::string& path) { KeptPaths.push_back(path); };

    CrawlThread("1000", "nat", folder.path(), 0, 1);
    Hooks.OnImageKept = nullptr;

    const std::string prefix = folder.path() + "\\";
    ExpectLinesOfAOneAtATimeCrawl(
        hooks.lines, {
                         "Downloading " + BoardImage("nat", "1.jpg"),
                         "Downloading " + BoardImage("files", "2.png"),
                         "Duplicate detected at " + prefix + "2.png. Deleting... (same as " +
                             folder / "old.png" + "; discarded)",
                         "Downloading " + BoardImage("nat", "3.gif"),
                         "Skipping " + BoardImage("nat", "3.gif"),
                         "Downloading i." + kHost + "/chan/nat/src/6.jpg",
                         "Downloading " + BoardImage("nat", "7.jpg"),
                         "Duplicate detected at " + prefix + "7.jpg. Deleting... (same as " +
                             prefix + "1.jpg; discarded)",
                     });
    EXPECT_EQ(ListTree(folder.path()),
              (std::vector<std::string>{"1.jpg", "3.gif", "6.jpg", "old.png"}));
    EXPECT_EQ(ReadFile(folder / "1.jpg"), one);
    EXPECT_EQ(ReadFile(folder / "6.jpg"), six);
    // The five are 1.jpg, 2.png, 3.gif, 6.jpg and 7.jpg. A download counts even when its file is
    // then discarded as a duplicate, while the repeated link to 3.gif, which is skipped, does not.
    EXPECT_EQ(ImagesDownloaded - downloaded_before, 5);
    // In page order, the copies discarded and the image skipped left out.
    EXPECT_EQ(KeptPaths,
              (std::vector<std::string>{prefix + "1.jpg", prefix + "3.gif", prefix + "6.jpg"}));
    EXPECT_EQ(hooks.finished, 1);
    EXPECT_TRUE(CurrentDownloadPath.Empty());
  }
}

// The whole request log is compared, not searched: the page comes first, then the two images in
// page order, one line of address, tab and agent for each. A further request or one without the
// agent would therefore fail the test as well.
TEST_F(Crawl, EveryRequestCarriesTheUserAgent) {
  server.Put(ThreadPageAddress("nat", "1"), ImageLink(ServeImage("nat", "1.jpg", Jpeg("a"))) +
                                                ImageLink(ServeImage("nat", "2.jpg", Jpeg("b"))));
  RunOptions.TransfersAtOnce = 1;  // so that the requests come in a known order
  CrawlThread("1", "nat", dest.path(), 0, 1);
  const std::string log = server.RequestLog();
  EXPECT_EQ(log, ThreadPageAddress("nat", "1") + "\tBrindleCrawler\n" + BoardImage("nat", "1.jpg") +
                     "\tBrindleCrawler\n" + BoardImage("nat", "2.jpg") + "\tBrindleCrawler\n");
}

// What counts is that the name is taken, not what holds it: 1.jpg is a file with other content and
// 2.jpg is a folder. Neither may be replaced, and no bytes may be fetched just to find that out.
TEST_F(Crawl, ExistingFilesAndFoldersAreSkippedWithoutARequest) {
  WriteFile(dest / "1.jpg", "mine");
  ASSERT_TRUE(fs::MakeFolders(dest / "2.jpg", 0700));
  server.Put(ThreadPageAddress("nat", "5"),
             ImageLink(ServeImage("nat", "1.jpg", Jpeg("theirs"))) +
                 ImageLink(ServeImage("nat", "2.jpg", Jpeg("theirs too"))));
  CrawlThread("5", "nat", dest.path(), 0, 0);
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{"Skipping " + BoardImage("nat", "1.jpg"),
                                                   "Skipping " + BoardImage("nat", "2.jpg")}));
  EXPECT_EQ(ReadFile(dest / "1.jpg"), "mine");
  // Image addresses have "src/" in their path and the thread page's address does not, so its
  // absence from the log shows that the page alone was requested.
  EXPECT_EQ(server.RequestLog().find("src/"), std::string::npos);
  EXPECT_EQ(hooks.finished, 0);  // not standalone
}

TEST_F(Crawl, ANameTheSystemCannotHoldIsSkippedWithItsReasonAndNoRequest) {
  // With its extension the name is 304 characters long, past the 255 that common file systems
  // allow for one name. The link after it is an ordinary one and shows that the crawl goes on.
  const std::string long_name = std::string(300, '7') + ".jpg";
  server.Put(ThreadPageAddress("nat", "5"),
             // Not served: it must not be asked for.
             ImageLink(BoardImage("nat", long_name)) +
                 ImageLink(ServeImage("nat", "1.jpg", Jpeg("fine"))));
  CrawlThread("5", "nat", dest.path(), 0, 0);
  ASSERT_EQ(hooks.lines.size(), 2u);
  // The reason is taken from NameRefusal itself, since it may differ between systems. If the name
  // were accepted after all, value_or puts in a text that cannot match, so the test fails with a
  // readable difference and does not read an empty optional.
  EXPECT_EQ(hooks.lines[0], "Skipping " + BoardImage("nat", long_name) + ": " +
                                fs::NameRefusal(long_name).value_or("(taken)"));
  EXPECT_EQ(hooks.lines[1], "Downloading " + BoardImage("nat", "1.jpg"));
  EXPECT_EQ(server.RequestLog().find(long_name), std::string::npos);
  EXPECT_EQ(ReadFile(dest / "1.jpg"), Jpeg("fine"));
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
}

// Thread 7 was never put on the server, 8 is a normal answer whose text has the words, and 9 has a
// page but is answered with 410. The page of 8 also links an image that is being served, so the
// empty folder at the end proves that the links of such a page are not followed.
TEST_F(Crawl, AMissingThreadIsReportedAndNothingIsDownloaded) {
  // The server's 404 for a page it does not have, a 410 for one it had, and a page that merely
  // mentions the words count alike, and none of them is asked for twice.
  server.Put(ThreadPageAddress("nat", "8"),
             "<p>Who says 404 NOT FOUND?</p>" + ImageLink(ServeImage("nat", "1.jpg", Jpeg("a"))));
  server.Put(ThreadPageAddress("nat", "9"), ImageLink(BoardImage("nat", "1.jpg")));
  server.SetRoutes({{ThreadPageAddress("nat", "9"), Route().Status(410)}});
  for (const std::string id : {"7", "8", "9"}) {
    hooks.lines.clear();
    CrawlThread(id, "nat", dest.path(), 0, 1);
    EXPECT_EQ(hooks.lines, std::vector<std::string>{"404: Thread '" + id + "' not found"});
    EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", id)), 1) << id;
  }
  EXPECT_TRUE(ListTree(dest.path()).empty());
  // Three crawls, each with 1 as its last argument, report three ends: a thread that is not found
  // still ends its run.
  EXPECT_EQ(hooks.finished, 3);
}

TEST_F(Crawl, APageWithoutImageLinksIsQuotedInOneBoundedLineOfTheLogAndNothingElse) {
  const std::string intro = "No images found in thread '9': its page ";
  // 130 bytes without blanks, the last character of the 120 that may be quoted cut in two.
  const std::string long_page = std::string(119, 'x') + "\xE2\x82\xAC" + std::string(8, 'y');
  // Each pair holds a page and the one line expected for it. The size counts the bytes as sent, so
  // the second page has 34 although its quote, with the outer blanks dropped and the inner runs
  // joined, is shorter. In the long page the three-byte character takes bytes 120 to 122; a cut
  // after 120 would leave its first byte alone, so the quote ends after the 119 letters and gets
  // the dots.
  const std::pair<std::string, std::string> cases[] = {
      {"<HTML>No Images Here</HTML>",
       intro + "(27 bytes) has no image links and begins \"<html>no images here</html>\""},
      // Blanks and line ends become one space each run; what could act on a terminal is escaped
      // (the page is read lower-cased).
      {"\r\n  <p>\tSign in\r\n\r\nfirst</p>\x1B[2J\n\n",
       intro + "(34 bytes) has no image links and begins \"<p> sign in first</p><1B>[2j\""},
      {long_page,
       intro + "(130 bytes) has no image links and begins \"" + std::string(119, 'x') + "...\""},
      {"", intro + "is empty"},
      {" \r\n\t", intro + "is empty"},
  };
  for (const auto& [page, line] : cases) {
    server.Put(ThreadPageAddress("nat", "9"), page);
    hooks.lines.clear();
    hooks.finished = 0;
    ::testing::internal::CaptureStdout();
    CrawlThread("9", "nat", dest.path(), 0, 1);
    // The line has to reach the log hook and nothing may be printed beside it. The capture is
    // opened and closed within each pass, so a failure points to the page that caused it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(hooks.lines, std::vector<std::string>{line});
    EXPECT_EQ(hooks.finished, 1);
  }
}

// The thread page and the catalog go through the same page fetch, so the same five lines are
// expected for both: three retries with the wait doubling from 1 to 4 seconds, then the error,
// then the advice. With the abort flag set beforehand there is no retry and no failure line,
// because a cancelled fetch is not reported as an error.
TEST_F(Crawl, AFailedPageIsRetriedThenLoggedWithAdviceUnlessTheRunWasAborted) {
  SetEnvironment("http_proxy", "http://127.0.0.1:1");  // nothing listens there
  const auto lines = [](const std::string& address) {
    const std::string why = ": Couldn't connect to server";
    return std::vector<std::string>{
        "Retrying " + address + " in 1 s" + why,
        "Retrying " + address + " in 2 s" + why,
        "Retrying " + address + " in 4 s" + why,
        "LibCurl error: Couldn't connect to server",
        "Cannot reach " + kHost + ": check the network connection or the proxy setting",
    };
  };
  for (const int32_t abort : {0, 1}) {
    SCOPED_TRACE(abort);
    hooks.lines.clear();
    AbortRequested = abort;
    CrawlThread("1", "nat", dest.path(), 0, 0);
    EXPECT_EQ(hooks.lines,
              abort ? std::vector<std::string>{} : lines(ThreadPageAddress("nat", "1")));
    hooks.lines.clear();
    CrawlBoard("nat", dest.path(), 0);
    EXPECT_EQ(hooks.lines, abort ? std::vector<std::string>{} : lines(CatalogAddress("nat")));
  }
  // The count is not reset between the passes, so it also shows that the board crawl which was
  // aborted from the start reported its end.
  EXPECT_EQ(hooks.finished, 2);  // the board crawl always finishes; the inner thread crawl never
}

// The thread page itself is reached through a redirect, then three images try one redirect each:
// to another image of the board, to a local file, and to their own address.
TEST_F(Crawl, RedirectsAreFollowedToWebAddressesOnlyAndNotForever) {
  server.Put(ThreadPageAddress("nat", "moved"),
             ImageLink(ServeImage("nat", "1.jpg", Jpeg("first"))) +
                 ImageLink(BoardImage("nat", "2.jpg")) + ImageLink(BoardImage("nat", "3.jpg")) +
                 ImageLink(BoardImage("nat", "4.jpg")));
  ServeImage("nat", "real2.jpg", Jpeg("second"));
  server.SetRoutes({
      {ThreadPageAddress("nat", "11"),
       Route().Redirect("http://" + ThreadPageAddress("nat", "moved"))},
      {BoardImage("nat", "2.jpg"), Route().Redirect("http://" + BoardImage("nat", "real2.jpg"))},
      {BoardImage("nat", "3.jpg"), Route().Redirect("file:///etc/hostname")},
      {BoardImage("nat", "4.jpg"), Route().Redirect("http://" + BoardImage("nat", "4.jpg"))},
  });
  CrawlThread("11", "nat", dest.path(), 0, 1);
  // The redirected image is stored as 2.jpg, the name in the link, and not as real2.jpg, the name
  // it was finally served from. The two that failed leave nothing behind.
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "2.jpg"}));
  EXPECT_EQ(ReadFile(dest / "1.jpg"), Jpeg("first"));
  EXPECT_EQ(ReadFile(dest / "2.jpg"), Jpeg("second"));
  const auto failed = [&](const std::string& name) {
    const std::string prefix = "Failed " + BoardImage("nat", name) + " : ";
    return std::count_if(hooks.lines.begin(), hooks.lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(failed("3.jpg"), 1);  // a redirect to a local file is refused
  EXPECT_EQ(failed("4.jpg"), 1);  // a redirect loop ends
  // The loop was cut at the limit, not followed for ever.
  const std::string log = server.RequestLog();
  size_t loops = 0;
  // The search resumes one character after the last hit, so the loop counts the occurrences of the
  // address in the log, which is one for each request made for it.
  for (size_t at = log.find(BoardImage("nat", "4.jpg")); at != std::string::npos;
       at = log.find(BoardImage("nat", "4.jpg"), at + 1))
    ++loops;
  EXPECT_EQ(loops, 31u);  // the first request and thirty redirects
}

TEST_F(Crawl, AFailedImageLeavesNoFileAndTheCrawlGoesOn) {
  // The short waits keep the retries quick, and the stall limit of 1 second lets the server that
  // goes silent in 3.jpg be given up well before it would speak again. The limits have to be in
  // place before the crawl starts.
  TTransferLimits limits = ShortRetryWaits();
  limits.StallSeconds = 1;
  SetRunTransferLimitsForTesting(limits);
  // An empty reason means that the image arrives in the end. The number of retries is checked
  // twice, as lines in the log and as requests on the server, where the first attempt adds one: a
  // 404 is asked for once, a stalled image four times, and 5.jpg twice.
  struct Case {
    const char* name;
    Route route;
    std::string reason;
    int retries;
  };
  const Case cases[] = {
      {"1.jpg", Route().Status(404), "HTTP 404", 0},
      {"3.jpg", Route().Chunk(1024).StallAfter(1024, 5), "Timeout was reached", 3},
      // Two bytes at a time: never silent, but far below the minimum rate; once, then whole.
      {"5.jpg", Route().Chunk(2).Delay(0.3).Times(1), "", 1},
  };
  std::string page;
  Routes routes;
  for (const Case& c : cases) {
    page += ImageLink(ServeImage("nat", c.name, Bytes(4096, 'e')));
    routes[BoardImage("nat", c.name)] = c.route;
  }
  page += ImageLink(ServeImage("nat", "4.jpg", Jpeg("fine")));
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "12"), page);
  const int32_t downloaded_before = ImagesDownloaded;

  CrawlThread("12", "nat", dest.path(), 0, 1);

  std::vector<std::string> taken_up, failed;
  for (const Case& c : cases) {
    const std::string address = BoardImage("nat", c.name);
    // An image is announced once, however often it is tried again, so the expected list has one
    // such line per link and the retries are counted apart.
    taken_up.push_back("Downloading " + address);
    if (!c.reason.empty()) failed.push_back("Failed " + address + " : " + c.reason);
    EXPECT_EQ(CountLines(hooks.lines, "Retrying " + address + " in "), c.retries) << c.name;
    EXPECT_EQ(server.RequestCount(address), 1 + c.retries) << c.name;
  }
  taken_up.push_back("Downloading " + BoardImage("nat", "4.jpg"));
  std::vector<std::string> seen_taken_up, seen_failed;
  // With several images under way, the lines of one may come between those of another. The
  // announcements and the failures are therefore picked out into two lists, and each list is
  // compared in page order.
  for (const std::string& line : hooks.lines) {
    if (TakenUpLine(line)) seen_taken_up.push_back(line);
    if (line.rfind("Failed ", 0) == 0) seen_failed.push_back(line);
  }
  EXPECT_EQ(seen_taken_up, taken_up);
  EXPECT_EQ(seen_failed, failed);
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"4.jpg", "5.jpg"}));
  EXPECT_EQ(ReadFile(dest / "5.jpg"), Bytes(4096, 'e'));
  // The two are 4.jpg and 5.jpg; the attempt of 5.jpg that was given up does not count as a
  // download of its own.
  EXPECT_EQ(ImagesDownloaded - downloaded_before, 2);
}

TEST_F(Crawl, FilesThatCannotBeCreatedOrWrittenAreReportedAndRemoved) {
#ifdef _WIN32
  GTEST_SKIP() << "a full disk is a lowered limit of file size here, which Windows has not";
#else
  // Writes past 2 KiB fail as on a full disk; the crawl's folder disappears at the third image.
  const std::string folder = dest / "sub";
  WriteFile(folder + "/keep", "x");
  server.Put(ThreadPageAddress("nat", "13"),
             ImageLink(ServeImage("nat", "1.jpg", Bytes(9000, 'a'))) +
                 ImageLink(ServeImage("nat", "2.jpg", Jpeg("b"))) +
                 ImageLink(ServeImage("nat", "3.jpg", Jpeg("c"))));
  // The hook runs while the line is being logged, which is before the third image gets its file.
  // Renaming the folder at that moment makes the creation of the file fail, where a rename before
  // the crawl would have changed the whole run.
  hooks.on_line = [&](const std::string& line) {
    if (line == "Downloading " + BoardImage("nat", "3.jpg"))
      rename(folder.c_str(), (dest / "moved").c_str());
  };
  // The folder moves once the second image is in: one at a time, so that none is under way then.
  RunOptions.TransfersAtOnce = 1;
  struct rlimit previous;
  getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit small = previous;
  small.rlim_cur = 2048;
  // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and that is the "File too large" expected
  // below.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  CrawlThread("13", "nat", folder, 0, 0);
  // The limit holds for the whole process, so it is lifted as soon as the crawl returns; otherwise
  // later tests and their files would run into it too.
  setrlimit(RLIMIT_FSIZE, &previous);

  // The archive cannot be written either, as on a full disk: the crawl goes on without it.
  ASSERT_EQ(hooks.lines.size(), 6u);
  EXPECT_EQ(hooks.lines[0].rfind(
                "Cannot keep the archive of discarded duplicates at " + ArchivePath() + ": ", 0),
            0u);
  // The six lines are the archive's, then "Downloading" and "Failed" for 1.jpg, "Downloading" for
  // 2.jpg, and "Downloading" and "Failed" for 3.jpg. That puts the two failures at indexes 2 and
  // 5.
  EXPECT_EQ(hooks.lines[2], "Failed " + BoardImage("nat", "1.jpg") + " : File too large");
  EXPECT_EQ(hooks.lines[5], "Failed " + BoardImage("nat", "3.jpg") + " : cannot create a file in " +
                                folder + "\\: No such file or directory");
  // The second image was finished before the rename and so moved along with the folder. The 9000
  // bytes of 1.jpg broke off at the limit, and what had been written of it is gone.
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"moved/2.jpg", "moved/keep"}));
#endif
}

TEST_F(Crawl, NothingPlantedAtTheOldPartNamesIsWrittenThroughOrWaitedOn) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the names are planted as a link, a hard link and a FIFO; Windows has no FIFO, and "
         "WindowsFileSystem tests its links";
#else
  // The names downloads once went through, planted: a link to a file outside the folder, a hard
  // link to another, and a FIFO that would block whoever opens it for writing.
  ScopedTempDir outside;
  WriteFile(outside / "victim", "precious");
  WriteFile(outside / "victim2", "precious too");
  ASSERT_EQ(symlink((outside / "victim").c_str(), (dest / "1.jpg.part").c_str()), 0);
  ASSERT_EQ(link((outside / "victim2").c_str(), (dest / "2.jpg.part").c_str()), 0);
  ASSERT_EQ(mkfifo((dest / "3.jpg.part").c_str(), 0600), 0);
  std::string page;
  // The content is made from the first character of the name, so the three images differ. With
  // equal bytes two of them would be discarded as duplicates and the checks below could not find
  // them.
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
    page += ImageLink(ServeImage("nat", name, Bytes(3000, name[0])));
  server.Put(ThreadPageAddress("nat", "14"), page);
  CrawlThread("14", "nat", dest.path(), 0, 1);
  // Both victims would change if a download opened the planted name for writing: the link leads to
  // the first file, and the hard link is the second file under another name.
  EXPECT_EQ(ReadFile(outside / "victim"), "precious");
  EXPECT_EQ(ReadFile(outside / "victim2"), "precious too");
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
    EXPECT_EQ(ReadFile(dest / name), Bytes(3000, name[0])) << name;
  // The FIFO must still be a FIFO. A regular file at this name would mean that the crawl had
  // replaced it.
  EXPECT_EQ(fs::KindOf(dest / "3.jpg.part"), fs::EntryKind::kOther);
  EXPECT_EQ(ListTree(dest.path()).size(), 6u);  // three images and the three planted names
#endif
}

// Parent and child crawl the same thread into the same folder at the same time, with no memory in
// common after the fork. Whatever they need to know of each other's files has to come from the
// folder, and the result must look as if one crawl had run.
TEST_F(Crawl, TwoProcessesOnOneThreadAndFolderKeepEveryImageWholeAndNoDuplicatePair) {
#ifdef _WIN32
  GTEST_SKIP() << "the second process is a forked child, and Windows has no fork";
#else
  std::string page;
  Routes routes;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    // Sizes and letters both depend on the number: 1.jpg is 40001 bytes of 'b', 2.jpg is 40002
    // bytes of 'c', and so on to 6.jpg. No two are alike, so the link added after the loop is the
    // one duplicate on the page.
    page += ImageLink(ServeImage("nat", name, Bytes(40000 + i, static_cast<char>('a' + i))));
    // Sending in small pieces with a pause between them stretches the transfers, so that those of
    // the two processes overlap. Sent at once, one process could be done before the other began.
    routes[BoardImage("nat", name)] = Route().Chunk(8192).Delay(0.02);
  }
  // A copy of the first image: whichever process names it first, one of them deletes it.
  page += ImageLink(ServeImage("nat", "7.jpg", Bytes(40001, 'b')));
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "16"), page);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  // The child leaves through _exit, so it runs neither the destructors of the fixture it shares by
  // copy nor the remaining tests. Its own failed checks would be lost with it, so they are passed
  // on as the exit status that the parent reads below.
  if (other == 0) {
    CrawlThread("16", "nat", dest.path(), 0, 1);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  CrawlThread("16", "nat", dest.path(), 0, 1);
  int status = 0;
  // The folder may be examined after the child has ended and not before, since until then it can
  // still be writing or deleting files there.
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> expected;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = std::to_string(i) + ".jpg";
    expected.push_back(name);
    EXPECT_EQ(ReadFile(dest / name), Bytes(40000 + i, static_cast<char>('a' + i))) << name;
  }
  EXPECT_EQ(ListTree(dest.path()), expected);  // no copy, no temporary file left behind either
#endif
}

TEST_F(Crawl, ANameSkippedBecauseItExistsIsRegisteredSoALaterCopyOfItIsDiscarded) {
  // 2.jpg is there when its link's turn comes, made by another copy of the program after the
  // scan or found by the scan; 3.jpg is a byte copy of it.
  const std::string theirs = Bytes(6000, 'x');
  server.Put(ThreadPageAddress("nat", "18"),
             ImageLink(ServeImage("nat", "1.jpg", Bytes(5000, 'a'))) +
                 ImageLink(ServeImage("nat", "2.jpg", Bytes(6000, 'y'))) +
                 ImageLink(ServeImage("nat", "3.jpg", theirs)));
  // The cases cross two questions: whether the file was there for the scan or appeared after it,
  // and whether a different file of the same 6000 bytes is known already. The served 2.jpg has
  // that size too, so size alone never tells these files apart.
  struct Case {
    const char* label;
    bool before_the_scan;
    bool beside_one_of_its_size;  // another file of its size is registered already
  };
  const Case cases[] = {
      {"made after the scan", false, false},
      {"made after the scan, beside a file of its size", false, true},
      {"found by the scan", true, false},
      {"found by the scan, beside a file of its size", true, true},
  };
  for (const int at_once : {1, kDefaultTransfersAtOnce}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", at once " + std::to_string(at_once));
      RunOptions.TransfersAtOnce = at_once;
      ScopedTempDir folder;
      ResetIndexes();
      hooks.lines.clear();
      if (c.beside_one_of_its_size) WriteFile(folder / "old.jpg", Bytes(6000, 'z'));
      if (c.before_the_scan) WriteFile(folder / "2.jpg", theirs);
      // The scan is over when the first image is announced, and the link to 2.jpg has not had its
      // turn yet, so a file written here is one that the crawl can learn of only by meeting its
      // name.
      hooks.on_line = [&](const std::string& line) {
        if (!c.before_the_scan && line == "Downloading " + BoardImage("nat", "1.jpg"))
          WriteFile(folder / "2.jpg", theirs);
      };
      CrawlThread("18", "nat", folder.path(), 0, 1);
      // The lambda holds references to the folder and the case of this pass, which end with it. It
      // has to be taken off before they do.
      hooks.on_line = nullptr;

      // The scan registers paths with "/", the crawl with its own separator.
      const std::string prefix = folder.path() + "\\";
      const std::string registered = c.before_the_scan ? folder / "2.jpg" : prefix + "2.jpg";
      ExpectLinesOfAOneAtATimeCrawl(
          hooks.lines, {
                           "Downloading " + BoardImage("nat", "1.jpg"),
                           "Skipping " + BoardImage("nat", "2.jpg"),
                           "Downloading " + BoardImage("nat", "3.jpg"),
                           "Duplicate detected at " + prefix + "3.jpg. Deleting... (same as " +
                               registered + "; discarded)",
                       });
      std::vector<std::string> kept = {"1.jpg", "2.jpg"};
      if (c.beside_one_of_its_size) kept.push_back("old.jpg");
      EXPECT_EQ(ListTree(folder.path()), kept);
      EXPECT_EQ(ReadFile(folder / "2.jpg"), theirs);
      // A file the scan registered is not registered a second time.
      EXPECT_EQ(RegisteredEntryCount(), kept.size());
    }
  }
}

TEST_F(Crawl, PagesPastTheCapFailWithOneLineAndNothingIsKept) {
  // The cap is 32 << 20, or 33554432 bytes, and this page is one byte longer, the smallest page
  // that must be refused. The endless ones have no end to wait for, so the crawl has to stop
  // reading at the cap.
  server.Put(ThreadPageAddress("nat", "17"), std::string((32 << 20) + 1, 'p'));
  server.Put(ThreadPageAddress("nat", "18"), "endless");
  server.Put(CatalogAddress("nat"), "endless");
  server.SetRoutes({{ThreadPageAddress("nat", "18"), Route().Endless()},
                    {CatalogAddress("nat"), Route().Endless()}});
  for (const char* id : {"17", "18"}) {
    hooks.lines.clear();
    CrawlThread(id, "nat", dest.path(), 0, 0);
    // One line is the whole log: a page that is too large is not tried again, since it would be
    // just as large the next time.
    EXPECT_EQ(hooks.lines, std::vector<std::string>{"Failed " + BoardBaseUrl + "nat/res/" + id +
                                                    ".html : page larger than 32 MiB"});
  }
  // The board crawl words a catalog it refuses the same way.
  hooks.lines.clear();
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_EQ(hooks.lines, std::vector<std::string>{"Failed " + BoardBaseUrl +
                                                  "nat/catalog.html : page larger than 32 MiB"});
  EXPECT_TRUE(ListTree(dest.path()).empty());
}

// Images 1.jpg and 4.jpg fail because the target of their redirect has another host or another
// port. Image 2.jpg takes two hops, through the subdomain and back, and is kept. The first hop has
// no scheme, so it takes over that of the request it answers.
TEST_F(Crawl, OnlyWhatStaysOnTheBoardIsFetched) {
  // A redirect to another port of this machine, one to another port of the board's host, one to
  // the board's own subdomain, and a link whose host name would make libcurl guess FTP.
  ServeImage("nat", "real.jpg", Jpeg("moved here"));
  ServeImage("nat", "elsewhere.jpg", Jpeg("from another port"));
  server.Put("127.0.0.1/admin/secret", Jpeg("not for the crawler"));
  server.Put("ftp." + kHost + "/chan/nat/src/3.jpg", Jpeg("over http"));
  server.SetRoutes({
      {BoardImage("nat", "1.jpg"), Route().Redirect("http://127.0.0.1:8999/admin/secret")},
      {BoardImage("nat", "2.jpg"), Route().Redirect("//cdn." + kHost + "/x")},
      {"cdn." + kHost + "/x", Route().Redirect("http://" + BoardImage("nat", "real.jpg"))},
      {BoardImage("nat", "4.jpg"),
       Route().Redirect("http://i." + kHost + ":8080/chan/nat/src/elsewhere.jpg")},
  });
  server.Put(ThreadPageAddress("nat", "19"), ImageLink(BoardImage("nat", "1.jpg")) +
                                                 ImageLink(BoardImage("nat", "2.jpg")) +
                                                 ImageLink("ftp." + kHost + "/chan/nat/src/3.jpg") +
                                                 ImageLink(BoardImage("nat", "4.jpg")));
  CrawlThread("19", "nat", dest.path(), 0, 0);
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"2.jpg", "3.jpg"}));
  EXPECT_EQ(ReadFile(dest / "2.jpg"), Jpeg("moved here"));
  EXPECT_EQ(ReadFile(dest / "3.jpg"), Jpeg("over http"));
  for (const char* refused : {"1.jpg", "4.jpg"}) {
    EXPECT_NE(
        std::find(hooks.lines.begin(), hooks.lines.end(),
                  "Failed " + BoardImage("nat", refused) + " : redirect off the board refused"),
        hooks.lines.end())
        << refused;
  }
  EXPECT_EQ(server.RequestLog().find("127.0.0.1"), std::string::npos);
  // This image is on the server and would have been delivered, so a count of 0 shows that the
  // redirect was refused before a request was made, and not after a failed one.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "elsewhere.jpg")), 0);
}

// The first bytes of the body decide, not the name: 7.jpg holds the start of a WebP file and is
// kept, while a page of text under the name 1.jpg is refused.
TEST_F(Crawl, OnlyAnImageIsKeptAsAnImage) {
  struct Case {
    const char* name;
    std::string body;
    Route route;
    std::string failure;  // empty: kept
  };
  // The strings with binary content are given their length where a zero byte would end them early:
  // without the 16, the body of 7.jpg would be just "RIFF". The last case has a proper start but
  // announces 2000000000 bytes, above the 1073741824 of 1 GiB, and fails for that.
  const Case cases[] = {
      {"1.jpg", "<html>Slow down, you are rate limited</html>", Route(), "not an image"},
      {"2.jpg", "", Route(), "not an image"},
      {"3.jpg", "\xFF\xD8", Route(), "not an image"},  // too short to be a JPEG
      {"4.jpg", Jpeg("fine"), Route(), ""},
      {"5.png", std::string("\x89PNG\r\n\x1A\n", 8) + "data", Route(), ""},
      {"6.gif", "GIF89a...", Route(), ""},
      {"7.jpg", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), Route(), ""},
      {"8.jpg", Jpeg("claims to be huge"), Route().Length(2000000000), "image larger than 1 GiB"},
  };
  std::string page;
  Routes routes;
  for (const Case& c : cases) {
    page += ImageLink(ServeImage("nat", c.name, c.body));
    routes[BoardImage("nat", c.name)] = c.route;
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "20"), page);
  CrawlThread("20", "nat", dest.path(), 0, 0);
  std::vector<std::string> expected_lines, expected_files;
  // In a crawl that takes one image at a time, a failure follows directly on its own announcement,
  // so the expected lines can be built in one walk over the cases.
  for (const Case& c : cases) {
    expected_lines.push_back("Downloading " + BoardImage("nat", c.name));
    if (c.failure.empty()) {
      expected_files.push_back(c.name);
    } else {
      expected_lines.push_back("Failed " + BoardImage("nat", c.name) + " : " + c.failure);
    }
  }
  ExpectLinesOfAOneAtATimeCrawl(hooks.lines, expected_lines);
  EXPECT_EQ(ListTree(dest.path()), expected_files);
}

TEST_F(Crawl, CancelDuringAnImageRemovesItsPartialFileAndStopsTheCrawl) {
  struct Case {
    const char* label;
    Route route;
  };
  // A slow trickle of data, and a server that sends part of the image and then nothing at all.
  const Case cases[] = {
      {"slow", Route().Chunk(1024).Delay(0.05)},
      {"silent", Route().Chunk(1024).StallAfter(2048, 30)},
  };
  // One at a time, so that the third image is not under way when the second is cancelled.
  RunOptions.TransfersAtOnce = 1;
  for (const Case& c : cases) {
    ScopedTempDir folder;
    ResetIndexes();
    server.Put(ThreadPageAddress("nat", "15"),
               ImageLink(ServeImage("nat", "1.jpg", Jpeg("done before"))) +
                   ImageLink(ServeImage("nat", "2.jpg", Bytes(60000, 'f'))) +
                   ImageLink(ServeImage("nat", "3.jpg", Jpeg("never"))));
    server.SetRoutes({{BoardImage("nat", "2.jpg"), c.route}});
    // The user clicks Cancel half a second into the second image.
    static std::chrono::steady_clock::time_point image_started;
    static bool second_image = false;
    // Static variables are initialized once for the whole test, so they are set back by hand for
    // each case. A start time left from the first case would cancel the second at once.
    image_started = {};
    second_image = false;
    // The flag is set anew by each line logged, so it holds from the announcement of the second
    // image until the next line.
    hooks.on_line = [](const std::string& line) {
      second_image = line == "Downloading " + BoardImage("nat", "2.jpg");
    };
    Hooks.OnProgress = [](float) {
      if (!second_image || CurrentDownloadPath.Empty()) return;
      const auto now = std::chrono::steady_clock::now();
      // A time point of zero stands for "not started yet". The clock starts with the first
      // progress call that finds a file under way, and later calls measure from there, so the
      // cancel comes after the partial file exists.
      if (image_started == std::chrono::steady_clock::time_point{}) image_started = now;
      if (now - image_started > std::chrono::milliseconds(500)) AbortRequested = 1;
    };
    const auto start = std::chrono::steady_clock::now();
    hooks.lines.clear();
    CrawlThread("15", "nat", folder.path(), 0, 1);
    // The silent server holds back for 30 seconds, so ending within 20 shows that the cancel took
    // effect while no data was coming in and did not wait for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.label;
    EXPECT_EQ(ListTree(folder.path()), std::vector<std::string>{"1.jpg"}) << c.label;
    // The cancelled image gets no "Failed" line, and the third is not even announced.
    EXPECT_EQ(hooks.lines, (std::vector<std::string>{"Downloading " + BoardImage("nat", "1.jpg"),
                                                     "Downloading " + BoardImage("nat", "2.jpg")}))
        << c.label;
  }
}

// The catalog has four links: 10 as a full address, 20 as a path with an anchor, 30 on another
// board, and 10 again. Thread 30 is left out. The ids are not made unique, so 10 is crawled a
// second time, where its image is skipped because the file exists.
TEST_F(Crawl, BoardCrawlVisitsEveryThreadLinkInPageOrder) {
  WriteFile(dest / "a", "same");
  WriteFile(dest / "b", "same");
  server.Put(ThreadPageAddress("nat", "10"), ImageLink(ServeImage("nat", "100.jpg", Jpeg("ten"))));
  server.Put(ThreadPageAddress("nat", "20"),
             ImageLink(ServeImage("nat", "200.jpg", Jpeg("twenty"))));
  server.Put(CatalogAddress("nat"), "<a href=\"http://" + kHost + "/chan/nat/res/10.html\">" +
                                        "<a href='/chan/nat/res/20.html#bottom'>" +
                                        "<a href=/chan/art/res/30.html>" +
                                        "<a href=\"/chan/nat/res/10.html\">");
  CrawlBoard("nat", dest.path(), 0);
  // The scan runs before the catalog is fetched and meets the two equal files in an order the test
  // cannot know. The expected line is therefore worked out from which of them is left. A duplicate
  // found by the scan goes to the trash, unlike a downloaded one, which is discarded.
  const std::vector<std::string> expected = {
      "Duplicate detected at " + (Exists(dest / "a") ? dest / "b" : dest / "a") +
          ". Deleting... (same as " + (Exists(dest / "a") ? dest / "a" : dest / "b") +
          "; moved to the trash)",
      "Downloading thread with id 10",
      "Downloading " + BoardImage("nat", "100.jpg"),
      "Downloading thread with id 20",
      "Downloading " + BoardImage("nat", "200.jpg"),
      "Downloading thread with id 10",
      "Skipping " + BoardImage("nat", "100.jpg"),
  };
  EXPECT_EQ(hooks.lines, expected);
  EXPECT_EQ(hooks.finished, 1);
  for (const std::string& line :
       {CatalogAddress("nat"), ThreadPageAddress("nat", "10"), ThreadPageAddress("nat", "20")})
    EXPECT_NE(server.RequestLog().find(line + "\tBrindleCrawler\n"), std::string::npos) << line;
}

TEST_F(Crawl, BoardCrawlStopsAfterTheThreadDuringWhichCancelWasClicked) {
  server.Put(ThreadPageAddress("nat", "10"), ImageLink(ServeImage("nat", "100.jpg", Jpeg("ten"))));
  server.Put(ThreadPageAddress("nat", "20"),
             ImageLink(ServeImage("nat", "200.jpg", Jpeg("twenty"))));
  server.Put(CatalogAddress("nat"), "/chan/nat/res/10.html /chan/nat/res/20.html");
  // The line is logged just before the thread's page is crawled, so the flag is already set when
  // that crawl begins. It fetches no image, the loop over the catalog stops after it, and the end
  // of the run is still reported.
  hooks.on_line = [](const std::string& line) {
    if (line == "Downloading thread with id 10") AbortRequested = 1;
  };
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_EQ(hooks.lines, std::vector<std::string>{"Downloading thread with id 10"});
  EXPECT_TRUE(ListTree(dest.path()).empty());
  EXPECT_EQ(hooks.finished, 1);
}

// With no ids found, the loop over the threads has nothing to do. The end must be reported all the
// same, since whoever waits for the run has no other sign of it.
TEST_F(Crawl, ACatalogWithoutThreadLinksEndsTheRunQuietly) {
  server.Put(CatalogAddress("nat"), "<html>Nothing on this board yet</html>");
  CrawlBoard("nat", dest.path(), 0);
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(hooks.finished, 1);
}

TEST_F(Crawl, PagesThatCannotBeFetchedAreCountedApartFromImages) {
  server.Put(ThreadPageAddress("nat", "20"), "<p>404 Not Found</p>");
  server.Put(ThreadPageAddress("nat", "21"), ImageLink(ServeImage("nat", "21.jpg", Jpeg("a"))) +
                                                 ImageLink(BoardImage("nat", "99.jpg")));
  server.Put(ThreadPageAddress("nat", "22"), ImageLink(BoardImage("nat", "21.jpg")));
  server.SetRoutes({{ThreadPageAddress("nat", "22"), Route().Status(403)}});
  // Each case is a crawl together with the two counts it must leave behind. The lambdas capture
  // nothing, so they convert to plain function pointers and get the folder as an argument.
  struct Case {
    const char* label;
    void (*crawl)(const std::string& folder);
    bool aborted;
    int64_t pages_failed;
    int64_t images_failed;
  };
  const Case cases[] = {
      {"a thread the board does not have",
       [](const std::string& folder) { CrawlThread("19", "nat", folder, 0, 1); }, false, 1, 0},
      {"a thread page that says it is gone",
       [](const std::string& folder) { CrawlThread("20", "nat", folder, 0, 1); }, false, 1, 0},
      {"a thread page refused",
       [](const std::string& folder) { CrawlThread("22", "nat", folder, 0, 1); }, false, 1, 0},
      {"a catalog the board does not have",
       [](const std::string& folder) { CrawlBoard("art", folder, 0); }, false, 1, 0},
      {"an image missing",
       [](const std::string& folder) { CrawlThread("21", "nat", folder, 0, 1); }, false, 0, 1},
      {"a cancelled page",
       [](const std::string& folder) { CrawlThread("19", "nat", folder, 0, 1); }, true, 0, 0},
  };
  for (const Case& c : cases) {
    ScopedTempDir folder;
    // The expected counts are absolute, so each case begins a run of its own. The abort flag is
    // set after that and before the crawl, for the last case to find it at its first page.
    BeginRun(TRunKind::kThreadCrawl);
    AbortRequested = c.aborted ? 1 : 0;
    c.crawl(folder.path());
    EXPECT_EQ(RunStats.PagesFailed, c.pages_failed) << c.label;
    EXPECT_EQ(RunStats.Failed, c.images_failed) << c.label;
  }
  // The last case leaves the flag set, and a crawl started after it would stop without fetching a
  // page.
  AbortRequested = 0;
}

namespace {

// Snapshots of the thread's counts, one for each progress call. They lie at namespace scope
// because the hook's lambda captures nothing.
std::vector<TThreadImages> images_seen;

}  // namespace

TEST_F(Crawl, ProgressCountsTheThreadsImagesThatHaveEndedAndTheBytesReceived) {
  const std::string big = Bytes(60000, 'g'), small = Bytes(3000, 'h');
  WriteFile(dest / "1.jpg", "already here");
  // The four links end in different ways: one is skipped, one arrives slowly in pieces, one
  // arrives quickly and one is missing. Each of them counts towards Done, so the count can reach 4
  // although two files are downloaded.
  server.Put(ThreadPageAddress("nat", "30"),
             ImageLink(ServeImage("nat", "1.jpg", Jpeg("skipped"))) +
                 ImageLink(ServeImage("nat", "2.jpg", big)) +
                 ImageLink(ServeImage("nat", "3.jpg", small)) +
                 ImageLink(BoardImage("nat", "4.jpg")));  // not on the server
  server.SetRoutes({{BoardImage("nat", "2.jpg"), Route().Chunk(4096).Delay(0.01)}});
  images_seen.clear();
  Hooks.OnProgress = [](float) { images_seen.push_back(ThreadImages); };
  BeginRun(TRunKind::kThreadCrawl);
  CrawlThread("30", "nat", dest.path(), 0, 1);

  ASSERT_FALSE(images_seen.empty());
  int64_t done_before = 0;
  for (const TThreadImages& seen : images_seen) {
    // The page's own progress comes before the images are counted.
    if (seen.Linked == 0) {
      EXPECT_EQ(seen.Done, 0);
      continue;
    }
    EXPECT_EQ(seen.Linked, 4);
    // Done may stand still between two calls but never go back, which is what someone watching the
    // progress relies on.
    EXPECT_GE(seen.Done, done_before);
    EXPECT_LE(seen.Done, 4);
    done_before = seen.Done;
  }
  EXPECT_GE(done_before, 1);  // the skipped one, at least
  // Nothing of the thread is left over for what comes after it.
  EXPECT_EQ(ThreadImages.Linked, 0);
  EXPECT_EQ(ThreadImages.Done, 0);
  // The sum is 63000: the bytes of the two images. The page itself and the answer for the missing
  // image are not part of it.
  EXPECT_EQ(RunStats.BytesReceived, static_cast<int64_t>(big.size() + small.size()));
  EXPECT_EQ(RunStats.BytesWritten, RunStats.BytesReceived);
}

// Five entries make four threads, as the repeated 1001 is dropped before the first page is
// fetched. The folder is scanned once and the files registered then and later serve all threads,
// so a duplicate is found across threads: 3.jpg of thread 1003 against 1.jpg of thread 1001.
TEST_F(Crawl, AListOfThreadsIsOneRunThatGoesOnPastAMissingThreadAndFetchesNothingTwice) {
  // 1003 holds a copy of 1001's first image under another address, and links 1001's last one.
  const std::string a = Bytes(5000, 'a'), b = Bytes(6000, 'b'), shared = Bytes(7000, 's');
  server.Put(ThreadPageAddress("nat", "1001"), ImageLink(ServeImage("nat", "1.jpg", a)) +
                                                   ImageLink(ServeImage("nat", "2.jpg", b)) +
                                                   ImageLink(ServeImage("nat", "9.jpg", shared)));
  server.Put(ThreadPageAddress("art", "31"), ImageLink(ServeImage("art", "31.jpg", Jpeg("art"))));
  server.Put(ThreadPageAddress("nat", "1003"),
             ImageLink(ServeImage("nat", "3.jpg", a)) + ImageLink(BoardImage("nat", "9.jpg")));
  WriteFile(dest / "old.jpg", b);  // the one scan registers it
  RunOptions.TransfersAtOnce = 1;
  ResetRunStats(TRunKind::kThreadCrawl);

  CrawlThreads({{"nat", "1001"}, {"nat", "1002"}, {"art", "31"}, {"nat", "1003"}, {"nat", "1001"}},
               dest.path(), 0);

  const auto downloading = [](const std::string& board, const std::string& name) {
    return "Downloading " + BoardImage(board, name);
  };
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             "Thread '1001' of /nat/ is listed more than once: it is crawled once",
                             "Downloading Thread '1001' from board /nat/ (1 of 4)",
                             downloading("nat", "1.jpg"),
                             downloading("nat", "2.jpg"),
                             "Duplicate detected at " + Dest("2.jpg") + ". Deleting... (same as " +
                                 dest / "old.jpg" + "; discarded)",
                             downloading("nat", "9.jpg"),
                             "Downloading Thread '1002' from board /nat/ (2 of 4)",
                             "404: Thread '1002' not found",
                             "Downloading Thread '31' from board /art/ (3 of 4)",
                             downloading("art", "31.jpg"),
                             "Downloading Thread '1003' from board /nat/ (4 of 4)",
                             downloading("nat", "3.jpg"),
                             "Duplicate detected at " + Dest("3.jpg") + ". Deleting... (same as " +
                                 Dest("1.jpg") + "; discarded)",
                             "Skipping " + BoardImage("nat", "9.jpg"),
                         }));
  EXPECT_EQ(ListTree(dest.path()),
            (std::vector<std::string>{"1.jpg", "31.jpg", "9.jpg", "old.jpg"}));
  for (const char* name : {"1.jpg", "9.jpg", "3.jpg"})
    EXPECT_EQ(server.RequestCount(BoardImage("nat", name)), 1) << name;
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "1001")), 1);
  // One run: one end, one count of it all.
  EXPECT_EQ(hooks.finished, 1);
  EXPECT_EQ(RunStats.ThreadsListed, 4);
  EXPECT_EQ(RunStats.ThreadsStarted, 4);
  EXPECT_EQ(RunStats.PagesFailed, 1);
  // Downloaded are 1.jpg, 2.jpg, 9.jpg, 31.jpg and 3.jpg. Two of them, 2.jpg and 3.jpg, were then
  // discarded, and the second link to 9.jpg is the one skipped.
  EXPECT_EQ(RunStats.ImagesDownloaded, 5);
  EXPECT_EQ(RunStats.DuplicatesDiscarded, 2);
  EXPECT_EQ(RunStats.Skipped, 1);
  // The comparison ends at the opening bracket, so the test does not depend on how the rest of the
  // summary is worded.
  EXPECT_EQ(RunSummary(RunStats).rfind("4 of 4 threads crawled, 5 images downloaded (", 0), 0u)
      << RunSummary(RunStats);
}

// The cancel comes while the first thread's image is being taken up. That image is not kept, the
// second thread is neither announced nor requested, and the run as a whole still reports one end.
TEST_F(Crawl, ACancelBetweenTheThreadsOfAListStartsNoOtherThread) {
  server.Put(ThreadPageAddress("nat", "1"), ImageLink(ServeImage("nat", "1.jpg", Jpeg("one"))));
  server.Put(ThreadPageAddress("nat", "2"), ImageLink(ServeImage("nat", "2.jpg", Jpeg("two"))));
  hooks.on_line = [](const std::string& line) {
    if (line == "Downloading " + BoardImage("nat", "1.jpg")) AbortRequested = 1;
  };
  CrawlThreads({{"nat", "1"}, {"nat", "2"}}, dest.path(), 0);
  EXPECT_EQ(hooks.finished, 1);
  EXPECT_EQ(server.RequestCount(ThreadPageAddress("nat", "2")), 0);
  EXPECT_TRUE(ListTree(dest.path()).empty());
  EXPECT_EQ(CountLines(hooks.lines, "Downloading Thread '2'"), 0);
}
