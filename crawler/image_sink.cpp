#include "crawler/image_sink.h"

#include <algorithm>
#include <cstring>

#include "platform/download_temporary.h"
#include "report/hooks.h"
#include "report/run_summary.h"

namespace {

const char kNotAnImage[] = "not an image";

}  // namespace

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

std::string TImageSink::TooLarge() const {
  return "image larger than " + SizeLimitText(kMaxImageBytes);
}

std::string TImageSink::Begin() {
  if (written_ == 0 && head_.empty()) return std::string();
  Discard();
  written_ = 0;
  head_.clear();
  walk_ = TImageWalk();
  recognised_ = false;
  return Open();
}

std::string TImageSink::Take(std::string_view bytes) {
  if (!recognised_) {
    head_.append(bytes.substr(0, kImageSignatureBytes - head_.size()));
    if (head_.size() >= kImageSignatureBytes) {
      recognised_ = HasImageSignature(head_);
      if (!recognised_) return kNotAnImage;
    }
  }
  // Walked whether or not the reply gave a length: the same bytes, in the same pieces, either way.
  walk_.Feed(bytes);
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
  if (!recognised_ && !HasImageSignature(head_)) return kNotAnImage;
  const std::string failure = WriteBatch();
  std::string().swap(batch_);  // an image that waits for the links before it holds no batch
  if (!failure.empty()) return failure;
  // A reply with a length was checked against it by libcurl; without one, only the image's own
  // structure can tell a whole image from one cut right after bytes that look like an end.
  if (delimited || walk_.Whole()) return std::string();
  *cut_short = true;
  return "image cut short";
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
