// Transient failures tried again after a wait, permanent ones not: the rules, and the crawls
// that follow them for images and pages alike.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <iterator>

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
  // A line is taken when the address stands before a space or at the very end: "Retrying ADDRESS
  // in 1 s" and "Failed ADDRESS : HTTP 404" match the first way, "Downloading ADDRESS" the second.
  // An address that is merely the start of a longer one therefore does not match.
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
    // The waits double, 1, 2, 4, so the retry number serves as its own base until the third, where
    // 3 becomes 4.
    const double base = retry == 3 ? 4 : retry;
    // The jitter stops short of 1 because the bound checked below is strict: a full eighth on top
    // would be base * 1.125 itself.
    for (const double jitter : {0.0, 0.5, 0.999}) {
      const double wait = BackoffSeconds(retry, jitter);
      EXPECT_GE(wait, base) << retry << " " << jitter;
      EXPECT_LT(wait, base * 1.125) << retry << " " << jitter;
      // An eighth is the most that can be added without changing the number read. The longest wait
      // stays under 4 * 1.125 = 4.5, which rounds to 4, while 4.5 itself would round to 5.
      EXPECT_EQ(std::lround(wait), base) << "the seconds a user reads";
    }
  }
  EXPECT_GT(BackoffSeconds(1, 0.9), BackoffSeconds(1, 0.1));  // the jitter spreads the returns
}

TEST(RetryPolicy, OnlyTheFailuresThatMayPassAreTransient) {
  for (const long status : {408, 429, 500, 502, 503, 504})
    EXPECT_TRUE(IsTransientStatus(status)) << status;
  // 501 and 505 stand here beside the 4xx statuses: the rule is a list of statuses and not the
  // whole 5xx range, since a method or version the server does not support stays unsupported on
  // the next attempt.
  for (const long status : {200, 301, 400, 401, 403, 404, 410, 418, 501, 505})
    EXPECT_FALSE(IsTransientStatus(status)) << status;
  // CURLE_SSL_CONNECT_ERROR, a handshake that broke, belongs here, but
  // CURLE_PEER_FAILED_VERIFICATION, a certificate that was refused, belongs to the final codes
  // below. The two must not be merged into one rule for TLS.
  for (const CURLcode code :
       {CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT,
        CURLE_PARTIAL_FILE, CURLE_OPERATION_TIMEDOUT, CURLE_GOT_NOTHING, CURLE_SEND_ERROR,
        CURLE_RECV_ERROR, CURLE_HTTP2, CURLE_HTTP2_STREAM, CURLE_SSL_CONNECT_ERROR})
    EXPECT_TRUE(IsTransientCode(code)) << code;
  // CURLE_WRITE_ERROR is final taken by itself. JudgeAttempt can still retry or follow after one
  // when DroppedBody is set, so that exception lives in the verdict and not in this list.
  for (const CURLcode code :
       {CURLE_OK, CURLE_UNSUPPORTED_PROTOCOL, CURLE_WRITE_ERROR, CURLE_TOO_MANY_REDIRECTS,
        CURLE_FILESIZE_EXCEEDED, CURLE_ABORTED_BY_CALLBACK, CURLE_PEER_FAILED_VERIFICATION})
    EXPECT_FALSE(IsTransientCode(code)) << code;
  EXPECT_EQ(ReasonPhrase(503), "Service Unavailable");
  EXPECT_EQ(ReasonPhrase(429), "Too Many Requests");
  // 404 has a standard phrase as well, but the function knows those of the transient statuses
  // alone, as nothing else is put into a retry line.
  EXPECT_EQ(ReasonPhrase(404), "");
}

