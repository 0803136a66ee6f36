#include "database/engine/internal/secret_wipe.h"

#include <sodium.h>

namespace pv::internal {

// data() on a shared Qt buffer would detach and wipe a fresh copy, so only an
// unshared buffer is touched. Qt buffers may start past free space, so the
// wipe covers the held bytes, not the capacity.
void wipe(QByteArray& bytes) noexcept {
  if (bytes.isDetached() && !bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
}

void wipe(QString& text) noexcept {
  if (text.isDetached() && !text.isEmpty()) {
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  }
  text.clear();
}

void wipe(std::string& text) noexcept {
  if (text.capacity() > 0) sodium_memzero(text.data(), text.capacity());
  text.clear();
}

}  // namespace pv::internal
