// A fixed-size buffer for key material: allocated with libsodium's guarded
// allocator (locked, guard pages) and wiped when freed. Move-only, so a key
// is never copied by accident. Not shared between threads while written.
#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <span>

namespace pv {

class SecretBytes {
 public:
  SecretBytes() noexcept = default;
  // `size` zero bytes. Throws std::bad_alloc when the guarded allocator fails.
  explicit SecretBytes(std::size_t size);
  [[nodiscard]] static SecretBytes copyOf(QByteArrayView bytes);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  [[nodiscard]] unsigned char* data() noexcept { return data_; }
  [[nodiscard]] const unsigned char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::span<unsigned char> span() noexcept { return {data_, size_}; }
  [[nodiscard]] std::span<const unsigned char> span() const noexcept { return {data_, size_}; }
  // A view for calls that take bytes; valid while this object lives.
  [[nodiscard]] QByteArrayView view() const noexcept;

  // Overwrites the bytes with zeros; the size stays. For a copy that is
  // spent before it is freed.
  void wipe() noexcept;

  // Constant time in the length: equal sizes and equal bytes.
  [[nodiscard]] bool equals(QByteArrayView other) const noexcept;

 private:
  void release() noexcept;

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pv
