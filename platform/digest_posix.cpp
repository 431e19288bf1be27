// The digests through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <algorithm>

#include "platform/digest.h"

namespace digest {

// Both free functions accept null, so a state whose fetch or context creation failed is still
// destroyed properly.
struct Md5Stream::State {
  EVP_MD* algorithm = nullptr;
  EVP_MD_CTX* context = nullptr;
  ~State() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(algorithm);
  }
};

// The algorithm is fetched once here and the context is reused by each Begin, so a caller hashing
// many files keeps one stream.
Md5Stream::Md5Stream() : state_(new State) {
  state_->algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  state_->context = EVP_MD_CTX_new();
}

Md5Stream::~Md5Stream() = default;

bool Md5Stream::Usable() const {
  return state_->algorithm && state_->context;
}

// Initialising the context again discards its previous state, which lets Begin follow an
// unfinished digest.
bool Md5Stream::Begin() {
  return Usable() && EVP_DigestInit_ex(state_->context, state_->algorithm, nullptr) == 1;
}

bool Md5Stream::Add(const void* bytes, size_t n) {
  return Usable() && EVP_DigestUpdate(state_->context, bytes, n) == 1;
}

bool Md5Stream::Finish(Md5Bytes* digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!Usable() || EVP_DigestFinal_ex(state_->context, out, &length) != 1) return false;
  // The copy fills the caller's array only when the library reports exactly its size, 16 bytes
  // here.
  if (length != digest->size()) return false;
  std::copy(out, out + length, digest->begin());
  return true;
}

bool Sha256(std::string_view bytes, Sha256Bytes* digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_sha256(), nullptr) != 1)
    return false;
  if (length != digest->size()) return false;
  std::copy(out, out + length, digest->begin());
  return true;
}

}  // namespace digest
