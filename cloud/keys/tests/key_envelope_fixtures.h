// Shared pieces of the key envelope tests: a sodium whose random bytes count
// up, the byte fields to craft plaintexts with, and a check that an argument
// error names its field and rule.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"

namespace pv::testing {

inline const Sodium& envelopeSodium() {
  static const Sodium instance(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
  return instance;
}

inline QByteArray be32(qsizetype value) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[3 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}
inline QByteArray field(const QByteArray& utf8) { return be32(utf8.size()) + utf8; }

inline QByteArray flipped(QByteArray bytes, qsizetype at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

inline SecretBytes secretOf(const QByteArray& bytes) { return SecretBytes::copyOf(bytes); }
inline QByteArray bytesOf(const SecretBytes& secret) { return secret.view().toByteArray(); }

inline void expectArgumentError(const std::function<void()>& call, const std::string& field, const std::string& rule) {
  try {
    call();
    ADD_FAILURE() << "no error for " << field;
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.field(), field);
    EXPECT_EQ(e.rule(), rule);
  }
}

}  // namespace pv::testing

namespace pv::testing {

inline std::span<const unsigned char> spanOfBytes(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace pv::testing
