// Transient failures tried again after a wait, permanent ones not: the rules, and the crawls
// that follow them for images and pages alike.
#include <gtest/gtest.h>

#include <cmath>

#include "crawler/board_crawl.h"
#include "crawler/page_fetch.h"
#include "crawler/retry_policy.h"
#include "crawler/thread_crawl.h"
#include "tests/crawl_fixture.h"

using namespace testing_support;

namespace {

// The lines that mention `address`, in order.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines,
                                 const std::string& address) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(address + " ") != std::string::npos ||
        (line.size() >= address.size() &&
         line.compare(line.size() - address.size(), address.size(), address) == 0))
      found.push_back(line);
  return found;
}

}  // namespace

TEST(RetryPolicy, ARunWaitsOneTwoThenFourSecondsAndGivesUpAfterThreeRetries) {
  EXPECT_EQ(kMaxRetries, 3);
  for (int retry = 1; retry <= 3; ++retry) {
    const double base = retry == 3 ? 4 : retry;
    for (const double jitter : {0.0, 0.5, 0.999}) {
      const double wait = BackoffSeconds(retry, jitter);
      EXPECT_GE(wait, base) << retry << " " << jitter;
      EXPECT_LT(wait, base * 1.125) << retry << " " << jitter;
      EXPECT_EQ(std::lround(wait), base) << "the seconds a user reads";
    }
  }
  EXPECT_GT(BackoffSeconds(1, 0.9), BackoffSeconds(1, 0.1));  // the jitter spreads the returns
}

TEST(RetryPolicy, RetryAfterIsSecondsOrADateAndNeverMoreThanAMinute) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  const struct {
    const char* value;
    double seconds;
  } cases[] = {
      {"2", 2},
      {" 7 \r\n", 7},
      {"0", 0},
      {"120", 60},
      {"99999999999999999999", 60},
      {"Wed, 21 Oct 2015 07:28:05 GMT", 5},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0},  // already past
      {"Thu, 22 Oct 2015 07:28:00 GMT", 60},
      {"soon", -1},
      {"-3", -1},
      {"1.5", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(RetryAfterSeconds(c.value, now), c.seconds) << c.value;
  EXPECT_EQ(kMaxRetryAfterSeconds, 60);
}

TEST(RetryPolicy, OnlyTheFailuresThatMayPassAreTransient) {
  for (const long status : {408, 429, 500, 502, 503, 504})
    EXPECT_TRUE(IsTransientStatus(status)) << status;
  for (const long status : {200, 301, 400, 401, 403, 404, 410, 418, 501, 505})
    EXPECT_FALSE(IsTransientStatus(status)) << status;
  for (const CURLcode code : {CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST,
                              CURLE_COULDNT_CONNECT, CURLE_PARTIAL_FILE, CURLE_OPERATION_TIMEDOUT,
                              CURLE_GOT_NOTHING, CURLE_SEND_ERROR, CURLE_RECV_ERROR})
    EXPECT_TRUE(IsTransientCode(code)) << code;
  for (const CURLcode code :
       {CURLE_OK, CURLE_UNSUPPORTED_PROTOCOL, CURLE_WRITE_ERROR, CURLE_TOO_MANY_REDIRECTS,
        CURLE_FILESIZE_EXCEEDED, CURLE_ABORTED_BY_CALLBACK, CURLE_PEER_FAILED_VERIFICATION})
    EXPECT_FALSE(IsTransientCode(code)) << code;
  EXPECT_EQ(ReasonPhrase(503), "Service Unavailable");
  EXPECT_EQ(ReasonPhrase(429), "Too Many Requests");
  EXPECT_EQ(ReasonPhrase(404), "");
}

TEST(TransferLimits, ARunKeepsToTheValuesItIsBuiltWith) {
  EXPECT_EQ(kStallSeconds, 60);
  EXPECT_EQ(kTransferLimitSeconds, 30 * 60);
  EXPECT_EQ(kMaxRedirects, 30);
  EXPECT_LE(kPollMilliseconds, 33);  // the window is pumped at least as often as it repaints
  EXPECT_EQ(kDefaultTransfersAtOnce, 6);
  EXPECT_EQ(kMaxTransfersAtOnce, 8);
}

