// Arbitrary bytes as an image arriving in pieces: the walk must read nothing outside what it is
// given, where the pieces fall must not change its verdict, and a whole image stays whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/image_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  HasImageSignature(bytes);
  TImageWalk at_once;
  at_once.Feed(bytes);
  // Piece sizes taken from the bytes themselves, so that the fuzzer explores them too.
  TImageWalk in_pieces;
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
  return 0;
}
