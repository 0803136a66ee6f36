// The sealed key envelopes: the account private key wrap and its delivery,
// the DEK and SPK escrows to the account, the DEK lanes and at-rest wraps.
// Byte 0 picks the structure. Readers: the rest of the input is a
// plaintext, sealed by this program to a fixed test key pair and opened by
// the unwrap behind it; an unwrap that succeeds names the expected context
// and hands back the plaintext's last 32 bytes. Opens: the rest is the
// sealed bytes themselves. Round trip: a key is wrapped and one byte of the
// sealed bytes altered as the input says; it opens exactly when nothing
// changed. Nothing throws.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/device_dek.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const pv::Sodium& sodium() {
  static const pv::Sodium instance(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>());
  return instance;
}

// Made once, in this order, from the counting random source.
const pv::KeyPair& account() {
  static const pv::KeyPair pair = sodium().boxKeyPair();
  return pair;
}
const pv::KeyPair& device() {
  static const pv::KeyPair pair = (void(account()), sodium().boxKeyPair());
  return pair;
}
const pv::KeyPair& approver() {
  static const pv::KeyPair pair =
      pv::Sodium(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>())
          .signKeyPairFromSeed(pv::SecretBytes::copyOf(QByteArray(32, '\x41')));
  return pair;
}

const QString kUser = QStringLiteral("u");
const QString kDocument = QStringLiteral("d");
const QString kDevice = QStringLiteral("dev");
const QString kApprover = QStringLiteral("appr");
const QString kPartition = QStringLiteral("p");

QByteArray lastKeyBytes(const QByteArray& plaintext) { return plaintext.right(32); }

void checkKey(const pv::SecretBytes& key, const QByteArray& plaintext, const char* what) {
  check(key.size() == 32 && key.equals(lastKeyBytes(plaintext)), what);
}

void readPlaintext(std::uint8_t pick, const QByteArray& plaintext) {
  const QByteArray toAccount = sodium().sealBox(plaintext, account().publicKey);
  const QByteArray toDevice = sodium().sealBox(plaintext, device().publicKey);
  switch (pick % 4) {
    case 0: {
      const pv::AccountPrivkeyUnwrapResult result = pv::unwrapAccountPrivkeyFromDevice(
          sodium(), device(), kDevice, kUser, account().publicKey, {kUser, toDevice});
      if (const auto* opened = std::get_if<pv::AccountPrivkeyUnwrapped>(&result))
        checkKey(opened->privateKey, plaintext, "an account key that is not the plaintext's last 32 bytes");
      else
        check(!std::get<pv::AccountPrivkeyQuarantined>(result).reason.isEmpty(), "a wrap quarantined with no reason");
      break;
    }
    case 1: {
      const pv::AccountDekUnwrapResult result =
          pv::unwrapDekFromAccount(sodium(), account(), {kUser, toAccount}, 1, kDocument, kUser);
      if (const auto* opened = std::get_if<pv::AccountDekUnwrapped>(&result)) {
        checkKey(opened->dek, plaintext, "an escrowed DEK that is not the plaintext's last 32 bytes");
        check(opened->dekVersion == 1, "an escrowed DEK of another version");
      }
      break;
    }
    case 2: {
      const pv::SpkAccountUnwrapResult result = pv::unwrapSpkFromAccount(
          sodium(), account(), {kUser, kDocument, kPartition, 3, toAccount}, kDocument, kPartition, 3, kUser);
      if (const auto* opened = std::get_if<pv::SpkAccountUnwrapped>(&result))
        checkKey(opened->spk, plaintext, "an escrowed SPK that is not the plaintext's last 32 bytes");
      break;
    }
    default: {
      const pv::WrappedDek lane{1, device().publicKey, toDevice};
      if (const std::optional<pv::SecretBytes> dek =
              pv::unwrapDekForEnrollment(sodium(), device().secretKey, 2, kDevice, kDocument, kUser, lane))
        checkKey(*dek, plaintext, "a lane DEK that is not the plaintext's last 32 bytes");
      const pv::UnwrapDekResult atRest = pv::unwrapDek(sodium(), device().secretKey, lane);
      check(std::holds_alternative<pv::DekUnwrapped>(atRest) &&
                std::get<pv::DekUnwrapped>(atRest).plaintext.equals(plaintext),
            "an at-rest wrap that does not give back its plaintext");
      break;
    }
  }
}

