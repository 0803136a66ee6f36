#include <gtest/gtest.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cloud/keys/escrow/key_escrow.h"
#include "cloud/testing/recording_password_hash.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"

namespace pv {
namespace {

using testing::RecordingPasswordHash;

QByteArray sequence(int first, int count) {
  QByteArray bytes(count, '\0');
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + i);
  return bytes;
}

const QByteArray kCode = sequence(0x40, 32);
const QByteArray kKey = sequence(0xa0, 32);

const unsigned char* u(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }

struct Escrow {
  std::shared_ptr<RecordingPasswordHash> hash = std::make_shared<RecordingPasswordHash>();
  Sodium sodium{std::make_shared<CountingRandom>(), hash};
};

QByteArray be(std::uint64_t value, int width) {
  QByteArray out;
  for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
  return out;
}

QByteArray field(const QByteArray& bytes) { return be(static_cast<std::uint64_t>(bytes.size()), 4) + bytes; }

// The wrap's associated data and the MAC as the layout gives them, built
// with libsodium alone.
QByteArray referenceAad(std::uint16_t kdf, std::uint32_t keyVersion, const char* purpose, const QByteArray& salt) {
  return be(1, 2) + be(kdf, 2) + be(keyVersion, 4) + field(purpose) + field(salt);
}

QByteArray referenceMac(const KeyEscrowBlob& blob, const char* purpose, const QByteArray& code) {
  const QByteArray keyMessage = field("pv-key-escrow-mac.v1") + field(blob.salt) + field(purpose);
  unsigned char macKey[32];
  crypto_generichash(macKey, 32, u(keyMessage), static_cast<unsigned long long>(keyMessage.size()), u(code), 32);
  const QByteArray message =
      referenceAad(static_cast<std::uint16_t>(blob.kdfParamsVersion), static_cast<std::uint32_t>(blob.keyVersion),
                   purpose, blob.salt) +
      field(blob.wrapped);
  QByteArray mac(32, '\0');
  crypto_auth(reinterpret_cast<unsigned char*>(mac.data()), u(message),
              static_cast<unsigned long long>(message.size()), macKey);
  return mac;
}

// `bytes` sealed as a wrap of `blob` under the key the stand-in derives.
QByteArray wrapUnderStandIn(const KeyEscrowBlob& blob, const QByteArray& bytes,
                            const QByteArray& nonce = QByteArray(24, '\x33')) {
  unsigned char kek[32];
  RecordingPasswordHash().argon2id(kek, kCode, {u(blob.salt), 16}, 4, 536870912);
  const QByteArray aad = referenceAad(2, static_cast<std::uint32_t>(blob.keyVersion), "accountPrivkey", blob.salt);
  QByteArray sealed(bytes.size() + 16, '\0');
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), nullptr, u(bytes),
                                             static_cast<unsigned long long>(bytes.size()), u(aad),
                                             static_cast<unsigned long long>(aad.size()), nullptr, u(nonce), kek);
  return nonce + sealed;
}

std::string outcome(const KeyEscrowRestoreResult& result) {
  if (const auto* refused = std::get_if<KeyEscrowQuarantined>(&result)) return refused->reason.toStdString();
  const auto& restored = std::get<KeyEscrowRestored>(result);
  return restored.key.equals(kKey) ? "restored" : "another key";
}

TEST(KeyEscrow, MintsTheLayoutAndRestoresWithOneDerivationOffTheCallersThread) {
  Escrow escrow;
  const KeyEscrowBlob blob = mintKeyEscrowBlob(escrow.sodium, SecretBytes::copyOf(kKey), 7,
                                               KeyEscrowPurpose::accountPrivkey, SecretBytes::copyOf(kCode));
  EXPECT_EQ(blob.v, 1);
  EXPECT_EQ(blob.kdfParamsVersion, 2);
  EXPECT_EQ(blob.keyVersion, 7);
  EXPECT_EQ(blob.salt, sequence(1, 16));                    // the first random bytes
  EXPECT_EQ(blob.wrapped.first(24), sequence(17, 24));     // then the nonce
  EXPECT_EQ(blob.wrapped.size(), 72);
  EXPECT_EQ(blob.mac, referenceMac(blob, "accountPrivkey", kCode));
  // The wrap is the AEAD of the key under the layout's associated data.
  EXPECT_EQ(blob.wrapped, wrapUnderStandIn(blob, kKey, blob.wrapped.first(24)));

  // Argon2id 1.3 at 4 passes and 512 MiB over the raw code bytes.
  ASSERT_EQ(escrow.hash->callCount(), 1U);
  const testing::PasswordHashCall call = escrow.hash->calls()[0];
  EXPECT_EQ(call.opsLimit, 4U);
  EXPECT_EQ(call.memLimitBytes, 536870912U);
  EXPECT_EQ(call.secret, kCode);
  EXPECT_EQ(call.salt, blob.salt);

  KeyEscrowRestoreResult result;
  std::thread::id worker;
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    result = restoreKeyFromEscrow(escrow.sodium, blob, KeyEscrowPurpose::accountPrivkey, SecretBytes::copyOf(kCode));
  });
  thread.join();
  ASSERT_EQ(outcome(result), "restored");
  EXPECT_EQ(std::get<KeyEscrowRestored>(result).keyVersion, 7);
  ASSERT_EQ(escrow.hash->callCount(), 2U);
  EXPECT_EQ(escrow.hash->calls()[1].thread, worker);
}