namespace {

// How an attempt ended, beside how an attempt that went well ends: a whole 200 reply.
TAttemptEnd Ending(TAttemptEnd end) {
  // A case names just the fields that matter to it. An address it gives itself is kept; otherwise
  // the attempt is one for an image on the board, which is what lets a redirect be judged as
  // staying on the board or leaving it.
  if (end.Url.empty()) end.Url = BoardImage("nat", "1.jpg");
  // The limit tells a stall from the end of the overall time, which share one libcurl code.
  // Against 30 * 60 = 1800 seconds, the timeout after 61 is retried and the one after 1700 is
  // final, so an attempt need not reach the limit exactly to count as having used it up.
  end.LimitSeconds = kTransferLimitSeconds;
  // The sink's own words for a length announced past its cap. The CURLE_FILESIZE_EXCEEDED case
  // expects them back as the reason, in place of libcurl's text.
  end.TooLarge = "image larger than 1 GiB";
  return end;
}

// What a verdict should say; a retry's wait is the one without jitter.
struct Expected {
  // The defaults describe a plain success apart from the status. Fields that a case leaves out are
  // still compared, so they demand that the verdict leaves them empty too.
  TNextStep next = TNextStep::kEnd;
  CURLcode code = CURLE_OK;
  std::string reason{};
  long status = 0;
  std::string target{};
  double wait = 0;
  std::string why{};
  bool throttle = false;
};

// Code, reason and status keep their defaults, so a retry must carry no result: a 503 that is
// tried again has 0 in Result.Status, and the status shows in `why` alone. Code that reads Result
// before looking at Next would take a retry for a success.
Expected Retry(double wait, const std::string& why, bool throttle = false) {
  return {.next = TNextStep::kRetry, .wait = wait, .why = why, .throttle = throttle};
}

}  // namespace

