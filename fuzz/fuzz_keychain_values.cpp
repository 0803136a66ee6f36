// Values read back from the keychain and the machine's files: a device key
// pair's two entries, the "device_salt" file and the machine-id text. None
// of the readers throws anything but Error (a pair entry that is not
// Base64); a pair read back always has the public key its secret key gives;
// a salt read is 32 bytes; a machine id is trimmed and never blank, and its
// binding digest is 44 characters of URL-safe Base64, the same for the id
// in upper case when it is ASCII. Byte 0 picks the reading (mod 4: box pair,
// signing pair, salt file, machine id); for a pair the rest is the public
// entry, a newline, the secret entry. fuzz_support.h's header is not used.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "cloud/keys/identity/sync_identity_binding.h"
#include "cloud/keys/stores/device_key_store.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const pv::Sodium& sodium() {
  static const pv::Sodium instance(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>());
  return instance;
}

void readPair(const QByteArray& rest, bool signing) {
  const qsizetype cut = rest.indexOf('\n');
  const QString publicText = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
  const QString secretText = QString::fromUtf8(cut < 0 ? QByteArray() : rest.mid(cut + 1));
  std::optional<pv::KeyPair> pair;
  try {
    pair = signing ? pv::decodeDeviceSignKeyPair(sodium(), publicText, secretText)
                   : pv::decodeDeviceBoxKeyPair(sodium(), publicText, secretText);
  } catch (const pv::Error&) {
    return;  // not Base64: the reader refuses it
  }
  if (!pair) return;
  if (signing) {
    check(pair->secretKey.size() == pv::Sodium::kSignSecretKeyBytes, "signing secret length");
    check(pair->secretKey.view().sliced(32) == QByteArrayView(pair->publicKey), "signing public key is the secret's");
  } else {
    check(sodium().boxPublicKeyOf(pair->secretKey) == pair->publicKey, "box public key is the secret's");
  }
}

bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    if (size == 0) return;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
      case 0:
        readPair(rest, false);
        break;
      case 1:
        readPair(rest, true);
        break;
      case 2: {
        const pv::SaltText salt = pv::parseSaltText(rest);
        if (salt.kind == pv::SaltText::Kind::salt) check(salt.salt.size() == 32, "salt length");
        if (salt.kind != pv::SaltText::Kind::salt) check(salt.salt.isEmpty(), "no salt kept");
        break;
      }
      default: {
        const std::optional<QString> id = pv::machineIdFromText(rest);
        if (!id) return;
        check(!id->isEmpty() && *id == id->trimmed(), "machine id trimmed", *id);
        const QByteArray salt(32, '\x11');
        const std::optional<QString> digest = pv::syncIdentityBindingDigest(salt, *id);
        check(digest.has_value() && digest->size() == 44, "digest length", *id);
        check(!digest->contains(QLatin1Char('+')) && !digest->contains(QLatin1Char('/')), "URL-safe digest");
        if (isAscii(*id)) check(pv::syncIdentityBindingDigest(salt, id->toUpper()) == digest, "case-blind", *id);
        break;
      }
    }
  });
  return 0;
}
