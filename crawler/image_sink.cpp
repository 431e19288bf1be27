#include "crawler/image_sink.h"

#include <algorithm>
#include <cstring>

#include "platform/download_temporary.h"
#include "report/hooks.h"
#include "report/run_summary.h"

std::string TImageSink::Open() {
  file_ = fs::CreateTemporaryFile(prefix_, &path_);
  if (!file_.IsOpen()) {
    const int error = file_.LastError();
    path_.clear();
    return "cannot create a file in " + prefix_ + ": " + std::strerror(error);
  }
  if (CurrentDownloadPath.Add(path_)) return std::string();
  // Only a crawl that kept more temporaries than it may comes here: one not noted could outlive
  // a signal.
  Discard();
  return "too many downloads at once";
}

bool TImageSink::FiltersCap() const {
  return filters_.MaxSize > 0 && filters_.MaxSize < kMaxImageBytes;
}

int64_t TImageSink::MaxBytes() const {
  return FiltersCap() ? filters_.MaxSize : kMaxImageBytes;
}

std::string TImageSink::TooLarge() const {
  if (FiltersCap()) return filters_.LargerText();
  return std::string(Kind()) + " larger than " + SizeLimitText(kMaxImageBytes);
}

std::string TImageSink::Begin() {
  left_out_.clear();
  if (written_ == 0 && head_.empty()) return std::string();
  Discard();
  written_ = 0;
  head_.clear();
  walk_ = TImageWalk();
  video_walk_ = TVideoWalk();
  recognised_ = false;
  return Open();
}

std::string TImageSink::Expect(int64_t length) {
  left_out_ = filters_.SizeLeftOut(length);
  return left_out_;
}

std::string TImageSink::Recognise() {
  TFileType type;
  const bool known = video_ ? VideoTypeOf(head_, &type) : ImageTypeOf(head_, &type);
  if (!known) return std::string("not ") + (video_ ? "a video" : "an image");
  // The link named a type the filters take; what came may still be another.
  if (!filters_.Takes(type)) {
    left_out_ = std::string("a ") + FileTypeName(type) + " file, not a type taken";
    return left_out_;
  }
  recognised_ = true;
  return std::string();
}

std::string TImageSink::Take(std::string_view bytes) {
  if (!recognised_) {
    head_.append(bytes.substr(0, kImageSignatureBytes - head_.size()));
    if (head_.size() >= kImageSignatureBytes) {
      const std::string refusal = Recognise();
      if (!refusal.empty()) return refusal;
    }
  }
  // Walked whether or not the reply gave a length: the same bytes, in the same pieces, either way.
  if (video_) {
    video_walk_.Feed(bytes);
  } else {
    walk_.Feed(bytes);
  }
  if (batch_.size() + bytes.size() > kWriteBatchBytes) {
    const std::string failure = WriteBatch();
    if (!failure.empty()) return failure;
  }
  if (bytes.size() >= kWriteBatchBytes) {
    if (!file_.WriteAll(bytes.data(), bytes.size())) return std::strerror(file_.LastError());
  } else {
    if (batch_.capacity() < kWriteBatchBytes) batch_.reserve(kWriteBatchBytes);
    batch_.append(bytes);
  }
  written_ += static_cast<int64_t>(bytes.size());
  RunStats.BytesReceived += static_cast<int64_t>(bytes.size());
  return std::string();
}

std::string TImageSink::WriteBatch() {
  const bool written = file_.WriteAll(batch_.data(), batch_.size());
  batch_.clear();
  return written ? std::string() : std::strerror(file_.LastError());
}

std::string TImageSink::End(bool delimited, bool* cut_short) {
  // An empty reply never reached Take, and a short one never showed a whole signature.
  if (!recognised_) {
    const std::string refusal = Recognise();
    if (!refusal.empty()) return refusal;
  }
  const std::string failure = WriteBatch();
  std::string().swap(batch_);  // an image that waits for the links before it holds no batch
  if (!failure.empty()) return failure;
  // A reply with a length was checked against it by libcurl; without one, only the file's own
  // structure can tell a whole file from one cut right after bytes that look like an end.
  if (!delimited && !Whole()) {
    // The same server will send it the same way again: no other attempt can do better.
    if (video_ && video_walk_.EndUntold())
      return "video sent without a length, and its format does not tell where it ends";
    *cut_short = true;
    return std::string(Kind()) + " cut short";
  }
  // Only a whole file can be too small: a cut one is tried again first.
  left_out_ = filters_.SizeLeftOut(written_);
  return left_out_;
}

std::string TImageSink::LeftOut(const TTransferResult& result) const {
  if (result.Reason.empty()) return std::string();
  if (!left_out_.empty() && result.Reason == left_out_) return left_out_;
  // Past the largest size, libcurl or the transfer's cap stopped it with the sink's own words.
  if (FiltersCap() && result.Reason == TooLarge()) return TooLarge();
  return std::string();
}

int TImageSink::Keep(const std::string& path) {
  int error = WriteBatch().empty() ? 0 : file_.LastError();
  if (error == 0) error = file_.Close() ? 0 : file_.LastError();
  if (error == 0) error = fs::RenameNoReplace(path_, path);
  if (error != 0) {
    Discard();
    return error;
  }
  CurrentDownloadPath.Remove(path_);
  path_.clear();
  return 0;
}

void TImageSink::Discard() {
  batch_.clear();
  if (path_.empty()) return;
  file_.Close();
  fs::DeleteFile(path_);
  // Forgotten only once it is gone: a signal in between finds nothing to remove, which is fine.
  CurrentDownloadPath.Remove(path_);
  path_.clear();
}