// The table also fixes which rule wins when several could apply. A dropped body hides libcurl's
// write error, a 304 to a conditional request succeeds even if it names a target, and a 429
// throttles the run even when its attempts are spent and the transfer fails.
TEST(RetryPolicy, EveryEndingOfAnAttemptHasOneVerdict) {
  // The target carries a scheme, as an absolute address from libcurl does, and the verdict must
  // hand it on unchanged as the next hop.
  const std::string board_target = "http://" + BoardImage("nat", "2.jpg");
  const std::string reset = curl_easy_strerror(CURLE_HTTP2_STREAM);
  const struct {
    const char* label;
    // Retries counts the attempts already made again, so the wait is that of retry number Retries
    // + 1: 0 gives 1 second, 1 gives 2, 2 gives 4, and 3 ends the transfer. Hops works alike: with
    // 30 followed, the next redirect fails with CURLE_TOO_MANY_REDIRECTS.
    TAttemptEnd end;
    // A positive Retry-After replaces the usual wait and is not added to it: 7 gives 7 seconds,
    // and 3600 is cut to 60. A value below 0 counts as no request at all, so -30 after one retry
    // gives the usual 2.
    Expected verdict;
  } cases[] = {
      {"a whole image", {.Status = 200}, {.status = 200}},
      {"a body its sink does not take",
       {.Status = 200, .BodyRefusal = "not an image"},
       {.reason = "not an image", .status = 200}},
      {"a body cut short",
       {.Status = 200, .BodyRefusal = "image cut short", .CutShort = true},
       Retry(1, "image cut short")},
      {"a body cut short the last time",
       {.Status = 200, .BodyRefusal = "image cut short", .CutShort = true, .Retries = 3},
       {.reason = "image cut short", .status = 200}},
      {"refused by the program on the way",
       {.Code = CURLE_WRITE_ERROR,
        .Status = 200,
        .Refusal = "compressed transfer encoding refused"},
       {.code = CURLE_WRITE_ERROR,
        .reason = "compressed transfer encoding refused",
        .status = 200}},
      {"an announced length past the cap",
       {.Code = CURLE_FILESIZE_EXCEEDED, .Status = 200},
       {.code = CURLE_FILESIZE_EXCEEDED, .reason = "image larger than 1 GiB", .status = 200}},
      // Connections that failed or were cut, each tried again.
      {"no proxy",
       {.Code = CURLE_COULDNT_RESOLVE_PROXY},
       Retry(1, curl_easy_strerror(CURLE_COULDNT_RESOLVE_PROXY))},
      {"no host",
       {.Code = CURLE_COULDNT_RESOLVE_HOST},
       Retry(1, curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST))},
      {"no connection",
       {.Code = CURLE_COULDNT_CONNECT},
       Retry(1, curl_easy_strerror(CURLE_COULDNT_CONNECT))},
      {"an HTTP/2 framing error", {.Code = CURLE_HTTP2}, Retry(1, curl_easy_strerror(CURLE_HTTP2))},
      {"an HTTP/2 stream reset", {.Code = CURLE_HTTP2_STREAM, .Retries = 1}, Retry(2, reset)},
      {"a failed TLS handshake",
       {.Code = CURLE_SSL_CONNECT_ERROR, .Retries = 2},
       Retry(4, curl_easy_strerror(CURLE_SSL_CONNECT_ERROR))},
      {"a partial body",
       {.Code = CURLE_PARTIAL_FILE, .Status = 200},
       Retry(1, curl_easy_strerror(CURLE_PARTIAL_FILE))},
      {"no reply", {.Code = CURLE_GOT_NOTHING}, Retry(1, curl_easy_strerror(CURLE_GOT_NOTHING))},
      {"a send cut", {.Code = CURLE_SEND_ERROR}, Retry(1, curl_easy_strerror(CURLE_SEND_ERROR))},
      {"a receive cut", {.Code = CURLE_RECV_ERROR}, Retry(1, curl_easy_strerror(CURLE_RECV_ERROR))},
      {"a stall",
       {.Code = CURLE_OPERATION_TIMEDOUT, .Seconds = 61},
       Retry(1, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT))},
      {"a reset with the attempts spent",
       {.Code = CURLE_HTTP2_STREAM, .Retries = 3},
       {.code = CURLE_HTTP2_STREAM}},
      // Failures that another attempt would only repeat.
      {"the overall limit",
       {.Code = CURLE_OPERATION_TIMEDOUT, .Status = 200, .Seconds = 1700},
       {.code = CURLE_OPERATION_TIMEDOUT, .status = 200}},
      {"an unsupported protocol",
       {.Code = CURLE_UNSUPPORTED_PROTOCOL},
       {.code = CURLE_UNSUPPORTED_PROTOCOL}},
      {"a refused certificate",
       {.Code = CURLE_PEER_FAILED_VERIFICATION},
       {.code = CURLE_PEER_FAILED_VERIFICATION}},
      {"a write error of the program's",
       {.Code = CURLE_WRITE_ERROR, .Status = 200},
       {.code = CURLE_WRITE_ERROR, .status = 200}},
      {"an abort", {.Code = CURLE_ABORTED_BY_CALLBACK}, {.code = CURLE_ABORTED_BY_CALLBACK}},
      // Statuses: a busy or restarting server is tried again, a 429 also throttles the run.
      {"408", {.Status = 408}, Retry(1, "408 Request Timeout")},
      {"429", {.Status = 429}, Retry(1, "429 Too Many Requests", true)},
      {"500", {.Status = 500, .Retries = 2}, Retry(4, "500 Internal Server Error")},
      {"502", {.Status = 502}, Retry(1, "502 Bad Gateway")},
      {"503", {.Status = 503}, Retry(1, "503 Service Unavailable")},
      {"504", {.Status = 504}, Retry(1, "504 Gateway Timeout")},
      {"503 with Retry-After",
       {.Status = 503, .RetryAfter = 7},
       Retry(7, "503 Service Unavailable")},
      {"429 with Retry-After",
       {.Status = 429, .RetryAfter = 2},
       Retry(2, "429 Too Many Requests", true)},
      {"a Retry-After of more than a minute",
       {.Status = 503, .RetryAfter = 3600},
       Retry(60, "503 Service Unavailable")},
      {"a Retry-After date already past",
       {.Status = 503, .RetryAfter = -30, .Retries = 1},
       Retry(2, "503 Service Unavailable")},
      {"503 with the attempts spent",
       {.Status = 503, .Retries = 3},
       {.reason = "HTTP 503", .status = 503}},
      {"429 with the attempts spent",
       {.Status = 429, .Retries = 3},
       {.reason = "HTTP 429", .status = 429, .throttle = true}},
      {"an error page dropped unread",
       {.Code = CURLE_WRITE_ERROR, .Status = 502, .DroppedBody = true},
       Retry(1, "502 Bad Gateway")},
      {"400", {.Status = 400}, {.reason = "HTTP 400", .status = 400}},
      {"401", {.Status = 401}, {.reason = "HTTP 401", .status = 401}},
      {"403", {.Status = 403}, {.reason = "HTTP 403", .status = 403}},
      {"404", {.Status = 404}, {.reason = "HTTP 404", .status = 404}},
      {"410", {.Status = 410}, {.reason = "HTTP 410", .status = 410}},
      {"501", {.Status = 501}, {.reason = "HTTP 501", .status = 501}},
      {"505", {.Status = 505}, {.reason = "HTTP 505", .status = 505}},
      // Redirects: followed while they stay on the board and are not too many.
      {"a redirect on the board",
       {.Status = 302, .RedirectTarget = board_target},
       {.next = TNextStep::kFollow, .target = board_target}},
      {"its body dropped unread",
       {.Code = CURLE_WRITE_ERROR,
        .Status = 301,
        .DroppedBody = true,
        .RedirectTarget = board_target},
       {.next = TNextStep::kFollow, .target = board_target}},
      {"a redirect off the board",
       {.Status = 302, .RedirectTarget = "http://127.0.0.1/secret"},
       {.reason = kRedirectRefused, .status = 302}},
      {"one redirect too many",
       {.Status = 302, .RedirectTarget = board_target, .Hops = 30},
       {.code = CURLE_TOO_MANY_REDIRECTS, .status = 302}},
      {"a redirect to nowhere", {.Status = 302}, {.reason = "HTTP 302", .status = 302}},
      // A 304 answers only a request that asked whether the page changed.
      {"304 to a conditional request", {.Status = 304, .Conditional = true}, {.status = 304}},
      {"304 to a plain request", {.Status = 304}, {.reason = kUnaskedNotModified, .status = 304}},
      {"304 naming a target",
       {.Status = 304, .RedirectTarget = board_target, .Conditional = true},
       {.status = 304}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without jitter the waits are exact whole numbers, which is why they can be compared for
    // equality below.
    const TAttemptVerdict verdict = JudgeAttempt(Ending(c.end), 0.0);
    const Expected& e = c.verdict;
    EXPECT_EQ(verdict.Next, e.next);
    EXPECT_EQ(verdict.Result.Code, e.code);
    EXPECT_EQ(verdict.Result.Reason, e.reason);
    EXPECT_EQ(verdict.Result.Status, e.status);
    EXPECT_EQ(verdict.Target, e.target);
    EXPECT_EQ(verdict.WaitSeconds, e.wait);
    EXPECT_EQ(verdict.Why, e.why);
    EXPECT_EQ(verdict.Throttle, e.throttle);
  }
}

