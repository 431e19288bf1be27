/*
 * Puts file types and size limits into words, and reads a type from a link's extension.
 * SizeLeftOut tests the lower bound, then the upper, and words its reason with FilterSizeText,
 * which takes the first entry of kUnits that divides the size.
 */
#include "report/image_filters.h"

#include "platform/text.h"

namespace {

struct Unit {
  int64_t bytes;
  const char* name;
};

// Largest first, the decimal units before the binary ones: 1000000 is "1 MB", never "976.5 KiB".
constexpr Unit kUnits[] = {
    {1000000000, "GB"},        {1000000, "MB"},           {1000, "KB"},
    {int64_t{1} << 30, "GiB"}, {int64_t{1} << 20, "MiB"}, {int64_t{1} << 10, "KiB"},
};

}  // namespace

const char* FileTypeName(TFileType type) {
  switch (type) {
    case TFileType::kJpeg:
      return "JPEG";
    case TFileType::kPng:
      return "PNG";
    case TFileType::kGif:
      return "GIF";
    case TFileType::kWebp:
      return "WebP";
    case TFileType::kWebm:
      return "WebM";
    case TFileType::kMp4:
      return "MP4";
  }
  return "";
}

bool FileTypeOfExtension(const std::string& extension, TFileType* type) {
  const std::string lower = text::AsciiLower(extension);
  if (lower == "jpg") {
    *type = TFileType::kJpeg;
  } else if (lower == "png") {
    *type = TFileType::kPng;
  } else if (lower == "gif") {
    *type = TFileType::kGif;
  } else if (lower == "webm") {
    *type = TFileType::kWebm;
  } else if (lower == "mp4") {
    *type = TFileType::kMp4;
  } else {
    // *type is left unwritten here, so a caller must check the result before reading it.
    return false;
  }
  return true;
}

std::string TImageFilters::SizeLeftOut(int64_t size) const {
  // Both bounds are inclusive: with MinSize 20000, 19999 is left out and 20000 is kept.
  if (MinSize > 0 && size < MinSize) return "smaller than " + FilterSizeText(MinSize);
  if (MaxSize > 0 && size > MaxSize) return LargerText();
  return std::string();
}

std::string TImageFilters::LargerText() const {
  return "larger than " + FilterSizeText(MaxSize);
}

std::string FilterSizeText(int64_t bytes) {
  // Every unit divides 0, so without the test for bytes > 0 it would read "0 GB". No unit divides
  // 1536, which falls through to "1536 bytes".
  for (const Unit& unit : kUnits)
    if (bytes > 0 && bytes % unit.bytes == 0)
      return std::to_string(bytes / unit.bytes) + " " + unit.name;
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
