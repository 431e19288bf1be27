#include "crawler/image_downloads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include "crawler/failure_lines.h"
#include "crawler/image_sink.h"
#include "dedupe/folder_scan.h"
#include "dedupe/image_entry.h"
#include "platform/fs.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"

namespace {

bool IsRefusedForGood(const TTransferResult& result) {
  return result.Code == CURLE_OK &&
         (result.Status == 403 || result.Status == 404 || result.Status == 410);
}

// A link taken up and not yet done with: its transfer runs, or it has ended and waits for the
// links ahead of it.
struct InFlight {
  TImageLink link;
  std::string path;
  std::unique_ptr<TImageSink> sink;
  int id = 0;
  bool ended = false;
  TTransferResult result;
};

class ImageDownloads {
 public:
  ImageDownloads(TTransferQueue& queue, std::string prefix, int link_count,
                 const TLinkSource& next_link, TLinkLedger& ledger,
                 const TFolderReady& folder_ready)
      : queue_(queue),
        prefix_(std::move(prefix)),
        link_count_(link_count),
        next_link_(next_link),
        ledger_(ledger),
        folder_ready_(folder_ready) {}

  void Run() {
    ThreadImages = {link_count_, 0};
    while (!AbortRequested) {
      FinishInOrder();
      if (AbortRequested) break;
      TakeUpLinks();
      if (AbortRequested || (in_flight_.empty() && !next_)) break;
      Apply(queue_.Run([this] {
        ThreadImages.Done = LinksEnded();
        return Progress();
      }));
    }
    // After an abort transfers are still under way: they end now, and every temporary goes with
    // its sink.
    queue_.CancelAll();
    in_flight_.clear();
    ThreadImages = TThreadImages();
  }

 private:
  // Takes up links in page order for as long as each may go ahead.
  void TakeUpLinks() {
    while (!AbortRequested) {
      if (!next_) {
        TImageLink link;
        if (!next_link_(&link)) return;
        next_ = std::move(link);
      }
      // Taken up only when a transfer could start: with one at a time, a skip then comes after
      // everything the link before it logs, as in a one-at-a-time crawl.
      if (!queue_.HasRoom() || static_cast<int>(in_flight_.size()) >= WindowSize()) return;
      const std::string path = prefix_ + next_->Name;
      if (NameInFlight(path)) return;
      const TImageLink link = std::move(*next_);
      next_.reset();
      // A name this system cannot hold is never changed into one it can: that may be another
      // image's name.
      if (const std::optional<std::string> refusal = fs::NameRefusal(link.Name)) {
        Skip(link.Address, "Skipping " + link.Address + ": " + *refusal);
        continue;
      }
      if (fs::FileType(path) != fs::kNothing) {
        Skip(link.Address, "Skipping " + link.Address);
        // Another copy of the program may have made it since the scan. It is registered as it
        // now is, as a lost name is, so that a later copy of it does not stay beside it.
        RegisterIfNew(path);
        continue;
      }
      // Asked only now, once the link's turn has come: an earlier link of this pass may be the
      // copy that was discarded.
      const std::string copy_of = ledger_.KnownCopy(link.Address);
      if (!copy_of.empty()) {
        Skip(link.Address, "Skipping " + link.Address + ": a copy of " + copy_of);
        continue;
      }
      LogMessage("Downloading " + link.Address);
      Start(link, path);
    }
  }

  void Skip(const std::string& address, const std::string& line) {
    ++done_;
    ++RunStats.Skipped;
    ledger_.Settle(address);
    LogMessage(line);
  }

  // Links taken up and not done with, at most: the transfers at once, and the images that have
  // arrived early, each holding a temporary, which the signal handler can hold only so many of.
  int WindowSize() const { return std::min(4 * queue_.Allowed(), kMaxDownloadsInFlight); }

  bool NameInFlight(const std::string& path) const {
    return std::any_of(in_flight_.begin(), in_flight_.end(),
                       [&](const InFlight& image) { return image.path == path; });
  }

