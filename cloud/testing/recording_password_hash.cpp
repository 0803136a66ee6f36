#include "cloud/testing/recording_password_hash.h"

#include <sodium.h>

#include <QtGlobal>

namespace pv::testing {

void RecordingPasswordHash::argon2id(std::span<unsigned char> out, QByteArrayView secret,
                                     std::span<const unsigned char> salt, std::uint64_t opsLimit,
                                     std::size_t memLimitBytes) const {
  if (forbiddenThread_ && *forbiddenThread_ == std::this_thread::get_id()) {
    qFatal("RecordingPasswordHash: Argon2id ran on the forbidden thread");
  }
  const QByteArray saltBytes(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size()));
  QByteArray input;
  const std::uint64_t memory = memLimitBytes;
  input.append(reinterpret_cast<const char*>(&opsLimit), sizeof opsLimit);
  input.append(reinterpret_cast<const char*>(&memory), sizeof memory);
  input.append(saltBytes);
  input.append(secret);
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(input.constData()),
                     static_cast<unsigned long long>(input.size()), nullptr, 0);
  const std::lock_guard lock(mutex_);
  calls_.push_back({opsLimit, memLimitBytes, saltBytes, secret.toByteArray(), std::this_thread::get_id()});
}

std::vector<PasswordHashCall> RecordingPasswordHash::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t RecordingPasswordHash::callCount() const {
  const std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace pv::testing
