// The filters of a crawl and its video links, against the test image-board server: a type not
// taken is never asked for; a size outside the bounds is judged before the body when the reply
// announces its length and once it has arrived when not; WebM and MP4 files are kept as images
// are, and only whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "crawler/thread_crawl.h"
#include "dedupe/duplicate_index.h"
#include "report/run_summary.h"
#include "tests/crawl_fixture.h"
#include "tests/image_fixtures.h"
#include "tests/video_fixtures.h"

using namespace testing_support;

namespace {

const std::string kHost = BoardHost();

// The paths the crawl reported as kept, in the order it reported them.
std::vector<std::string>& KeptPaths() {
  // The list outlives a test, so a test that reads it clears it first.
  static std::vector<std::string> paths;
  return paths;
}

// Matches a whole line, wherever it stands in the log; for checks where the order and the other
// lines do not matter.
bool Logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test sets its own bounds or types in RunOptions.Filters before it crawls, then compares the
// log, the folder, the server's request counts and RunStats.
class Filters : public Crawl {
 protected:
  void SetUp() override {
    Crawl::SetUp();
    RunOptions.TransfersAtOnce = 1;  // so that the lines come in a known order
    // The tests compare RunStats with absolute numbers, so the counters must not carry over from
    // an earlier test.
    ResetRunStats(TRunKind::kThreadCrawl);
  }
  // A thread page linking each of `images` of /nat/ (served beforehand) in turn.
  void PutThread(const std::string& id, const std::vector<std::string>& images) {
    // A name given twice is linked twice; the first test relies on this with 2.png.
    std::string page;
    for (const std::string& image : images) page += ImageLink(BoardImage("nat", image));
    server.Put(ThreadPageAddress("nat", id), page);
  }
  std::string Downloading(const std::string& image) const {
    return "Downloading " + BoardImage("nat", image);
  }
  // The space before the colon belongs to a link left out by the filters once its transfer began.
  // A link skipped before any request is logged without it, as in "Skipping <address>: a copy of
  // 2.mp4".
  std::string Skipping(const std::string& image, const std::string& why) const {
    return "Skipping " + BoardImage("nat", image) + " : " + why;
  }
};

}  // namespace

TEST_F(Filters, ALinkOfATypeNotTakenIsNeverRequestedAndAReplyOfOneIsNotKept) {
  // Types is a set of bits, one for each type taken: here PNG, GIF, MP4 and WebP are left out.
  RunOptions.Filters.Types = FileTypeBit(TFileType::kJpeg) | FileTypeBit(TFileType::kWebm);
  ServeImage("nat", "1.jpg", TinyJpeg());
  ServeImage("nat", "2.png", PngWithEndInsideItsData());
  ServeImage("nat", "3.gif", GifWithTrailerByteInsideItsData());
  ServeImage("nat", "4.webm", Webm());
  ServeImage("nat", "5.mp4", Mp4MoovFirst());
  ServeImage("nat", "6.jpg", LosslessWebp());  // its link says JPEG
  // Four links are left out: 2.png (linked twice, counted once), 3.gif and 5.mp4 by the type of
  // their link, and 6.jpg by its content. That is the FilteredOut of 4 below.
  PutThread("80", {"1.jpg", "2.png", "3.gif", "4.webm", "5.mp4", "2.png", "6.jpg"});

  CrawlThread("80", "nat", dest.path(), 0, 1);

  // A link left out by its type logs nothing at all. 6.jpg passes as a link, so it is announced
  // first and refused only once its bytes show what it is.
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             Downloading("1.jpg"),
                             Downloading("4.webm"),
                             Downloading("6.jpg"),
                             Skipping("6.jpg", "a WebP file, not a type taken"),
                         }));
  for (const char* name : {"2.png", "3.gif", "5.mp4"})
    EXPECT_EQ(server.RequestCount(BoardImage("nat", name)), 0) << name;
  EXPECT_EQ(ListTree(dest.path()), (std::vector<std::string>{"1.jpg", "4.webm"}));
  EXPECT_EQ(ReadFile(dest / "4.webm"), Webm());
  // Each link left out counts once, however often the page links it.
  EXPECT_EQ(RunStats.FilteredOut, 4);
  EXPECT_EQ(RunStats.ImagesDownloaded, 2);
  // What the filters leave out is counted in FilteredOut alone, neither as skipped nor as failed.
  EXPECT_EQ(RunStats.Skipped, 0);
  EXPECT_EQ(RunStats.Failed, 0);
}

