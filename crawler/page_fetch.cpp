#include "crawler/page_fetch.h"

#include "report/hooks.h"

namespace {

// A page's body, gathered in memory up to kMaxPageBytes.
class PageSink : public TBodySink {
 public:
  explicit PageSink(std::string* text) : text_(text) {}
  int64_t MaxBytes() const override { return kMaxPageBytes; }
  std::string TooLarge() const override {
    return "page larger than " + SizeLimitText(kMaxPageBytes);
  }
  std::string Begin() override {
    text_->clear();
    return std::string();
  }
  std::string Expect(int64_t length) override {
    // One allocation of the announced size instead of doublings that hold two copies at once.
    if (length <= kMaxPageBytes) text_->reserve(static_cast<size_t>(length));
    return std::string();
  }
  std::string Take(std::string_view bytes) override {
    text_->append(bytes);
    return std::string();
  }
  std::string End(bool, bool*) override { return std::string(); }

 private:
  std::string* text_;
};

// The validators the next fetch sends. A changed page sent without any leaves the last ones.
// They no longer match the page as it is (its ETag is another, it changed after their date), so
// the next fetch still gets the whole page; a 304 to them can only say that the page is again
// the version they came with, which an earlier look read whole (a look that left an image to try
// again asks for the page whole the next time). Forgetting them would make every later fetch
// unconditional until the server sends validators again.
TPageValidators NextValidators(const TReplyHeaders& reply, const TPageValidators& sent) {
  if (reply.ETag.empty() && reply.LastModified.empty()) return sent;
  return {reply.ETag, reply.LastModified};
}

std::vector<std::string> ConditionalHeaders(const TPageValidators& validators) {
  std::vector<std::string> headers;
  if (!validators.ETag.empty()) headers.push_back("If-None-Match: " + validators.ETag);
  if (!validators.LastModified.empty())
    headers.push_back("If-Modified-Since: " + validators.LastModified);
  return headers;
}

}  // namespace

TFetchedPage FetchPage(TTransferQueue& queue, const std::string& url,
                       const TRetryListener& on_retry, const TPageValidators& if_changed) {
  TFetchedPage page;
  PageSink sink(&page.Text);
  std::vector<std::string> headers = ConditionalHeaders(if_changed);
  const bool conditional = !headers.empty();
  const int id = queue.Start({url, &sink, std::move(headers), conditional});
  const auto progress = [&] { return queue.Fraction(id); };
  while (true) {
    for (const TTransferEvent& event : queue.Run(progress)) {
      if (event.Id != id) continue;
      if (!event.Ended) {
        if (on_retry) on_retry(event.Retry);
        continue;
      }
      page.Result = event.Result;
      page.Validators = NextValidators(event.Headers, if_changed);
      page.NotModified = page.Result.Ok() && page.Result.Status == 304;
      if (!page.Result.Ok() || page.NotModified) page.Text.clear();
      return page;
    }
    if (AbortRequested) {
      // Ends the page's transfer, the only one under way while a page is fetched.
      queue.CancelAll();
      page.Result = {CURLE_ABORTED_BY_CALLBACK, std::string(), 0};
      page.Text.clear();
      return page;
    }
  }
}