void openSealed(std::uint8_t pick, const QByteArray& sealed) {
  (void)pv::unwrapAccountPrivkeyFromDevice(sodium(), device(), kDevice, kUser, account().publicKey, {kUser, sealed});
  (void)pv::unwrapDekFromAccount(sodium(), account(), {kUser, sealed}, pick, kDocument, kUser);
  (void)pv::unwrapSpkFromAccount(sodium(), account(), {kUser, kDocument, kPartition, pick, sealed}, kDocument,
                                 kPartition, pick, kUser);
  const pv::WrappedDek wrapped{pick % 3, device().publicKey, sealed};
  (void)pv::unwrapDek(sodium(), device().secretKey, wrapped);
  (void)pv::unwrapDekForEnrollment(sodium(), device().secretKey, pick, kDevice, kDocument, kUser, wrapped);
  const pv::AccountPrivkeyRecipient self{device(), kDevice, approver().publicKey};
  const QString signature = QString::fromLatin1(sealed.left(88));
  const pv::AccountPrivkeyDeliveryResult delivery = pv::openAccountPrivkeyDelivery(
      sodium(), account().publicKey, pick, kApprover, approver().publicKey,
      pick % 2 ? pv::AccountPrivkeyDeliveryMode::reclaim : pv::AccountPrivkeyDeliveryMode::enrollment, self, kUser,
      {kApprover, signature, sealed});
  check(!std::holds_alternative<pv::AccountPrivkeyDelivered>(delivery), "an unsigned delivery opened");
  const pv::RotationAttestation attestation{kUser, sealed.left(32), pick, kApprover, sealed.mid(32, 64)};
  (void)pv::verifyRotationAttestation(sodium(), attestation, kUser, {{kApprover, approver().publicKey}});
}

void roundTrip(std::uint8_t pick, const QByteArray& rest) {
  const pv::SecretBytes key = pv::SecretBytes::copyOf(rest.left(32).leftJustified(32, '\0'));
  const std::uint8_t at = rest.size() > 32 ? static_cast<std::uint8_t>(rest[32]) : 0;
  const bool alter = rest.size() > 33 && rest[33] != 0;
  const auto altered = [&](QByteArray sealed) {
    if (alter) sealed[at % sealed.size()] = static_cast<char>(sealed[at % sealed.size()] ^ rest[33]);
    return sealed;
  };
  switch (pick % 3) {
    case 0: {
      const pv::WrappedAccountPrivkey wrapped =
          pv::wrapAccountPrivkeyToDevice(sodium(), 1, account().secretKey, kDevice, device().publicKey, kUser);
      const pv::AccountPrivkeyUnwrapResult result = pv::unwrapAccountPrivkeyFromDevice(
          sodium(), device(), kDevice, kUser, account().publicKey, {kUser, altered(wrapped.sealed)});
      check(std::holds_alternative<pv::AccountPrivkeyUnwrapped>(result) == !alter,
            "an account key wrap opened when altered, or not when whole");
      break;
    }
    case 1: {
      const pv::AccountDekEscrow escrow = pv::wrapDekToAccount(sodium(), key, kDocument, account().publicKey, kUser);
      const pv::AccountDekUnwrapResult result =
          pv::unwrapDekFromAccount(sodium(), account(), {kUser, altered(escrow.sealed)}, 1, kDocument, kUser);
      check(std::holds_alternative<pv::AccountDekUnwrapped>(result) == !alter,
            "a DEK escrow opened when altered, or not when whole");
      break;
    }
    default: {
      pv::WrappedDek lane = pv::wrapDekForEnrollment(sodium(), key, 2, kDevice, device().publicKey, kDocument, kUser);
      const pv::DekProvenanceAttestation attestation =
          pv::signDekProvenance(sodium(), kApprover, approver().secretKey, 2, kDocument, kDevice, kUser, lane);
      lane.sealed = altered(lane.sealed);
      const bool verified =
          pv::verifyDekProvenance(sodium(), attestation, 2, kDocument, kDevice, approver().publicKey, kUser, lane);
      const bool opened =
          pv::unwrapDekForEnrollment(sodium(), device().secretKey, 2, kDevice, kDocument, kUser, lane).has_value();
      check(verified == !alter && opened == !alter, "a lane verified or opened when altered, or not when whole");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    const QByteArray rest =
        size > 1 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)) : QByteArray();
    switch (pick % 3) {
      case 0:
        readPlaintext(static_cast<std::uint8_t>(pick / 3), rest);
        break;
      case 1:
        openSealed(static_cast<std::uint8_t>(pick / 3), rest);
        break;
      default:
        roundTrip(static_cast<std::uint8_t>(pick / 3), rest);
        break;
    }
  });
  return 0;
}
