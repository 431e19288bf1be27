#include "platform/download_temporary.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/random_bytes.h"

namespace fs {

namespace {

constexpr char kTemporaryHead[] = ".brindle-";
constexpr char kTemporaryTail[] = ".part";
constexpr size_t kTemporaryRandomDigits = 16;

std::string RandomHex(size_t digits) {
  unsigned char bytes[16] = {};
  const size_t wanted = (digits + 1) / 2;
  if (!RandomBytes(bytes, wanted)) {
    // No entropy to be had: the process id and the clock still make collisions unlikely, and
    // the exclusive creation makes them harmless.
    static uint64_t counter = 0;
    const uint64_t mix = (uint64_t{static_cast<uint32_t>(ProcessNumber())} << 32) ^
                         static_cast<uint64_t>(clock()) ^ (++counter * 0x9E3779B97F4A7C15ull);
    std::memcpy(bytes, &mix, sizeof mix);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < digits; ++i) out += kHex[(bytes[i / 2] >> (i % 2 ? 0 : 4)) & 0xF];
  return out;
}

}  // namespace

File CreateTemporaryFile(const std::string& folder_prefix, std::string* path) {
  File file;
  for (int attempt = 0; attempt < 16; ++attempt) {
    *path = folder_prefix + kTemporaryHead + RandomHex(kTemporaryRandomDigits) + kTemporaryTail;
    file = File::CreateExclusive(*path);
    if (file.IsOpen() || file.LastError() != EEXIST) break;
  }
  // The lock tells a scan of the folder that a live process still writes this file.
  if (file.IsOpen()) file.TryLock();
  return file;
}

bool IsTemporaryName(const std::string& name) {
  const size_t head = sizeof kTemporaryHead - 1, tail = sizeof kTemporaryTail - 1;
  if (name.size() != head + kTemporaryRandomDigits + tail) return false;
  if (name.compare(0, head, kTemporaryHead) != 0) return false;
  if (name.compare(name.size() - tail, tail, kTemporaryTail) != 0) return false;
  return name.find_first_not_of("0123456789abcdef", head) == head + kTemporaryRandomDigits;
}

bool RemoveIfAbandoned(const std::string& path) {
  File file = File::OpenRead(path);
  FileIdentity identity;
  if (!file.RegularIdentity(&identity) || !file.TryLock()) return false;
  // Locked by us now, so no writer holds it; the name must still be the file that was locked.
  return DeleteIfUnchanged(path, identity) == 0;
}

}  // namespace fs