TEST_F(Filters, ASizeOutsideTheBoundsIsJudgedBeforeTheBodyWhenAnnouncedAndAfterWhenNot) {
  // Both bounds are inclusive: the last two cases, of exactly 20000 and 50000 bytes, are kept. The
  // log counts 1000 bytes to a KB.
  RunOptions.Filters.MinSize = 20000;
  RunOptions.Filters.MaxSize = 50000;
  // One image served in one way, with what the crawl should make of it. For the large unannounced
  // one, twelve pieces of 4096 bytes make 49152 and a thirteenth would pass 50000, hence the range
  // of 40000 to 50000 bytes received.
  struct Case {
    const char* label;
    size_t size;
    Route route;
    std::string left_out;    // empty: kept
    int64_t most_received;   // bytes of it taken at most
    int64_t least_received;  // and at least
  };
  // Announced, the large one would trickle in for 25 s; unannounced, it is taken a piece at a
  // time, each smaller than what the largest size leaves room for.
  const Case cases[] = {
      {"small, announced", 5000, Route(), "smaller than 20 KB", 0, 0},
      {"small, unannounced", 5000, Route().NoLength(), "smaller than 20 KB", 5000, 5000},
      {"small, in chunks", 5000, Route().TransferEncoding("chunked"), "smaller than 20 KB", 5000,
       5000},
      {"large, announced", 200000, Route().Chunk(4096).Delay(0.5), "larger than 50 KB", 0, 0},
      {"large, unannounced", 200000, Route().Chunk(4096).Delay(0.05).NoLength(),
       "larger than 50 KB", 50000, 40000},
      {"fits, announced", 30000, Route(), "", 30000, 30000},
      {"fits, unannounced", 30000, Route().NoLength(), "", 30000, 30000},
      {"smallest, unannounced", 20000, Route().NoLength(), "", 20000, 20000},
      {"largest, announced", 50000, Route(), "", 50000, 50000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The counter goes up first, so the cases use 1.jpg to 9.jpg and threads 801 to 809.
    const std::string name = std::to_string(++n) + ".jpg";
    // Each case passes a different letter, 'b' to 'j'. All cases share one folder, and two kept
    // images of 30000 bytes with the same content would be taken for duplicates.
    const std::string image = JpegOfSize(c.size, static_cast<char>('a' + n));
    // The cases at the bounds mean something only if the fixture is exact to the byte.
    ASSERT_EQ(image.size(), c.size);
    ServeImage("nat", name, image);
    server.SetRoutes({{BoardImage("nat", name), c.route}});
    const std::string thread = std::to_string(800 + n);
    PutThread(thread, {name});
    // The log and the counters start afresh for each case; the server's request counts need no
    // reset, as each case has an image name of its own.
    hooks.lines.clear();
    ResetRunStats(TRunKind::kThreadCrawl);
    const auto start = std::chrono::steady_clock::now();

    CrawlThread(thread, "nat", dest.path(), 0, 0);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The large announced image would need about 49 pieces at half a second each, so finishing
    // within 5 s shows that its body was not waited for.
    EXPECT_LT(seconds, 5);
    // Asked once: what the filters leave out is not tried again.
    EXPECT_EQ(server.RequestCount(BoardImage("nat", name)), 1);
    EXPECT_LE(RunStats.BytesReceived, c.most_received);
    EXPECT_GE(RunStats.BytesReceived, c.least_received);
    if (c.left_out.empty()) {
      EXPECT_EQ(hooks.lines, std::vector<std::string>{Downloading(name)});
      // Compared inside EXPECT_TRUE, so that a mismatch does not print tens of thousands of bytes.
      EXPECT_TRUE(ReadFile(dest / name) == image);
      EXPECT_EQ(RunStats.FilteredOut, 0);
    } else {
      EXPECT_EQ(hooks.lines,
                (std::vector<std::string>{Downloading(name), Skipping(name, c.left_out)}));
      EXPECT_FALSE(Exists(dest / name));
      EXPECT_EQ(RunStats.FilteredOut, 1);
      EXPECT_EQ(RunStats.ImagesDownloaded, 0);
      EXPECT_EQ(RunStats.Failed, 0);
    }
    // Holds for kept and left out images alike: the temporary has either become the image or been
    // removed.
    EXPECT_EQ(TemporaryFiles(dest.path()), std::vector<std::string>());
  }
}

TEST_F(Filters, AWatchAsksForAnImageTheFiltersLeftOutOnlyOnce) {
  RunOptions.Watch = true;
  RunOptions.Filters.MinSize = 1000;
  ServeImage("nat", "1.jpg", TinyJpeg());
  ServeImage("nat", "2.jpg", JpegOfSize(2000, 'w'));
  server.Put("versions/first", ImageLink(BoardImage("nat", "1.jpg")));
  server.Put("versions/grown",
             ImageLink(BoardImage("nat", "1.jpg")) + ImageLink(BoardImage("nat", "2.jpg")));
  const std::string page = ThreadPageAddress("nat", "90");
  // Successive requests for the page get the next step: one image, then two, then the 404 that
  // ends the watch.
  server.SetRoutes({{page, Route().Steps({Route().File("versions/first"),
                                          Route().File("versions/grown"), Route().Status(404)})}});

  CrawlThread("90", "nat", dest.path(), 0, 1);

  // The second pass says nothing of 1.jpg, neither a download nor a skip.
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                Downloading("1.jpg"), Skipping("1.jpg", "smaller than 1 KB"),
                "Watching thread '90': next check in 30 s", Downloading("2.jpg"),
                "Watching thread '90': next check in 30 s", "404: Thread '90' not found"}));
  // The image left no file in the folder that could stop a second request; its address was settled
  // in the ledger when the filters left it out.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "1.jpg")), 1);
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"2.jpg"});
  EXPECT_EQ(RunStats.FilteredOut, 1);
}

