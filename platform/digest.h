// The two digests the program takes: MD5, which tells the duplicate index's files apart, and
// SHA-256, which shortens an address too long to keep in the archive. Each system computes them
// with its own library (libcrypto on Linux, CNG on Windows), so nothing of either shows above.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace digest {

using Md5Bytes = std::array<unsigned char, 16>;
using Sha256Bytes = std::array<unsigned char, 32>;

/// An MD5 digest of bytes handed over in pieces, such as a file read through one buffer. One
/// object serves any number of digests one after another: nothing is allocated per digest.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  /// True when the system's library gave an MD5 algorithm; every other call fails when not.
  bool Usable() const;
  /// Starts a new digest, dropping whatever a digest left unfinished had taken; false on failure.
  bool Begin();
  /// Adds the next `n` bytes; false on failure, after which only Begin is of use.
  bool Add(const void* bytes, size_t n);
  /// Ends the digest of everything added since Begin; false on failure.
  bool Finish(Md5Bytes* digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The MD5 digest of the bytes in one piece; false on failure (the library has no MD5).
bool Md5(std::string_view bytes, Md5Bytes* digest);

/// The SHA-256 digest of the bytes; false on failure.
bool Sha256(std::string_view bytes, Sha256Bytes* digest);

}  // namespace digest
