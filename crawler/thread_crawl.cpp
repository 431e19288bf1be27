#include "crawler/thread_crawl.h"

#include <algorithm>
#include <memory>

#include "crawler/failure_lines.h"
#include "crawler/image_downloads.h"
#include "crawler/link_ledger.h"
#include "crawler/page_fetch.h"
#include "crawler/pattern.h"
#include "crawler/thread_folder.h"
#include "crawler/thread_watch.h"
#include "dedupe/duplicate_index.h"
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
  ThreadPages(TThreadsOfARun& run, const std::string& thread_id, const std::string& board)
      : run_(run),
        thread_id_(thread_id),
        board_(board),
        own_folder_(RunOptions.FolderPerThread),
        folder_(own_folder_ ? ThreadFolder(run.Destination, board, thread_id) : run.Destination),
        // Without subfolders, a thread's folder of its own is the world of its duplicates; with
        // them, the whole destination is, as its scan saw it.
        scope_(own_folder_ && !run.Recursive ? folder_.Path : std::string()),
        prefix_(folder_.Path + "\\"),
        address_(BoardBaseUrl + board + "/res/" + thread_id + ".html"),
        ledger_(run.Archive, folder_.Key, run.Images) {}

  // Fetches the page (after the first look, only if it changed) and downloads the images it
  // links that no earlier look settled; `*new_links` counts the links no earlier look met.
  LookEnd Look(int* new_links) {
    *new_links = 0;
    TFetchedPage page = FetchPage(
        run_.Queue, address_, [&](const TRetryNotice& retry) { LogRetry(address_, retry); },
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
    SelectDuplicateScope(scope_);
    if (first_look_ && !scope_.empty()) ScanOwnFolder();
    folder_made_ = false;
    *new_links = DownloadLinkedImages(text);
    ledger_.EndPass();
    // Images that failed in a way that may pass are tried again from the page read whole.
    if (ledger_.PassLeftOpen() || folder_refused_) validators_ = TPageValidators();
    first_look_ = false;
    return LookEnd::kRead;
  }

  const std::string& ThreadId() const { return thread_id_; }

  // What the line of the thread going adds: that the watch of the others goes on.
  void SetGoneNote(std::string note) { gone_note_ = std::move(note); }

 private:
  // A thread gone at the first look is a page that could not be fetched; one that goes while it
  // is watched has ended the watch as it should.
  LookEnd Gone() {
    if (first_look_) ++RunStats.PagesFailed;
    LogMessage("404: Thread '" + thread_id_ + "' not found" + gone_note_);
    return LookEnd::kGone;
  }

  // The files already in the thread's folder, which the scan of the destination did not look
  // into: registered in the folder's own scope before its first image comes.
  void ScanOwnFolder() {
    if (InspectThreadFolder(run_.Destination, board_, thread_id_) == TThreadFolderState::kFolder)
      ScanFolder(folder_, 0, 0);
  }

  // True when the images may go into the thread's folder (made or not yet); else says why not,
  // counting them as failed.
  bool FolderUsable(int to_take) {
    folder_refused_ = false;
    if (!own_folder_) return true;
    std::string why;
    if (InspectThreadFolder(run_.Destination, board_, thread_id_, &why) !=
        TThreadFolderState::kRefused)
      return true;
    folder_refused_ = true;
    RunStats.Failed += to_take;
    LogMessage("Cannot download the images of thread '" + thread_id_ + "' into " + folder_.Typed +
               ": " + why);
    return false;
  }

  // Makes the thread's folder when its first image comes, once each look.
  std::string MakeFolder() {
    if (folder_made_) return std::string();
    const std::string failure = MakeThreadFolder(run_.Destination, board_, thread_id_);
    folder_made_ = failure.empty();
    return failure;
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
    if (to_take == 0 || !FolderUsable(to_take)) return new_links;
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
    if (!own_folder_) {
      DownloadImages(run_.Queue, prefix_, to_take, next_link, ledger_);
      return new_links;
    }
    // The folder is made as the first image comes, and goes again if none stayed in it.
    const TMissingFolders missing = MissingThreadFolders(run_.Destination, board_, thread_id_);
    DownloadImages(run_.Queue, prefix_, to_take, next_link, ledger_,
                   [this] { return MakeFolder(); });
    RemoveEmptyThreadFolders(run_.Destination, board_, thread_id_, missing);
    return new_links;
  }

  TThreadsOfARun& run_;
  const std::string thread_id_;
  const std::string board_;
  const bool own_folder_;
  const TDestination folder_;
  const std::string scope_;
  const std::string prefix_;
  const std::string address_;
  TLinkLedger ledger_;
  TPageValidators validators_;
  bool first_look_ = true;
  bool folder_made_ = false;
  bool folder_refused_ = false;
  std::string gone_note_;
};

using ThreadPagesList = std::vector<std::unique_ptr<ThreadPages>>;

// Threads that are watched: "2 threads", "1 thread".
std::string ThreadCount(int count) {
  return std::to_string(count) + (count == 1 ? " thread" : " threads");
}

