// A random source for tests that counts: byte i of its stream (from 0) is
// (i + 1) mod 256, so that keys and nonces drawn from it are the same on
// every run. Safe to share between threads.
#pragma once

#include <atomic>
#include <span>

#include "core/uid.h"

namespace pv {

class CountingRandom final : public SecureRandom {
 public:
  void fill(std::span<unsigned char> out) const override {
    for (unsigned char& b : out) b = static_cast<unsigned char>(next_.fetch_add(1) + 1);
  }

 private:
  mutable std::atomic<unsigned> next_{0};
};

}  // namespace pv
