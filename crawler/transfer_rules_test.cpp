// The rules every transfer keeps whatever a server sends: redirects judged on what libcurl reads,
// no image kept cut short, no transfer coding that multiplies what is written, an end to every
// transfer, and a page's validators for asking again only if it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "crawler/page_fetch.h"
#include "crawler/reply_headers.h"
#include "crawler/retry_policy.h"
#include "crawler/thread_crawl.h"
#include "dedupe/duplicate_index.h"
#include "tests/crawl_fixture.h"
#include "tests/image_fixtures.h"

using namespace testing_support;

namespace {

const std::string kHost = BoardHost();

bool Logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind(prefix, 0) == 0;
  }));
}

}  // namespace

TEST(ReplyHeaders, OnlyChunkedAndIdentityPassWhateverTheirSpelling) {
  const struct {
    const char* value;
    bool plain, chunked;
  } cases[] = {
      {"chunked", true, true},     {" Chunked \r\n", true, true},
      {"identity", true, false},   {"CHUNKED , ", true, true},
      {"", true, false},           {"deflate", false, false},
      {"gzip", false, false},      {"Gzip, chunked", false, true},
      {"chunked,br", false, true}, {"x-custom", false, false},
  };
  for (const auto& c : cases) {
    bool chunked = false;
    EXPECT_EQ(PlainTransferEncoding(c.value, &chunked), c.plain) << c.value;
    EXPECT_EQ(chunked, c.chunked) << c.value;
  }
}

TEST(ReplyHeaders, EveryHeaderCountsAndANewReplyStartsAfresh) {
  TReplyHeaders headers;
  // Two headers, each harmless alone, name a compressed coding together.
  ReadHeaderLine("Transfer-Encoding: chunked\r\n", &headers);
  EXPECT_FALSE(headers.CompressedTransfer);
  ReadHeaderLine("transfer-encoding:GZIP\r\n", &headers);
  EXPECT_TRUE(headers.CompressedTransfer);
  EXPECT_TRUE(headers.Chunked);
  ReadHeaderLine("ETag: \"v1\"\r\n", &headers);
  ReadHeaderLine("Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n", &headers);
  EXPECT_EQ(headers.ETag, "\"v1\"");
  EXPECT_EQ(headers.LastModified, "Wed, 21 Oct 2015 07:28:00 GMT");
  // A validator that would end the request header it goes back in, or one far too long, is
  // not kept.
  ReadHeaderLine("ETag: \"a\rInjected: yes\"\r\n", &headers);
  EXPECT_EQ(headers.ETag, "");
  ReadHeaderLine("Last-Modified: " + std::string(kMaxValidatorBytes + 1, 'x') + "\r\n", &headers);
  EXPECT_EQ(headers.LastModified, "");
  // The status line of the next reply (after an informational one) forgets all of it.
  ReadHeaderLine("ETag: \"v2\"\r\n", &headers);
  ReadHeaderLine("HTTP/1.1  200 OK\r\n", &headers);
  EXPECT_FALSE(headers.CompressedTransfer || headers.Chunked);
  EXPECT_EQ(headers.ETag, "");
}

TEST_F(Crawl, AStatusLineLibcurlReadsOtherwiseCannotDodgeTheRedirectRule) {
  // libcurl takes "HTTP/1.1  302" for a redirect; a parse of the status line of our own once
  // read status 30 and let the reply send the crawl to this machine. A tab there makes libcurl
  // refuse the reply itself.
  server.Put("127.0.0.1/secret", Jpeg("not for the crawler"));
  ServeImage("nat", "real.jpg", Jpeg("on the board"));
  server.SetRoutes({
      {BoardImage("nat", "1.jpg"),
       Route().StatusLine("HTTP/1.1  302 Found").Redirect("http://127.0.0.1/secret")},
      {BoardImage("nat", "2.jpg"),
       Route().StatusLine("HTTP/1.1\t302 Found").Redirect("http://127.0.0.1/secret")},
      {BoardImage("nat", "3.jpg"), Route()
                                       .StatusLine("HTTP/1.1  302 Found")
                                       .Redirect("http://" + BoardImage("nat", "real.jpg"))},
      {ThreadPageAddress("nat", "41"),
       Route().StatusLine("HTTP/1.1  302 Found").Redirect("http://127.0.0.1/secret")},
  });
  server.Put(ThreadPageAddress("nat", "40"), ImageLink(BoardImage("nat", "1.jpg")) +
                                                 ImageLink(BoardImage("nat", "2.jpg")) +
                                                 ImageLink(BoardImage("nat", "3.jpg")));
  CrawlThread("40", "nat", dest.path(), 0, 0);
  EXPECT_TRUE(Logged(hooks.lines,
                     "Failed " + BoardImage("nat", "1.jpg") + " : redirect off the board refused"));
  EXPECT_EQ(CountStartingWith(hooks.lines, "Failed " + BoardImage("nat", "2.jpg") + " : "), 1);
  // Followed when it stays on the board: only the image is kept, never the redirect's body.
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"3.jpg"});
  EXPECT_EQ(ReadFile(dest / "3.jpg"), Jpeg("on the board"));

  hooks.lines.clear();
  CrawlThread("41", "nat", dest.path(), 0, 0);
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                "Failed " + ThreadPageAddress("nat", "41") + " : redirect off the board refused",
                "The board sent us to another site; nothing was fetched from it"}));
  EXPECT_EQ(server.RequestCount("127.0.0.1/secret"), 0);
}