TEST_F(Crawl, TransientImageFailuresAreRetriedAndPermanentOnesAreNot) {
  // Each image whole, and each other than the rest, so that none is a duplicate.
  const auto whole = [](const std::string& name) {
    return Jpeg(std::string(8000, 'x') + name) + "\xFF\xD9";
  };
  const struct {
    const char* name;
    Route route;
    std::vector<std::string> after_downloading;  // its lines, "ADDRESS" standing for it
  } cases[] = {
      {"1.jpg", Route().Status(404), {"Failed ADDRESS : HTTP 404"}},
      {"2.jpg", Route().Status(403), {"Failed ADDRESS : HTTP 403"}},
      {"3.jpg", Route().Status(410), {"Failed ADDRESS : HTTP 410"}},
      {"4.jpg",
       Route().Status(500),
       {"Retrying ADDRESS in 1 s: 500 Internal Server Error",
        "Retrying ADDRESS in 2 s: 500 Internal Server Error",
        "Retrying ADDRESS in 4 s: 500 Internal Server Error", "Failed ADDRESS : HTTP 500"}},
      {"5.jpg",
       Route().Status(503).RetryAfter("2").Times(2),
       {"Retrying ADDRESS in 2 s: 503 Service Unavailable",
        "Retrying ADDRESS in 2 s: 503 Service Unavailable"}},
      {"6.jpg",
       Route().Status(429).RetryAfter("1").Times(1),
       {"Retrying ADDRESS in 1 s: 429 Too Many Requests"}},
      {"7.jpg", Route().Status(502).Times(1), {"Retrying ADDRESS in 1 s: 502 Bad Gateway"}},
      {"8.jpg", Route().Status(504).Times(1), {"Retrying ADDRESS in 1 s: 504 Gateway Timeout"}},
      {"9.jpg", Route().Status(408).Times(1), {"Retrying ADDRESS in 1 s: 408 Request Timeout"}},
      // The connection cut once mid-body, without a length and with a false one.
      {"10.jpg",
       Route().CutAfter(3000).NoLength().Times(1),
       {"Retrying ADDRESS in 1 s: image cut short"}},
      {"11.jpg",
       Route().CutAfter(3000).Times(1),
       {"Retrying ADDRESS in 1 s: Transferred a partial file"}},
  };
  std::string page;
  Routes routes;
  for (const auto& c : cases) {
    page += ImageLink(ServeImage("nat", c.name, whole(c.name)));
    routes[BoardImage("nat", c.name)] = c.route;
  }
  page += ImageLink(ServeImage("nat", "12.jpg", "<html>Not an image at all</html>"));
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "30"), page);

  CrawlThread("30", "nat", dest.path(), 0, 0);

  std::vector<std::string> kept;
  for (const auto& c : cases) {
    const std::string address = BoardImage("nat", c.name);
    std::vector<std::string> expected = {"Downloading " + address};
    int retries = 0;
    for (std::string line : c.after_downloading) {
      line.replace(line.find("ADDRESS"), 7, address);
      retries += line.rfind("Retrying ", 0) == 0;
      expected.push_back(line);
    }
    EXPECT_EQ(LinesOf(hooks.lines, address), expected) << c.name;
    EXPECT_EQ(server.RequestCount(address), 1 + retries) << c.name;
    if (expected.back().rfind("Failed ", 0) != 0) {
      kept.push_back(c.name);
      EXPECT_TRUE(ReadFile(dest / c.name) == whole(c.name)) << c.name;
    }
  }
  // A reply that is not an image is final too.
  EXPECT_EQ(
      LinesOf(hooks.lines, BoardImage("nat", "12.jpg")),
      (std::vector<std::string>{"Downloading " + BoardImage("nat", "12.jpg"),
                                "Failed " + BoardImage("nat", "12.jpg") + " : not an image"}));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "12.jpg")), 1);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(ListTree(dest.path()), kept);
}

