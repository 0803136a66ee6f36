// A cheap stand-in for Argon2id that records every derivation: its limits,
// salt and secret, and the thread it ran on, so that tests can tell how many
// derivations an operation paid for and where. Its output is BLAKE2b over
// the limits, the salt and the secret, so it still depends on every input.
// Built with a forbidden thread (the UI thread), a derivation there aborts
// the test program. Safe to share between threads.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/crypto/sodium_library.h"

namespace pv::testing {

struct PasswordHashCall {
  std::uint64_t opsLimit = 0;
  std::size_t memLimitBytes = 0;
  QByteArray salt;
  QByteArray secret;
  std::thread::id thread;
};

class RecordingPasswordHash final : public PasswordHash {
 public:
  explicit RecordingPasswordHash(std::optional<std::thread::id> forbiddenThread = std::nullopt)
      : forbiddenThread_(forbiddenThread) {}

  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t opsLimit, std::size_t memLimitBytes) const override;

  [[nodiscard]] std::vector<PasswordHashCall> calls() const;
  [[nodiscard]] std::size_t callCount() const;

 private:
  std::optional<std::thread::id> forbiddenThread_;
  mutable std::mutex mutex_;
  mutable std::vector<PasswordHashCall> calls_;
};

}  // namespace pv::testing
