// Arbitrary bytes as an image or a video arriving in pieces: the walks must read nothing outside
// what they are given, where the pieces fall must not change their verdicts, and a whole file
// stays whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/image_format.h"
#include "crawler/video_format.h"

namespace {

template <class Walk>
void CheckWalk(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Walk at_once;
  at_once.Feed(bytes);
  // Piece sizes taken from the bytes themselves, so that the fuzzer explores them too.
  Walk in_pieces;
  for (size_t at = 0, i = 0; at < size; ++i) {
    const size_t piece = 1 + data[i % size] % 17;
    in_pieces.Feed(bytes.substr(at, piece));
    at += piece;
  }
  if (in_pieces.Whole() != at_once.Whole()) std::abort();
  if (at_once.Whole()) {
    at_once.Feed(bytes);
    if (!at_once.Whole()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TFileType type;
  HasImageSignature(bytes);
  VideoTypeOf(bytes, &type);
  CheckWalk<TImageWalk>(data, size);
  CheckWalk<TVideoWalk>(data, size);
  // A video whose structure does not tell its end is never whole, however it is fed.
  TVideoWalk video;
  video.Feed(bytes);
  if (video.EndUntold() && video.Whole()) std::abort();
  return 0;
}