TEST(KeyEscrow, MintingRefusesWrongSizes) {
  Escrow escrow;
  struct Case {
    QByteArray key;
    QByteArray code;
    std::string field;
    std::string rule;
  };
  const std::string codeRule = "must be exactly 32 bytes (the \u00a72 machine-generated code)";
  const Case cases[] = {
      {kKey, sequence(1, 31), "recoveryCode", codeRule},
      {kKey, sequence(1, 33), "recoveryCode", codeRule},
      {kKey, QByteArray(), "recoveryCode", codeRule},
      {sequence(1, 31), kCode, "key", "must be exactly 32 bytes"},
      {sequence(1, 64), kCode, "key", "must be exactly 32 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " of " + std::to_string(c.key.size()) + "/" + std::to_string(c.code.size()));
    try {
      (void)mintKeyEscrowBlob(escrow.sodium, SecretBytes::copyOf(c.key), 1, KeyEscrowPurpose::anchor,
                              SecretBytes::copyOf(c.code));
      ADD_FAILURE() << "minted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), c.rule);
    }
  }
  EXPECT_EQ(escrow.hash->callCount(), 0U);
}

// Every refusal but a wrap that does not open comes before the derivation,
// and the reasons come in their order: the code's length, the blob's
// version, the MAC, the parameter version, then the wrap.
TEST(KeyEscrow, RefusesTamperedReplayedAndMisaddressedBlobsBeforeAnyDerivation) {
  Escrow minting;
  const KeyEscrowBlob blob = mintKeyEscrowBlob(minting.sodium, SecretBytes::copyOf(kKey), 3,
                                               KeyEscrowPurpose::accountPrivkey, SecretBytes::copyOf(kCode));
  const auto altered = [&](const std::function<void(KeyEscrowBlob&)>& change, bool remac = false) {
    KeyEscrowBlob copy = blob;
    change(copy);
    if (remac) copy.mac = referenceMac(copy, "accountPrivkey", kCode);
    return copy;
  };
  const auto flip = [](QByteArray& bytes, qsizetype at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); };
  const std::string mac = "MAC verification failed (rejected before any KDF work)";
  struct Case {
    const char* what;
    KeyEscrowBlob blob;
    KeyEscrowPurpose purpose;
    QByteArray code;
    std::string reason;
    std::size_t derivations;
  };
  const KeyEscrowPurpose account = KeyEscrowPurpose::accountPrivkey;
  const Case cases[] = {
      {"as minted", blob, account, kCode, "restored", 1},
      {"a short code", blob, account, kCode.first(31), "recovery code has the wrong length", 0},
      {"a short code on a blob of another version", altered([](auto& b) { b.v = 2; }), account, kCode.first(31),
       "recovery code has the wrong length", 0},
      {"another blob version", altered([](auto& b) { b.v = 2; }), account, kCode, "unknown escrow blob version: 2", 0},
      {"another blob version and a broken MAC", altered([&](auto& b) { b.v = 0; flip(b.mac, 0); }), account, kCode,
       "unknown escrow blob version: 0", 0},
      {"another code", blob, account, sequence(0x41, 32), mac, 0},
      {"replayed as the anchor key", blob, KeyEscrowPurpose::anchor, kCode, mac, 0},
      {"replayed as the cabinet key", blob, KeyEscrowPurpose::cabinet, kCode, mac, 0},
      {"replayed under another key version", altered([](auto& b) { b.keyVersion = 4; }), account, kCode, mac, 0},
      {"a key version past u32", altered([](auto& b) { b.keyVersion += 1LL << 32; }), account, kCode, mac, 0},
      {"a negative key version", altered([](auto& b) { b.keyVersion = -3; }), account, kCode, mac, 0},
      {"another parameter version", altered([](auto& b) { b.kdfParamsVersion = 3; }), account, kCode, mac, 0},
      {"a parameter version past u16", altered([](auto& b) { b.kdfParamsVersion = 65538; }), account, kCode, mac, 0},
      {"a salt byte", altered([&](auto& b) { flip(b.salt, 15); }), account, kCode, mac, 0},
      {"a shorter salt", altered([](auto& b) { b.salt.chop(1); }), account, kCode, mac, 0},
      {"a nonce byte", altered([&](auto& b) { flip(b.wrapped, 0); }), account, kCode, mac, 0},
      {"a ciphertext byte", altered([&](auto& b) { flip(b.wrapped, 71); }), account, kCode, mac, 0},
      {"a shorter wrap", altered([](auto& b) { b.wrapped.chop(1); }), account, kCode, mac, 0},
      {"a MAC byte", altered([&](auto& b) { flip(b.mac, 31); }), account, kCode, mac, 0},
      {"a shorter MAC", altered([](auto& b) { b.mac.chop(1); }), account, kCode, mac, 0},
      {"no MAC", altered([](auto& b) { b.mac.clear(); }), account, kCode, mac, 0},
      // What only a holder of the code could MAC.
      {"a MACed parameter version without a set", altered([](auto& b) { b.kdfParamsVersion = 3; }, true), account,
       kCode, "unknown/unsupported Argon2id params version: 3", 0},
      {"a MACed parameter version and a short wrap",
       altered([](auto& b) { b.kdfParamsVersion = 1; b.wrapped.resize(3); }, true), account, kCode,
       "unknown/unsupported Argon2id params version: 1", 0},
      {"a MACed salt of 15 bytes", altered([](auto& b) { b.salt.chop(1); }, true), account, kCode,
       "salt is not 16 bytes", 0},
      {"a MACed wrap of 24 bytes", altered([](auto& b) { b.wrapped.resize(24); }, true), account, kCode,
       "wrapped payload too short", 0},
      {"a MACed wrap that does not open", altered([&](auto& b) { flip(b.wrapped, 40); }, true), account, kCode,
       "AEAD verification failed: authenticated decryption failed", 1},
      {"a MACed wrap of 31 bytes", altered([](auto& b) { b.wrapped = wrapUnderStandIn(b, kKey.first(31)); }, true),
       account, kCode, "unwrapped key is not 32 bytes", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Escrow escrow;
    EXPECT_EQ(outcome(restoreKeyFromEscrow(escrow.sodium, c.blob, c.purpose, SecretBytes::copyOf(c.code))), c.reason);
    EXPECT_EQ(escrow.hash->callCount(), c.derivations);
  }
}

// The real Argon2id at 512 MiB: three derivations, a few seconds. The wrap
// opens under a key that crypto_pwhash derives on its own.
TEST(SlowKeyEscrow, RealDerivationWrapsUnderCryptoPwhashAndRestores) {
  const Sodium sodium(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
  const KeyEscrowBlob blob = mintKeyEscrowBlob(sodium, SecretBytes::copyOf(kKey), 2, KeyEscrowPurpose::cabinet,
                                               SecretBytes::copyOf(kCode));
  EXPECT_EQ(blob.mac, referenceMac(blob, "cabinet", kCode));

  unsigned char kek[32];
  ASSERT_EQ(crypto_pwhash(kek, 32, kCode.constData(), 32, u(blob.salt), 4, 536870912, crypto_pwhash_ALG_ARGON2ID13),
            0);
  const QByteArray aad = referenceAad(2, 2, "cabinet", blob.salt);
  QByteArray opened(32, '\0');
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(opened.data()), nullptr,
                                                       nullptr, u(blob.wrapped) + 24, 48, u(aad),
                                                       static_cast<unsigned long long>(aad.size()), u(blob.wrapped),
                                                       kek),
            0);
  EXPECT_EQ(opened, kKey);

  const KeyEscrowRestoreResult result =
      restoreKeyFromEscrow(sodium, blob, KeyEscrowPurpose::cabinet, SecretBytes::copyOf(kCode));
  EXPECT_EQ(outcome(result), "restored");
}

}  // namespace
}  // namespace pv
