// The digests through CNG (bcrypt.dll), part of every Windows since Vista: nothing to ship.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "platform/digest.h"

namespace digest {

namespace {

bool Succeeded(NTSTATUS status) {
  return status >= 0;
}

// An algorithm provider of CNG, closed when the object goes.
class Provider {
 public:
  explicit Provider(const wchar_t* algorithm) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0))) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// One digest under way, destroyed when the object goes. CNG keeps the hash object itself (no
// buffer of ours), as every Windows since 7 does when given none.
class Hash {
 public:
  Hash() = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { Reset(); }
  bool Create(const Provider& provider) {
    Reset();
    if (!provider.Get()) return false;
    if (!Succeeded(BCryptCreateHash(provider.Get(), &handle_, nullptr, 0, nullptr, 0, 0)))
      handle_ = nullptr;
    return handle_ != nullptr;
  }
  bool Add(const void* bytes, size_t n) {
    if (!handle_) return false;
    auto* next = static_cast<unsigned char*>(const_cast<void*>(bytes));
    // CNG takes at most a ULONG's worth of bytes a call.
    while (n > 0) {
      const ULONG piece = static_cast<ULONG>(std::min<size_t>(n, ULONG_MAX));
      if (!Succeeded(BCryptHashData(handle_, next, piece, 0))) return false;
      next += piece;
      n -= piece;
    }
    return true;
  }
  bool Finish(unsigned char* out, ULONG length) {
    const bool done = handle_ && Succeeded(BCryptFinishHash(handle_, out, length, 0));
    Reset();
    return done;
  }

 private:
  void Reset() {
    if (handle_) BCryptDestroyHash(handle_);
    handle_ = nullptr;
  }
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

struct Md5Stream::State {
  Provider provider{BCRYPT_MD5_ALGORITHM};
  Hash hash;
};

Md5Stream::Md5Stream() : state_(new State) {}

Md5Stream::~Md5Stream() = default;

bool Md5Stream::Usable() const {
  return state_->provider.Get() != nullptr;
}

bool Md5Stream::Begin() {
  return state_->hash.Create(state_->provider);
}

bool Md5Stream::Add(const void* bytes, size_t n) {
  return state_->hash.Add(bytes, n);
}

bool Md5Stream::Finish(Md5Bytes* digest) {
  return state_->hash.Finish(digest->data(), static_cast<ULONG>(digest->size()));
}

bool Sha256(std::string_view bytes, Sha256Bytes* digest) {
  const Provider provider(BCRYPT_SHA256_ALGORITHM);
  Hash hash;
  return hash.Create(provider) && hash.Add(bytes.data(), bytes.size()) &&
         hash.Finish(digest->data(), static_cast<ULONG>(digest->size()));
}

}  // namespace digest