// The ends go in as they stand, without Ending(), since the question needs neither an address nor
// a limit. A 2xx status is not enough: a partial transfer and a refusal by the program both rule
// the sink out, the latter even while libcurl's code is still CURLE_OK.
TEST(RetryPolicy, OnlyAWholeReplyOfSuccessIsPutToTheSink) {
  const struct {
    TAttemptEnd end;
    bool asks;
  } cases[] = {
      {{.Status = 200}, true},
      {{.Status = 206}, true},
      {{.Code = CURLE_PARTIAL_FILE, .Status = 200}, false},
      {{.Status = 200, .Refusal = "page larger than 32 MiB"}, false},
      {{.Status = 404}, false},
      {{.Status = 304, .Conditional = true}, false},
      {{.Status = 302}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AsksTheSink(c.end), c.asks) << c.end.Status;
}

TEST(TransferLimits, ARunKeepsToTheValuesItIsBuiltWith) {
  // The values are written out here, so changing a constant in its header fails this test until
  // the new value is entered here as well.
  EXPECT_EQ(kStallSeconds, 60);
  EXPECT_EQ(kTransferLimitSeconds, 30 * 60);
  const TTransferLimits limits;
  // Limits built without arguments must agree with the constants, with the waits unscaled. A test
  // that shortens its waits has to pass limits of its own.
  EXPECT_EQ(limits.StallSeconds, kStallSeconds);
  EXPECT_EQ(limits.TotalSeconds, kTransferLimitSeconds);
  EXPECT_EQ(limits.RetryWaitScale, 1.0);
  EXPECT_EQ(kMaxRetryAfterSeconds, 60);
  EXPECT_EQ(kMaxRedirects, 30);
  EXPECT_LE(kPollMilliseconds, 33);  // the window is pumped at least as often as it repaints
  EXPECT_EQ(kDefaultTransfersAtOnce, 6);
  EXPECT_EQ(kMaxTransfersAtOnce, 8);
}

TEST_F(Crawl, TransientImageFailuresAreRetriedAndPermanentOnesAreNot) {
  // Each image whole, and each other than the rest, so that none is a duplicate.
  const auto whole = [](const std::string& name) {
    // The 8000 filler bytes make the body longer than the 3000 after which two routes cut it, and
    // the name at its end makes the contents differ. FF D9 is the JPEG end-of-image marker, by
    // which a whole image can be told from a cut one.
    return Jpeg(std::string(8000, 'x') + name) + "\xFF\xD9";
  };
  const struct {
    const char* name;
    Route route;
    // The "Downloading" line is left out, as it comes first for each image. The last line here
    // also decides the outcome: if it begins with "Failed " no file is expected, otherwise the
    // image must have arrived.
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
    // The route answers in place of the image served above. With Times(n) it gives way to that
    // image after n replies; without it, the status stays until the retries run out.
    routes[BoardImage("nat", c.name)] = c.route;
  }
  // This image gets no route: its reply is a 200 whose body is no image, so the failure comes from
  // the sink and not from the status.
  page += ImageLink(ServeImage("nat", "12.jpg", "<html>Not an image at all</html>"));
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "30"), page);

  // With `standalone` 0 the call fetches this one thread directly. It neither scans the folder
  // first nor reports the run as finished, so no lines of a whole run mix with those checked
  // below.
  CrawlThread("30", "nat", dest.path(), 0, 0);

  std::vector<std::string> kept;
  for (const auto& c : cases) {
    const std::string address = BoardImage("nat", c.name);
    std::vector<std::string> expected = {"Downloading " + address};
    int retries = 0;
    for (std::string line : c.after_downloading) {
      // Each line of the table must contain the placeholder: if find() returned npos, replace()
      // would throw std::out_of_range.
      line.replace(line.find("ADDRESS"), 7, address);
      // The comparison with 0 asks whether the line begins with "Retrying ", and its result adds 1
      // or 0 to the count.
      retries += line.rfind("Retrying ", 0) == 0;
      expected.push_back(line);
    }
    EXPECT_EQ(LinesOf(hooks.lines, address), expected) << c.name;
    // The server's count ties the log to what was really sent. 4.jpg has three "Retrying" lines
    // and so 4 requests, while the 404 has none and so 1.
    EXPECT_EQ(server.RequestCount(address), 1 + retries) << c.name;
    if (expected.back().rfind("Failed ", 0) != 0) {
      kept.push_back(c.name);
      // For the two images cut after 3000 bytes this also shows that the retry starts afresh, with
      // nothing of the first attempt left before the whole body. EXPECT_TRUE keeps a failure from
      // printing two bodies of over 8000 bytes.
      EXPECT_TRUE(ReadFile(dest / c.name) == whole(c.name)) << c.name;
    }
  }
  // A reply that is not an image is final too.
  EXPECT_EQ(
      LinesOf(hooks.lines, BoardImage("nat", "12.jpg")),
      (std::vector<std::string>{"Downloading " + BoardImage("nat", "12.jpg"),
                                "Failed " + BoardImage("nat", "12.jpg") + " : not an image"}));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "12.jpg")), 1);
  // The names are put in string order to match the listing: "10.jpg" and "11.jpg" come before
  // "5.jpg".
  std::sort(kept.begin(), kept.end());
  // The whole tree is compared, so a file left by a failed image or by an attempt that was cut
  // would show up here.
  EXPECT_EQ(ListTree(dest.path()), kept);
}

