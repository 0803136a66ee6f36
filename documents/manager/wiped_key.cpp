#include "documents/manager/wiped_key.h"

namespace pv {

WipedKey::WipedKey(const QByteArray& bytes) : bytes_(bytes.constData(), bytes.size()) {}

WipedKey::~WipedKey() { wipeBytes(bytes_); }

void WipedKey::wipe() const noexcept { wipeBytes(bytes_); }

void wipeBytes(QByteArray& bytes) noexcept {
  if (bytes.isEmpty() || !bytes.isDetached()) return;
  volatile char* data = bytes.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) data[i] = 0;
}

}  // namespace pv
