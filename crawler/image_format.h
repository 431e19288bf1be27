// Telling an image from whatever else a server may send in its place (an error or challenge
// page, an empty reply) by its first bytes, and a whole image from one cut short by its
// structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/image_filters.h"

/// Bytes enough to recognise every format below.
constexpr size_t kImageSignatureBytes = 12;

/// True when the bytes begin with the signature of a JPEG, PNG, GIF or WebP file.
bool HasImageSignature(std::string_view first_bytes);
/// The type of the image whose first bytes these are, as HasImageSignature knows it; false for
/// anything else.
bool ImageTypeOf(std::string_view first_bytes, TFileType* type);

/// Walks a JPEG, PNG, GIF or WebP file as it arrives, a piece at a time, far enough to know where
/// it ends: a JPEG's segments by their lengths and its entropy-coded data up to the end-of-image
/// marker outside any segment, a PNG's chunks by their lengths up to IEND and its CRC, a GIF's
/// blocks up to its trailer, a WebP file's chunks up to the end its RIFF header gives. Bytes that
/// merely look like an end (the end marker of a thumbnail inside a JPEG, an IEND inside a PNG's
/// image data, a 0x3B inside a GIF's) do not end the walk. Its state is a few numbers, whatever
/// the size of the file, and where the pieces fall changes nothing.
class TImageWalk {
 public:
  /// Walks the next bytes of the file. Bytes after the end of the image, or after anything that
  /// no image of these formats can hold, are ignored.
  void Feed(std::string_view bytes);
  /// True once the bytes fed hold a whole image: the walk has reached its format's end.
  bool Whole() const { return step_ == Step::kWhole && skip_ == 0; }

 private:
  // Each step reads a field of a fixed size (FieldBytes), after skipping skip_ bytes; the scan
  // of a JPEG reads its entropy-coded data a run at a time instead.
  enum class Step : uint8_t {
    kSignature,
    kJpegStart,
    kJpegMarkerStart,
    kJpegMarker,
    kJpegLength,
    kJpegScan,
    kJpegScanMarker,
    kPngSignature,
    kPngChunk,
    kPngEndCrc,
    kGifSignature,
    kGifScreen,
    kGifBlock,
    kGifLabel,
    kGifImage,
    kGifCodeSize,
    kGifSubBlock,
    kRiffHeader,
    kWebpChunk,
    kWhole,
    kBroken,
  };
  static size_t FieldBytes(Step step);
  // Acts on a field just read, and chooses what comes next.
  void Read();
  void ReadSignature();
  void ReadJpegMarker(uint8_t code);
  void ReadJpegLength();
  void ReadPngChunk();
  void ReadRiffHeader();
  void ReadWebpChunk();
  // Reads the entropy-coded data of a JPEG scan up to its next marker; returns the bytes taken.
  size_t WalkScan(std::string_view bytes);
  void Then(Step step) { step_ = step; }
  void Skip(int64_t bytes, Step step) {
    skip_ = bytes;
    step_ = step;
  }
  void Break() {
    skip_ = 0;
    step_ = Step::kBroken;
  }

  Step step_ = Step::kSignature;
  int64_t skip_ = 0;           // bytes to pass over before the step's field
  int64_t offset_ = 0;         // bytes walked from the start of the file
  int64_t riff_end_ = 0;       // of a WebP file: where its RIFF header says it ends
  bool scan_follows_ = false;  // of a JPEG: the segment being read is a scan's header
  bool scanned_ = false;       // of a JPEG: a scan was met, so an end marker ends the image
  size_t have_ = 0;            // bytes of the field gathered so far
  uint8_t field_[11] = {};     // the longest field: a RIFF header after its first byte
};