TEST_F(Crawl, AnImageCutShortWithoutALengthIsNeverKeptAsWhole) {
  // Each format twice without a length: whole, and cut on every try right after bytes that look
  // like its end (a thumbnail's end marker, an IEND chunk inside the image data, a 0x3B inside
  // the LZW data) or, for WebP, inside its last chunk. A WebP file comes under a name the links
  // find.
  const std::string jpeg = JpegWithThumbnail(), png = PngWithEndInsideItsData(),
                    gif = GifWithTrailerByteInsideItsData(), webp = LosslessWebp();
  const struct {
    const char* whole;
    const char* cut;
    std::string image;
    size_t cut_after;
  } formats[] = {
      {"11.jpg", "12.jpg", jpeg, jpeg.find("\xFF\xD9") + 2},
      {"21.png", "22.png", png, png.find("IEND") + 8},
      {"31.gif", "32.gif", gif, gif.rfind(';', gif.size() - 2) + 1},
      {"41.jpg", "42.jpg", webp, webp.size() - 3},
  };
  std::string page;
  Routes routes;
  for (const auto& f : formats) {
    page += ImageLink(ServeImage("nat", f.whole, f.image));
    page += ImageLink(ServeImage("nat", f.cut, f.image));
    routes[BoardImage("nat", f.whole)] = Route().NoLength();
    routes[BoardImage("nat", f.cut)] = Route().NoLength().CutAfter(static_cast<int>(f.cut_after));
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "42"), page);
  CrawlThread("42", "nat", dest.path(), 0, 0);
  std::vector<std::string> kept;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.whole);
    kept.push_back(f.whole);
    EXPECT_TRUE(ReadFile(dest / f.whole) == f.image);
    EXPECT_TRUE(Logged(hooks.lines, "Failed " + BoardImage("nat", f.cut) + " : image cut short"));
    // Retried as any cut connection is.
    EXPECT_EQ(server.RequestCount(BoardImage("nat", f.cut)), 4);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(ListTree(dest.path()), kept);
}

TEST_F(Crawl, ACompressedTransferCodingIsRefusedAndChunkedStillWorks) {
  // Two megabytes that deflate to a few kilobytes: libcurl would expand them on the way in.
  const std::string expanding = Jpeg(std::string(2 << 20, 'z'));
  const struct {
    const char* name;
    const char* coding;
    bool kept;
  } cases[] = {
      {"1.jpg", "deflate", false},
      {"2.jpg", "Gzip, chunked", false},
      {"3.jpg", "chunked", true},
      {"4.jpg", "identity, Chunked", true},
  };
  std::string page;
  Routes routes;
  for (const auto& c : cases) {
    page += ImageLink(ServeImage("nat", c.name, expanding + c.name));
    routes[BoardImage("nat", c.name)] = Route().TransferEncoding(c.coding);
  }
  server.SetRoutes(routes);
  server.Put(ThreadPageAddress("nat", "43"), page);
  CrawlThread("43", "nat", dest.path(), 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coding);
    const std::string address = BoardImage("nat", c.name);
    EXPECT_EQ(Logged(hooks.lines, "Failed " + address + " : compressed transfer encoding refused"),
              !c.kept);
    EXPECT_EQ(server.RequestCount(address), 1);
    EXPECT_EQ(Exists(dest / c.name), c.kept);
    if (c.kept) {
      EXPECT_TRUE(ReadFile(dest / c.name) == expanding + c.name);
    }
  }
  EXPECT_TRUE(TemporaryFiles(dest.path()).empty());
}

