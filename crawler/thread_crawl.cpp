#include "crawler/thread_crawl.h"

#include "crawler/failure_lines.h"
#include "crawler/image_downloads.h"
#include "crawler/link_ledger.h"
#include "crawler/page_fetch.h"
#include "crawler/pattern.h"
#include "crawler/thread_watch.h"
#include "dedupe/folder_scan.h"
#include "platform/text.h"
#include "report/hooks.h"
#include "report/image_filters.h"
#include "report/run_options.h"
#include "report/run_summary.h"

namespace {

const char kNotFoundText[] = "404 not found";

bool ThreadIsGone(const TFetchedPage& page) {
  return page.Result.Status == 404 || page.Result.Status == 410;
}

// The most of a page without image links that its log line quotes.
constexpr size_t kExcerptBytes = 120;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The length of an incomplete UTF-8 character at the end of `bytes`, 0 when there is none.
size_t IncompleteTail(const std::string& bytes) {
  size_t start = bytes.size();
  while (start > 0 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(bytes[start - 1]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  const size_t present = bytes.size() - start + 1;
  return present < length ? present : 0;
}

// The start of a page as one line of at most kExcerptBytes: every run of blanks and line ends
// becomes one space, and a character cut at the end is dropped whole.
std::string PageExcerpt(const std::string& page) {
  std::string excerpt;
  bool space = false;
  for (const char c : page) {
    if (IsBlank(c)) {
      space = !excerpt.empty();
      continue;
    }
    if (excerpt.size() + (space ? 2 : 1) > kExcerptBytes) {
      excerpt.resize(excerpt.size() - IncompleteTail(excerpt));
      return excerpt + "...";
    }
    if (space) excerpt += ' ';
    space = false;
    excerpt += c;
  }
  return excerpt;
}

// The line of a thread whose page links no image: that, and the start of the page, so that a
// page of the wrong kind (a login, a notice) can be told; LogMessage escapes what it holds.
std::string NoImagesLine(const std::string& thread_id, const std::string& page) {
  const std::string line = "No images found in thread '" + thread_id + "': its page ";
  const std::string excerpt = PageExcerpt(page);
  if (excerpt.empty()) return line + "is empty";
  return line + "(" + std::to_string(page.size()) + " bytes) has no image links and begins \"" +
         excerpt + "\"";
}

// How a look at the thread's page ended.
enum class LookEnd { kRead, kUnchanged, kGone, kFailed };

// One thread's page and images, looked at once, or again and again while it is watched: what a
// look learns (the page's validators, the addresses met and settled) serves the next.
class ThreadPages {
 public:
  ThreadPages(TTransferQueue& queue, const std::string& thread_id, const std::string& board,
              const TDestination& folder, TDiscardArchive* archive)
      : queue_(queue),
        thread_id_(thread_id),
        board_(board),
        prefix_(folder.Path + "\\"),
        address_(BoardBaseUrl + board + "/res/" + thread_id + ".html"),
        ledger_(archive, folder.Key) {}

  // Fetches the page (after the first look, only if it changed) and downloads the images it
  // links that no earlier look settled; `*new_links` counts the links no earlier look met.
  LookEnd Look(int* new_links) {
    *new_links = 0;
    TFetchedPage page = FetchPage(
        queue_, address_, [&](const TRetryNotice& retry) { LogRetry(address_, retry); },
        validators_);
    if (!page.Result.Ok()) {
      // The board answers for a thread that is gone as for any missing page.
      if (ThreadIsGone(page) && !AbortRequested) return Gone();
      LogPageFailure(address_, page.Result);
      return LookEnd::kFailed;
    }
    if (page.NotModified) return LookEnd::kUnchanged;
    validators_ = page.Validators;
    // Lower-cased in place: a page may be large, and the matcher makes its own copy.
    std::string& text = page.Text;
    text::AsciiLowerInPlace(text);
    if (text.find(kNotFoundText) != std::string::npos) return Gone();
    *new_links = DownloadLinkedImages(text);
    ledger_.EndPass();
    // Images that failed in a way that may pass are tried again from the page read whole.
    if (ledger_.PassLeftOpen()) validators_ = TPageValidators();
    first_look_ = false;
    return LookEnd::kRead;
  }

 private:
  // A thread gone at the first look is a page that could not be fetched; one that goes while it
  // is watched has ended the watch as it should.
  LookEnd Gone() {
    if (first_look_) ++RunStats.PagesFailed;
    LogMessage("404: Thread '" + thread_id_ + "' not found");
    return LookEnd::kGone;
  }

  // The type a link's extension names; the pattern matches no other extension.
  static TFileType LinkType(const TPatternMatcher& link) {
    TFileType type = TFileType::kJpeg;
    FileTypeOfExtension(link.Group(3), &type);
    return type;
  }
  static bool Taken(const TPatternMatcher& link) {
    return RunOptions.Filters.Takes(LinkType(link));
  }

  // Returns the number of links no earlier look met.
  int DownloadLinkedImages(const std::string& text) {
    TPatternMatcher matcher(ImageLinkPattern(board_));
    if (!matcher.Error().empty()) {
      LogMessage("Pattern error: " + matcher.Error());
      return 0;
    }
    // Counted first, so that the progress of the thread as a whole is known from the start.
    int link_count = 0, to_take = 0, new_links = 0;
    for (bool found = matcher.FindFirst(text); found; found = matcher.FindNext()) {
      const std::string address = matcher.Group(1);
      ++link_count;
      // A link of a type not taken is never asked for, and counted once, the first time it is
      // met; it is nothing new to a watch.
      if (!Taken(matcher)) {
        if (ledger_.Meet(address)) ++RunStats.FilteredOut;
        continue;
      }
      if (ledger_.Meet(address)) ++new_links;
      if (!ledger_.SettledBefore(address)) ++to_take;
    }
    if (link_count == 0 && first_look_) LogMessage(NoImagesLine(thread_id_, text));
    if (to_take == 0) return new_links;
    // Links an earlier look settled are passed over without a word: a watch says only what is
    // new.
    bool started = false;
    const TLinkSource next_link = [&](TImageLink* link) {
      while (started ? matcher.FindNext() : matcher.FindFirstAgain()) {
        started = true;
        std::string address = matcher.Group(1);
        if (!Taken(matcher) || ledger_.SettledBefore(address)) continue;
        *link = {std::move(address), matcher.Group(2), LinkType(matcher)};
        return true;
      }
      return false;
    };
    DownloadImages(queue_, prefix_, to_take, next_link, ledger_);
    return new_links;
  }

  TTransferQueue& queue_;
  const std::string thread_id_;
  const std::string board_;
  const std::string prefix_;
  const std::string address_;
  TLinkLedger ledger_;
  TPageValidators validators_;
  bool first_look_ = true;
};

// Looks at the thread again and again, each time after a wait that grows while nothing changes,
// until it is gone or the run is cancelled.
void Watch(ThreadPages& pages, const std::string& thread_id) {
  int wait = kFirstCheckSeconds;
  std::string line = "Watching thread '" + thread_id + "': next check in ";
  while (true) {
    LogMessage(line + WaitText(wait));
    if (!WaitForNextCheck(wait)) return;
    int new_links = 0;
    if (pages.Look(&new_links) == LookEnd::kGone || AbortRequested) return;
    // A page unchanged, one without new links, and one that could not be fetched alike make the
    // next check wait longer.
    wait = NextCheckSeconds(wait, new_links > 0);
    line = (new_links > 0 ? "Watching thread '" : "Nothing new in thread '") + thread_id +
           "': next check in ";
  }
}

}  // namespace

void CrawlThreadPage(TTransferQueue& queue, const std::string& threadId, const std::string& board,
                     const TDestination& folder, TDiscardArchive* archive) {
  ThreadPages pages(queue, threadId, board, folder, archive);
  int new_links = 0;
  pages.Look(&new_links);
}

void CrawlThread(const std::string& threadId, const std::string& board, const TDestination& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) ScanFolder(folder, recursive, 0);
  const std::unique_ptr<TDiscardArchive> archive = TDiscardArchive::Open(DiscardArchivePath());
  TTransferQueue queue(RunOptions.TransfersAtOnce);
  ThreadPages pages(queue, threadId, board, folder, archive.get());
  int new_links = 0;
  const LookEnd end = pages.Look(&new_links);
  if (standalone && RunOptions.Watch && end != LookEnd::kGone && !AbortRequested)
    Watch(pages, threadId);
  if (standalone) ReportFinished();
}