TEST_F(Crawl, PagesAreRetriedAsImagesAreAndAnErrorPageIsNeverAThreadWithoutImages) {
  server.Put(ThreadPageAddress("nat", "31"), ImageLink(ServeImage("nat", "1.jpg", Jpeg("one"))));
  // This body and the next link no image. Were the status ignored, each would pass for a thread
  // without images and be logged as such.
  server.Put(ThreadPageAddress("nat", "32"), "<html>Server busy, try later</html>");
  server.Put(ThreadPageAddress("nat", "33"), "<html>Forbidden</html>");
  // ThreadPages::Look checks the result before it reads the text, so a 500 or a 403 ends in a
  // "Failed" line. A 404 or 410 would not do in this test: for a thread page it is logged as a
  // thread not found.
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
    // The log is shared by the rounds of the loop, so it is emptied for each to see its own lines
    // alone.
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
  // The catalog links thread 1, and that thread links one image, so a catalog fetched on its
  // second attempt is followed right down to the download.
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
    // A folder for each case keeps the image saved in the first out of the second.
    ScopedTempDir folder;
    hooks.lines.clear();
    server.SetRoutes({{CatalogAddress("nat"), c.route}});
    CrawlBoard("nat", folder.path(), 0);
    // The second case expects a single line: after a catalog that failed, no thread is started.
    // Unlike a thread page, a catalog with a 404 is reported as a failed page.
    EXPECT_EQ(hooks.lines, c.lines);
  }
}