// Looks at each thread of `schedule` again and again, the one due first each time, after a wait
// that grows while nothing changes, until every one is gone or the run is cancelled.
void Watch(ThreadPagesList& pages, TWatchSchedule& schedule) {
  const std::string watching = "Watching thread '", nothing_new = "Nothing new in thread '";
  for (const std::unique_ptr<ThreadPages>& thread : pages)
    if (thread)
      LogMessage(watching + thread->ThreadId() + "': next check in " +
                 WaitText(kFirstCheckSeconds));
  while (!schedule.Empty()) {
    const int number = schedule.Next();
    ThreadPages& thread = *pages[number];
    const int watched = schedule.Count();
    WatchedThreads = watched > 1 ? TWatchedThreads{watched, thread.ThreadId()} : TWatchedThreads();
    if (!schedule.WaitForNext()) return;
    // A thread that goes ends its own watch; the others go on.
    thread.SetGoneNote(watched > 1 ? "; the watch goes on with " + ThreadCount(watched - 1) : "");
    int new_links = 0;
    const LookEnd end = thread.Look(&new_links);
    if (AbortRequested) return;
    if (end == LookEnd::kGone) {
      schedule.Remove(number);
      continue;
    }
    // A page unchanged, one without new links, and one that could not be fetched alike make the
    // next check wait longer.
    schedule.Checked(number, new_links > 0);
    LogMessage((new_links > 0 ? watching : nothing_new) + thread.ThreadId() + "': next check in " +
               WaitText(schedule.WaitOf(number)));
  }
}

// The threads in their first order, each once; a thread named again is said once.
std::vector<TThreadTarget> WithoutRepeats(const std::vector<TThreadTarget>& threads) {
  std::vector<TThreadTarget> once;
  std::vector<TThreadTarget> told;
  for (const TThreadTarget& thread : threads) {
    if (std::find(once.begin(), once.end(), thread) == once.end()) {
      once.push_back(thread);
    } else if (std::find(told.begin(), told.end(), thread) == told.end()) {
      told.push_back(thread);
      LogMessage("Thread '" + thread.Id + "' of /" + thread.Board +
                 "/ is listed more than once: it is crawled once");
    }
  }
  return once;
}

}  // namespace

void CrawlThreadPage(TThreadsOfARun& run, const std::string& threadId, const std::string& board) {
  ThreadPages pages(run, threadId, board);
  int new_links = 0;
  pages.Look(&new_links);
}

void CrawlThread(const std::string& threadId, const std::string& board, const TDestination& folder,
                 int32_t recursive, int32_t standalone) {
  if (standalone) return CrawlThreads({{board, threadId}}, folder, recursive);
  const std::unique_ptr<TDiscardArchive> archive = TDiscardArchive::Open(DiscardArchivePath());
  TTransferQueue queue(RunOptions.TransfersAtOnce);
  TThreadsOfARun run{.Queue = queue,
                     .Archive = archive.get(),
                     .Destination = folder,
                     .Recursive = recursive,
                     .Images = nullptr};
  CrawlThreadPage(run, threadId, board);
}

void CrawlThreads(const std::vector<TThreadTarget>& threads, const TDestination& folder,
                  int32_t recursive) {
  ScanFolder(folder, recursive, 0);
  const std::unique_ptr<TDiscardArchive> archive = TDiscardArchive::Open(DiscardArchivePath());
  // One queue for the whole run: the connections to the board serve every thread in turn.
  TTransferQueue queue(RunOptions.TransfersAtOnce);
  const std::vector<TThreadTarget> list = WithoutRepeats(threads);
  const int count = static_cast<int>(list.size());
  // Sharing what was fetched matters where one thread's images are not in another's folder.
  TRunImages images;
  TThreadsOfARun run{.Queue = queue,
                     .Archive = archive.get(),
                     .Destination = folder,
                     .Recursive = recursive,
                     .Images = RunOptions.FolderPerThread && count > 1 ? &images : nullptr};
  if (count > 1) RunStats.ThreadsListed = count;
  ThreadPagesList pages(list.size());
  std::vector<int> not_gone;
  for (int i = 0; i < count && !AbortRequested; ++i) {
    const TThreadTarget& thread = list[i];
    if (count > 1) {
      ++RunStats.ThreadsStarted;
      LogMessage("Downloading Thread '" + thread.Id + "' from board /" + thread.Board + "/ (" +
                 std::to_string(i + 1) + " of " + std::to_string(count) + ")");
    }
    pages[i] = std::make_unique<ThreadPages>(run, thread.Id, thread.Board);
    int new_links = 0;
    if (pages[i]->Look(&new_links) != LookEnd::kGone) not_gone.push_back(i);
  }
  if (RunOptions.Watch && !AbortRequested && !not_gone.empty()) {
    // Every first check counts from the end of the pass, as the lines that announce them say.
    TWatchSchedule schedule;
    for (int i : not_gone) schedule.Add(i);
    ThreadPagesList watched(list.size());
    for (int i : not_gone) watched[i] = std::move(pages[i]);
    Watch(watched, schedule);
  }
  ReportFinished();
}