TEST_F(Crawl, NoTransferOutlastsTheOverallLimit) {
  // Four kilobytes a second: always above the minimum rate, so only the overall limit ends it.
  TTransferLimits limits = ShortRetryWaits();
  limits.TotalSeconds = 1;
  SetRunTransferLimitsForTesting(limits);
  ServeImage("nat", "1.jpg", Bytes(100000, 'a'));
  server.Put(ThreadPageAddress("nat", "44"), ImageLink(BoardImage("nat", "1.jpg")));
  server.Put(ThreadPageAddress("nat", "45"), ImageLink(BoardImage("nat", "1.jpg")));
  server.SetRoutes({{BoardImage("nat", "1.jpg"), Route().Chunk(1024).Delay(0.25)},
                    {ThreadPageAddress("nat", "45"), Route().Wait(3)}});
  CrawlThread("44", "nat", dest.path(), 0, 0);
  // Trying again would only start the same long wait anew.
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             "Downloading " + BoardImage("nat", "1.jpg"),
                             "Failed " + BoardImage("nat", "1.jpg") + " : Timeout was reached"}));
  EXPECT_EQ(server.RequestCount(BoardImage("nat", "1.jpg")), 1);
  hooks.lines.clear();
  CrawlThread("45", "nat", dest.path(), 0, 0);
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{
                "LibCurl error: Timeout was reached",
                kHost + " did not answer in time: the board may be overloaded; try again later"}));
  EXPECT_TRUE(ListTree(dest.path()).empty());
}

TEST_F(Crawl, AnImageThatLostItsNameToAnotherCopyIsRegisteredAsItNowIs) {
  // While the image downloads, another copy of the program puts the same picture under its name;
  // the scan has registered an older copy. The newcomer is a duplicate of that one, and goes.
  const std::string picture = Bytes(5000, 'p');
  WriteFile(dest / "old.jpg", picture);
  server.Put(ThreadPageAddress("nat", "46"), ImageLink(ServeImage("nat", "1.jpg", picture)));
  server.SetRoutes({{BoardImage("nat", "1.jpg"), Route().Wait(0.2)}});
  hooks.on_line = [&](const std::string& line) {
    if (line == "Downloading " + BoardImage("nat", "1.jpg")) WriteFile(dest / "1.jpg", picture);
  };
  CrawlThread("46", "nat", dest.path(), 0, 1);
  EXPECT_EQ(hooks.lines, (std::vector<std::string>{
                             "Downloading " + BoardImage("nat", "1.jpg"),
                             "Skipping " + BoardImage("nat", "1.jpg"),
                             "Duplicate detected at " + Dest("1.jpg") + ". Deleting... (same as " +
                                 dest / "old.jpg" + "; moved to the trash)"}));
  EXPECT_EQ(ListTree(dest.path()), std::vector<std::string>{"old.jpg"});
  EXPECT_EQ(ReadFile(TrashedCopyOf(dest / "1.jpg")), picture);
}

TEST_F(Crawl, APageAskedForOnlyIfChangedComesBackAsNotModified) {
  const std::string address = ThreadPageAddress("nat", "47");
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  server.Put(address, "<html>the thread</html>");
  server.Put(ThreadPageAddress("nat", "48"), "<html>another</html>");
  server.SetRoutes({{address, Route().ETag("\"v1\"").LastModified(date)},
                    {ThreadPageAddress("nat", "48"), Route().ETag(std::string(300, 'e'))}});
  TTransferQueue queue(kDefaultTransfersAtOnce);
  const TFetchedPage first = FetchPage(queue, address, nullptr);
  ASSERT_TRUE(first.Result.Ok());
  EXPECT_FALSE(first.NotModified);
  EXPECT_EQ(first.Text, "<html>the thread</html>");
  EXPECT_EQ(first.Validators.ETag, "\"v1\"");
  EXPECT_EQ(first.Validators.LastModified, date);
  const struct {
    TPageValidators sent;
    bool not_modified;
  } cases[] = {
      {{"\"v1\"", ""}, true},
      {{"", date}, true},
      {{"\"v0\"", ""}, false},
  };
  for (const auto& c : cases) {
    const TFetchedPage again = FetchPage(queue, address, nullptr, c.sent);
    EXPECT_TRUE(again.Result.Ok());
    EXPECT_EQ(again.NotModified, c.not_modified) << c.sent.ETag << c.sent.LastModified;
    EXPECT_EQ(again.Text, c.not_modified ? "" : "<html>the thread</html>");
  }
  // A validator too long to send back is not given back; the ones sent stay for the next fetch.
  EXPECT_EQ(FetchPage(queue, ThreadPageAddress("nat", "48"), nullptr).Validators.ETag, "");
  const TPageValidators sent{"\"v0\"", date};
  const TFetchedPage changed = FetchPage(queue, ThreadPageAddress("nat", "48"), nullptr, sent);
  EXPECT_EQ(changed.Text, "<html>another</html>");
  EXPECT_EQ(changed.Validators.ETag, sent.ETag);
  EXPECT_EQ(changed.Validators.LastModified, sent.LastModified);
  // A 304 to a request that asked nothing of the kind is no answer, and says so plainly.
  server.SetRoutes({{address, Route().Status(304)}});
  const TFetchedPage unasked = FetchPage(queue, address, nullptr);
  EXPECT_FALSE(unasked.Result.Ok());
  EXPECT_EQ(unasked.Result.Reason, kUnaskedNotModified);
}
