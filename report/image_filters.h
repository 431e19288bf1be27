// Which files a crawl takes: the types it asks for and keeps, and the sizes it keeps. A value of
// the run (RunOptions.Filters) that the crawls read; run/filter_settings.h reads and writes it as
// text for the settings file and the command line.
#pragma once

#include <cstdint>
#include <string>

/// The kinds of file a crawl can take: four of images, two of videos.
enum class TFileType : uint8_t { kJpeg, kPng, kGif, kWebp, kWebm, kMp4 };
constexpr int kFileTypeCount = 6;

/// The bit of a type in TImageFilters::Types.
constexpr uint32_t FileTypeBit(TFileType type) {
  return uint32_t{1} << static_cast<int>(type);
}
constexpr uint32_t kAllFileTypes = (uint32_t{1} << kFileTypeCount) - 1;

/// The type as people name it: "JPEG", "PNG", "GIF", "WebP", "WebM", "MP4".
const char* FileTypeName(TFileType type);

/// The type a link's extension names: "jpg", "png", "gif", "webm" or "mp4", in any case. False
/// for any other extension.
bool FileTypeOfExtension(const std::string& extension, TFileType* type);

/// True for the types of videos.
constexpr bool IsVideoType(TFileType type) {
  return type == TFileType::kWebm || type == TFileType::kMp4;
}

struct TImageFilters {
  /// The types taken, a FileTypeBit each; all of them unless asked otherwise.
  uint32_t Types = kAllFileTypes;
  /// The smallest and the largest file kept, in bytes; 0 for no bound.
  int64_t MinSize = 0;
  int64_t MaxSize = 0;

  bool Takes(TFileType type) const { return (Types & FileTypeBit(type)) != 0; }
  /// True when nothing is left out: every type, any size.
  bool TakeEverything() const { return Types == kAllFileTypes && MinSize == 0 && MaxSize == 0; }
  /// Why a file of `size` bytes is left out ("smaller than 20 KB", "larger than 50 MB"); empty
  /// when its size is kept.
  std::string SizeLeftOut(int64_t size) const;
  /// What a file over the largest size is told: "larger than 50 MB".
  std::string LargerText() const;

  bool operator==(const TImageFilters& other) const {
    return Types == other.Types && MinSize == other.MinSize && MaxSize == other.MaxSize;
  }
  bool operator!=(const TImageFilters& other) const { return !(*this == other); }
};

/// A size of the filters, exact, in the largest unit that divides it: "20 KB", "50 MB", "1 GB"
/// (powers of 1000, as the summary of a run counts bytes), "64 KiB", "2 MiB" (powers of 1024),
/// else "1500 bytes" ("1 byte").
std::string FilterSizeText(int64_t bytes);
