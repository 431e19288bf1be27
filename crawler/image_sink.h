// Where an image's body goes while it arrives: a download temporary of its own beside the final
// name (platform/download_temporary.h), noted in CurrentDownloadPath for as long as it exists, so
// that a Cancel, a close of the window or a signal removes it. The image takes its final name
// only when asked, once whole. A video's body goes the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crawler/image_format.h"
#include "crawler/transfer.h"
#include "crawler/video_format.h"
#include "platform/fs.h"
#include "report/image_filters.h"

class TImageSink : public TBodySink {
 public:
  /// For a file that goes into the folder `folder_prefix` names (with its separator), linked as
  /// `link_type`: a link to an image takes a JPEG, PNG, GIF or WebP file, one to a video a WebM
  /// or MP4 file. `filters` leave out a file of a type they do not take, whatever its link said,
  /// and one outside their sizes.
  explicit TImageSink(std::string folder_prefix, TFileType link_type = TFileType::kJpeg,
                      const TImageFilters& filters = TImageFilters())
      : prefix_(std::move(folder_prefix)), video_(IsVideoType(link_type)), filters_(filters) {}
  /// Removes the temporary if it still exists.
  ~TImageSink() override { Discard(); }
  TImageSink(const TImageSink&) = delete;
  TImageSink& operator=(const TImageSink&) = delete;

  /// Creates the temporary; the reason when it cannot.
  std::string Open();

  /// The cap on every image, or the largest size of the filters when that is smaller.
  int64_t MaxBytes() const override;
  std::string TooLarge() const override;
  /// A retry starts from a fresh temporary; the first attempt keeps the one Open made.
  std::string Begin() override;
  /// Leaves out a file whose announced length is outside the sizes of the filters, before any of
  /// it is taken.
  std::string Expect(int64_t length) override;
  /// Refuses what does not begin as a file of its link's kind, and a write that fails (a full
  /// disk); leaves out a file of a type the filters do not take.
  std::string Take(std::string_view bytes) override;
  /// Refuses what is not a file of its link's kind, and, when only the end of the connection
  /// ended it, a file whose walk did not reach its format's end (cut short: another attempt may
  /// do better) or whose format does not tell its end. Leaves out a whole file smaller than the
  /// filters keep.
  std::string End(bool delimited, bool* cut_short) override;

  /// Why the filters left the file out, when the transfer that ended with `result` ended because
  /// they did ("smaller than 20 KB", "larger than 50 MB", "a WebP file, not a type taken");
  /// empty when it ended for any other reason.
  std::string LeftOut(const TTransferResult& result) const;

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
  // The first bytes, once they are enough to tell what the file is: its type, or a refusal.
  std::string Recognise();
  // True when the filters' largest size is below the cap on every image.
  bool FiltersCap() const;
  // "image" or "video", as the failure lines name the file.
  const char* Kind() const { return video_ ? "video" : "image"; }
  bool Whole() const { return video_ ? video_walk_.Whole() : walk_.Whole(); }

  std::string prefix_;
  const bool video_;
  const TImageFilters filters_;
  std::string path_;  // of the temporary; empty when there is none
  fs::File file_;
  int64_t written_ = 0;    // received, whether still in batch_ or already in the file
  std::string batch_;      // received and not yet written
  std::string head_;       // the first bytes, until they tell whether this is an image
  TImageWalk walk_;        // of every byte received, which tells whether the image is whole
  TVideoWalk video_walk_;  // the same of a video
  bool recognised_ = false;
  std::string left_out_;  // why the filters left the file out; empty while they keep it
};