TEST_F(Crawl, PagesAreRetriedAsImagesAreAndAnErrorPageIsNeverAThreadWithoutImages) {
  server.Put(ThreadPageAddress("nat", "31"), ImageLink(ServeImage("nat", "1.jpg", Jpeg("one"))));
  server.Put(ThreadPageAddress("nat", "32"), "<html>Server busy, try later</html>");
  server.Put(ThreadPageAddress("nat", "33"), "<html>Forbidden</html>");
  server.SetRoutes({
      {ThreadPageAddress("nat", "31"), Route().Status(503).Times(2)},
      {ThreadPageAddress("nat", "32"), Route().Status(500)},
      {ThreadPageAddress("nat", "33"), Route().Status(403)},
  });
  const auto page = [](const std::string& id) { return ThreadPageAddress("nat", id); };
  const struct {
    const char* id;
    std::vector<std::string> lines;
  } cases[] = {
      {"31",
       {"Retrying " + page("31") + " in 1 s: 503 Service Unavailable",
        "Retrying " + page("31") + " in 2 s: 503 Service Unavailable",
        "Downloading " + BoardImage("nat", "1.jpg")}},
      {"32",
       {"Retrying " + page("32") + " in 1 s: 500 Internal Server Error",
        "Retrying " + page("32") + " in 2 s: 500 Internal Server Error",
        "Retrying " + page("32") + " in 4 s: 500 Internal Server Error",
        "Failed " + page("32") + " : HTTP 500"}},
      {"33", {"Failed " + page("33") + " : HTTP 403"}},
  };
  for (const auto& c : cases) {
    hooks.lines.clear();
    ::testing::internal::CaptureStdout();
    CrawlThread(c.id, "nat", dest.path(), 0, 0);
    // An error page never goes to standard output as a page without images would.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.id;
    EXPECT_EQ(hooks.lines, c.lines) << c.id;
  }
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"1.jpg"});
}

TEST_F(Crawl, ACatalogIsRetriedAndItsErrorStatusIsAFailedPage) {
  server.Put(ThreadPageAddress("nat", "1"), ImageLink(ServeImage("nat", "1.jpg", Jpeg("one"))));
  server.Put(CatalogAddress("nat"), "/chan/nat/res/1.html");
  const struct {
    Route route;
    std::vector<std::string> lines;
  } cases[] = {
      {Route().Status(429).RetryAfter("3").Times(1),
       {"Retrying " + CatalogAddress("nat") + " in 3 s: 429 Too Many Requests",
        "Downloading thread with id 1", "Downloading " + BoardImage("nat", "1.jpg")}},
      {Route().Status(404), {"Failed " + CatalogAddress("nat") + " : HTTP 404"}},
  };
  for (const auto& c : cases) {
    ScopedTempDir folder;
    hooks.lines.clear();
    server.SetRoutes({{CatalogAddress("nat"), c.route}});
    CrawlBoard("nat", folder.path(), 0);
    EXPECT_EQ(hooks.lines, c.lines);
  }
}

TEST_F(Crawl, A429HalvesTheTransfersAtOnceForTheRestOfTheRun) {
  server.Put(ThreadPageAddress("nat", "34"), "<html>busy</html>");
  server.SetRoutes(
      {{ThreadPageAddress("nat", "34"), Route().Status(429).RetryAfter("0").Times(3)}});
  TTransferQueue queue(kDefaultTransfersAtOnce);
  std::vector<int> allowed;
  const TFetchedPage page =
      FetchPage(queue, ThreadPageAddress("nat", "34"),
                [&](const TRetryNotice&) { allowed.push_back(queue.Allowed()); });
  EXPECT_TRUE(page.Result.Ok());
  EXPECT_EQ(page.Text, "<html>busy</html>");
  EXPECT_EQ(allowed, (std::vector<int>{3, 1, 1}));  // never below one
  EXPECT_EQ(queue.Allowed(), 1);
  EXPECT_EQ(TTransferQueue(kDefaultTransfersAtOnce).Allowed(), kDefaultTransfersAtOnce);
}