TEST_F(Filters, WebmAndMp4LinksAreKeptAsImagesAreAndOnlyWhole) {
  // Replaces the single transfer set in SetUp, so transfers may overlap here, though images are
  // still finished in page order.
  RunOptions.TransfersAtOnce = kDefaultTransfersAtOnce;
  const std::string webm = Webm(), open_webm = Webm(true), mp4 = Mp4MoovLast(),
                    fragmented = FragmentedMp4(), untold = WebmOfUntoldSize();
  std::string page;
  Routes routes;
  // Serves one file, adds its link to the page and notes its route. The routes are collected
  // because they are handed to the server in one call after the last link.
  const auto link = [&](const std::string& board, const std::string& name, const std::string& body,
                        const Route& route) {
    page += ImageLink(ServeImage(board, name, body));
    routes[BoardImage(board, name)] = route;
  };
  link("nat", "1.webm", webm, Route().NoLength());
  link("files", "2.mp4", mp4, Route().NoLength());
  link("nat", "3.webm", open_webm, Route());
  link("nat", "4.mp4", fragmented, Route().NoLength());
  // Cut right after the moof of the second fragment, and after a whole box on every try.
  link("nat", "5.mp4", fragmented,
       Route().NoLength().CutAfter(static_cast<int>(fragmented.rfind("mfra") - 4)));
  link("nat", "6.webm", untold, Route().NoLength());
  // The same bytes as 6.webm, but with their length announced: that alone makes the difference
  // between a file kept and one given up.
  link("nat", "7.webm", untold, Route());
  link("nat", "8.mp4", mp4, Route());  // a copy of 2.mp4
  link("nat", "9.webm", "<html>not a video</html>", Route());
  link("nat", "10.webm", Webm(), Route());
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "95"), page);
  // A file already under that name makes the crawl skip the link without a request, whatever the
  // file holds.
  WriteFile(dest / "10.webm", "mine");
  KeptPaths().clear();
  Hooks.OnImageKept = [](const std::string& path) { KeptPaths().push_back(path); };

  CrawlThread("95", "nat", dest.path(), 0, 1);
  // Taken off again so that later crawls in this process do not add to the list.
  Hooks.OnImageKept = nullptr;

  const std::string prefix = dest.path() + "\\";
  const std::string untold_line =
      "video sent without a length, and its format does not tell where "
      "it ends";
  // A cut video is tried again after 1, 2 and 4 s before it is given up. Content that is no video,
  // or whose end cannot be told, fails at the first try.
  ExpectLinesOfAOneAtATimeCrawl(
      hooks.lines, {
                       Downloading("1.webm"),
                       "Downloading " + BoardImage("files", "2.mp4"),
                       Downloading("3.webm"),
                       Downloading("4.mp4"),
                       Downloading("5.mp4"),
                       "Retrying " + BoardImage("nat", "5.mp4") + " in 1 s: video cut short",
                       "Retrying " + BoardImage("nat", "5.mp4") + " in 2 s: video cut short",
                       "Retrying " + BoardImage("nat", "5.mp4") + " in 4 s: video cut short",
                       "Failed " + BoardImage("nat", "5.mp4") + " : video cut short",
                       Downloading("6.webm"),
                       "Failed " + BoardImage("nat", "6.webm") + " : " + untold_line,
                       Downloading("7.webm"),
                       Downloading("8.mp4"),
                       "Duplicate detected at " + prefix + "8.mp4. Deleting... (same as " + prefix +
                           "2.mp4; discarded)",
                       Downloading("9.webm"),
                       "Failed " + BoardImage("nat", "9.webm") + " : not a video",
                       "Skipping " + BoardImage("nat", "10.webm"),
                   });
  // The names are in string order, where '.' comes before '0': 1.webm stands ahead of 10.webm.
  EXPECT_EQ(ListTree(dest.path()),
            (std::vector<std::string>{"1.webm", "10.webm", "2.mp4", "3.webm", "4.mp4", "7.webm"}));
  EXPECT_EQ(ReadFile(dest / "10.webm"), "mine");
  EXPECT_TRUE(ReadFile(dest / "1.webm") == webm);
  EXPECT_TRUE(ReadFile(dest / "2.mp4") == mp4);
  EXPECT_TRUE(ReadFile(dest / "4.mp4") == fragmented);
  EXPECT_TRUE(ReadFile(dest / "7.webm") == untold);
  // The first request and three retries.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "5.mp4")), 4);
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "6.webm")), 1);
  // Reported only for downloads that stay: 8.mp4 was discarded as a copy, and 10.webm was there
  // before the crawl.
  EXPECT_EQ(KeptPaths(),
            (std::vector<std::string>{prefix + "1.webm", prefix + "2.mp4", prefix + "3.webm",
                                      prefix + "4.mp4", prefix + "7.webm"}));
  EXPECT_EQ(TemporaryFiles(dest.path()), std::vector<std::string>());

  // The copy discarded is remembered as an image's is: the next crawl does not fetch it again.
  hooks.lines.clear();
  ResetIndexes();
  CrawlThread("95", "nat", dest.path(), 0, 1);
  // No 8.mp4 is in the folder, so the skip rests on the remembered copy. Only this line is looked
  // for, since links that failed before may be tried again.
  EXPECT_TRUE(Logged(hooks.lines, "Skipping " + BoardImage("nat", "8.mp4") + ": a copy of 2.mp4"));
  // The count runs on from the first crawl, so 1 means that the second made no request for it.
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "8.mp4")), 1);
}