TEST_F(Crawl, A429HalvesTheTransfersAtOnceForTheRestOfTheRunAndA503DoesNot) {
  const struct {
    int status;
    // Halving is whole-number division with a floor of one: 6 / 2 = 3, 3 / 2 = 1, and 1 / 2 = 0 is
    // raised to 1. The queue must be lowered before the retry is announced, as the value is read
    // inside that notice.
    std::vector<int> allowed;  // at each retry
  } cases[] = {
      {429, {3, 1, 1}},  // never below one
      {503, {6, 6, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The folder is declared before the server that uses it, so it is destroyed after it.
    ScopedTempDir site_of_its_own;
    TestBoardServer board(site_of_its_own.path());
    board.Put(ThreadPageAddress("nat", "34"), "<html>busy</html>");
    // Three failures are exactly what kMaxRetries allows, so the fourth attempt gets the page. A
    // Retry-After of "0" sets no wait, which leaves the usual 1 + 2 + 4 = 7 seconds unless the
    // waits are scaled down.
    board.SetRoutes(
        {{ThreadPageAddress("nat", "34"), Route().Status(c.status).RetryAfter("0").Times(3)}});
    // A new queue for each case, since a throttled one stays throttled: the 503 case would
    // otherwise begin at 1. The test calls FetchPage itself because CrawlThread keeps its queue to
    // itself, where Allowed() could not be read.
    TTransferQueue queue(kDefaultTransfersAtOnce, ShortRetryWaits());
    std::vector<int> allowed;
    const TFetchedPage page =
        FetchPage(queue, ThreadPageAddress("nat", "34"),
                  [&](const TRetryNotice&) { allowed.push_back(queue.Allowed()); });
    EXPECT_TRUE(page.Result.Ok());
    EXPECT_EQ(page.Text, "<html>busy</html>");
    EXPECT_EQ(allowed, c.allowed);
    // The page has arrived by now, and the success must not have raised the number again.
    EXPECT_EQ(queue.Allowed(), c.allowed.back());
  }
  // The throttle belongs to one queue, so a queue made afterwards starts from the full number.
  EXPECT_EQ(TTransferQueue(kDefaultTransfersAtOnce).Allowed(), kDefaultTransfersAtOnce);
}

namespace {

// An HTTP date `seconds` from now, as a Retry-After header gives it.
std::string HttpDateFromNow(long seconds) {
  // `seconds` may be negative, which gives a date already past.
  const std::time_t when = std::time(nullptr) + seconds;
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[64];
  // HTTP dates are in GMT with English names of days and months. gmtime_r gives the first; %a and
  // %b give the second as long as the program stays in the C locale. Such a date has 29
  // characters, well within the buffer.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

}  // namespace

TEST_F(Crawl, ARetryAfterIsReadAsSecondsOrADateAndNeverAsksForMoreThanAMinute) {
  // libcurl reads the header. A value it cannot read, "0" and a date already past all ask for no
  // wait of their own, and get the first of the usual ones.
  const struct {
    std::string value;
    // A date of 20 seconds ahead is worked out when this table is built, so up to two seconds may
    // pass before libcurl reads it. Plain seconds do not age, and the day ahead is cut to 60
    // whatever the delay.
    long fewest, most;  // the seconds the log may say: a date is read a moment after it is sent
  } cases[] = {
      {"2", 2, 2},
      {" 7 ", 7, 7},
      {"120", 60, 60},
      {"99999999999999999999", 1, 1},
      {HttpDateFromNow(20), 18, 20},
      {HttpDateFromNow(24 * 3600), 60, 60},
      {HttpDateFromNow(-60), 1, 1},
      {"0", 1, 1},
      {"soon", 1, 1},
      {"-3", 1, 1},
      {"", 1, 1},
  };
  std::string page;
  Routes routes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = std::to_string(i + 1) + ".jpg";
    page += ImageLink(ServeImage("nat", name, Jpeg(name) + "\xFF\xD9"));
    // One 503 for each image, so its log holds a single retry, and the wait that stands in for an
    // unusable header is the first, 1 second. Jitter cannot blur this, since 1.125 still rounds to
    // 1.
    routes[BoardImage("nat", name)] = Route().Status(503).RetryAfter(cases[i].value).Times(1);
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "35"), page);
  CrawlThread("35", "nat", dest.path(), 0, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("Retry-After: " + c.value);
    const std::string address = BoardImage("nat", std::to_string(i + 1) + ".jpg");
    const std::vector<std::string> lines = LinesOf(hooks.lines, address);
    // An assertion that stops the test, because lines[1] is read next. The two lines are
    // "Downloading" and one "Retrying".
    ASSERT_EQ(lines.size(), 2u);
    const std::string start = "Retrying " + address + " in ";
    ASSERT_EQ(lines[1].rfind(start, 0), 0u) << lines[1];
    // The number follows `start` directly and stol stops at the space after it, so "7 s: 503
    // Service Unavailable" gives 7.
    const long seconds = std::stol(lines[1].substr(start.size()));
    EXPECT_GE(seconds, c.fewest) << lines[1];
    EXPECT_LE(seconds, c.most) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].find(" s: ")), " s: 503 Service Unavailable");
  }
  // Whatever its header said, each image must have arrived after its one retry.
  EXPECT_EQ(ListTree(dest.path()).size(), std::size(cases));
}
