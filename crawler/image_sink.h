// Where an image's body goes while it arrives: a download temporary of its own beside the final
// name (platform/download_temporary.h), noted in CurrentDownloadPath for as long as it exists, so
// that a Cancel, a close of the window or a signal removes it. The image takes its final name
// only when asked, once whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crawler/image_format.h"
#include "crawler/transfer.h"
#include "platform/fs.h"

class TImageSink : public TBodySink {
 public:
  /// For an image that goes into the folder `folder_prefix` names (with its separator).
  explicit TImageSink(std::string folder_prefix) : prefix_(std::move(folder_prefix)) {}
  /// Removes the temporary if it still exists.
  ~TImageSink() override { Discard(); }
  TImageSink(const TImageSink&) = delete;
  TImageSink& operator=(const TImageSink&) = delete;

  /// Creates the temporary; the reason when it cannot.
  std::string Open();

  int64_t MaxBytes() const override { return kMaxImageBytes; }
  std::string TooLarge() const override;
  /// A retry starts from a fresh temporary; the first attempt keeps the one Open made.
  std::string Begin() override;
  /// Refuses what does not begin as an image, and a write that fails (a full disk).
  std::string Take(std::string_view bytes) override;
  /// Refuses what is not an image, and, when only the end of the connection ended it, an image
  /// whose walk did not reach its format's end (cut short: another attempt may do better).
  std::string End(bool delimited, bool* cut_short) override;

  /// Bytes of the image written.
  int64_t Written() const { return written_; }
  /// Closes the file and gives it the name `path`, unless anything has that name already. 0 on
  /// success, else the errno (EEXIST when the name is taken); the temporary is gone either way.
  int Keep(const std::string& path);
  /// Removes the temporary, if any.
  void Discard();

  /// How many bytes gather before they are written: libcurl hands a body over in pieces of
  /// 16 KiB, and a write each would cost more system calls than the copy into this batch.
  static constexpr size_t kWriteBatchBytes = 128 * 1024;

 private:
  // Writes the gathered bytes; the reason when that fails.
  std::string WriteBatch();

  std::string prefix_;
  std::string path_;  // of the temporary; empty when there is none
  fs::File file_;
  int64_t written_ = 0;  // received, whether still in batch_ or already in the file
  std::string batch_;    // received and not yet written
  std::string head_;     // the first bytes, until they tell whether this is an image
  TImageWalk walk_;      // of every byte received, which tells whether the image is whole
  bool recognised_ = false;
};