  void Start(const TImageLink& link, const std::string& path) {
    auto sink = std::make_unique<TImageSink>(prefix_, link.Type, RunOptions.Filters);
    std::string failure = folder_ready_ ? folder_ready_() : std::string();
    if (failure.empty()) failure = sink->Open();
    if (!failure.empty()) {
      ++done_;
      ++RunStats.Failed;
      ledger_.LeftOpen(link.Address);
      LogMessage(FailedLine(link.Address, failure));
      return;
    }
    InFlight image;
    image.link = link;
    image.path = path;
    image.sink = std::move(sink);
    image.id = queue_.Start({link.Address, image.sink.get(), {}, false});
    in_flight_.push_back(std::move(image));
  }

  void Apply(const std::vector<TTransferEvent>& events) {
    for (const TTransferEvent& event : events) {
      const auto image = std::find_if(in_flight_.begin(), in_flight_.end(),
                                      [&](const InFlight& one) { return one.id == event.Id; });
      if (image == in_flight_.end()) continue;
      if (!event.Ended) {
        LogRetry(image->link.Address, event.Retry);
      } else {
        image->ended = true;
        image->result = event.Result;
      }
    }
  }

  void FinishInOrder() {
    while (!in_flight_.empty() && in_flight_.front().ended && !AbortRequested) {
      InFlight image = std::move(in_flight_.front());
      in_flight_.pop_front();
      ++done_;
      Finish(image);
    }
  }

  // Gives the image its name and registers it, or says why not.
  void Finish(InFlight& image) {
    const std::string& address = image.link.Address;
    const std::string left_out = image.sink->LeftOut(image.result);
    if (!left_out.empty()) {
      // Its size and type will not change: a watch does not ask for it again.
      image.sink->Discard();
      ++RunStats.FilteredOut;
      ledger_.Settle(address);
      LogMessage("Skipping " + address + " : " + left_out);
      return;
    }
    std::string failure = FailureReason(image.result);
    const int error = failure.empty() ? image.sink->Keep(image.path) : 0;
    if (error == EEXIST) {
      // Another copy of the program, or the user, put the image there while it downloaded. It is
      // registered as it now is: should it duplicate a file of ours, the pair does not stay. It
      // was not this run's download, so a duplicate of it goes to the trash, not away for good.
      ++RunStats.Skipped;
      ledger_.Settle(address);
      LogMessage("Skipping " + address);
      TImageEntry::Create(image.path, TFileOrigin::kFound);
      return;
    }
    if (error != 0) failure = std::strerror(error);
    if (!failure.empty()) {
      image.sink->Discard();
      ++RunStats.Failed;
      // A server that says the image is not there, or not for us, will say so again.
      if (IsRefusedForGood(image.result)) {
        ledger_.Settle(address);
      } else {
        ledger_.LeftOpen(address);
      }
      LogMessage(FailedLine(address, failure));
      return;
    }
    ++ImagesDownloaded;
    ++RunStats.ImagesDownloaded;
    RunStats.BytesWritten += image.sink->Written();
    std::string kept_path;
    TImageEntry::Create(image.path, TFileOrigin::kDownloaded, &kept_path);
    if (kept_path.empty()) {
      ledger_.Kept(address, image.path);
      ReportImageKept(image.path);
    } else {
      ledger_.Discarded(address, kept_path);
    }
  }

  // Links done with, and those whose transfer has ended while they wait for the links ahead.
  int LinksEnded() const {
    return done_ +
           static_cast<int>(std::count_if(in_flight_.begin(), in_flight_.end(),
                                          [](const InFlight& image) { return image.ended; }));
  }

  float Progress() const {
    double done = done_;
    for (const InFlight& image : in_flight_) done += image.ended ? 1.0 : queue_.Fraction(image.id);
    return link_count_ > 0 ? static_cast<float>(std::min(1.0, done / link_count_)) : 0.0f;
  }

  TTransferQueue& queue_;
  const std::string prefix_;
  const int link_count_;
  const TLinkSource& next_link_;
  TLinkLedger& ledger_;
  const TFolderReady& folder_ready_;
  std::optional<TImageLink> next_;  // read, and waiting for its turn
  std::deque<InFlight> in_flight_;  // in link order
  int done_ = 0;                    // links done with
};

}  // namespace

void DownloadImages(TTransferQueue& queue, const std::string& folder_prefix, int link_count,
                    const TLinkSource& next_link, TLinkLedger& ledger,
                    const TFolderReady& folder_ready) {
  ImageDownloads(queue, folder_prefix, link_count, next_link, ledger, folder_ready).Run();
}
