/*
 * Computes a one-piece MD5 through a local Md5Stream, stopping at the first step that fails.
 */
#include "platform/digest.h"

namespace digest {

bool Md5(std::string_view bytes, Md5Bytes* digest) {
  Md5Stream stream;
  return stream.Begin() && stream.Add(bytes.data(), bytes.size()) && stream.Finish(digest);
}

}  // namespace digest
