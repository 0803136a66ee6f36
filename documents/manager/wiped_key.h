// The raw key of an encrypted document as the manager keeps it: one private
// buffer, overwritten with zeros when the last holder drops it.
#pragma once

#include <QByteArray>

namespace pv {

class WipedKey {
 public:
  // Copies the bytes into a buffer of its own.
  explicit WipedKey(const QByteArray& bytes);
  ~WipedKey();
  WipedKey(const WipedKey&) = delete;
  WipedKey& operator=(const WipedKey&) = delete;

  // A private copy for a call that takes the key by value.
  [[nodiscard]] QByteArray copy() const { return QByteArray(bytes_.constData(), bytes_.size()); }
  [[nodiscard]] const QByteArray& bytes() const noexcept { return bytes_; }
  // Overwrites the bytes with zeros now, for a holder that is done with the
  // key before the last one drops it.
  void wipe() const noexcept;

 private:
  mutable QByteArray bytes_;
};

// Overwrites the bytes with zeros, unless the buffer is shared with another
// holder (QByteArray shares on copy), which stays readable.
void wipeBytes(QByteArray& bytes) noexcept;

}  // namespace pv
