// Telling a video from whatever else a server may send in its place by its first bytes, and a
// whole WebM or MP4 file from one cut short by its structure, as crawler/image_format.h does for
// images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/image_filters.h"

/// Bytes enough to recognise both formats below.
constexpr size_t kVideoSignatureBytes = 8;

/// The type of the video whose first bytes these are: WebM when they begin with the EBML header's
/// id (1A 45 DF A3), MP4 when its first box is an "ftyp". False for anything else.
bool VideoTypeOf(std::string_view first_bytes, TFileType* type);

/// Walks a WebM or MP4 file as it arrives, a piece at a time, far enough to know whether it is
/// whole. Its state is a few numbers, whatever the size of the file, and where the pieces fall
/// changes nothing.
/// - WebM: the EBML header by its size, then the top-level elements up to the Segment, whose size
///   gives the file's end. Its children are walked by their sizes too, which must end exactly at
///   that end; a Cluster of unknown size (as a live recording writes them) ends where the next
///   element of the Segment's own begins. A Segment of unknown size never tells where it ends.
/// - MP4: its top-level boxes by their sizes (a 64-bit size too), the first an "ftyp". A file has
///   no end mark: it is whole at the end of a box once a "moov" and an "mdat" have come, and,
///   when it is fragmented ("moof" boxes), only after its closing "mfra" index. A box of size 0,
///   which runs to the end of the file, never tells where that is.
class TVideoWalk {
 public:
  /// Walks the next bytes of the file. Bytes after the end of a WebM file, or after anything that
  /// no file of these formats can hold, are ignored.
  void Feed(std::string_view bytes);
  /// True when the bytes fed so far end as a whole file.
  bool Whole() const;
  /// True once the file has said that its structure does not tell where it ends (a WebM Segment
  /// of unknown size, an MP4 box of size 0): only a length sent with it can. Such a file is
  /// never Whole.
  bool EndUntold() const { return step_ == Step::kEndUntold; }

 private:
  // Each step reads a field of FieldBytes() after skipping skip_ bytes.
  enum class Step : uint8_t {
    kSignature,  // four bytes: the EBML header's id, or the size of an MP4's first box
    kEbmlIdStart,
    kEbmlIdRest,
    kEbmlSizeStart,
    kEbmlSizeRest,
    kBoxSize,
    kBoxType,
    kBoxLargeSize,
    kWhole,
    kEndUntold,
    kBroken,
  };
  // What holds the EBML element whose id and size were just read.
  enum class Level : uint8_t { kHeader, kTop, kSegment, kCluster };

  size_t FieldBytes() const;
  void Read();
  void ReadSignature();
  void ReadEbmlIdStart();
  void ReadEbmlSizeStart();
  // Acts on an EBML element once its id and size are read; `size` is meaningless when unknown.
  void ReadEbmlElement(int64_t size, bool unknown);
  void ReadSegmentChild(int64_t size, bool unknown);
  void ReadBoxType();
  void ReadBoxLargeSize();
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
  Level level_ = Level::kHeader;
  int64_t skip_ = 0;         // bytes to pass over before the step's field
  int64_t offset_ = 0;       // bytes walked from the start of the file
  int64_t segment_end_ = 0;  // of a WebM file: where its Segment says it ends
  uint32_t id_ = 0;          // of the EBML element being read
  uint64_t number_ = 0;      // an EBML size being read, or an MP4 box's 32-bit size
  uint8_t rest_ = 0;         // bytes of the EBML id or size still to read
  bool first_box_ = true;    // of an MP4 file: the box being read is its first
  bool has_moov_ = false;
  bool has_mdat_ = false;
  bool fragmented_ = false;
  bool after_mfra_ = false;  // the last box was the fragments' index, which closes the file
  size_t have_ = 0;          // bytes of the field gathered so far
  uint8_t field_[8] = {};    // the longest field: an MP4 box's 64-bit size
};
