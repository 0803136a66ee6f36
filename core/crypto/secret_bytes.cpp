#include "core/crypto/secret_bytes.h"

#include <sodium.h>

#include <algorithm>
#include <new>

namespace pv {

SecretBytes::SecretBytes(std::size_t size) {
  if (size == 0) return;
  // The guarded allocator needs the library's page size, set up by init;
  // init is idempotent and thread-safe.
  if (sodium_init() < 0) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(sodium_malloc(size));
  if (data_ == nullptr) throw std::bad_alloc();
  sodium_memzero(data_, size);
  size_ = size;
}

SecretBytes SecretBytes::copyOf(QByteArrayView bytes) {
  SecretBytes copy(static_cast<std::size_t>(bytes.size()));
  if (!copy.empty()) std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(copy.data_));
  return copy;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

SecretBytes::~SecretBytes() { release(); }

void SecretBytes::release() noexcept {
  // sodium_free wipes the bytes before it unmaps them.
  if (data_ != nullptr) sodium_free(data_);
  data_ = nullptr;
  size_ = 0;
}

QByteArrayView SecretBytes::view() const noexcept {
  return {reinterpret_cast<const char*>(data_), static_cast<qsizetype>(size_)};
}

void SecretBytes::wipe() noexcept {
  if (data_ != nullptr) sodium_memzero(data_, size_);
}

bool SecretBytes::equals(QByteArrayView other) const noexcept {
  if (static_cast<std::size_t>(other.size()) != size_) return false;
  if (size_ == 0) return true;
  return sodium_memcmp(data_, other.data(), size_) == 0;
}

}  // namespace pv
